#pragma once

// What the floating Iris panel shows: one of eight cases, two of them with a
// summary and one with an error.
//
// Two states are equal when they have the same case and the same payload: the
// same summary (by identity and modification date, or both without one) or
// errors with the same sentence. isSameCase() ignores payloads, so the panel can
// tell a new kind of state from an update of the one it shows.

#include "foundation/view_appropriate_error.h"
#include "mediator/viewable_summary.h"

#include <QMetaType>

#include <memory>
#include <optional>

namespace kavro {

class IrisViewState final {
public:
    enum class Case {
        generatingSummary,
        finishedSummary,
        error,
        summaryAvailable,
        meetingStarted,
        recordingMeeting,
        meetingEnded,
        none,
    };

    // The empty panel.
    IrisViewState();

    // A summary being generated, with what there is of it so far, if anything.
    [[nodiscard]] static IrisViewState
    generatingSummary(std::shared_ptr<const ViewableSummary> summary = nullptr);
    // `summary` must not be null.
    [[nodiscard]] static IrisViewState finishedSummary(std::shared_ptr<const ViewableSummary> summary);
    [[nodiscard]] static IrisViewState error(ViewAppropriateError error);
    [[nodiscard]] static IrisViewState summaryAvailable() { return IrisViewState(Case::summaryAvailable); }
    [[nodiscard]] static IrisViewState meetingStarted() { return IrisViewState(Case::meetingStarted); }
    [[nodiscard]] static IrisViewState recordingMeeting() { return IrisViewState(Case::recordingMeeting); }
    [[nodiscard]] static IrisViewState meetingEnded() { return IrisViewState(Case::meetingEnded); }
    [[nodiscard]] static IrisViewState none() { return IrisViewState(Case::none); }

    [[nodiscard]] Case kind() const { return m_case; }
    // The summary of a generating or finished state; null otherwise and while none is known yet.
    [[nodiscard]] const std::shared_ptr<const ViewableSummary>& summary() const { return m_summary; }
    // The error of an error state; null otherwise.
    [[nodiscard]] const ViewAppropriateError* viewAppropriateError() const {
        return m_error ? &*m_error : nullptr;
    }

    [[nodiscard]] bool isSameCase(const IrisViewState& other) const { return m_case == other.m_case; }

    friend bool operator==(const IrisViewState& lhs, const IrisViewState& rhs);

private:
    explicit IrisViewState(Case kind);

    Case m_case;
    std::shared_ptr<const ViewableSummary> m_summary;
    std::optional<ViewAppropriateError> m_error;
};

} // namespace kavro

Q_DECLARE_METATYPE(kavro::IrisViewState)
