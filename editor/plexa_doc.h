#pragma once

#include <QObject>
#include <QString>

#include <vector>

namespace editor {

class CPlexaView;

// A scene document: for now its title and the views that show it; the scene
// itself (its coordinate-system tree, tools and undo state) comes with the
// document proper. The views are not owned: each is a child of its frame
// window and tells the document when it goes.
class CPlexaDoc : public QObject {
    Q_OBJECT

   public:
    explicit CPlexaDoc(QString title);

    const QString& Title() const { return title_; }
    const std::vector<CPlexaView*>& Views() const { return views_; }

    void AddView(CPlexaView* view);
    void RemoveView(CPlexaView* view);
    // "Plexa1" for a single view, "Plexa1:2" for the second of several.
    QString ViewTitle(const CPlexaView* view) const;

   signals:
    void ViewsChanged();

   private:
    QString title_;
    std::vector<CPlexaView*> views_;
};

}  // namespace editor
