#include "ui/iris/recording_meeting_view_model.h"

#include "foundation/interval_timer.h"
#include "foundation/log.h"
#include "mediator/iris_manager.h"
#include "mediator/iris_view_state.h"
#include "meetings/meetings_engine.h"
#include "ui/design/async_button.h"
#include "ui/iris/iris_texts.h"

namespace kavro {

RecordingMeetingViewModel::RecordingMeetingViewModel(IrisEnvironment environment,
                                                     MeetingsEngine& meetingsEngine, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_meetingsEngine(&meetingsEngine)
    , m_timer(m_environment.makeTimer ? m_environment.makeTimer() : std::make_unique<QtIntervalTimer>()) {}

RecordingMeetingViewModel::~RecordingMeetingViewModel() = default;

void RecordingMeetingViewModel::appeared() {
    // One pending confirmation per appearance; the timer is one-shot.
    m_timer->start(kConfirmationDelay, [this] {
        m_timer->stop();
        confirm();
    });
}

void RecordingMeetingViewModel::disappeared() {
    m_timer->stop();
}

bool RecordingMeetingViewModel::isConfirmationPending() const {
    return m_timer->isActive();
}

void RecordingMeetingViewModel::confirm() {
    if (m_environment.irisManager.irisViewState().kind() != IrisViewState::Case::recordingMeeting)
        return;
    startDetached(runConfirm(m_meetingsEngine));
}

QCoro::Task<void> RecordingMeetingViewModel::runConfirm(QPointer<MeetingsEngine> engine) {
    if (!engine)
        co_return;
    try {
        co_await engine->confirmRecording();
    } catch (...) {
        KLOG(LogLevel::kFailure, IrisTexts::failedToConfirmRecording, std::current_exception());
    }
}

} // namespace kavro
