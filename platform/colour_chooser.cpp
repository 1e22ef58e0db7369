#include "colour_chooser.h"

#include <QApplication>
#include <QColor>
#include <QColorDialog>
#include <QVariant>

namespace platform {

namespace {

constexpr const char* kHookProperty = "plexa.colourChooserHook";

ColourChooserHook* CurrentHook() {
    QCoreApplication* const app = QCoreApplication::instance();
    if (app == nullptr) return nullptr;
    return static_cast<ColourChooserHook*>(app->property(kHookProperty).value<void*>());
}

}  // namespace

ColourChooserHook* SetColourChooserHook(ColourChooserHook* hook) {
    QCoreApplication* const app = QCoreApplication::instance();
    if (app == nullptr) return nullptr;
    ColourChooserHook* const previous = CurrentHook();
    app->setProperty(kHookProperty, QVariant::fromValue(static_cast<void*>(hook)));
    return previous;
}

std::optional<ColorRef> ChooseColour(QWidget* owner, ColorRef initial) {
    if (ColourChooserHook* const hook = CurrentHook()) return hook->Choose(owner, initial);
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return std::nullopt;
    const QColor chosen =
        QColorDialog::getColor(QColor(RedOf(initial), GreenOf(initial), BlueOf(initial)), owner);
    if (!chosen.isValid()) return std::nullopt;
    return Rgb(static_cast<std::uint8_t>(chosen.red()), static_cast<std::uint8_t>(chosen.green()),
               static_cast<std::uint8_t>(chosen.blue()));
}

}  // namespace platform
