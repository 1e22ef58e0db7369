/*
 * Keeps a widget registered with its document from construction to destruction, records the
 * updates reported to it and paints a vertical gradient as its content.
 */
#include "plexa_view.h"

#include "editor_parameters.h"
#include "plexa_doc.h"

#include <QLinearGradient>
#include <QPainter>

namespace editor {

CPlexaView::CPlexaView(CPlexaDoc& document, QWidget* parent)
    : QWidget(parent), document_(document) {
    setMinimumSize(64, 48);
    document_.AddView(this);
    toolViewData = document_.Parameters().toolViewData;
    coorSys_ = document_.AttachView(*this);
}

void CPlexaView::SetMode(std::uint32_t mode) {
    if (mode <= 2) mode_ = mode;
}

void CPlexaView::PlaceCursor(const Vec& position) { cursor_ = position; }

// update() only schedules a paint, so several reports in a row may end in one repaint, while
// updateCount_ still counts each of them.
void CPlexaView::OnUpdate(std::uint32_t value, std::uint32_t extra) {
    lastUpdate_[0] = value;
    lastUpdate_[1] = extra;
    ++updateCount_;
    update();
}

CPlexaView::~CPlexaView() { document_.RemoveView(this); }

void CPlexaView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient sky(0, 0, 0, height());
    sky.setColorAt(0, QColor(38, 44, 56));
    sky.setColorAt(1, QColor(10, 12, 16));
    painter.fillRect(rect(), sky);
}

}  // namespace editor
