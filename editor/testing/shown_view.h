#pragma once

#include "view/plexa_view.h"

#include <QApplication>
#include <QMouseEvent>

#include <memory>

namespace editor {

// A view of `document` shown at `width` x `height` and painted once, as a
// user first sees it.
inline std::unique_ptr<CPlexaView> ShowView(CPlexaDoc& document, int width = 200,
                                            int height = 100) {
    auto view = std::make_unique<CPlexaView>(document, nullptr);
    view->resize(width, height);
    view->show();
    QApplication::processEvents();
    return view;
}

// A mouse event at `at` in the view's own (logical) coordinates.
inline void SendMouse(QWidget& view, QEvent::Type type, Qt::MouseButton button, QPointF at,
                      Qt::MouseButtons held, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(type, at, view.mapToGlobal(at), button, held, modifiers);
    QApplication::sendEvent(&view, &event);
}

}  // namespace editor
