#pragma once

// IrisViewModel: the rules of the Iris panel's root, without a window. It
// follows the Iris manager's state, says which page the panel shows for it,
// and tells the panel window what a change needs:
// - a change to another case: "notification_reset_iris_position" at once and
//   "notification_invalidate_panel_shadow" kShadowDelay later; a change into
//   generatingSummary also posts "summary_created";
// - every change: "notification_set_panel_movable" — true while a summary is
//   prepared or shown, false for the rest, and nothing for recordingMeeting
//   (the panel keeps the movability it had);
// - a change of the text size: "notification_invalidate_panel_shadow" at once.
// The first state and the first text size post nothing. It also runs the
// loading indicator's cancel, which reaches the summary engine.
//
//   IrisViewModel model(environment);
//   connect(&model, &IrisViewModel::stateChanged, view, &IrisRootView::showState);
//
// Main thread only.

#include "mediator/iris_view_state.h"
#include "ui/design/text_style.h"
#include "ui/iris/iris_environment.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <memory>
#include <vector>

namespace kavro {

class IntervalTimer;

// What the panel shows, one page per row of the state table.
enum class IrisPage {
    nothing,         // none, meetingEnded, and a finished state without a stored summary
    offer,           // summaryAvailable
    finishedSummary, // finishedSummary with a stored summary
    partialSummary,  // generatingSummary with a stored summary
    loading,         // generatingSummary without one
    error,           // error
    meetingPrompt,   // meetingStarted
    recordingNotice, // recordingMeeting
};

class IrisViewModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IrisViewModel)

public:
    static constexpr std::chrono::milliseconds kShadowDelay{250};

    explicit IrisViewModel(IrisEnvironment environment, QObject* parent = nullptr);
    ~IrisViewModel() override;

    // The page for `state`. A carried summary counts only when it is a stored summary.
    [[nodiscard]] static IrisPage pageFor(const IrisViewState& state);

    [[nodiscard]] const IrisViewState& state() const { return m_state; }
    [[nodiscard]] IrisPage page() const { return pageFor(m_state); }
    [[nodiscard]] TextSize textSize() const { return m_textSize; }
    [[nodiscard]] const IrisEnvironment& environment() const { return m_environment; }

    // The loading indicator's cancel: sends "canceledLoading", then asks the
    // summary engine to cancel; a failure is logged and the state left to the engine.
    [[nodiscard]] QCoro::Task<void> cancelSummary();

signals:
    // A state unequal to the one before; `caseChanged` when its case differs.
    void stateChanged(const kavro::IrisViewState& state, bool caseChanged);
    void textSizeChanged(kavro::TextSize size);

private:
    void onState(const IrisViewState& state);
    void onTextSize(TextSize size);
    // A shadow timer not counting down, made when every one is.
    IntervalTimer& idleShadowTimer();

    IrisEnvironment m_environment;
    IrisViewState m_state;
    TextSize m_textSize;
    // One per change of case still waiting for its shadow, kept for the next once idle.
    std::vector<std::unique_ptr<IntervalTimer>> m_shadowTimers;
};

} // namespace kavro
