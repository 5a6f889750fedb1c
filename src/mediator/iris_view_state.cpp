#include "mediator/iris_view_state.h"

#include <QtGlobal>

namespace kavro {

IrisViewState::IrisViewState()
    : IrisViewState(Case::none) {}

IrisViewState::IrisViewState(Case kind)
    : m_case(kind) {}

IrisViewState IrisViewState::generatingSummary(std::shared_ptr<const ViewableSummary> summary) {
    IrisViewState state(Case::generatingSummary);
    state.m_summary = std::move(summary);
    return state;
}

IrisViewState IrisViewState::finishedSummary(std::shared_ptr<const ViewableSummary> summary) {
    Q_ASSERT(summary);
    IrisViewState state(Case::finishedSummary);
    state.m_summary = std::move(summary);
    return state;
}

IrisViewState IrisViewState::error(ViewAppropriateError error) {
    IrisViewState state(Case::error);
    state.m_error.emplace(std::move(error));
    return state;
}

bool operator==(const IrisViewState& lhs, const IrisViewState& rhs) {
    if (lhs.m_case != rhs.m_case)
        return false;
    switch (lhs.m_case) {
    case IrisViewState::Case::generatingSummary:
        if (!lhs.m_summary || !rhs.m_summary)
            return !lhs.m_summary && !rhs.m_summary;
        return lhs.m_summary->isEqual(rhs.m_summary.get());
    case IrisViewState::Case::finishedSummary:
        return lhs.m_summary && lhs.m_summary->isEqual(rhs.m_summary.get());
    case IrisViewState::Case::error:
        return *lhs.m_error == *rhs.m_error;
    case IrisViewState::Case::summaryAvailable:
    case IrisViewState::Case::meetingStarted:
    case IrisViewState::Case::recordingMeeting:
    case IrisViewState::Case::meetingEnded:
    case IrisViewState::Case::none:
        return true;
    }
    return false;
}

} // namespace kavro
