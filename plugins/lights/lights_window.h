#pragma once

#include <platform/draw_types.h>

#include <QDialog>

#include <functional>
#include <optional>

class QCheckBox;
class QLineEdit;
class QListWidget;

namespace lights {

// Control identifiers of the "Edit Lights" dialog (template 136); each
// control's object name is its identifier in decimal.
inline constexpr int kIdDirected = 1001;
inline constexpr int kIdDiminishing = 1002;
inline constexpr int kIdSpread = 1003;
inline constexpr int kIdList = 1004;
inline constexpr int kIdDistance = 1006;
inline constexpr int kIdIntensity = 1007;
inline constexpr int kIdDirection = 1008;
inline constexpr int kIdSetDirection = 1010;
inline constexpr int kIdSetColour = 1011;
inline constexpr int kIdCoorSysName = 1013;
inline constexpr int kIdSwatch = 1014;
inline constexpr int kIdDelete = 1015;
inline constexpr int kIdAdd = 1016;

// What the window reports; the light editor (LightsDlg) fills these in.
struct LightsWindowHandlers {
    std::function<void(int)> listSelectionChanged;  // the list's new current row
    std::function<void(int)> clicked;               // a button or check box id
    std::function<void()> fieldLeft;                // 1003, 1006 or 1007 lost the focus
    std::function<void()> accepted;                 // the dialog's OK command
    // The swatch colour, nullopt when no light is selected.
    std::function<std::optional<platform::ColorRef>()> swatchColour;
};

// The modeless "Edit Lights" window, laid out in dialog units from the
// template (278 x 162, list tab stop at 30). It only routes: every control
// event goes to a handler, and the controls are read and written by the
// light editor. The tab order is the order of the control table.
class LightsWindow : public QDialog {
   public:
    LightsWindow(QWidget* parent, LightsWindowHandlers handlers);
    ~LightsWindow() override;

    // Stops all reports, before the window goes: destroying focused
    // controls sends focus events the editor must not act on.
    void Disconnect() { handlers_ = {}; }

    QListWidget* List() const { return list_; }
    QLineEdit* Edit(int id) const;
    QCheckBox* Check(int id) const;

    // The accept action applies and keeps the dialog open.
    void accept() override;

   protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

   private:
    QRect Dialog(int x, int y, int width, int height) const;
    void Label(const char* text, int x, int y, int width);

    LightsWindowHandlers handlers_;
    int baseX_ = 6;
    int baseY_ = 13;
    QListWidget* list_ = nullptr;
    QLineEdit* edits_[5] = {};   // 1013, 1007, 1006, 1008, 1003
    QCheckBox* checks_[2] = {};  // 1002, 1001
};

}  // namespace lights
