#pragma once

#include "document/plexa_doc.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

class QMdiArea;
class QMdiSubWindow;

namespace editor {

class CPlexaDoc;

// The fields of a document type string, separated by line breaks.
struct DocTypeStrings {
    QString windowTitle;
    QString documentName;  // "Scene"
    QString fileNewName;   // base of new documents' titles: "Plexa" gives "Plexa1"
    QString filterName;
    QString filterExtension;
    QString registryType;
    QString registryName;
};
DocTypeStrings ParseDocTypeString(std::string_view typeString);

// The scene document type: makes documents and their views, one child frame
// per view in the main frame's MDI area, and numbers new documents. Owns the
// documents; a document goes when its last view is closed.
class DocTemplate : public QObject {
    Q_OBJECT

   public:
    explicit DocTemplate(std::string_view typeString);
    ~DocTemplate() override;

    const DocTypeStrings& Strings() const { return strings_; }
    // The MDI area views go into; documents can be made once it is set.
    void SetMdiArea(QMdiArea* area) { area_ = area; }
    // What new documents are given; openView is filled in here.
    void SetServices(DocumentServices services);

    // File New: an empty scene titled base name + count, with one view.
    CPlexaDoc* OpenNewDocument();
    // Window New Window: another view of `document`.
    QMdiSubWindow* NewView(CPlexaDoc& document);
    // The document of the active view, or null.
    CPlexaDoc* ActiveDocument() const;
    // Both refuse, with a message, while a tool of the document (of any
    // document) is in a call: false then, and nothing is closed.
    bool CloseDocument(CPlexaDoc& document);
    bool CloseAllDocuments();
    // True while some document's tool is in a call.
    bool AnyToolBusy() const;
    std::size_t DocumentCount() const { return documents_.size(); }

   signals:
    void DocumentsChanged();

   protected:
    // Refuses to close a child frame whose document's tool is in a call.
    bool eventFilter(QObject* watched, QEvent* event) override;

   private:
    void OnViewsChanged(CPlexaDoc& document);
    void RefuseWhileBusy() const;

    DocTypeStrings strings_;
    QMdiArea* area_ = nullptr;  // the main frame's; outlives every view
    DocumentServices services_;
    int untitledCount_ = 0;
    std::vector<std::unique_ptr<CPlexaDoc>> documents_;
};

}  // namespace editor
