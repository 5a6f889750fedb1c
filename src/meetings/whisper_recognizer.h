#pragma once

// The whisper.cpp backend of SpeechRecognizer. whisper.cpp is not packaged
// for Debian 12, so this backend is compiled only when CMake finds the
// library (KAVRO_WITH_WHISPER); without it makeWhisperRecognizer() reports
// the recogniser unavailable.

#include "meetings/speech_recognizer.h"

namespace kavro {

// Whether this build has whisper.cpp.
[[nodiscard]] bool whisperBuilt();

// Loads the ggml model at `modelPath` with whisper.cpp's default context
// parameters. Throws WhisperError (couldNotInitializeContext) when it does
// not load, SpeechRecognizerError (unavailable) in a build without whisper.cpp.
[[nodiscard]] std::unique_ptr<SpeechRecognizer> makeWhisperRecognizer(const QString& modelPath);

// whisper.cpp's threads for a machine of `processorCount` processors: all but
// two, at least 1 and at most 8.
[[nodiscard]] int whisperThreadCount(int processorCount);

} // namespace kavro
