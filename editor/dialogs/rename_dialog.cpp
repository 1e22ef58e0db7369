/*
 * Asks for two texts under a title and labels looked up by string identifier. The buttons only end
 * the modal loop: Run turns the dialog's result into 1 or 0, and the texts stay in the edits,
 * where First and Second read them. Nothing is checked here, so empty or equal texts reach the
 * caller.
 */
#include "dialogs/rename_dialog.h"

#include "app/editor_strings.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace editor {

CRenameDialog::CRenameDialog(std::uint32_t titleId, std::uint32_t firstLabelId,
                             std::uint32_t secondLabelId, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(EditorQString(titleId));
    auto* form = new QFormLayout(this);
    first_ = new QLineEdit(this);
    second_ = new QLineEdit(this);
    firstLabel_ = new QLabel(EditorQString(firstLabelId), this);
    secondLabel_ = new QLabel(EditorQString(secondLabelId), this);
    // The limit holds for typed, pasted and programmatically set text, so callers get at most 256
    // characters per field.
    for (QLineEdit* edit : {first_, second_}) edit->setMaxLength(kMaxText);
    form->addRow(firstLabel_, first_);
    form->addRow(secondLabel_, second_);
    auto* buttons = new QDialogButtonBox(this);
    // The accept role makes this custom button raise the box's accepted signal, just as a standard
    // OK would.
    rename_ = buttons->addButton(QStringLiteral("Rename"), QDialogButtonBox::AcceptRole);
    cancel_ = buttons->addButton(QDialogButtonBox::Cancel);
    rename_->setDefault(true);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// The edits are not cleared between runs, so a second run shows the texts the first one left.
int CRenameDialog::Run() { return exec() == QDialog::Accepted ? 1 : 0; }

QString CRenameDialog::First() const { return first_->text(); }

QString CRenameDialog::Second() const { return second_->text(); }

}  // namespace editor
