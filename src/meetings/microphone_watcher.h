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
// When the sound server goes away (it stopped or restarted) nobody is known to
// record, so the flag turns false; the watcher logs the loss and connects
// again, after 0.5 s, then after twice as long each time it is refused (at
// most 5 s apart), until the server answers; a server that is not there at
// the start is waited for the same way. Reconnecting is logged too.
//
// Threads: lives on the main thread; the flag changes and the signal fires
// there only. The sound-server watch is started (and a lost one ended) on the
// watcher's own thread ("microphone_watcher_queue"), so neither construction
// nor a reconnection ever waits for the server on the main thread; its
// reports hop onto the main thread.

#include "platform/microphone_use.h"

#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace kavro {

// How long the microphone watcher waits before each attempt to reach the
// sound server again.
struct SoundServerReconnection {
    std::chrono::milliseconds first{500};
    std::chrono::milliseconds longest{5000};

    // The wait before attempt `attempt` (0 for the first): `first`, doubled
    // with each attempt, never more than `longest`.
    [[nodiscard]] std::chrono::milliseconds delay(int attempt) const;
};

class MicrophoneWatcher final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MicrophoneWatcher)
    Q_PROPERTY(bool isMicrophoneActive READ isMicrophoneActive NOTIFY isMicrophoneActiveChanged)

public:
    using Reconnection = SoundServerReconnection;

    // `microphoneUse` must outlive the watcher. A server that cannot be watched
    // is logged, and tried again as `reconnection` says; the flag stays false
    // meanwhile.
    explicit MicrophoneWatcher(platform::MicrophoneUse& microphoneUse, Reconnection reconnection = {},
                               QObject* parent = nullptr);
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
    // Starts a watch on the watcher's thread; a refusal schedules the next attempt.
    void startWatch();
    // A watch started (main thread).
    void watchStarted();
    // The running watch lost the server (main thread).
    void watchLost(const QString& reason);
    void scheduleAttempt();
    void apply(std::vector<platform::MicrophoneRecording> recordings);
    void setMicrophoneActive(bool active);

    platform::MicrophoneUse& m_microphoneUse;
    const Reconnection m_reconnection;
    int m_failedAttempts = 0;    // since the last watch that started
    bool m_reconnecting = false; // the server was lost, or never reached
    QTimer m_retryTimer;

    std::vector<platform::MicrophoneRecording> m_activeMicrophones;
    std::optional<QString> m_microphoneOwner;
    bool m_isMicrophoneActive = false;

    // The running watch, set and ended on the watcher's thread. Shared with
    // the work given to that thread, which touches the watcher only to queue
    // calls to it.
    struct WatchSlot {
        std::mutex mutex;
        std::unique_ptr<platform::MicrophoneUseWatch> watch;

        // The watch, taken out of the slot for its caller to end.
        std::unique_ptr<platform::MicrophoneUseWatch> take();
    };
    const std::shared_ptr<WatchSlot> m_watchSlot = std::make_shared<WatchSlot>();
    QThreadPool m_microphoneWatcherQueue;
};

} // namespace kavro
