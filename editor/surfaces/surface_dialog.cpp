/*
 * Builds the surface type form out of Qt widgets, copies values between those widgets and a
 * SurfaceFields record, and turns user events into calls on a SurfaceEditor. The constructor
 * creates the controls first and then lets the editor fill them through WriteControls and
 * ShowStrip. Later events mostly pass through Route, and the editor answers by calling back into
 * the form. The busy_ count and the closing_ flag hold back events that arrive inside an operation
 * or while the form is ending. OK, Cancel and More finish the editor's part before done() ends the
 * modal loop with a result code.
 */
#include "surfaces/surface_dialog.h"

#include "app/commands.h"
#include "app/editor_strings.h"
#include "app/file_filters.h"
#include "palettes/palette_wnd.h"

#include <geometry/engine.h>
#include <platform/message_box.h>
#include <platform/module_resources.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace editor {

namespace {

constexpr std::uint32_t kBmpNewSurface = 107;
constexpr std::uint32_t kStrNotANumber = 3015;
constexpr std::uint32_t kStripIdentifier = 0;
// The strip shows four cells across and two down, with its scroll bar.
constexpr int kStripWidth = 4 * kPreviewWidth + 40;
constexpr int kStripHeight = 2 * kPreviewHeight + 12;

QString Text(const std::string& text) { return QString::fromStdString(text); }

// Numbers as the fields show them: six significant digits, no trailing
// zeros.
QString Number(float value) { return QString::number(static_cast<double>(value), 'g', 6); }

// findText gives -1 when the text is not listed, and setCurrentIndex(-1) leaves the box with
// nothing chosen. An empty coordinate system text therefore shows as a blank box and reads back as
// an empty string.
void SelectText(QComboBox* box, const std::string& text) {
    box->setCurrentIndex(box->findText(Text(text), Qt::MatchExactly | Qt::MatchCaseSensitive));
}

}  // namespace

// Accepting with an empty selection counts as a cancel, so a returned value always comes from a
// chosen file.
std::optional<std::string> ChooseTextureFile(QWidget* owner, const std::string& filter) {
    QFileDialog dialog(owner);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(NameFilters(filter));
    dialog.setDefaultSuffix(QStringLiteral("bmp"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

CSurfaceDialog::CSurfaceDialog(SurfaceEditor& editor, bool expanded, QWidget* parent)
    : QDialog(parent), editor_(editor), expanded_(expanded) {
    setObjectName(expanded ? QStringLiteral("surfaceEditorExpanded")
                           : QStringLiteral("surfaceEditor"));
    setWindowTitle(QStringLiteral("Surface Type Editor"));
    // Build must come before InitForm, which calls straight back into ShowStrip and WriteControls
    // and needs their widgets to exist.
    Build();
    // Each labelled control is known by its label's words.
    for (QLabel* label : findChildren<QLabel*>()) {
        // Labels without a buddy, such as the swatch and the "x" between the sizes, name no
        // control.
        if (label->buddy() == nullptr) continue;
        // "&Shine:" becomes "Shine". ReadControls puts this name into its message about a bad
        // number.
        QString name = label->text().remove(QLatin1Char('&'));
        if (name.endsWith(QLatin1Char(':'))) name.chop(1);
        label->buddy()->setAccessibleName(name);
    }
    // InitForm can open a message box when a preview cannot be built. The raised count keeps
    // events that arrive meanwhile from starting an operation on a half-filled form.
    ++busy_;
    editor_.InitForm(*this);
    --busy_;
}

// Makes the editor forget this form, so that it does not call into a destroyed window.
CSurfaceDialog::~CSurfaceDialog() { editor_.EndForm(*this); }

QPushButton* CSurfaceDialog::AddButton(const QString& text, const char* name,
                                       void (CSurfaceDialog::*slot)()) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(QString::fromLatin1(name));
    // Enter applies; it never presses a button.
    button->setAutoDefault(false);
    button->setDefault(false);
    connect(button, &QPushButton::clicked, this, slot);
    return button;
}

// The edit is parented to the dialog and placed by the caller. A read-only edit gets no
// connection, since it only shows values the editor computes.
QLineEdit* CSurfaceDialog::AddEdit(const char* name, bool readOnly) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(readOnly);
    if (!readOnly) {
        // editingFinished comes both on Enter and when the focus leaves, so moving to another
        // field applies the text.
        connect(edit, &QLineEdit::editingFinished, this, [this] { Route(&SurfaceEditor::Apply); });
    }
    return edit;
}

// The caller connects the click, because the textured box runs a different operation from the
// other three.
QCheckBox* CSurfaceDialog::AddCheck(const QString& text, const char* name) {
    auto* box = new QCheckBox(text, this);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// Stacks the strip, the columns of fields and the row of buttons. Runs once, from the constructor;
// the editor's lists of names must be available by then, as they fill the combo boxes here.
void CSurfaceDialog::Build() {
    auto* layout = new QVBoxLayout(this);

    stripFrame_ = new QFrame(this);
    stripFrame_->setObjectName(QStringLiteral("stripFrame"));
    stripFrame_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Four more than the strip each way: the strip sits at (2, 2), which leaves two pixels for the
    // sunken border on each side.
    stripFrame_->setFixedSize(kStripWidth + 4, kStripHeight + 4);
    strip_ = new CPaletteWnd(stripFrame_);
    strip_->setObjectName(QStringLiteral("strip"));
    // Clicks on the strip and its requests to draw a cell come back to this form in customEvent.
    strip_->Create(QRect(2, 2, kStripWidth, kStripHeight), stripFrame_, this, kStripIdentifier,
                   kPreviewWidth, kPreviewHeight, false);
    layout->addWidget(stripFrame_, 0, Qt::AlignHCenter);

    auto* columns = new QHBoxLayout;
    layout->addLayout(columns);
    auto* surface = new QGridLayout;
    columns->addLayout(surface);

    auto* colour = AddButton(QStringLiteral("&Colour..."), "colour", &CSurfaceDialog::OnColour);
    swatch_ = new QLabel(this);
    swatch_->setObjectName(QStringLiteral("swatch"));
    swatch_->setFixedSize(40, 20);
    swatch_->setFrameStyle(QFrame::Box);
    // Without this the label would not paint the Window colour that ShowColour sets.
    swatch_->setAutoFillBackground(true);
    surface->addWidget(colour, 0, 0);
    surface->addWidget(swatch_, 0, 1);

    reflection_ = new QComboBox(this);
    reflection_->setObjectName(QStringLiteral("reflection"));
    for (const std::string& name : editor_.ReflectionNames()) reflection_->addItem(Text(name));
    // activated is sent for a user's choice but not for setCurrentIndex, so WriteControls can
    // select an entry without causing an apply.
    connect(reflection_, &QComboBox::activated, this, [this] { Route(&SurfaceEditor::Apply); });
    auto* reflectionLabel = new QLabel(QStringLiteral("&Reflection type:"), this);
    reflectionLabel->setBuddy(reflection_);
    surface->addWidget(reflectionLabel, 1, 0);
    surface->addWidget(reflection_, 1, 1, 1, 2);

    // Adds one row of label, edit and small scroll bar. The edit and bar parameters are references
    // to the members, so the call also sets those pointers.
    const auto addScrolled = [&](int row, const QString& label, const char* name,
                                 const char* barName, QLineEdit*& edit, QScrollBar*& bar) {
        edit = AddEdit(name, false);
        bar = new QScrollBar(Qt::Vertical, this);
        bar->setObjectName(QString::fromLatin1(barName));
        // The bar serves as a pair of arrows and its value means nothing. Resting at 0 between -1
        // and 1, it has room to move either way.
        bar->setRange(-1, 1);
        bar->setValue(0);
        bar->setFixedHeight(edit->sizeHint().height());
        // actionTriggered is sent before the bar takes its new value, which lets OnScroll put it
        // back to 0. The pointer is copied because the parameter is gone by the time an arrow is
        // pressed.
        connect(bar, &QScrollBar::actionTriggered, this,
                [this, b = bar](int action) { OnScroll(b, action); });
        auto* text = new QLabel(label, this);
        text->setBuddy(edit);
        surface->addWidget(text, row, 0);
        surface->addWidget(edit, row, 1);
        surface->addWidget(bar, row, 2);
    };
    addScrolled(2, QStringLiteral("&Shine:"), "shine", "shineScroll", shine_, shineBar_);
    addScrolled(3, QStringLiteral("&Transmission:"), "transmission", "transmissionScroll",
                transmission_, transmissionBar_);

    usage_ = AddEdit("usage", true);
    auto* usageLabel = new QLabel(QStringLiteral("Usage (in patches):"), this);
    usageLabel->setBuddy(usage_);
    surface->addWidget(usageLabel, 4, 0);
    surface->addWidget(usage_, 4, 1);

    preview_ = new QComboBox(this);
    preview_->setObjectName(QStringLiteral("preview"));
    for (const std::string& name : editor_.ShapeNames()) preview_->addItem(Text(name));
    connect(preview_, &QComboBox::activated, this,
            [this] { Route(&SurfaceEditor::ChangePreviewShape); });
    auto* previewLabel = new QLabel(QStringLiteral("&Preview:"), this);
    previewLabel->setBuddy(preview_);
    surface->addWidget(previewLabel, 5, 0);
    surface->addWidget(preview_, 5, 1, 1, 2);
    surface->setRowStretch(6, 1);

    columns->addWidget(BuildTextureGroup());
    // In the short form index_, height_ and bitCount_ stay null, so the code that reads or writes
    // them must test expanded_ first.
    if (expanded_) columns->addWidget(BuildAdvancedGroup());

    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    buttons->addWidget(AddButton(QStringLiteral("OK"), "ok", &CSurfaceDialog::OnOk));
    buttons->addWidget(AddButton(QStringLiteral("Cancel"), "cancel", &CSurfaceDialog::OnCancel));
    buttons->addWidget(AddButton(QStringLiteral("&Delete"), "delete", &CSurfaceDialog::OnDelete));
    buttons->addWidget(
        AddButton(QStringLiteral("Del U&nused"), "deleteUnused", &CSurfaceDialog::OnDeleteUnused));
    buttons->addWidget(
        AddButton(QStringLiteral("-> P&alette"), "toPalette", &CSurfaceDialog::OnToPalette));
    buttons->addWidget(
        AddButton(QStringLiteral("X Pal&ette"), "fromPalette", &CSurfaceDialog::OnFromPalette));
    buttons->addWidget(
        AddButton(expanded_ ? QStringLiteral("<< &Less") : QStringLiteral("&More >>"), "more",
                  &CSurfaceDialog::OnMore));
}

// The controls are created as children of the dialog; adding them to the group's grid moves them
// under the group box. The constructor's search for labels still finds them, as it looks through
// nested children.
QWidget* CSurfaceDialog::BuildTextureGroup() {
    auto* group = new QGroupBox(QStringLiteral("Texture"), this);
    auto* grid = new QGridLayout(group);
    textured_ = AddCheck(QStringLiteral("Te&xtured"), "textured");
    tiled_ = AddCheck(QStringLiteral("T&iled"), "tiled");
    recursive_ = AddCheck(QStringLiteral("Recursi&ve"), "recursive");
    bumped_ = AddCheck(QStringLiteral("B&umped"), "bumped");
    // clicked is not sent by setChecked, so writing the boxes from the editor applies nothing.
    // This box has its own operation because switching the texture resets its placement.
    connect(textured_, &QCheckBox::clicked, this, [this] { Route(&SurfaceEditor::OnTextured); });
    for (QCheckBox* box : {tiled_, recursive_, bumped_}) {
        connect(box, &QCheckBox::clicked, this, [this] { Route(&SurfaceEditor::Apply); });
    }
    grid->addWidget(textured_, 0, 0);
    grid->addWidget(tiled_, 0, 1);
    grid->addWidget(recursive_, 1, 0);
    grid->addWidget(bumped_, 1, 1);

    fileName_ = AddEdit("fileName", false);
    auto* fileLabel = new QLabel(QStringLiteral("&Filename:"), this);
    fileLabel->setBuddy(fileName_);
    grid->addWidget(fileLabel, 2, 0);
    grid->addWidget(fileName_, 2, 1, 1, 2);
    grid->addWidget(AddButton(QStringLiteral("&Browse..."), "browse", &CSurfaceDialog::OnBrowse), 2,
                    3);

    coorSys_ = new QComboBox(this);
    coorSys_->setObjectName(QStringLiteral("coorSys"));
    // The lines have the form "name [title]", followed by one that is bracketed as a whole.
    // StoreFields takes the name back out of the chosen line.
    for (const std::string& line : editor_.CoorSysLines()) coorSys_->addItem(Text(line));
    connect(coorSys_, &QComboBox::activated, this,
            [this] { Route(&SurfaceEditor::OnCoorSysChanged); });
    auto* coorSysLabel = new QLabel(QStringLiteral("C&oor system:"), this);
    coorSysLabel->setBuddy(coorSys_);
    grid->addWidget(coorSysLabel, 3, 0);
    grid->addWidget(coorSys_, 3, 1, 1, 3);

    sizeX_ = AddEdit("sizeX", false);
    sizeY_ = AddEdit("sizeY", false);
    auto* sizeLabel = new QLabel(QStringLiteral("Si&ze in coor system:"), this);
    sizeLabel->setBuddy(sizeX_);
    grid->addWidget(sizeLabel, 4, 0);
    grid->addWidget(sizeX_, 4, 1);
    grid->addWidget(new QLabel(QStringLiteral("x"), this), 4, 2, Qt::AlignCenter);
    grid->addWidget(sizeY_, 4, 3);
    grid->setRowStretch(5, 1);
    return group;
}

QWidget* CSurfaceDialog::BuildAdvancedGroup() {
    auto* group = new QGroupBox(QStringLiteral("Advanced Texture:"), this);
    auto* grid = new QGridLayout(group);
    auto* note = new QLabel(
        QStringLiteral("Use 0 for indexes where the colour shows and -1 for holes in the texture:"),
        this);
    note->setWordWrap(true);
    // A wrapped label in a grid gets the height of a wider one; fix both.
    note->setFixedWidth(190);
    note->setMinimumHeight(note->heightForWidth(190));
    grid->addWidget(note, 0, 0, 1, 2);
    const char* names[4] = {"index0", "index1", "index2", "index3"};
    // Apart from 0 and -1, the numbers typed here are positions among the strip's surfaces,
    // counted from 1, and not engine handles.
    for (int i = 0; i < 4; ++i) {
        index_[i] = AddEdit(names[i], false);
        auto* label = new QLabel(QStringLiteral("Surface for &%1:").arg(i), this);
        label->setBuddy(index_[i]);
        grid->addWidget(label, i + 1, 0);
        grid->addWidget(index_[i], i + 1, 1);
    }
    height_ = AddEdit("height", false);
    auto* heightLabel = new QLabel(QStringLiteral("&Height:"), this);
    heightLabel->setBuddy(height_);
    grid->addWidget(heightLabel, 5, 0);
    grid->addWidget(height_, 5, 1);
    bitCount_ = AddEdit("bitCount", true);
    auto* bitCountLabel = new QLabel(QStringLiteral("Bit count:"), this);
    bitCountLabel->setBuddy(bitCount_);
    grid->addWidget(bitCountLabel, 6, 0);
    grid->addWidget(bitCount_, 6, 1);
    grid->setRowStretch(7, 1);
    return group;
}

// Runs one editor operation with busy_ raised. An event that comes while another operation runs is
// dropped and not kept for later.
void CSurfaceDialog::Route(void (SurfaceEditor::*operation)()) {
    // A message box or chooser an operation opens moves the focus, and the
    // edit it leaves would apply again inside the operation.
    if (closing_ || busy_ != 0) return;
    ++busy_;
    (editor_.*operation)();
    --busy_;
}

void CSurfaceDialog::OnScroll(QScrollBar* bar, int action) {
    // A vertical bar's upper arrow is the line-up action.
    int step = 0;
    // Up raises the value and down lowers it. Paging and dragging match neither test and leave
    // step at 0.
    if (action == QAbstractSlider::SliderSingleStepSub) step = 1;
    if (action == QAbstractSlider::SliderSingleStepAdd) step = -1;
    // Centred before the early return, so that the bar comes back to rest even when the action is
    // ignored.
    bar->setSliderPosition(0);
    if (step == 0 || closing_ || busy_ != 0) return;
    ++busy_;
    // The editor knows the bars by number: 0 is shine and 1 is transmission.
    editor_.Scroll(bar == shineBar_ ? 0 : 1, step);
    --busy_;
}

// SwitchForm must read the controls while they still exist. The result tells RunSurfaceEditor to
// open the other form over the same visit.
void CSurfaceDialog::OnMore() {
    if (closing_ || busy_ != 0) return;
    editor_.SwitchForm();
    closing_ = true;
    done(kSwitchResult);
}

// Ok reads the last edits from the controls, so it runs before the form is closed. closing_ is set
// before done(), since hiding the form moves the focus and would send editingFinished.
void CSurfaceDialog::OnOk() {
    if (closing_ || busy_ != 0) return;
    editor_.Ok();
    closing_ = true;
    done(kOkResult);
}

void CSurfaceDialog::OnCancel() {
    if (closing_ || busy_ != 0) return;
    editor_.Cancel();
    closing_ = true;
    done(kCancelResult);
}

// While an operation runs, OnCancel returns without calling done(), so the form stays open.
void CSurfaceDialog::reject() { OnCancel(); }

// Handles both Enter keys itself and does not pass them on, as QDialog would use them to press a
// default button. Other keys go to QDialog, which turns Escape into reject().
void CSurfaceDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Route(&SurfaceEditor::Apply);
        return;
    }
    QDialog::keyPressEvent(event);
}

// A click is dropped while busy or closing, but a drawing request is served in either state, so
// the strip can be painted while a message box is open.
void CSurfaceDialog::customEvent(QEvent* event) {
    if (event->type() == kPaletteClickMessage) {
        const auto* click = static_cast<const PaletteClickEvent*>(event);
        if (closing_ || busy_ != 0) return;
        ++busy_;
        editor_.ChooseCell(click->Value());
        --busy_;
        return;
    }
    if (event->type() == kPaletteDrawMessage) {
        const PaletteDrawRequest& request = static_cast<const PaletteDrawEvent*>(event)->Request();
        // The value is the entry pointer that ShowStrip gave to the cell. An entry without a
        // rendered image draws nothing.
        const auto* entry = reinterpret_cast<const SurfaceEntry*>(request.value);
        if (entry != nullptr && entry->image != nullptr) {
            UpdateImage(request.dc, entry->image, request.x, request.y);
        }
        return;
    }
    QDialog::customEvent(event);
}

// Fills the record from the controls. A number that cannot be read leaves its member as it was, so
// the caller must pass in a record that already holds usable values. At most one message is shown,
// after the reading is done: "abc" in the shine field keeps the old shine and names "Shine".
void CSurfaceDialog::ReadControls(SurfaceFields& members) {
    QString badField;
    const auto readFloat = [&](QLineEdit* edit, float& into) {
        if (edit == nullptr) return;
        bool ok = false;
        const float value = edit->text().trimmed().toFloat(&ok);
        // toFloat can succeed on words such as "inf" and "nan"; the second test keeps them out of
        // the definition.
        if (ok && std::isfinite(value)) {
            into = value;
        } else if (badField.isEmpty()) {
            badField = edit->accessibleName();
        }
    };
    const auto readInt = [&](QLineEdit* edit, int& into) {
        if (edit == nullptr) return;
        bool ok = false;
        const int value = edit->text().trimmed().toInt(&ok);
        if (ok) {
            into = value;
        } else if (badField.isEmpty()) {
            badField = edit->accessibleName();
        }
    };
    members.coorSysText = coorSys_->currentText().toStdString();
    members.fileNameText = fileName_->text().toStdString();
    members.previewText = preview_->currentText().toStdString();
    members.recursive = recursive_->isChecked() ? 1 : 0;
    members.textured = textured_->isChecked() ? 1 : 0;
    members.tiled = tiled_->isChecked() ? 1 : 0;
    members.bumped = bumped_->isChecked() ? 1 : 0;
    members.reflectionText = reflection_->currentText().toStdString();
    readFloat(shine_, members.shineValue);
    readFloat(transmission_, members.transmissionValue);
    readFloat(sizeX_, members.sizeX);
    readFloat(sizeY_, members.sizeY);
    // In the short form the index and height members keep what LoadFields put there, and
    // StoreFields writes those values back.
    if (expanded_) {
        for (std::size_t i = 0; i < 4; ++i) readInt(index_[i], members.indexValue[i]);
        readFloat(height_, members.heightValue);
    }
    if (!badField.isEmpty()) {
        platform::ShowMessageBox(
            this, FormatString(EditorString(kStrNotANumber), badField.toStdString()),
            EditorString(kStrAppTitle), platform::kMbOk | platform::kMbIconExclamation);
    }
}

// Sets the controls with calls that send none of the signals connected in Build, so showing values
// does not start another Apply.
void CSurfaceDialog::WriteControls(const SurfaceFields& members) {
    ShowColour(members.red, members.green, members.blue);
    SelectText(coorSys_, members.coorSysText);
    fileName_->setText(Text(members.fileNameText));
    SelectText(preview_, members.previewText);
    recursive_->setChecked(members.recursive != 0);
    shine_->setText(Number(members.shineValue));
    textured_->setChecked(members.textured != 0);
    tiled_->setChecked(members.tiled != 0);
    transmission_->setText(Number(members.transmissionValue));
    usage_->setText(QString::number(members.usageValue));
    SelectText(reflection_, members.reflectionText);
    bumped_->setChecked(members.bumped != 0);
    sizeX_->setText(Number(members.sizeX));
    sizeY_->setText(Number(members.sizeY));
    if (expanded_) {
        bitCount_->setText(QString::number(members.bitCountValue));
        for (std::size_t i = 0; i < 4; ++i)
            index_[i]->setText(QString::number(members.indexValue[i]));
        height_->setText(Number(members.heightValue));
    }
}

void CSurfaceDialog::ShowColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    // Changes a copy of the label's palette and sets it back, which leaves the other colour roles
    // alone.
    QPalette palette = swatch_->palette();
    palette.setColor(QPalette::Window, QColor(red, green, blue));
    swatch_->setPalette(palette);
}

// Brings the strip's cells in line with the wanted entries, keeping the new-surface cell last.
// With A, B, C, new shown and A, C, D wanted, B is removed, A and C stay, and D goes in before a
// fresh new-surface cell. The entry pointers themselves serve as the cell values.
void CSurfaceDialog::ShowStrip(const std::vector<SurfaceEntry*>& cells,
                               const SurfaceEntry* selected) {
    std::vector<CPaletteWnd::Value> wanted;
    for (SurfaceEntry* entry : cells) wanted.push_back(reinterpret_cast<CPaletteWnd::Value>(entry));
    // Cells come and go one at a time, and rebuilding the strip would
    // scroll it back to the top: drop the cells that went, append the new.
    std::vector<CPaletteWnd::Value> shown;
    // Positions count from 1. The values are copied first because removing a cell moves those
    // after it.
    for (int position = 1; position <= strip_->Count(); ++position) {
        shown.push_back(static_cast<CPaletteWnd::Value>(strip_->ValueAt(position)));
    }
    for (const CPaletteWnd::Value value : shown) {
        if (value != SurfaceEditor::kNewSurfaceCell &&
            std::find(wanted.begin(), wanted.end(), value) == wanted.end()) {
            strip_->Remove(value);
        }
    }
    std::vector<CPaletteWnd::Value> kept;
    for (int position = 1; position <= strip_->Count(); ++position) {
        const auto value = static_cast<CPaletteWnd::Value>(strip_->ValueAt(position));
        if (value != SurfaceEditor::kNewSurfaceCell) kept.push_back(value);
    }
    // What is left must be the beginning of the wanted list, or appending would give the wrong
    // order; if not, the entries are all removed and added again. The size test comes first so
    // that std::equal does not read past the end of wanted.
    if (kept.size() > wanted.size() || !std::equal(kept.begin(), kept.end(), wanted.begin())) {
        for (const CPaletteWnd::Value value : kept) strip_->Remove(value);
        kept.clear();
    }
    // Position 0 means the new-surface cell is absent, as on the first call. It is taken out
    // before entries are appended, so that they land ahead of it.
    if (kept.size() != wanted.size() || strip_->PositionOf(SurfaceEditor::kNewSurfaceCell) == 0) {
        strip_->Remove(SurfaceEditor::kNewSurfaceCell);
        for (std::size_t i = kept.size(); i < wanted.size(); ++i) strip_->AddOwnerDrawn(wanted[i]);
        strip_->AddBitmap(platform::ModuleResources(kModuleName), kBmpNewSurface,
                          SurfaceEditor::kNewSurfaceCell);
    }
    if (selected != nullptr) {
        strip_->Select(true, reinterpret_cast<CPaletteWnd::Value>(selected));
    } else {
        strip_->Select(false, 0);
    }
}

// Used after an entry's image has changed while the cells have not. Drawing takes the image from
// the entry at that moment, so the cells need no update of their own.
void CSurfaceDialog::RepaintStrip() {
    // Pressing the pressed cell again paints every cell in view anew.
    const std::intptr_t pressed = strip_->PressedValue();
    if (pressed != CPaletteWnd::kNoValue) {
        strip_->Select(true, static_cast<CPaletteWnd::Value>(pressed));
    } else {
        strip_->Select(false, 0);
    }
}

}  // namespace editor
