#pragma once

// Audio capture driven by the test: refuse a start, feed samples into a
// running stream, end it the way a sound server would. Handlers run on the
// thread that calls feed() or end(), like a backend's event thread would.

#include "platform/audio_capture.h"

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace kavro::platform {

class FakeAudioCapture final : public AudioCapture {
public:
    FakeAudioCapture();
    ~FakeAudioCapture() override;
    FakeAudioCapture(const FakeAudioCapture&) = delete;
    FakeAudioCapture& operator=(const FakeAudioCapture&) = delete;

    [[nodiscard]] std::unique_ptr<AudioCaptureStream> start(AudioSource source, SampleHandler onSamples,
                                                            EndHandler onEnded) override;

    // Every later start() of `source` throws `error` (none: starts again).
    void refuseStart(AudioSource source, std::optional<AudioCaptureError> error);
    // Every later start() of `source` succeeds, then ends the stream at once
    // with `reason` (a device unplugged while the stream was set up); none:
    // streams run again.
    void endRightAfterStart(AudioSource source, std::optional<AudioCaptureError> reason);
    // Every later start() of `source` hands `pcm` to its stream from within
    // the start, as a server that has a buffer ready at once does (none: no
    // such buffer).
    void speakRightAfterStart(AudioSource source, std::optional<QByteArray> pcm);
    // Hands `pcm` to the running stream of `source`; false when none runs.
    bool feed(AudioSource source, QByteArrayView pcm);
    // Ends the running stream of `source` with `reason`, as the host would.
    bool end(AudioSource source, const AudioCaptureError& reason);
    [[nodiscard]] bool isRunning(AudioSource source) const;
    // Every later stream's stop() waits for `gate` (the capture thread of a
    // real server blocks there too); none: stops return at once.
    void holdStops(std::optional<std::shared_future<void>> gate);
    // Every later start() waits for `gate` once counted (a busy sound
    // server answers late); none: starts return at once.
    void holdStarts(std::optional<std::shared_future<void>> gate);
    // How many streams of `source` were started so far.
    [[nodiscard]] int startCount(AudioSource source) const;

    struct Channel; // shared with the streams, which may outlive a start

private:
    // Runs `act` on the running channel of `source`, under its lock; false when none runs.
    bool actOnRunning(AudioSource source, const std::function<void(Channel&)>& act);

    mutable std::mutex m_mutex;
    std::map<AudioSource, std::shared_ptr<Channel>> m_channels;
    std::map<AudioSource, AudioCaptureError> m_refusals;
    std::map<AudioSource, int> m_starts;
    std::map<AudioSource, AudioCaptureError> m_earlyEnds;
    std::map<AudioSource, QByteArray> m_firstBuffers;
    std::optional<std::shared_future<void>> m_stopGate;
    std::optional<std::shared_future<void>> m_startGate;
};

} // namespace kavro::platform
