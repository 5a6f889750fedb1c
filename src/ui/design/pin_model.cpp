#include "ui/design/pin_model.h"

namespace kavro {

std::optional<PinModel::Report> PinModel::check(qreal d, qreal height) {
    const bool pinned = d >= 0.0 || d <= -height;
    m_offset = pinned ? d : 0.0;
    if (m_pinned == pinned)
        return std::nullopt;
    m_pinned = pinned;
    return pinned ? Report::pinned : Report::unpinned;
}

} // namespace kavro
