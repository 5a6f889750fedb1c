#pragma once

// The confirmation of a DangerButton, without a window: the stage it is in
// and the one timer that brings it back to idle.
//
//   none --press--> areYouSure --press--> accepted --return timer--> none
//                       |                  |    ^
//                       +--cancel--> none  +----+ press: confirms again
//
// press() answers whether this press confirmed, that is whether the caller's
// destructive action must run now: once per press while asking or showing
// "Done.". The return timer starts when a confirmation is accepted, waits for
// the stage change to settle and then three seconds, and brings the stage
// back to none. A further confirmation while "Done." shows schedules a return
// of its own, which would expire after the running one; the first return to
// expire ends "Done.", so the running timer is left to run rather than
// restarted. It runs only while the stage is accepted, so no earlier
// confirmation can end a later prompt.

#include "foundation/interval_timer.h"

#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

namespace kavro {

enum class ClickStage : int {
    none = 0,       // idle: the caller's label
    areYouSure = 1, // first press done: "Are you sure?" and Cancel
    accepted = 2,   // confirmed: "Done." until the return
};

// The stage of a raw value; none outside 0...2.
[[nodiscard]] std::optional<ClickStage> clickStageFromRawValue(int rawValue);

// How long "Done." stays once the stage change has settled.
inline constexpr std::chrono::milliseconds kDangerButtonReturnDelay{3000};

class DangerButtonModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DangerButtonModel)

public:
    explicit DangerButtonModel(
        std::unique_ptr<IntervalTimer> returnTimer = std::make_unique<QtIntervalTimer>(),
        QObject* parent = nullptr);
    ~DangerButtonModel() override;

    [[nodiscard]] ClickStage clickStage() const { return m_stage; }

    // A press of the confirm button. True when it confirms: run the action now.
    [[nodiscard]] bool press();
    // A press of Cancel; only asking for confirmation can be cancelled.
    void cancel();

    // From the confirmation to the return: the standard spring's logical
    // completion, then kDangerButtonReturnDelay.
    [[nodiscard]] static std::chrono::milliseconds returnDelay();

signals:
    void clickStageChanged(kavro::ClickStage stage);

private:
    void setStage(ClickStage stage);
    void returnToIdle();

    std::unique_ptr<IntervalTimer> m_returnTimer;
    ClickStage m_stage = ClickStage::none;
};

} // namespace kavro
