#include "plexa_view.h"

#include "plexa_doc.h"

#include <QLinearGradient>
#include <QPainter>

namespace editor {

CPlexaView::CPlexaView(CPlexaDoc& document, QWidget* parent)
    : QWidget(parent), document_(document) {
    setMinimumSize(64, 48);
    document_.AddView(this);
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
