#include "ui/iris/meeting_notes_available_view_model.h"

#include "foundation/log.h"
#include "meetings/meetings_engine.h"
#include "ui/design/async_button.h"
#include "ui/iris/iris_texts.h"

namespace kavro {

MeetingNotesAvailableViewModel::MeetingNotesAvailableViewModel(MeetingsEngine& meetingsEngine,
                                                               QObject* parent)
    : QObject(parent)
    , m_meetingsEngine(&meetingsEngine) {}

MeetingNotesAvailableViewModel::~MeetingNotesAvailableViewModel() = default;

void MeetingNotesAvailableViewModel::recordAudio() {
    startDetached(runRecord(m_meetingsEngine));
}

void MeetingNotesAvailableViewModel::dontRecordAudio() {
    startDetached(runDecline(m_meetingsEngine));
}

QCoro::Task<void> MeetingNotesAvailableViewModel::runRecord(QPointer<MeetingsEngine> engine) {
    if (!engine)
        co_return;
    try {
        co_await engine->confirmRecording();
    } catch (...) {
        KLOG(LogLevel::kFailure, IrisTexts::failedToStartMeeting, std::current_exception());
    }
}

QCoro::Task<void> MeetingNotesAvailableViewModel::runDecline(QPointer<MeetingsEngine> engine) {
    if (!engine)
        co_return;
    try {
        // Before the user's yes, the engine's stop deletes the recording unheard.
        co_await engine->stopRecording();
    } catch (...) {
        KLOG(LogLevel::kFailure, IrisTexts::failedToStopMeeting, std::current_exception());
    }
}

} // namespace kavro
