/*
 * Builds two side bars of fixed width from Qt widgets placed by pixel coordinates. Each control
 * with an id carries it in a dynamic property, and CControlBar::Control finds the widget again by
 * that id, which its resizeEvent and PaletteRect depend on. In both bars a frame without a border
 * reserves the palette's rectangle, and PaletteRect reports it.
 */
#include "control_bar.h"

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
// The object list starts at 362 and is 78 high, so it ends at 440 and leaves a margin of 4.
constexpr int kControlBarHeight = 444;
constexpr int kSurfaceBarHeight = 150;
const char* const kControlIdProperty = "controlId";

// Returns the widget in its own type, so a caller can create, place and go on configuring it.
template <typename Widget>
Widget* Place(Widget* widget, int id, const QRect& rect) {
    widget->setGeometry(rect);
    widget->setProperty(kControlIdProperty, id);
    return widget;
}

QFrame* StaticControl(QWidget* parent, const QRect& rect) {
    auto* frame = new QFrame(parent);
    frame->setFrameShape(QFrame::NoFrame);
    return Place(frame, CControlBar::kPaletteControl, rect);
}

}  // namespace

CControlBar::CControlBar(QWidget* parent) : QWidget(parent) {
    // The object list takes whatever height the bar gets beyond the template's.
    setFixedWidth(kBarWidth);
    setMinimumHeight(kControlBarHeight);
    setAutoFillBackground(true);
    StaticControl(this, {4, 4, 192, 46});

    auto* grid = new QGroupBox(QStringLiteral("Grid"), this);
    grid->setGeometry(4, 54, 192, 44);
    const struct {
        int id;
        const char* text;
    } planes[] = {{107, "XY"}, {108, "ZX"}, {109, "ZY"}, {110, "off"}};
    // Makes the four planes exclusive. The buttons join without a group id, so their control ids
    // exist only in the property.
    auto* planeGroup = new QButtonGroup(this);
    int x = 8;
    for (const auto& plane : planes) {
        auto* radio = Place(new QRadioButton(QString::fromLatin1(plane.text), grid), plane.id,
                            {x, 18, 46, 20});
        planeGroup->addButton(radio);
        x += 46;
    }

    const struct {
        int button, field;
        const char* text;
    } axes[] = {{121, 113, "X:"}, {122, 114, "Y:"}, {123, 115, "Z:"}};
    int y = 104;
    for (const auto& axis : axes) {
        Place(new QPushButton(QString::fromLatin1(axis.text), this), axis.button, {4, y, 32, 24});
        auto* field = Place(new QLineEdit(this), axis.field, {40, y, 156, 24});
        field->setReadOnly(true);
        y += 28;
    }

    const struct {
        int id;
        const char* text;
    } rowsOfButtons[][3] = {{{120, "Set"}, {124, "Do"}, {125, "Select"}},
                            {{117, "Pos."}, {118, "Dir."}, {119, "Up"}},
                            {{111, "In"}, {112, "Out"}, {116, "Back"}}};
    y = 192;
    for (const auto& row : rowsOfButtons) {
        x = 4;
        for (const auto& button : row) {
            Place(new QPushButton(QString::fromLatin1(button.text), this), button.id,
                  {x, y, 62, 26});
            x += 65;
        }
        // Only the first gap is wider, which puts the rows at 192, 226 and 254.
        y += y == 192 ? 34 : 28;
    }

    auto* coorSystems = Place(new QListWidget(this), 104, {4, 290, 192, 68});
    coorSystems->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* objects = Place(new QListWidget(this), kObjectList, {4, 362, 192, 78});
    objects->setSelectionMode(QAbstractItemView::MultiSelection);

    // The document and views act on these once scenes are live; until then
    // nothing answers them.
    for (QWidget* child : findChildren<QWidget*>()) {
        // Children without the property, such as a list's viewport, are passed over; they follow
        // their parent's state anyway.
        if (child->property(kControlIdProperty).isValid() &&
            child->property(kControlIdProperty).toInt() != kPaletteControl) {
            child->setEnabled(false);
        }
    }
    // The group box has no id, so the loop missed it. Its radio buttons are now disabled both
    // directly and through the box, and enabling one later takes both.
    grid->setEnabled(false);
}

void CControlBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (QWidget* objects = Control(kObjectList)) {
        QRect r = objects->geometry();
        // QRect's bottom is top + height - 1, so this leaves 4 pixels free: at height 444 it gives
        // 439, the same as 362 + 78 - 1.
        r.setBottom(height() - 5);
        objects->setGeometry(r);
    }
}

QRect CControlBar::PaletteRect() const {
    const QWidget* control = Control(kPaletteControl);
    return control == nullptr ? QRect{} : control->geometry();
}

// findChildren searches at every depth, so the radio buttons inside the group box are found too.
QWidget* CControlBar::Control(int id) const {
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
    // 150 - 8 = 142 pixels, which leaves a margin of 4 above and below at the minimum height.
    StaticControl(this, {4, 4, 192, kSurfaceBarHeight - 8});
}

QRect CSurfaceBar::PaletteRect() const {
    for (QFrame* child : findChildren<QFrame*>()) {
        if (child->property(kControlIdProperty).toInt() == CControlBar::kPaletteControl) {
            return child->geometry();
        }
    }
    return {};
}

}  // namespace editor
