/*
 * Edits the smoothing choice held in a shared EditorParameters object. Show copies the parameters
 * to the widgets, OnOk copies them back after checking the angle, and Cancel writes nothing. OnOk
 * stores the choice twice: as the two flags and the degrees that Show reads again, and as the mode
 * and the radians derived from them. Both forms must be written together, or the dialog would show
 * something other than the stored mode and angle.
 */
#include "dialogs/smoothing_dialog.h"

#include "app/commands.h"
#include "app/editor_strings.h"
#include "document/editor_parameters.h"

#include <platform/message_box.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace editor {

namespace {

constexpr float kMaxAngle = 180.0f;
// The degree-to-radian factor the tools' angles have always been made with.
constexpr double kRadiansPerDegree = 0.017453292522222223;

}  // namespace

CSmoothingDialog::CSmoothingDialog(EditorParameters& parameters, QWidget* parent)
    : QDialog(parent), parameters_(parameters) {
    setWindowTitle(QStringLiteral("Smoothing Parameters"));
    auto* layout = new QVBoxLayout(this);
    byAngle_ = new QCheckBox(QStringLiteral("Smooth by angle"), this);
    bySurfaceType_ = new QCheckBox(QStringLiteral("Smooth by surface type"), this);
    layout->addWidget(byAngle_);
    layout->addWidget(bySurfaceType_);
    auto* form = new QFormLayout;
    angle_ = new QLineEdit(this);
    form->addRow(QStringLiteral("Smoothing threshold angle:"), angle_);
    layout->addLayout(form);
    auto* text = new QLabel(
        QStringLiteral("When a tool creates a new object, each patch can be 'smoothed' with all "
                       "surrounding patches, just those with the same surface type or those "
                       "joining at less than a threshold angle. Note: Depending on the tool  "
                       "these values are not neccessarily used"),
        this);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSmoothingDialog::OnOk);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Fills the widgets at construction too, so that they can be read or OnOk called without Run.
    Show();
}

void CSmoothingDialog::Show() {
    byAngle_->setChecked(parameters_.smoothByAngle);
    bySurfaceType_->setChecked(parameters_.smoothBySurfaceType);
    // Up to seven significant digits without trailing zeros: 45.0 appears as "45".
    angle_->setText(QString::number(static_cast<double>(parameters_.smoothDegrees), 'g', 7));
}

bool CSmoothingDialog::Run() {
    // Drops what a cancelled earlier run left in the widgets; without it those edits could be
    // confirmed by the next OK.
    Show();
    return exec() == QDialog::Accepted;
}

void CSmoothingDialog::OnOk() {
    bool ok = false;
    const float degrees = angle_->text().trimmed().toFloat(&ok);
    // The negated form also rejects "nan", which toFloat accepts as a number but for which both
    // comparisons are false. The bounds 0 and 180 are allowed.
    if (!ok || !(degrees >= 0 && degrees <= kMaxAngle)) {
        platform::ShowMessageBox(this,
                                 QStringLiteral("Please enter a number between 0 and %1.")
                                     .arg(static_cast<double>(kMaxAngle))
                                     .toStdString(),
                                 EditorString(kStrAppTitle),
                                 platform::kMbOk | platform::kMbIconExclamation);
        angle_->setFocus();
        // Nothing has been stored up to here, so a bad angle leaves the flags, mode and angle as
        // they were, and the dialog stays open.
        return;
    }
    parameters_.smoothByAngle = byAngle_->isChecked();
    parameters_.smoothBySurfaceType = bySurfaceType_->isChecked();
    parameters_.smoothDegrees = degrees;
    // The two values share bit 0: by angle is binary 101, by surface type 011, so both give 111 =
    // 7 and neither gives 0. They must be combined with OR, since adding would give 8.
    std::uint16_t mode = 0;
    if (parameters_.smoothByAngle) mode = 5;
    if (parameters_.smoothBySurfaceType) mode |= 3;
    parameters_.smoothMode = mode;
    // Multiplied in double and narrowed once at the end; 45 degrees becomes 0.7853982. Doing it in
    // float could change the last bit, which the tools would then receive.
    parameters_.smoothAngle = static_cast<float>(static_cast<double>(degrees) * kRadiansPerDegree);
    accept();
}

}  // namespace editor
