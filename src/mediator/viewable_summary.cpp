#include "mediator/viewable_summary.h"

namespace kavro {

ViewableStoredSummary::ViewableStoredSummary(Summary summary)
    : m_summary(std::move(summary)) {}

bool ViewableStoredSummary::isEqual(const ViewableSummary* other) const {
    const auto* stored = dynamic_cast<const ViewableStoredSummary*>(other);
    return stored != nullptr && stored->m_summary == m_summary;
}

std::unique_ptr<ViewableSummary> ViewableStoredSummary::clone() const {
    return std::make_unique<ViewableStoredSummary>(m_summary);
}

std::shared_ptr<const ViewableSummary> makeViewableSummary(Summary summary) {
    return std::make_shared<const ViewableStoredSummary>(std::move(summary));
}

} // namespace kavro
