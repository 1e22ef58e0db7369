#pragma once

#include "app/commands.h"
#include "document/scene_lists.h"

#include <QWidget>

#include <array>
#include <string>

class QListWidget;

namespace editor {

class CPaletteWnd;

// The control bar's control identifiers; the buttons' identifiers are also
// the commands they send.
inline constexpr int kIdcPalette = 175;
inline constexpr CommandId kIdcGridXY = 107;
inline constexpr CommandId kIdcGridZX = 108;
inline constexpr CommandId kIdcGridZY = 109;
inline constexpr CommandId kIdcGridOff = 110;
inline constexpr CommandId kIdcZoomIn = 111;
inline constexpr CommandId kIdcZoomOut = 112;
inline constexpr int kIdcCursorX = 113;
inline constexpr int kIdcCursorY = 114;
inline constexpr int kIdcCursorZ = 115;
inline constexpr CommandId kIdcCameraBack = 116;
inline constexpr CommandId kIdcCameraPos = 117;
inline constexpr CommandId kIdcCameraDir = 118;
inline constexpr CommandId kIdcCameraUp = 119;
inline constexpr CommandId kIdcSet = 120;
inline constexpr CommandId kIdcLockX = 121;
inline constexpr CommandId kIdcLockY = 122;
inline constexpr CommandId kIdcLockZ = 123;
inline constexpr CommandId kIdcDo = 124;
inline constexpr CommandId kIdcSelect = 125;
inline constexpr int kIdcCoorSysList = 104;
inline constexpr int kIdcObjectList = 105;

// A cursor field's text: five significant digits, the point always shown
// (FiveDigitText), with " X" after it while that axis is locked.
std::string CursorFieldText(float value, bool locked);
// The grid radio button that shows a grid plane: 0 ZX, 1 ZY, 2 XY, any
// other value off.
CommandId GridRadioButtonFor(int plane);

// The two scene lists of the control bar (controls 104 and 105) as the
// documents drive them. Changes made here are the program's own and send
// no notification; only the user's selections do. The lists are the bar's.
class ListWidgetSceneLists : public SceneLists {
   public:
    ListWidgetSceneLists(QListWidget& coorSystems, QListWidget& objects);

    void Clear(Which list) override;
    int Insert(Which list, int index, const QString& text) override;
    void Remove(Which list, int index) override;
    int Find(Which list, const QString& text) const override;
    int Count(Which list) const override;
    QString Text(Which list, int index) const override;
    void SetCurrent(Which list, int index) override;
    int Current(Which list) const override;
    void SetSelected(Which list, int index, bool selected) override;
    bool IsSelected(Which list, int index) const override;

   private:
    QListWidget& List(Which list) const { return list == kCoorSysList ? coorSystems_ : objects_; }

    QListWidget& coorSystems_;
    QListWidget& objects_;
};

// The control bar's content: static control kIdcPalette at the top, which the tool palette covers, then the grid plane radio
// buttons, the 3D cursor fields with their lock buttons, the Set, Do and
// Select buttons, the camera buttons and the two scene lists. A button
// click becomes Command(id); a user's selection in a list becomes one of
// the list notifications. Owns its controls.
class CControlBar : public QWidget {
    Q_OBJECT

   public:
    explicit CControlBar(QWidget* parent);

    // Static control kIdcPalette's rectangle in the bar's coordinates.
    QRect PaletteRect() const;
    // A control of the bar by its identifier (a kIdc constant), or null.
    QWidget* Control(int id) const;
    SceneLists& Lists() { return lists_; }

    void ShowCursor(const std::array<float, 3>& position, const std::array<bool, 3>& locked);
    void CheckGridButton(int plane);
    // The buttons of commands that nobody answers stay disabled.
    void EnableCommand(CommandId id, bool enabled);

   signals:
    void Command(editor::CommandId id);
    // The user changed the coordinate-system list's selection to `row`.
    void CoorSysRowChosen(int row);
    // The user changed the object list's selection: `row` has the focus and
    // is now selected or not.
    void ObjectRowChanged(int row, bool selected);

   protected:
    void resizeEvent(QResizeEvent* event) override;

   private:
    QListWidget* coorSystems_ = nullptr;
    QListWidget* objects_ = nullptr;
    ListWidgetSceneLists lists_;
};

// The surface palette bar's content: static control kIdcPalette only, which
// the surface palette covers.
class CSurfaceBar : public QWidget {
    Q_OBJECT

   public:
    explicit CSurfaceBar(QWidget* parent);
    QRect PaletteRect() const;
};

}  // namespace editor
