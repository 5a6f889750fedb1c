#pragma once

// Audio capture through the PulseAudio sound server (or PipeWire's pulse
// server): the microphone is the default source, system audio the monitor of
// the default sink, both recorded at 16 kHz mono S16LE so the server does the
// resampling and mixing down.
//
// Each stream has its own server connection and event thread; samples arrive
// in fragments of about 100 ms, which keeps the capture's CPU cost small. A
// stream the user ends from the sound settings (the server's "kill") ends with
// stoppedByUser; a server that goes away ends it with serverUnavailable.

#include "platform/audio_capture.h"

namespace kavro::platform::linux_desktop {

class PulseAudioCapture final : public AudioCapture {
public:
    // `applicationName` is what the sound settings show for our streams.
    explicit PulseAudioCapture(QString applicationName = QStringLiteral("Kavro"));
    ~PulseAudioCapture() override;

    [[nodiscard]] std::unique_ptr<AudioCaptureStream> start(AudioSource source, SampleHandler onSamples,
                                                            EndHandler onEnded) override;

    // The server's device name for each source ("@DEFAULT_SOURCE@", "@DEFAULT_MONITOR@").
    [[nodiscard]] static QString deviceName(AudioSource source);

private:
    QString m_applicationName;
};

} // namespace kavro::platform::linux_desktop
