#pragma once

#include "surfaces/surface_editor.h"

#include <QDialog>

#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

namespace editor {

class CPaletteWnd;

// The platform's file-open chooser for a texture bitmap, filtered by a
// "name|patterns|...||" text; nullopt when cancelled.
std::optional<std::string> ChooseTextureFile(QWidget* owner, const std::string& filter);

// One form of the surface type editor: the short form (106) or the
// expanded one (108) with the "Advanced Texture:" group. The form only
// moves values between its controls and the editor's members and routes
// each control event to the editor; the strip of preview cells is a palette
// window the form owns. Controls carry object names (fileName, shine,
// more, ...) for tests and accessibility.
class CSurfaceDialog : public QDialog, public SurfaceForm {
    Q_OBJECT

   public:
    // The results a form ends with: "More >>" / "<< Less", OK, Cancel.
    static constexpr int kSwitchResult = 154;
    static constexpr int kOkResult = 166;
    static constexpr int kCancelResult = 167;

    // Opens the form over the editor's visit (BeginVisit first).
    CSurfaceDialog(SurfaceEditor& editor, bool expanded, QWidget* parent);
    ~CSurfaceDialog() override;

    bool Expanded() const { return expanded_; }
    CPaletteWnd* Strip() const { return strip_; }

    void ReadControls(SurfaceFields& members) override;
    void WriteControls(const SurfaceFields& members) override;
    void ShowStrip(const std::vector<SurfaceEntry*>& cells, const SurfaceEntry* selected) override;
    void RepaintStrip() override;
    QWidget* Window() override { return this; }

    // Escape and the close box act as Cancel.
    void reject() override;

   protected:
    // Enter applies the fields and leaves the form open.
    void keyPressEvent(QKeyEvent* event) override;
    // The strip's clicks and drawing requests.
    void customEvent(QEvent* event) override;

   private:
    void Build();
    QWidget* BuildTextureGroup();
    QWidget* BuildAdvancedGroup();
    QPushButton* AddButton(const QString& text, const char* name, void (CSurfaceDialog::*slot)());
    QLineEdit* AddEdit(const char* name, bool readOnly);
    QCheckBox* AddCheck(const QString& text, const char* name);
    void Route(void (SurfaceEditor::*operation)());
    void OnScroll(QScrollBar* bar, int action);
    void OnColour() { Route(&SurfaceEditor::ChooseColour); }
    void OnBrowse() { Route(&SurfaceEditor::Browse); }
    void OnDelete() { Route(&SurfaceEditor::Delete); }
    void OnDeleteUnused() { Route(&SurfaceEditor::DeleteUnused); }
    void OnToPalette() { Route(&SurfaceEditor::AddCurrentToPalette); }
    void OnFromPalette() { Route(&SurfaceEditor::RemoveCurrentFromPalette); }
    void OnMore();
    void OnOk();
    void OnCancel();
    void ShowColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

    SurfaceEditor& editor_;  // the program's; outlives every form
    const bool expanded_;
    // Set once the form is ending: the focus leaving an edit as the form
    // hides must not apply to an entry that OK or Cancel has finished.
    bool closing_ = false;
    int busy_ = 0;  // inside an operation: no nested apply from focus changes
    CPaletteWnd* strip_ = nullptr;
    QFrame* stripFrame_ = nullptr;
    QLabel* swatch_ = nullptr;
    QComboBox* reflection_ = nullptr;
    QComboBox* coorSys_ = nullptr;
    QComboBox* preview_ = nullptr;
    QLineEdit* shine_ = nullptr;
    QLineEdit* transmission_ = nullptr;
    QLineEdit* usage_ = nullptr;
    QLineEdit* fileName_ = nullptr;
    QLineEdit* sizeX_ = nullptr;
    QLineEdit* sizeY_ = nullptr;
    QLineEdit* bitCount_ = nullptr;
    QLineEdit* index_[4] = {nullptr, nullptr, nullptr, nullptr};
    QLineEdit* height_ = nullptr;
    QCheckBox* textured_ = nullptr;
    QCheckBox* tiled_ = nullptr;
    QCheckBox* recursive_ = nullptr;
    QCheckBox* bumped_ = nullptr;
    QScrollBar* shineBar_ = nullptr;
    QScrollBar* transmissionBar_ = nullptr;
};

}  // namespace editor
