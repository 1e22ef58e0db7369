#pragma once

#include <platform/draw_types.h>

#include <optional>

class QWidget;

namespace platform {

// Answers colour choosers instead of the user (tests): the colour chosen,
// or nullopt for Cancel. While one is installed no chooser appears.
class ColourChooserHook {
   public:
    virtual ~ColourChooserHook() = default;
    virtual std::optional<ColorRef> Choose(QWidget* owner, ColorRef initial) = 0;
};

// Installs `hook` (null removes it) and returns the one it replaces. Kept on
// the application object like the message box hook, so every module's copy
// of this library finds the same one.
ColourChooserHook* SetColourChooserHook(ColourChooserHook* hook);

// The platform's modal colour chooser owned by `owner` (may be null),
// starting at `initial`; nullopt when cancelled or when there is no
// QApplication to show it with.
std::optional<ColorRef> ChooseColour(QWidget* owner, ColorRef initial);

}  // namespace platform
