#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;

namespace editor {

struct EditorParameters;

// The smoothing parameters dialog (115): "Smooth by angle", "Smooth by
// surface type" and the threshold angle in degrees. It edits the editor's
// parameters it is given, which outlive it: the choice shown on opening and
// the mode and angle handed to tools, changed only by a confirmed, valid OK.
class CSmoothingDialog : public QDialog {
    Q_OBJECT

   public:
    CSmoothingDialog(EditorParameters& parameters, QWidget* parent);

    // Shows the last confirmed choice; true when confirmed.
    bool Run();
    QCheckBox* ByAngle() const { return byAngle_; }
    QCheckBox* BySurfaceType() const { return bySurfaceType_; }
    QLineEdit* Angle() const { return angle_; }
    // The OK button's handling, for the dialog loop and tests.
    void OnOk();

   private:
    void Show();

    EditorParameters& parameters_;
    QCheckBox* byAngle_ = nullptr;
    QCheckBox* bySurfaceType_ = nullptr;
    QLineEdit* angle_ = nullptr;
};

}  // namespace editor
