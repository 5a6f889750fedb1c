#pragma once

// RecordingMeetingViewModel: the recording notice's one rule. The meetings
// engine has started an automatic recording (the setting is the user's yes)
// and holds the task lock; kConfirmationDelay after the notice appears, the
// notice confirms the recording with the engine, which empties the panel and
// frees the lock while the recording goes on.
// - The confirmation is made only while the panel still shows the notice
//   (the state is still `recordingMeeting`): a notice the engine already took
//   down, or a state that replaced it, is left alone.
// - Hiding the notice cancels its pending confirmation; showing it again
//   starts a new one.
//
//   RecordingMeetingViewModel model(environment, meetingsEngine);
//   model.appeared();                   // the notice is on screen
//   model.disappeared();                // it went; nothing will be confirmed
//
// Main thread only.

#include "ui/iris/iris_environment.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <memory>

namespace kavro {

class RecordingMeetingViewModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordingMeetingViewModel)

public:
    static constexpr std::chrono::milliseconds kConfirmationDelay{3000};

    RecordingMeetingViewModel(IrisEnvironment environment, MeetingsEngine& meetingsEngine,
                              QObject* parent = nullptr);
    ~RecordingMeetingViewModel() override;

    void appeared();
    void disappeared();
    // Whether a confirmation is pending.
    [[nodiscard]] bool isConfirmationPending() const;

private:
    void confirm();
    static QCoro::Task<void> runConfirm(QPointer<MeetingsEngine> engine);

    IrisEnvironment m_environment;
    QPointer<MeetingsEngine> m_meetingsEngine;
    std::unique_ptr<IntervalTimer> m_timer;
};

} // namespace kavro
