/*
 * Lets the user edit two view angles and two clip depths as text and hands them back only once all
 * four pass one check. Run fills the edits and blocks in exec; OK leads to OnOk, which passes the
 * texts to CheckCameraSetup and either reports the failure and stays open or stores the result in
 * accepted_ and closes. Run then copies accepted_ to the caller. The check itself uses no widgets,
 * so it can be called on plain strings.
 */
#include "dialogs/camera_setup_dialog.h"

#include "app/commands.h"
#include "app/editor_strings.h"

#include <platform/message_box.h>

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace editor {

namespace {

constexpr std::uint32_t kStrFrontBehindBack = 1049;

// Both bounds are themselves allowed values.
struct Range {
    float min;
    float max;
};

}  // namespace

CameraSetupCheck CheckCameraSetup(const std::array<QString, 4>& fields) {
    constexpr Range kAngle{1.0f, 160.0f};
    constexpr Range kDepth{0.001f, 50000.0f};
    // Indices into fields in the order of checking. The first failure ends the loop, so with
    // several bad fields the message is about the back depth first, then the front depth and the
    // two angles.
    const int order[] = {3, 2, 0, 1};
    float values[4] = {};
    CameraSetupCheck check;
    for (const int i : order) {
        const Range range = i >= 2 ? kDepth : kAngle;
        bool ok = false;
        const float value = fields[static_cast<std::size_t>(i)].trimmed().toFloat(&ok);
        // Written as a negated "inside the range" test because toFloat accepts "nan" as a number:
        // comparisons with NaN are false, so the negation rejects it, where "value < min or value
        // > max" would let it through.
        if (!ok || !(value >= range.min && value <= range.max)) {
            check.message = QStringLiteral("Please enter a number between %1 and %2.")
                                .arg(static_cast<double>(range.min))
                                .arg(static_cast<double>(range.max));
            check.field = i;
            return check;
        }
        values[i] = value;
    }
    // Compared only after both depths are known to be in range. Equal depths pass; a front of 10
    // with a back of 5 fails and points at field 2, the front depth.
    if (values[3] < values[2]) {
        check.message = EditorQString(kStrFrontBehindBack);
        check.field = 2;
        return check;
    }
    check.values = RequestedView{values[0], values[1], values[2], values[3]};
    return check;
}

CCameraSetupDialog::CCameraSetupDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Camera Setup"));
    auto* form = new QFormLayout(this);
    const char* labels[] = {"Horizontal view angle:", "Vertical view angle:",
                            "Depth of front clip plane:", "Depth of back clip plane:"};
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        fields_[i] = new QLineEdit(this);
        form->addRow(QString::fromLatin1(labels[i]), fields_[i]);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CCameraSetupDialog::OnOk);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

bool CCameraSetupDialog::Run(RequestedView& requested) {
    // Same order as the labels and as the indices CheckCameraSetup uses; the three must change
    // together.
    const float shown[] = {requested.hAngle, requested.vAngle, requested.frontClip,
                           requested.backClip};
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        fields_[i]->setText(QString::number(static_cast<double>(shown[i]), 'g', 7));
    }
    // Only OnOk accepts the dialog, and it sets accepted_ first, so the copy below holds checked
    // values. On Cancel the caller's values stay as they were.
    if (exec() != QDialog::Accepted) return false;
    requested = accepted_;
    return true;
}

void CCameraSetupDialog::OnOk() {
    std::array<QString, 4> texts;
    for (std::size_t i = 0; i < fields_.size(); ++i) texts[i] = fields_[i]->text();
    const CameraSetupCheck check = CheckCameraSetup(texts);
    if (!check.values) {
        platform::ShowMessageBox(this, check.message.toStdString(), EditorString(kStrAppTitle),
                                 platform::kMbOk | platform::kMbIconExclamation);
        // The field index is set with every failed check, so it is a valid index here. Returning
        // without accept keeps the dialog open with the user's texts.
        fields_[static_cast<std::size_t>(check.field)]->setFocus();
        return;
    }
    accepted_ = *check.values;
    accept();
}

}  // namespace editor
