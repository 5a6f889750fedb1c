#pragma once

// Tells the meetings engine when another application starts recording from a
// microphone and when the last such recording ends, and who owns it.
//
//   MicrophoneWatcher watcher(microphoneUse);
//   watcher.subscribe(this, [this](bool active) { ... });   // current value now, then each change
//   watcher.microphoneOwner();                               // e.g. "zoom", while active
//
// `isMicrophoneActive` is true while at least one other application records
// from an input device (our own recording streams never count, so a meeting
// we record does not keep the flag up), and false once none does, including
// when the device in use disappears and its streams end. Subscribers see
// changes only.
//
// The owner is the first application seen recording; a second one does not
// replace it. When the owner stops while another still records, the oldest
// remaining recording becomes the owner.
//
// Threads: lives on the main thread; the flag changes and the signal fires
// there only. The sound-server watch is started on the watcher's own thread
// ("microphone_watcher_queue"), so construction never waits for the server;
// its reports hop onto the main thread.

#include "platform/microphone_use.h"

#include <QObject>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace kavro {

class MicrophoneWatcher final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MicrophoneWatcher)
    Q_PROPERTY(bool isMicrophoneActive READ isMicrophoneActive NOTIFY isMicrophoneActiveChanged)

public:
    // `microphoneUse` must outlive the watcher. A server that cannot be watched
    // is logged; the flag then stays false.
    explicit MicrophoneWatcher(platform::MicrophoneUse& microphoneUse, QObject* parent = nullptr);
    ~MicrophoneWatcher() override;

    [[nodiscard]] bool isMicrophoneActive() const { return m_isMicrophoneActive; }
    // The application owning the microphone; none while nobody records.
    [[nodiscard]] const std::optional<QString>& microphoneOwner() const { return m_microphoneOwner; }
    // Other applications' recordings as last reported, oldest first.
    [[nodiscard]] const std::vector<platform::MicrophoneRecording>& activeMicrophones() const {
        return m_activeMicrophones;
    }

    // Calls `handler` with the current value at once, then with every change,
    // for as long as `context` lives, on the main thread.
    QMetaObject::Connection subscribe(const QObject* context, std::function<void(bool active)> handler);

    // True once the sound-server watch has started (for tests and diagnostics).
    [[nodiscard]] bool isWatching() const;

signals:
    void isMicrophoneActiveChanged(bool active);

private:
    void apply(std::vector<platform::MicrophoneRecording> recordings);
    void setMicrophoneActive(bool active);

    std::vector<platform::MicrophoneRecording> m_activeMicrophones;
    std::optional<QString> m_microphoneOwner;
    bool m_isMicrophoneActive = false;

    mutable std::mutex m_watchMutex; // guards m_watch, set on the watcher's thread
    std::unique_ptr<platform::MicrophoneUseWatch> m_watch;
    QThreadPool m_microphoneWatcherQueue;
};

} // namespace kavro
