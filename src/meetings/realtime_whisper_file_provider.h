#pragma once

// Where the live transcriber finds the two growing WAVE files of a meeting.
// The audio recording engine implements it; the paths never change for the
// life of the provider, so they are read without waiting for it.

#include <QString>

namespace kavro {

class RealtimeWhisperFileProvider {
public:
    virtual ~RealtimeWhisperFileProvider();
    // The file of system audio (the other people in the meeting).
    [[nodiscard]] virtual QString systemOutput() const = 0;
    // The file of the microphone (the person at this machine).
    [[nodiscard]] virtual QString externalOutput() const = 0;
};

} // namespace kavro
