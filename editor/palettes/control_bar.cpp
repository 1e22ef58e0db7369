/*
 * Builds the control bar and the surface bar at fixed pixel positions, and wraps the two scene
 * lists for the rest of the program. Each control that is looked up later carries its id as a
 * widget property, and Control searches the children for it. User actions leave as signals:
 * buttons as Command, list selections as row signals. Changes made through the list wrapper block
 * the widget's signals, so they do not come back as if the user had made them.
 */
#include "palettes/control_bar.h"

#include "view/cursor_format.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

namespace editor {

namespace {

constexpr int kBarWidth = 200;
constexpr int kControlBarHeight = 444;
constexpr int kSurfaceBarHeight = 150;
const char* const kControlIdProperty = "controlId";

template <typename Widget>
Widget* Place(Widget* widget, int id, const QRect& rect) {
    // The rectangle is in the parent's coordinates, so the widget must already have its parent.
    // Returning the widget lets creation, placing and connecting be nested.
    widget->setGeometry(rect);
    widget->setProperty(kControlIdProperty, id);
    return widget;
}

QFrame* StaticControl(QWidget* parent, const QRect& rect) {
    // A frame without a border that merely reserves the palette's area; PaletteRect reads its
    // geometry back.
    auto* frame = new QFrame(parent);
    frame->setFrameShape(QFrame::NoFrame);
    return Place(frame, kIdcPalette, rect);
}

QListWidget* SceneList(QWidget* parent, int id, const QRect& rect,
                       QAbstractItemView::SelectionMode mode) {
    auto* list = Place(new QListWidget(parent), id, rect);
    list->setSelectionMode(mode);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return list;
}

bool InRange(const QListWidget& list, int index) { return index >= 0 && index < list.count(); }

}  // namespace

std::string CursorFieldText(float value, bool locked) {
    std::string text = FiveDigitText(static_cast<double>(value));
    // The mark is the same for all three axes and means locked; it does not name the axis.
    if (locked) text += " X";
    return text;
}

CommandId GridRadioButtonFor(int plane) {
    switch (plane) {
        case 0: return kIdcGridZX;
        case 1: return kIdcGridZY;
        case 2: return kIdcGridXY;
        // Any number other than 0, 1 or 2 selects "off", so a caller can pass -1 for no plane.
        default: return kIdcGridOff;
    }
}

ListWidgetSceneLists::ListWidgetSceneLists(QListWidget& coorSystems, QListWidget& objects)
    : coorSystems_(coorSystems), objects_(objects) {}

void ListWidgetSceneLists::Clear(Which list) {
    const QSignalBlocker block(List(list));
    List(list).clear();
}

int ListWidgetSceneLists::Insert(Which list, int index, const QString& text) {
    QListWidget& widget = List(list);
    const QSignalBlocker block(widget);
    // A negative or too large index appends: index 7 in a list of 3 rows inserts at 3. The row
    // really used is returned, so callers should keep that one.
    const int at = index < 0 || index > widget.count() ? widget.count() : index;
    widget.insertItem(at, text);
    return at;
}

void ListWidgetSceneLists::Remove(Which list, int index) {
    QListWidget& widget = List(list);
    if (!InRange(widget, index)) return;
    const QSignalBlocker block(widget);
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete widget.takeItem(index);
}

int ListWidgetSceneLists::Find(Which list, const QString& text) const {
    const QListWidget& widget = List(list);
    for (int i = 0; i < widget.count(); ++i) {
        // The comparison is exact and case-sensitive, and with equal texts the first row wins.
        if (widget.item(i)->text() == text) return i;
    }
    return -1;
}

int ListWidgetSceneLists::Count(Which list) const { return List(list).count(); }

QString ListWidgetSceneLists::Text(Which list, int index) const {
    const QListWidget& widget = List(list);
    return InRange(widget, index) ? widget.item(index)->text() : QString{};
}

void ListWidgetSceneLists::SetCurrent(Which list, int index) {
    QListWidget& widget = List(list);
    const QSignalBlocker block(widget);
    if (InRange(widget, index)) {
        // The explicit flag makes this the one selected row in the multi-selection list too, where
        // a plain setCurrentRow need not clear the other rows.
        widget.setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    } else {
        // Selection and current row are separate in Qt, so clearing one would leave the other
        // behind.
        widget.clearSelection();
        widget.setCurrentRow(-1);
    }
}

int ListWidgetSceneLists::Current(Which list) const {
    const QListWidget& widget = List(list);
    const QList<QListWidgetItem*> selected = widget.selectedItems();
    // Answers from the selection, not from Qt's current row, which can exist without being
    // selected. With several rows selected it gives the first that Qt lists.
    return selected.isEmpty() ? -1 : widget.row(selected.front());
}

void ListWidgetSceneLists::SetSelected(Which list, int index, bool selected) {
    QListWidget& widget = List(list);
    if (!InRange(widget, index)) return;
    const QSignalBlocker block(widget);
    // In the multi-selection list the other rows keep their state, and the current row does not
    // move.
    widget.item(index)->setSelected(selected);
}

bool ListWidgetSceneLists::IsSelected(Which list, int index) const {
    const QListWidget& widget = List(list);
    return InRange(widget, index) && widget.item(index)->isSelected();
}

CControlBar::CControlBar(QWidget* parent)
    : QWidget(parent),
      coorSystems_(
          SceneList(this, kIdcCoorSysList, {4, 290, 192, 68}, QAbstractItemView::SingleSelection)),
      objects_(
          SceneList(this, kIdcObjectList, {4, 362, 192, 78}, QAbstractItemView::MultiSelection)),
      lists_(*coorSystems_, *objects_) {
    // The object list takes whatever height the bar gets beyond the template's.
    setFixedWidth(kBarWidth);
    // The height is the bottom of the object list, 362 + 78 = 440, plus a margin of 4.
    setMinimumHeight(kControlBarHeight);
    setAutoFillBackground(true);
    StaticControl(this, {4, 4, 192, 46});

    const auto send = [this](QAbstractButton* button, CommandId id) {
        // The clicked signal comes from a click and not from setChecked, so the program can move
        // the radio button without sending a command.
        connect(button, &QAbstractButton::clicked, this, [this, id] { emit Command(id); });
    };

    auto* grid = new QGroupBox(QStringLiteral("Grid"), this);
    grid->setGeometry(4, 54, 192, 44);
    const struct {
        CommandId id;
        const char* text;
    } planes[] = {{kIdcGridXY, "XY"}, {kIdcGridZX, "ZX"}, {kIdcGridZY, "ZY"}, {kIdcGridOff, "off"}};
    auto* planeGroup = new QButtonGroup(this);
    int x = 8;
    for (const auto& plane : planes) {
        // The radio buttons are children of the group box, so x and y count from its corner. Four
        // steps of 46 from 8 end at 192, the width of the box.
        auto* radio = Place(new QRadioButton(QString::fromLatin1(plane.text), grid),
                            static_cast<int>(plane.id), {x, 18, 46, 20});
        planeGroup->addButton(radio);
        send(radio, plane.id);
        x += 46;
    }

    const struct {
        CommandId button;
        int field;
        const char* text;
    } axes[] = {{kIdcLockX, kIdcCursorX, "X:"},
                {kIdcLockY, kIdcCursorY, "Y:"},
                {kIdcLockZ, kIdcCursorZ, "Z:"}};
    int y = 104;
    for (const auto& axis : axes) {
        send(Place(new QPushButton(QString::fromLatin1(axis.text), this),
                   static_cast<int>(axis.button), {4, y, 32, 24}),
             axis.button);
        auto* field = Place(new QLineEdit(this), axis.field, {40, y, 156, 24});
        field->setReadOnly(true);
        // The fields only display the cursor, so they also stay out of the keyboard's tab order.
        field->setFocusPolicy(Qt::NoFocus);
        y += 28;
    }

    const struct {
        CommandId id;
        const char* text;
    } rowsOfButtons[][3] = {
        {{kIdcSet, "Set"}, {kIdcDo, "Do"}, {kIdcSelect, "Select"}},
        {{kIdcCameraPos, "Pos."}, {kIdcCameraDir, "Dir."}, {kIdcCameraUp, "Up"}},
        {{kIdcZoomIn, "In"}, {kIdcZoomOut, "Out"}, {kIdcCameraBack, "Back"}}};
    y = 192;
    for (const auto& row : rowsOfButtons) {
        x = 4;
        for (const auto& button : row) {
            send(Place(new QPushButton(QString::fromLatin1(button.text), this),
                       static_cast<int>(button.id), {x, y, 62, 26}),
                 button.id);
            x += 65;
        }
        // The first step is larger to set the top row apart: the rows start at 192, 226 and 254,
        // and the last ends at 280, above the list at 290.
        y += y == 192 ? 34 : 28;
    }

    // The program's own changes to the lists block their signals, so what
    // arrives here is the user's.
    connect(coorSystems_, &QListWidget::itemSelectionChanged, this, [this] {
        const int row = lists_.Current(SceneLists::kCoorSysList);
        // An emptied selection gives -1 and is not reported.
        if (row >= 0) emit CoorSysRowChosen(row);
    });
    connect(objects_, &QListWidget::itemSelectionChanged, this, [this] {
        // Several rows can be selected here, and the selection alone would not show which one was
        // just switched off. The current row is therefore sent together with its new state.
        const int row = objects_->currentRow();
        if (row >= 0) emit ObjectRowChanged(row, objects_->item(row)->isSelected());
    });

    // Nothing answers a button until the frame says so.
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) button->setEnabled(false);
}

void CControlBar::ShowCursor(const std::array<float, 3>& position,
                             const std::array<bool, 3>& locked) {
    const int fields[] = {kIdcCursorX, kIdcCursorY, kIdcCursorZ};
    for (std::size_t i = 0; i < 3; ++i) {
        // The cast relies on the constructor having made a line edit under each of these ids; the
        // result is not checked for null.
        auto* field = static_cast<QLineEdit*>(Control(fields[i]));
        field->setText(QString::fromStdString(CursorFieldText(position[i], locked[i])));
    }
}

void CControlBar::CheckGridButton(int plane) {
    // The four are one exclusive group: checking one unchecks the others.
    auto* radio = static_cast<QRadioButton*>(Control(static_cast<int>(GridRadioButtonFor(plane))));
    radio->setChecked(true);
}

void CControlBar::EnableCommand(CommandId id, bool enabled) {
    // An id that no control carries is ignored, so callers may pass commands that have no button
    // on this bar.
    if (QWidget* control = Control(static_cast<int>(id))) control->setEnabled(enabled);
}

void CControlBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    QRect r = objects_->geometry();
    // QRect's bottom is the last row inside it. At the minimum height of 444 it becomes 439, which
    // gives the list its 78 pixels from 362 and leaves 4 below.
    r.setBottom(height() - 5);
    objects_->setGeometry(r);
}

QRect CControlBar::PaletteRect() const {
    const QWidget* control = Control(kIdcPalette);
    // The frame is a direct child, so the rectangle is in the bar's own coordinates.
    return control == nullptr ? QRect{} : control->geometry();
}

QWidget* CControlBar::Control(int id) const {
    // The search goes through all levels, which is how the radio buttons inside the group box are
    // found. A widget without the property reads as 0, so 0 cannot serve as an id.
    for (QWidget* child : findChildren<QWidget*>()) {
        if (child->property(kControlIdProperty).toInt() == id) return child;
    }
    return nullptr;
}

CSurfaceBar::CSurfaceBar(QWidget* parent) : QWidget(parent) {
    // The frame gives the bar its height when it places it; the palette
    // keeps the grid it was created with.
    setFixedWidth(kBarWidth);
    setMinimumHeight(kSurfaceBarHeight);
    setAutoFillBackground(true);
    // Leaves 4 pixels above and below, so the palette area is 142 high. It does not grow with the
    // bar.
    StaticControl(this, {4, 4, 192, kSurfaceBarHeight - 8});
}

QRect CSurfaceBar::PaletteRect() const {
    for (QFrame* child : findChildren<QFrame*>()) {
        // The ids are matched within this bar only, so both bars can use the same palette id.
        if (child->property(kControlIdProperty).toInt() == kIdcPalette) return child->geometry();
    }
    return {};
}

}  // namespace editor
