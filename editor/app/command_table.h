#pragma once

#include "app/commands.h"

#include <QObject>

#include <map>
#include <span>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QWidget;

namespace editor {

// Every command of the program as a QAction (its id kept as the action's
// data), with its menu text, status-bar prompt, tool tip, accelerators and
// enabled state; and the two menu bars built from them: the one shown while
// no scene is open and the one with a scene open. The actions and menus are
// children of the parent given to the constructor.
class CommandTable : public QObject {
    Q_OBJECT

   public:
    explicit CommandTable(QWidget* parent);

    // Null for an id the program does not have.
    QAction* Action(CommandId id) const;
    std::vector<CommandId> Ids() const;

    // The top-level menus, in order.
    const std::vector<QMenu*>& NoDocumentMenus() const { return noDocumentMenus_; }
    const std::vector<QMenu*>& DocumentMenus() const { return documentMenus_; }

    // The recent-file entries, newest first: at most four shown as
    // "&1 name" ...; with none, one disabled "Recent File" item.
    void SetRecentFiles(std::span<const std::string> paths);

   private:
    QMenu* BuildMenu(QWidget* parent, const char* title, std::span<const CommandId> items);

    std::map<CommandId, QAction*> actions_;
    std::vector<QMenu*> noDocumentMenus_;
    std::vector<QMenu*> documentMenus_;
};

// The toolbar's 21 entries, 0 a separator; the pictures of the others are
// taken in order from the strip of bitmap 2.
std::span<const CommandId> ToolbarEntries();

}  // namespace editor
