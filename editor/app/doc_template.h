#pragma once

#include "document/plexa_doc.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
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
    // File Open: the file read into a new document, shown in the document's
    // windows; null when the opening failed (the reason has been shown) and
    // then no window of it is left.
    CPlexaDoc* OpenDocumentFile(const std::string& path);
    // Window New Window: another view of `document`.
    QMdiSubWindow* NewView(CPlexaDoc& document);
    // The document of the active view, or null.
    CPlexaDoc* ActiveDocument() const;
    // Both refuse, with a message, while a tool of the document (of any
    // document) is in a call: false then, and nothing is closed.
    bool CloseDocument(CPlexaDoc& document);
    bool CloseAllDocuments();
    // False, after saying so to the user, while a tool of the document (of
    // any document, for null) is in a call: it must not close under it.
    bool ToolsIdle(const CPlexaDoc* document) const;
    std::size_t DocumentCount() const { return documents_.size(); }
    std::vector<CPlexaDoc*> Documents() const;
    // Asked when the user closes a document's last window; false keeps it.
    void SetCloseGuard(std::function<bool(CPlexaDoc&)> guard) { closeGuard_ = std::move(guard); }

   signals:
    void DocumentsChanged();

   protected:
    // Refuses to close a child frame whose document's tool is in a call,
    // then asks the close guard about a document's last window.
    bool eventFilter(QObject* watched, QEvent* event) override;

   private:
    CPlexaDoc& Adopt(std::unique_ptr<CPlexaDoc> document);
    void OnViewsChanged(CPlexaDoc& document);
    void RetitleViews(CPlexaDoc& document);

    DocTypeStrings strings_;
    QMdiArea* area_ = nullptr;  // the main frame's; outlives every view
    DocumentServices services_;
    std::function<bool(CPlexaDoc&)> closeGuard_;
    int untitledCount_ = 0;
    std::vector<std::unique_ptr<CPlexaDoc>> documents_;
};

}  // namespace editor
