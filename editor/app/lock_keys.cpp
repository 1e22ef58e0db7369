/*
 * Reads the lock indicators from the X server over the display connection Qt already holds. Builds
 * without X11 support return the defaults.
 */
#include "app/lock_keys.h"

#include <QGuiApplication>

#if defined(PLEXA_HAVE_X11)
#include <QtGui/qguiapplication_platform.h>
#include <X11/XKBlib.h>
#endif

namespace editor {

LockKeys QueryLockKeys() {
    LockKeys keys;
#if defined(PLEXA_HAVE_X11)
    auto* x11 = qGuiApp == nullptr ? nullptr
                                   : qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 == nullptr ? nullptr : x11->display();
    // Qt has no X display on other platforms, such as offscreen.
    if (display == nullptr) return keys;
    // By name: the indicators' bit positions depend on the keyboard map.
    const auto lit = [display](const char* name) {
        int on = 0;
        const Atom atom = XInternAtom(display, name, False);
        // The call fails when the keyboard has no indicator of that name, which then counts as
        // off.
        return XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr) && on != 0;
    };
    keys.caps = lit("Caps Lock");
    keys.num = lit("Num Lock");
    keys.scroll = lit("Scroll Lock");
#endif
    return keys;
}

}  // namespace editor
