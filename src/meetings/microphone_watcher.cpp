#include "meetings/microphone_watcher.h"

#include "foundation/log.h"
#include "meetings/meetings_texts.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace kavro {

MicrophoneWatcher::MicrophoneWatcher(platform::MicrophoneUse& microphoneUse, QObject* parent)
    : QObject(parent) {
    m_microphoneWatcherQueue.setMaxThreadCount(1);
    m_microphoneWatcherQueue.setObjectName(QStringLiteral("microphone_watcher_queue"));
    // Reports come from the backend's thread. The watch ends (and with it every
    // report) in the destructor, before this object goes away; reports already
    // queued to it are dropped by Qt with it.
    auto onChange = [this](std::vector<platform::MicrophoneRecording> recordings) {
        QMetaObject::invokeMethod(
            this, [this, recordings = std::move(recordings)]() mutable { apply(std::move(recordings)); },
            Qt::QueuedConnection);
    };
    (void)QtConcurrent::run(&m_microphoneWatcherQueue, [this, &microphoneUse, onChange] {
        try {
            auto watch = microphoneUse.watch(onChange);
            std::lock_guard lock(m_watchMutex);
            m_watch = std::move(watch);
        } catch (const std::exception& error) {
            KLOG(LogLevel::kFailure, MeetingsTexts::kMicrophoneWatchFailed, error);
        }
    });
}

MicrophoneWatcher::~MicrophoneWatcher() {
    m_microphoneWatcherQueue.waitForDone();
    std::unique_ptr<platform::MicrophoneUseWatch> watch;
    {
        std::lock_guard lock(m_watchMutex);
        watch = std::move(m_watch);
    }
    watch.reset();
}

bool MicrophoneWatcher::isWatching() const {
    std::lock_guard lock(m_watchMutex);
    return m_watch != nullptr;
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
