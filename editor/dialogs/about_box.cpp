/*
 * Builds a fixed-size box with a program name, a text, an OK button and an empty frame, and loads
 * two versions of one picture up front. The picture is not a child widget: paintEvent draws it
 * into the frame's area at every repaint and picks the version by the depth of the screen the box
 * is on at that moment. A box shown through ShowModeless destroys itself on closing, while one run
 * with exec stays with its caller.
 */
#include "dialogs/about_box.h"

#include "app/commands.h"
#include "app/editor_strings.h"

#include <platform/bitmap.h>
#include <platform/module_resources.h>

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

namespace editor {

namespace {

constexpr int kPictureWidth = 160;
constexpr int kPictureHeight = 120;
constexpr int kOkButton = 166;
constexpr int kPictureControl = 189;

}  // namespace

CAboutBox::CAboutBox(QWidget* parent) : QDialog(parent) {
    setWindowTitle(EditorQString(kStrAboutTitle));
    setObjectName(QStringLiteral("aboutBox"));

    pictureFrame_ = new QFrame(this);
    pictureFrame_->setFrameShape(QFrame::Box);
    pictureFrame_->setFrameShadow(QFrame::Sunken);
    // Two pixels more than the picture each way, so the picture drawn at an offset of 1, 1 sits
    // centred in the frame.
    pictureFrame_->setGeometry(12, 12, kPictureWidth + 2, kPictureHeight + 2);
    pictureFrame_->setProperty("controlId", kPictureControl);

    auto* name = new QLabel(EditorQString(kStrAboutVersion), this);
    QFont bold = name->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    name->setFont(bold);
    name->setGeometry(188, 16, 220, 24);
    auto* text = new QLabel(EditorQString(kStrAboutText), this);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setGeometry(188, 48, 220, 60);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setProperty("controlId", kOkButton);
    ok->setDefault(true);
    ok->setGeometry(328, 110, 80, 26);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    setFixedSize(420, 148);

    const platform::ModuleResources resources(kModuleName);
    highColour_ = resources.LoadBitmap(kBmpAboutHighColour);
    lowColour_ = resources.LoadBitmap(kBmpAboutLowColour);
}

void CAboutBox::ShowModeless() {
    modeless_ = true;
    // Closing now deletes the object, so a box shown this way must come from new and its pointer
    // must not be used after OK.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    show();
    raise();
}

std::uint32_t CAboutBox::PictureFor(int depth) {
    return depth > 8 ? kBmpAboutHighColour : kBmpAboutLowColour;
}

void CAboutBox::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    const QScreen* shownOn = screen();
    // Without a screen the depth counts as 32, which selects the high colour picture; a depth of
    // exactly 8 still selects the low one.
    const int depth = shownOn == nullptr ? 32 : shownOn->depth();
    const platform::Bitmap& picture =
        PictureFor(depth) == kBmpAboutHighColour ? highColour_ : lowColour_;
    // A bitmap that is null leaves the frame empty; the rest of the box works as usual.
    if (picture.IsNull()) return;
    QPainter painter(this);
    painter.drawImage(pictureFrame_->geometry().topLeft() + QPoint(1, 1), picture.Image(),
                      QRect(0, 0, kPictureWidth, kPictureHeight));
}

}  // namespace editor
