#include "view/busy_cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace editor {

BusyCursor::Scope::Scope(BusyCursor& owner)
    : owner_(owner), start_(Clock::now()), shown_(owner.Expected()) {
    if (!shown_) return;
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    // The event loop does not run until the render ends: the cursor change
    // has to reach the window system now.
    QGuiApplication::sync();
}

BusyCursor::Scope::~Scope() {
    if (shown_) QGuiApplication::restoreOverrideCursor();
    owner_.Record(Clock::now() - start_);
}

}  // namespace editor
