#pragma once

// The audio-capture facility: raw sound from the microphone or from what the
// machine plays, as 16,000 Hz mono signed 16-bit little-endian samples.
//
//   auto stream = capture.start(AudioSource::microphone,
//                               [&](QByteArrayView pcm) { writer.append(pcm); },
//                               [&](const AudioCaptureError& why) { ... });
//   ...
//   stream->stop();              // or let it go out of scope
//
// On Linux the microphone is the sound server's default source and system
// audio the monitor of its default sink; the server converts either to the
// format above, so callers never resample. The fake in platform/fake is driven
// by tests.
//
// Threads: start() blocks while the server sets the stream up (milliseconds
// on a running server), so call it off the UI thread. The sample and end
// handlers run on the backend's own thread; they must be quick and must not
// call back into the stream. The end handler runs at most once per stream and
// never after stop() has returned.

#include "platform/platform_errors.h"

#include <QByteArrayView>
#include <QString>

#include <functional>
#include <memory>

namespace kavro::platform {

enum class AudioSource {
    microphone,  // the default input device
    systemAudio, // everything the default output device plays
};

// The one format every capture delivers.
struct AudioCaptureFormat {
    static constexpr int kSampleRate = 16000;
    static constexpr int kChannels = 1;
    static constexpr int kBytesPerSample = 2;
};

using AudioCaptureError = kavro::AudioCaptureError;

// One running capture. Destroying it stops it.
class AudioCaptureStream {
public:
    virtual ~AudioCaptureStream();
    // Stops delivering samples; returns once no handler runs any more.
    // Safe to call more than once.
    virtual void stop() = 0;
};

class AudioCapture {
public:
    using SampleHandler = std::function<void(QByteArrayView pcm)>;
    using EndHandler = std::function<void(const AudioCaptureError& reason)>;

    virtual ~AudioCapture();

    // Starts capturing `source`. Whole samples only reach `onSamples`.
    // `onEnded` reports a stream the host ended on its own: stoppedByUser when
    // the user stopped it (the sound settings' "terminate"), the other cases
    // when the server or the device went away.
    // Throws AudioCaptureError when the capture cannot start (no server:
    // serverUnavailable; no such device: sourceUnavailable).
    [[nodiscard]] virtual std::unique_ptr<AudioCaptureStream>
    start(AudioSource source, SampleHandler onSamples, EndHandler onEnded) = 0;
};

} // namespace kavro::platform
