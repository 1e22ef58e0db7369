/*
 * Turns a static table of commands into QActions and arranges them into the menus of two menu
 * bars. The constructor first fills a map from command id to action, from the table, then the
 * recent-file block, then the tool block, and builds the menus afterwards by looking ids up in
 * that map. The order matters, because the lookup throws for an id that has no action yet. A
 * command listed in both bars is the same QAction in each, so enabling, checking or renaming it
 * once shows everywhere. New recent files rewrite the existing actions and leave the menus as
 * built.
 */
#include "app/command_table.h"

#include "app/editor_strings.h"

#include <QAction>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>

namespace editor {

namespace {

// Table rows may stop early and take the defaults below: {kIdFileSave, "&Save", "Ctrl+S"} gives a
// command that is neither checkable nor enabled. A row that sets only the enabled flag must still
// spell out the empty keys and the checkable flag before it.
struct CommandInfo {
    CommandId id;
    const char* text;       // menu text, '&' before the mnemonic
    const char* keys = "";  // accelerators, ';' between several
    bool checkable = false;
    bool enabled = false;  // commands that nothing answers stay disabled
};

// The menu resources' items, with the standard accelerator table.
const CommandInfo kCommands[] = {
    {kIdFileNew, "&New", "Ctrl+N", false, true},
    {kIdFileOpen, "&Open...", "Ctrl+O", false, true},
    {kIdFileClose, "&Close", "", false, true},
    {kIdFileSave, "&Save", "Ctrl+S"},
    {kIdFileSaveAs, "Save &As..."},
    {kIdImageSaveAs, "&Image Save As..."},
    {kIdFilePrint, "&Print...", "Ctrl+P"},
    {kIdFilePrintPreview, "Print Pre&view"},
    {kIdFilePrintSetup, "P&rint Setup...", "", false, true},
    {kIdAppExit, "E&xit", "", false, true},
    {kIdEditUndo, "&Undo", "Ctrl+Z;Alt+Backspace"},
    {kIdEditCut, "Cu&t", "Ctrl+X;Shift+Del"},
    {kIdEditCopy, "&Copy", "Ctrl+C;Ctrl+Ins"},
    {kIdEditPaste, "&Paste", "Ctrl+V;Shift+Ins"},
    {kIdEditSelect, "&Select"},
    {kIdEditDeselect, "&Deselect"},
    {kIdViewToolbar, "&Toolbar", "", true, true},
    {kIdViewStatusBar, "&Status Bar", "", true, true},
    {kIdGridPoints, "Grid &Points", "", true},
    {kIdGridLines, "Grid &Lines", "", true},
    {kIdGridDottedLines, "Grid &Dotted Lines", "", true},
    {kIdEditMode, "&Edit Mode", "", true},
    {kIdViewMode, "&View Mode", "", true},
    {kIdFlightMode, "&Flight Mode", "", true},
    {kIdSelectionMode, "Se&lection Mode", "", true},
    {kIdOverlay, "&Overlay", "", true},
    {kIdRender, "&Render"},
    {kIdCameraSetup, "&Camera Setup..."},
    {kIdFrameAll, "Frame &All", "Home"},
    {kIdFrameSelection, "Fra&me Selection", "F"},
    {kIdOrbitSelection, "Orbit Aro&und Selection", "", true},
    {kIdWindowNew, "&New Window", "", false, true},
    {kIdWindowCascade, "&Cascade", "", false, true},
    {kIdWindowTile, "&Tile", "", false, true},
    {kIdWindowArrange, "&Arrange Icons", "", false, true},
    {kIdSceneSurfaces, "&Surfaces..."},
    {kIdSceneSmoothing, "S&moothing..."},
    {kIdRenameObject, "&Rename Object..."},
    {kIdToolConfigure, "&Configure..."},
    {kIdHelpContents, "&Contents", "", false, true},
    {kIdAppAbout, "&About PLEXA...", "", false, true},
    // Pane switching belongs to split views; there are none, so it stays off.
    {kIdNextPane, "Next Pane", "F6"},
    {kIdPrevPane, "Previous Pane", "Shift+F6"},
};

constexpr CommandId kSep = kIdSeparator;
// In the menu lists this id and the next stand for whole blocks: BuildMenu expands kMru into four
// recent-file actions and kToolCommands into ten tool actions.
constexpr CommandId kMru = kIdFileMru1;
constexpr CommandId kToolCommands = kIdToolCommand1;

// Resource 2: no scene open.
constexpr CommandId kFileNoDoc[] = {kIdFileNew, kIdFileOpen, kIdFilePrintSetup, kSep,
                                    kMru,       kSep,        kIdAppExit};
constexpr CommandId kViewNoDoc[] = {kIdViewToolbar, kIdViewStatusBar};
constexpr CommandId kSceneNoDoc[] = {kIdSceneSurfaces, kIdSceneSmoothing};
// Used for both bars, which get two separate Help menus holding the same actions.
constexpr CommandId kHelp[] = {kIdHelpContents, kSep, kIdAppAbout};

// Resource 3: a scene open.
constexpr CommandId kFile[] = {
    kIdFileNew,     kIdFileOpen, kIdFileClose, kIdFileSave,         kIdFileSaveAs,
    kIdImageSaveAs, kSep,        kIdFilePrint, kIdFilePrintPreview, kIdFilePrintSetup,
    kSep,           kMru,        kSep,         kIdAppExit};
constexpr CommandId kEdit[] = {kIdEditUndo,  kSep, kIdEditCut,    kIdEditCopy,
                               kIdEditPaste, kSep, kIdEditSelect, kIdEditDeselect};
constexpr CommandId kView[] = {kIdViewToolbar,
                               kIdViewStatusBar,
                               kSep,
                               kIdGridPoints,
                               kIdGridLines,
                               kIdGridDottedLines,
                               kSep,
                               kIdEditMode,
                               kIdViewMode,
                               kIdFlightMode,
                               kIdSelectionMode,
                               kSep,
                               kIdOverlay,
                               kIdRender,
                               kIdCameraSetup,
                               kSep,
                               kIdFrameAll,
                               kIdFrameSelection,
                               kIdOrbitSelection};
constexpr CommandId kWindow[] = {kIdWindowNew, kIdWindowCascade, kIdWindowTile, kIdWindowArrange};
constexpr CommandId kScene[] = {kIdSceneSurfaces, kIdSceneSmoothing, kIdRenameObject};
// Expands to twelve menu items: Configure, a separator and the ten tool commands.
constexpr CommandId kTools[] = {kIdToolConfigure, kSep, kToolCommands};

// The order is significant, since pictures are matched to the non-separator entries by position:
// moving a button here means moving its picture in the strip as well.
constexpr CommandId kToolbar[] = {kIdFileNew,  kIdFileOpen,   kIdFileSave,      kSep, kIdEditUndo,
                                  kIdEditCut,  kIdEditCopy,   kIdEditPaste,     kSep, kIdEditMode,
                                  kIdViewMode, kIdFlightMode, kIdSelectionMode, kSep, kIdOverlay,
                                  kIdRender,   kSep,          kIdToolConfigure, kSep, kIdFilePrint,
                                  kIdAppAbout};
// 16 commands and 5 separators.
static_assert(std::size(kToolbar) == 21);

// Makes a tool tip out of menu text: "Save &As..." becomes "Save As". Each '&' goes, so a literal
// ampersand could not be kept this way.
QString PlainText(const char* menuText) {
    QString text = QString::fromLatin1(menuText);
    text.remove(QLatin1Char('&'));
    if (text.endsWith(QLatin1String("..."))) text.chop(3);
    return text;
}

}  // namespace

// The span refers to a constant array with static lifetime, so callers may keep it.
std::span<const CommandId> ToolbarEntries() { return kToolbar; }

CommandTable::CommandTable(QWidget* parent) : QObject(parent) {
    for (const CommandInfo& info : kCommands) {
        auto* action = new QAction(QString::fromLatin1(info.text), parent);
        // A slot that receives only the action can read the command id back from its data.
        action->setData(static_cast<uint>(info.id));
        const QString prompt = PromptOf(info.id);
        action->setStatusTip(prompt);
        const QString tip = ToolTipOf(info.id);
        // The menu text stands in when the command has no tool tip of its own.
        action->setToolTip(tip.isEmpty() ? PlainText(info.text) : tip);
        QList<QKeySequence> keys;
        // "Ctrl+Z;Alt+Backspace" yields two shortcuts. Splitting an empty string yields one empty
        // part, which the check below drops, so a command without keys gets an empty shortcut
        // list.
        for (const QString& key : QString::fromLatin1(info.keys).split(QLatin1Char(';'))) {
            if (!key.isEmpty()) keys.append(QKeySequence(key));
        }
        action->setShortcuts(keys);
        action->setCheckable(info.checkable);
        action->setEnabled(info.enabled);
        // Ids must be unique across the table and both blocks below: a repeated id would replace
        // the earlier action in the map, and menus would then show the later one.
        actions_[info.id] = action;
    }
    for (int i = 0; i < kRecentFileCount; ++i) {
        const CommandId id = kIdFileMru1 + static_cast<CommandId>(i);
        // Created without text; SetRecentFiles below gives the slots their first text and
        // visibility.
        auto* action = new QAction(parent);
        action->setData(static_cast<uint>(id));
        action->setStatusTip(PromptOf(id));
        actions_[id] = action;
    }
    // A tool names and enables its commands when the menu opens.
    for (int i = 0; i < kToolCommandCount; ++i) {
        // Runs from 36864 for i = 0 to 36873 for i = 9, while the provisional names count from 1
        // to 10.
        const CommandId id = kIdToolCommand1 + static_cast<CommandId>(i);
        auto* action = new QAction(QStringLiteral("Tool Command %1").arg(i + 1), parent);
        action->setData(static_cast<uint>(id));
        actions_[id] = action;
    }
    actions_[kIdViewToolbar]->setChecked(true);
    actions_[kIdViewStatusBar]->setChecked(true);
    // Needs the four recent-file actions to be in the map already; the empty list leaves one
    // disabled placeholder visible.
    SetRecentFiles({});

    // Each id in the lists must have its action by now, or BuildMenu's at() throws
    // std::out_of_range out of the constructor.
    noDocumentMenus_ = {
        BuildMenu(parent, "&File", kFileNoDoc), BuildMenu(parent, "&View", kViewNoDoc),
        BuildMenu(parent, "&Scene", kSceneNoDoc), BuildMenu(parent, "&Help", kHelp)};
    documentMenus_ = {BuildMenu(parent, "&File", kFile),   BuildMenu(parent, "&Edit", kEdit),
                      BuildMenu(parent, "&View", kView),   BuildMenu(parent, "&Window", kWindow),
                      BuildMenu(parent, "&Scene", kScene), BuildMenu(parent, "&Tools", kTools),
                      BuildMenu(parent, "&Help", kHelp)};
}

// Walks the id list and appends one item per id, except for the two block ids. These are tested
// before the general case because they are also real command ids: without their branches, only the
// first action of each block would be added. The menu does not take ownership of the actions,
// which is what lets two menus share one.
QMenu* CommandTable::BuildMenu(QWidget* parent, const char* title,
                               std::span<const CommandId> items) {
    auto* menu = new QMenu(QString::fromLatin1(title), parent);
    for (const CommandId id : items) {
        if (id == kSep) {
            menu->addSeparator();
        } else if (id == kMru) {
            for (int i = 0; i < kRecentFileCount; ++i) {
                menu->addAction(actions_.at(kIdFileMru1 + static_cast<CommandId>(i)));
            }
        } else if (id == kToolCommands) {
            for (int i = 0; i < kToolCommandCount; ++i) {
                menu->addAction(actions_.at(kIdToolCommand1 + static_cast<CommandId>(i)));
            }
        } else {
            menu->addAction(actions_.at(id));
        }
    }
    return menu;
}

// Uses find rather than operator[], which would insert a null entry for an unknown id. The
// separator id 0 has no action either and gives null.
QAction* CommandTable::Action(CommandId id) const {
    const auto found = actions_.find(id);
    return found == actions_.end() ? nullptr : found->second;
}

// The map is sorted, so the ids come out in ascending order, starting at 32769, and not in menu
// order. The recent-file and tool ids are included even while their actions are hidden.
std::vector<CommandId> CommandTable::Ids() const {
    std::vector<CommandId> ids;
    for (const auto& [id, action] : actions_) ids.push_back(id);
    return ids;
}

// Reuses the four actions, so menus that hold them need no rebuilding. With two paths, slots 0 and
// 1 are shown and 2 and 3 hidden; paths beyond the fourth are ignored.
void CommandTable::SetRecentFiles(std::span<const std::string> paths) {
    for (int i = 0; i < kRecentFileCount; ++i) {
        QAction* action = actions_.at(kIdFileMru1 + static_cast<CommandId>(i));
        if (static_cast<std::size_t>(i) < paths.size()) {
            const QString path = QString::fromStdString(paths[static_cast<std::size_t>(i)]);
            // Gives "&1 name" for the first slot, so the digit is the mnemonic. The file name is
            // substituted last, so a "%1" inside it is not taken for a placeholder.
            action->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(QFileInfo(path).fileName()));
            // Needed because the first slot may still be disabled from its time as the
            // placeholder.
            action->setEnabled(true);
            action->setVisible(true);
        } else if (i == 0 && paths.empty()) {
            action->setText(QStringLiteral("Recent File"));
            action->setEnabled(false);
            action->setVisible(true);
        } else {
            action->setVisible(false);
        }
    }
}

}  // namespace editor
