#include "meetings/microphone_watcher.h"

#include "foundation/log.h"
#include "foundation/posted_call.h"
#include "foundation/worker_call.h"
#include "meetings/meetings_texts.h"

#include <algorithm>

namespace kavro {

std::chrono::milliseconds SoundServerReconnection::delay(int attempt) const {
    std::chrono::milliseconds wait = first;
    for (int i = 0; i < attempt && wait < longest; ++i)
        wait *= 2;
    return std::min(wait, longest);
}

MicrophoneWatcher::MicrophoneWatcher(platform::MicrophoneUse& microphoneUse, Reconnection reconnection,
                                     QObject* parent)
    : QObject(parent)
    , m_microphoneUse(microphoneUse)
    , m_reconnection(reconnection) {
    m_microphoneWatcherQueue.setMaxThreadCount(1);
    m_microphoneWatcherQueue.setObjectName(QStringLiteral("microphone_watcher_queue"));
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &MicrophoneWatcher::startWatch);
    startWatch();
}

MicrophoneWatcher::~MicrophoneWatcher() {
    m_retryTimer.stop();
    // The microphone use outlives the watcher only: no work may still use it.
    m_microphoneWatcherQueue.waitForDone();
    m_watchSlot->take().reset();
}

std::unique_ptr<platform::MicrophoneUseWatch> MicrophoneWatcher::WatchSlot::take() {
    std::lock_guard lock(mutex);
    return std::move(watch);
}

void MicrophoneWatcher::startWatch() {
    // Reports come from the backend's thread. The watch ends (and with it every
    // report) on the watcher's thread, before this object goes away; reports
    // already queued to it are dropped by Qt with it.
    auto onChange = [this](std::vector<platform::MicrophoneRecording> recordings) {
        postTo(this, [this, recordings = std::move(recordings)]() mutable { apply(std::move(recordings)); });
    };
    auto onLost = [this](const AudioCaptureError& reason) {
        postTo(this, [this, message = reason.message()] { watchLost(message); });
    };
    const bool firstAttempt = !m_reconnecting && m_failedAttempts == 0;
    // The watcher outlives every attempt (its destructor waits for the queue)
    // and Qt drops calls queued to it once it is gone, so the worker posts to
    // it directly, as the reports do: a QPointer, read on the worker, would be
    // no safer there than off any object's own thread.
    auto attempt = [this, use = &m_microphoneUse, slot = m_watchSlot, onChange, onLost, firstAttempt] {
        try {
            auto watch = use->watch(onChange, onLost);
            {
                std::lock_guard lock(slot->mutex);
                slot->watch = std::move(watch);
            }
            postTo(this, [this] { watchStarted(); });
        } catch (const std::exception& error) {
            // A refusal that goes on is logged when it begins (here, or as the
            // loss of the server) and when it ends (reconnected), never per attempt.
            if (firstAttempt)
                KLOG(LogLevel::kFailure, MeetingsTexts::kMicrophoneWatchFailed, error);
            postTo(this, [this] {
                m_reconnecting = true;
                scheduleAttempt();
            });
        }
    };
    (void)startOnWorker(&m_microphoneWatcherQueue, std::move(attempt));
}

void MicrophoneWatcher::watchStarted() {
    if (m_reconnecting)
        KLOG(LogLevel::kLifecycle, MeetingsTexts::kSoundServerReconnected);
    m_reconnecting = false;
    m_failedAttempts = 0;
}

void MicrophoneWatcher::watchLost(const QString& reason) {
    KLOG(LogLevel::kRecoverable, MeetingsTexts::kSoundServerLost, reason);
    m_reconnecting = true;
    // The dead watch ends on the watcher's thread: ending it waits for the
    // backend's thread, which must never happen on the main thread.
    (void)startOnWorker(&m_microphoneWatcherQueue, [slot = m_watchSlot] { slot->take().reset(); });
    scheduleAttempt();
}

void MicrophoneWatcher::scheduleAttempt() {
    m_retryTimer.start(m_reconnection.delay(m_failedAttempts));
    ++m_failedAttempts;
}

bool MicrophoneWatcher::isWatching() const {
    std::lock_guard lock(m_watchSlot->mutex);
    return m_watchSlot->watch != nullptr;
}

QMetaObject::Connection MicrophoneWatcher::subscribe(const QObject* context,
                                                     std::function<void(bool)> handler) {
    handler(m_isMicrophoneActive);
    return connect(this, &MicrophoneWatcher::isMicrophoneActiveChanged, context,
                   [handler = std::move(handler)](bool active) { handler(active); });
}

void MicrophoneWatcher::apply(std::vector<platform::MicrophoneRecording> recordings) {
    const auto ownerRecords = [&](const QString& owner) {
        return std::any_of(recordings.begin(), recordings.end(),
                           [&](const auto& recording) { return recording.owner == owner; });
    };
    if (m_microphoneOwner && !ownerRecords(*m_microphoneOwner)) {
        KLOG(LogLevel::kLifecycle, MeetingsTexts::kMicrophoneDisconnected, *m_microphoneOwner);
        m_microphoneOwner.reset();
    }
    if (!m_microphoneOwner && !recordings.empty()) {
        KLOG(LogLevel::kLifecycle,
             QString::fromLatin1(MeetingsTexts::kSettingOwner) + recordings.front().owner);
        m_microphoneOwner = recordings.front().owner;
    }
    m_activeMicrophones = std::move(recordings);
    setMicrophoneActive(!m_activeMicrophones.empty());
}

void MicrophoneWatcher::setMicrophoneActive(bool active) {
    if (active == m_isMicrophoneActive)
        return;
    KLOG(LogLevel::kLifecycle, MeetingsTexts::kMicrophoneActive, active);
    m_isMicrophoneActive = active;
    emit isMicrophoneActiveChanged(active);
}

} // namespace kavro
