#pragma once

// Microphone use driven by the test: set the list of other applications'
// recordings and every running watch is told, on the calling thread, as a
// sound server's event thread would tell it.

#include "platform/microphone_use.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace kavro::platform {

class FakeMicrophoneUse final : public MicrophoneUse {
public:
    FakeMicrophoneUse();
    ~FakeMicrophoneUse() override;
    FakeMicrophoneUse(const FakeMicrophoneUse&) = delete;
    FakeMicrophoneUse& operator=(const FakeMicrophoneUse&) = delete;

    [[nodiscard]] std::unique_ptr<MicrophoneUseWatch> watch(ChangeHandler onChange,
                                                            LostHandler onLost) override;

    // Every later watch() throws `error` (none: watches start again).
    void refuseWatch(std::optional<AudioCaptureError> error);
    // Replaces the recordings and reports them to every running watch.
    void setRecordings(std::vector<MicrophoneRecording> recordings);
    // Convenience: one recording by `owner` (none when empty).
    void setRecordingOwner(const QString& owner);
    // The sound server goes away, as a restarting one does: every running
    // watch reports that nobody records, then that it is lost, and ends. The
    // recordings are forgotten; later watches start unless refused.
    void loseServer(const QString& reason = QStringLiteral("Connection terminated"));
    // How many watches were started so far, and how many were refused.
    [[nodiscard]] int watchCount() const;
    [[nodiscard]] int refusedCount() const;
    [[nodiscard]] int runningWatches() const;

    struct Channel; // shared with the watches

private:
    mutable std::mutex m_mutex;
    std::vector<std::weak_ptr<Channel>> m_channels;
    std::vector<MicrophoneRecording> m_recordings;
    std::optional<AudioCaptureError> m_refusal;
    int m_watchCount = 0;
    int m_refusedCount = 0;
};

} // namespace kavro::platform
