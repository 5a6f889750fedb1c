#pragma once

// The microphone-use facility: which other applications are recording from an
// input device right now. The microphone watcher of the meetings module turns
// it into "a microphone is in use" and "who uses it".
//
//   auto watch = microphoneUse.watch(
//       [](std::vector<MicrophoneRecording> recordings) {
//           ... // every recording by another process, the first one is the oldest
//       },
//       [](const AudioCaptureError& why) {
//           ... // the sound server went away: this watch is over, start another
//       });
//   ...
//   watch.reset();               // no report after this returns
//
// A recording counts when a process other than this one records from a real
// input device (not the monitor of an output) and the stream is running (not
// paused, not a level meter). Our own capture streams never count, so the
// meeting this application records never keeps the microphone "in use".
//
// On Linux this is the sound server's list of recording streams (libpulse
// source-outputs), followed through its events, never polled. The fake in
// platform/fake is driven by tests.
//
// Threads: watch() blocks while it connects to the sound server (milliseconds),
// so call it off the UI thread when that matters. Reports run on the backend's
// own thread, one at a time; they must be quick and must not call back into
// the watch.

#include "platform/platform_errors.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

namespace kavro::platform {

// One stream recording from an input device.
struct MicrophoneRecording {
    quint32 stream = 0; // the server's identifier of the stream
    QString owner;      // the recording program (its application name, else its executable name)
    QString device;     // the server's name of the device recorded from

    friend bool operator==(const MicrophoneRecording&, const MicrophoneRecording&) = default;
};

// A running watch. Destroying it ends the reports.
class MicrophoneUseWatch {
public:
    virtual ~MicrophoneUseWatch();
};

class MicrophoneUse {
public:
    // The whole list of other applications' recordings, oldest stream first,
    // after every change and once at the start.
    using ChangeHandler = std::function<void(std::vector<MicrophoneRecording> recordings)>;
    // The connection to the sound server is lost (the server stopped or
    // restarted); called once, after the last report.
    using LostHandler = std::function<void(const AudioCaptureError& reason)>;

    virtual ~MicrophoneUse();

    // Starts reporting. The first report is the state at the start. When the
    // sound server goes away, the last report is an empty list, then
    // `onLost` is called; a watch never reconnects by itself (a restarted
    // server is followed by a new watch).
    // Throws AudioCaptureError (serverUnavailable) when no server answers.
    [[nodiscard]] virtual std::unique_ptr<MicrophoneUseWatch> watch(ChangeHandler onChange,
                                                                    LostHandler onLost) = 0;
};

} // namespace kavro::platform
