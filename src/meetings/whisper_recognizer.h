#pragma once

// The whisper.cpp backend of SpeechRecognizer. Every build has whisper.cpp
// (an installed one, or the copy in third_party/), unless it was configured
// without (KAVRO_WITH_WHISPER=OFF); the copy built with the program needs the
// processor features it was compiled for, and a processor without them is
// told apart before whisper.cpp is touched.
//
//   if (whisperUnavailableReason().isEmpty())
//       auto recognizer = makeWhisperRecognizer(supportFolder + "/whisper.bin");
//
// A recognition runs whisper.cpp's full transcription with greedy sampling in
// English, without the text of earlier runs, on whisperThreadsNow() threads,
// with the library's default context parameters (flash attention on). A run
// begun is finished when it is asked to hand on (its windows' work would
// otherwise be lost), and ends before its next 30-second window when abandoned.
// Audio in which no frame reaches speech level (SpeechPauses) is not given to
// whisper.cpp at all: its encoder costs the same for a silent window as for
// a spoken one.

#include "meetings/speech_recognizer.h"

#include <QStringList>

#include <functional>
#include <optional>

namespace kavro {

// Why whisper.cpp cannot run in this process; empty when it can. A build
// without it, or a processor without the instructions the built-in copy was
// compiled for (AVX2, FMA and F16C on x86-64).
[[nodiscard]] QString whisperUnavailableReason();
// Whether this build has whisper.cpp at all.
[[nodiscard]] bool whisperBuilt();

// A decoding laid down in advance instead of the model's own choices, for a
// model of random weights (tests and benchmarks), whose choices would be noise
// that could run on to the window's token limit. Each 30-second window of a
// recognition decodes to these segments, one after the other, each lasting
// `segmentLength` hundredths of a second from the window's start; the texts
// are tokenised with the model's own vocabulary, so the decoder does a real
// model's work for every token.
struct ScriptedDecoding {
    QStringList segments;
    int segmentLength = 500;
    // Called on the recognising thread as each window's decoding begins: a
    // test asks for a stop there, with a run under way.
    std::function<void()> whileDecoding;
};

// Loads the ggml model at `modelPath` with whisper.cpp's default context
// parameters, once its file is checked whole (WhisperModelFile). Throws
// WhisperError (couldNotInitializeContext) when it does not load, SpeechRecognizerError (unavailable) where
// whisper.cpp cannot run (whisperUnavailableReason()).
[[nodiscard]] std::unique_ptr<SpeechRecognizer>
makeWhisperRecognizer(const QString& modelPath, std::optional<ScriptedDecoding> script = std::nullopt);

// whisper.cpp's threads for a machine of `processorCount` processors: all but
// two, at least 1 and at most 8.
[[nodiscard]] int whisperThreadCount(int processorCount);
// The threads for a run starting now, when `busyElsewhere` threads of other
// work are runnable: whisperThreadCount(), less the processors that work
// holds, at least 1. whisper.cpp's threads meet at a barrier after every step
// of the model, and a thread that waits there for one the system has not
// scheduled spins: on a busy machine more threads only burn more time.
[[nodiscard]] int whisperThreadsNow(int processorCount, int busyElsewhere);

// The samples as whisper.cpp takes them: each 16-bit sample / 32,767, clamped
// to [-1, 1] (so -32,768 gives -1).
[[nodiscard]] std::vector<float> whisperSamples(const std::vector<qint16>& samples);

} // namespace kavro
