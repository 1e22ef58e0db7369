#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;

namespace editor {

// The two-field text dialog (126): its title and the two labels are editor
// strings chosen by the caller; both edits start empty and take up to 256
// characters. "Rename" closes it with 1, Cancel with 0.
class CRenameDialog : public QDialog {
    Q_OBJECT

   public:
    static constexpr int kMaxText = 256;

    CRenameDialog(std::uint32_t titleId, std::uint32_t firstLabelId, std::uint32_t secondLabelId,
                  QWidget* parent);

    // 1 for "Rename", 0 for Cancel; the texts are then in First() and Second().
    int Run();
    QString First() const;
    QString Second() const;
    QLineEdit* FirstEdit() const { return first_; }
    QLineEdit* SecondEdit() const { return second_; }
    QLabel* FirstLabel() const { return firstLabel_; }
    QLabel* SecondLabel() const { return secondLabel_; }
    QPushButton* RenameButton() const { return rename_; }
    QPushButton* CancelButton() const { return cancel_; }

   private:
    QLineEdit* first_ = nullptr;
    QLineEdit* second_ = nullptr;
    QLabel* firstLabel_ = nullptr;
    QLabel* secondLabel_ = nullptr;
    QPushButton* rename_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace editor
