#pragma once

// The meetings' failures: speech recognition and the recording engine.

#include "foundation/error_prefixes.h"
#include "foundation/kavro_error.h"

namespace kavro {

enum class WhisperErrorCase { couldNotInitializeContext, couldNotRunModel };
using WhisperError = EnumError<WhisperErrorCase, ErrorPrefixes::whisper>;

// No speech recogniser in this build (or its model is not installed): distinct
// from a transcription model that fails to load, which is worth replacing.
// `stopped`: a recognition asked to stop (the application quits) ended early.
enum class SpeechRecognizerErrorCase { unavailable, recognitionFailed, stopped };
using SpeechRecognizerError = CaseError<SpeechRecognizerErrorCase>;

// The recording engine's own failures; they carry no numbers of ours.
enum class AudioEngineErrorCase {
    failedToStartWriting,
    failedToFinishWriting,
    alreadyRecording,
    notRecording,
    canNotAddSystemInput,
    canNotAddExternalInput,
};
using AudioEngineError = CaseError<AudioEngineErrorCase>;

} // namespace kavro
