#pragma once

// What the recording engine tells its owner when a capture stops on its own.
// The engine reports at most one of these per recording, on the engine's
// thread, and only while it is recording; deciding to stop is the owner's.

namespace kavro {

class Error;

class RecordingCallbackDelegate {
public:
    virtual ~RecordingCallbackDelegate();
    // The user ended our capture from the system's sound controls.
    virtual void userForcedStop() = 0;
    // The capture failed (the sound server went away, the device vanished).
    virtual void errorEncountered(const Error& error) = 0;
};

} // namespace kavro
