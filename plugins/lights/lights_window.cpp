/*
 * Builds the light editor's window in code and forwards what the user does in it to the handlers.
 * The constructor measures the font first, because Dialog and Label need the base units to turn
 * template units into pixels, then creates the controls and connects them. A control with an id
 * carries it as its object name, and the click connections and Edit read it back from there.
 * Handlers are tested before they are called, so once Disconnect has emptied them, events are no
 * longer reported.
 */
#include "lights_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTextOption>

namespace lights {

namespace {

constexpr int kWidthDlu = 278;
constexpr int kHeightDlu = 162;
constexpr int kListTabStopDlu = 30;

// List lines carry a tab between number and position; it stops at a fixed
// distance, as the template's list box tab stop says.
class TabStopDelegate : public QStyledItemDelegate {
   public:
    TabStopDelegate(QObject* parent, int tabStop)
        : QStyledItemDelegate(parent), tabStop_(tabStop) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QString text = item.text;
        // With the text removed, the style paints just the row's background, selection and focus;
        // the text is drawn afterwards with a layout that knows the tab distance.
        item.text.clear();
        const QWidget* widget = option.widget;
        QStyle* const style = widget != nullptr ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
        QTextOption layout(Qt::AlignLeft | Qt::AlignVCenter);
        layout.setTabStopDistance(tabStop_);
        layout.setWrapMode(QTextOption::NoWrap);
        painter->save();
        painter->setPen(item.palette.color((item.state & QStyle::State_Selected) != 0
                                               ? QPalette::HighlightedText
                                               : QPalette::Text));
        painter->drawText(QRectF(item.rect.adjusted(2, 0, 0, 0)), text, layout);
        painter->restore();
    }

   private:
    int tabStop_;
};

// Control 1014: a frame whose inside, one pixel in from every side, shows
// the selected light's colour after the frame is painted.
class Swatch : public QFrame {
   public:
    Swatch(QWidget* parent, std::function<std::optional<platform::ColorRef>()>* colour)
        : QFrame(parent), colour_(colour) {
        setFrameStyle(QFrame::Box | QFrame::Plain);
    }

   protected:
    void paintEvent(QPaintEvent* event) override {
        QFrame::paintEvent(event);
        // The handler is empty after Disconnect, and calling an empty std::function would throw,
        // so just the frame is left.
        if (!*colour_) return;
        const std::optional<platform::ColorRef> colour = (*colour_)();
        if (!colour) return;
        QPainter painter(this);
        painter.fillRect(rect().adjusted(1, 1, -1, -1),
                         QColor(platform::RedOf(*colour), platform::GreenOf(*colour),
                                platform::BlueOf(*colour)));
    }

   private:
    // A pointer to the window's member, not a copy, so clearing the handlers there takes effect
    // here too.
    std::function<std::optional<platform::ColorRef>()>* colour_;  // the window's handler
};

template <typename Widget>
Widget* Named(Widget* widget, int id) {
    widget->setObjectName(QString::number(id));
    return widget;
}

}  // namespace

LightsWindow::LightsWindow(QWidget* parent, LightsWindowHandlers handlers)
    : QDialog(parent), handlers_(std::move(handlers)) {
    setWindowTitle(QStringLiteral("Edit Lights"));
    setModal(false);
    // Dialog units from the average character width and the line height.
    const QFontMetrics metrics(font());
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The advance of 52 letters divided by 26 is twice the average width; adding 1 before halving
    // rounds it. An advance of 312 pixels gives 12, then 13 / 2 = 6. The lower bound of 1 keeps
    // the layout from collapsing to nothing.
    baseX_ = std::max(1, (metrics.horizontalAdvance(alphabet) / 26 + 1) / 2);
    baseY_ = std::max(1, metrics.height());
    setFixedSize(Dialog(0, 0, kWidthDlu, kHeightDlu).size());

    // Created in the tab order of the template.
    Label("Lights defined in coordinate system:", 7, 7, 134);
    edits_[0] = Named(new QLineEdit(this), kIdCoorSysName);
    edits_[0]->setReadOnly(true);
    edits_[0]->setGeometry(Dialog(143, 5, 128, 12));
    Label("Number:", 7, 22, 28);
    Label("Position:", 7 + kListTabStopDlu, 22, 50);
    list_ = Named(new QListWidget(this), kIdList);
    list_->setGeometry(Dialog(7, 32, 110, 123));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The 30 units become 45 pixels at a base of 6, which lines the positions up with their label,
    // placed 30 units right of the list's left edge.
    list_->setItemDelegate(new TabStopDelegate(list_, kListTabStopDlu * baseX_ / 4));
    // Qt also emits this when code changes the current row, and passes -1 when no row is current.
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (handlers_.listSelectionChanged) handlers_.listSelectionChanged(row);
    });

    auto* details = new QGroupBox(QStringLiteral("Details:"), this);
    details->setGeometry(Dialog(124, 20, 147, 118));
    // The fields are siblings of the box, not its children, so it goes to the bottom of the stack
    // to stay behind them.
    details->lower();
    Label("Intensity:", 130, 34, 44);
    edits_[1] = Named(new QLineEdit(this), kIdIntensity);
    edits_[1]->setGeometry(Dialog(186, 32, 30, 12));
    Label("(0..100)", 220, 34, 46);
    checks_[0] = Named(new QCheckBox(QStringLiteral("Diminishing:"), this), kIdDiminishing);
    checks_[0]->setGeometry(Dialog(130, 48, 56, 12));
    edits_[2] = Named(new QLineEdit(this), kIdDistance);
    edits_[2]->setGeometry(Dialog(186, 48, 36, 12));
    Label("(Intensity halves over this dist.)", 130, 62, 135);
    checks_[1] = Named(new QCheckBox(QStringLiteral("Direction:"), this), kIdDirected);
    checks_[1]->setGeometry(Dialog(130, 76, 56, 12));
    edits_[3] = Named(new QLineEdit(this), kIdDirection);
    edits_[3]->setReadOnly(true);
    edits_[3]->setGeometry(Dialog(186, 76, 42, 12));
    auto* setDirection =
        Named(new QPushButton(QStringLiteral("Set to cur."), this), kIdSetDirection);
    setDirection->setGeometry(Dialog(230, 76, 38, 12));
    Label("Spread:", 130, 95, 44);
    edits_[4] = Named(new QLineEdit(this), kIdSpread);
    edits_[4]->setGeometry(Dialog(186, 93, 30, 12));
    Label("(In degrees)", 220, 95, 48);
    Label("Colour:", 130, 114, 44);
    auto* swatch = Named(new Swatch(this, &handlers_.swatchColour), kIdSwatch);
    swatch->setGeometry(Dialog(186, 111, 30, 14));
    auto* setColour = Named(new QPushButton(QStringLiteral("Set..."), this), kIdSetColour);
    setColour->setGeometry(Dialog(222, 112, 38, 12));
    auto* add = Named(new QPushButton(QStringLiteral("Add"), this), kIdAdd);
    add->setGeometry(Dialog(170, 143, 46, 14));
    add->setDefault(true);
    auto* remove = Named(new QPushButton(QStringLiteral("Delete"), this), kIdDelete);
    remove->setGeometry(Dialog(224, 143, 46, 14));

    for (QPushButton* button : {setDirection, setColour, add, remove}) {
        const int id = button->objectName().toInt();
        connect(button, &QPushButton::clicked, this, [this, id] {
            if (handlers_.clicked) handlers_.clicked(id);
        });
    }
    for (QCheckBox* check : checks_) {
        const int id = check->objectName().toInt();
        // Unlike toggled, clicked is not emitted when code calls setChecked, so setting a box from
        // code does not come back as a user action.
        connect(check, &QCheckBox::clicked, this, [this, id] {
            if (handlers_.clicked) handlers_.clicked(id);
        });
    }
    // The two read-only fields are left out, as the user cannot have typed anything there.
    for (QLineEdit* edit : {edits_[1], edits_[2], edits_[4]}) edit->installEventFilter(this);
}

LightsWindow::~LightsWindow() { Disconnect(); }

// Searches by object name; an id that belongs to no edit field gives nullptr.
QLineEdit* LightsWindow::Edit(int id) const {
    for (QLineEdit* edit : edits_) {
        if (edit->objectName().toInt() == id) return edit;
    }
    return nullptr;
}

QCheckBox* LightsWindow::Check(int id) const {
    return id == kIdDiminishing ? checks_[0] : id == kIdDirected ? checks_[1] : nullptr;
}

// QDialog::accept is not called, since it would hide the window.
void LightsWindow::accept() {
    if (handlers_.accepted) handlers_.accepted();
}

bool LightsWindow::eventFilter(QObject* watched, QEvent* event) {
    // The event is reported but not consumed: it goes on to the base class, so the field still
    // processes its own focus loss.
    if (event->type() == QEvent::FocusOut && handlers_.fieldLeft) handlers_.fieldLeft();
    return QDialog::eventFilter(watched, event);
}

QRect LightsWindow::Dialog(int x, int y, int width, int height) const {
    // Horizontal units are quarters of baseX_, vertical ones eighths of baseY_. Multiplying first
    // loses less to integer division: with bases 6 and 13, Dialog(143, 5, 128, 12) gives x 214, y
    // 8, width 192 and height 19.
    return QRect(x * baseX_ / 4, y * baseY_ / 8, width * baseX_ / 4, height * baseY_ / 8);
}

void LightsWindow::Label(const char* text, int x, int y, int width) {
    auto* label = new QLabel(QString::fromLatin1(text), this);
    // Eight vertical units come to exactly one line height, baseY_.
    label->setGeometry(Dialog(x, y, width, 8));
}

}  // namespace lights
