/*
 * Keeps the document's views in the order they were added and numbers their titles by it.
 */
#include "plexa_doc.h"

#include <algorithm>

namespace editor {

CPlexaDoc::CPlexaDoc(QString title) : title_(std::move(title)) {}

void CPlexaDoc::AddView(CPlexaView* view) {
    views_.push_back(view);
    emit ViewsChanged();
}

void CPlexaDoc::RemoveView(CPlexaView* view) {
    std::erase(views_, view);
    emit ViewsChanged();
}

QString CPlexaDoc::ViewTitle(const CPlexaView* view) const {
    if (views_.size() < 2) return title_;
    const auto found = std::find(views_.begin(), views_.end(), view);
    // The count starts at 1, and removing a view renumbers those after it.
    return QStringLiteral("%1:%2").arg(title_).arg(std::distance(views_.begin(), found) + 1);
}

}  // namespace editor
