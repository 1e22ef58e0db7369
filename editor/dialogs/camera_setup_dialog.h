#pragma once

#include "view/view_camera.h"

#include <QDialog>
#include <QString>

#include <array>
#include <optional>

class QLineEdit;

namespace editor {

// The outcome of checking the four fields (horizontal angle, vertical
// angle, front depth, back depth): the values, or the message to show and
// the field to return to. Fields are checked back depth, front depth, then
// the angles; depths lie in 0.001 to 50000, angles in 1 to 160, and the
// front depth must not lie behind the back one.
struct CameraSetupCheck {
    std::optional<RequestedView> values;
    QString message;
    int field = -1;  // 0 to 3 in the order above
};
CameraSetupCheck CheckCameraSetup(const std::array<QString, 4>& fields);

// The "Camera Setup" dialog: four edits, OK and Cancel. Edits the
// requested viewing parameters it is given, only when confirmed with values
// that pass the check.
class CCameraSetupDialog : public QDialog {
    Q_OBJECT

   public:
    explicit CCameraSetupDialog(QWidget* parent);

    // Shows the values; true when confirmed, with `requested` rewritten.
    bool Run(RequestedView& requested);
    QLineEdit* Field(int i) const { return fields_[static_cast<std::size_t>(i)]; }
    // The OK button's handling, for the dialog loop and tests.
    void OnOk();

   private:
    std::array<QLineEdit*, 4> fields_{};
    RequestedView accepted_;
};

}  // namespace editor
