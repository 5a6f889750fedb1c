#pragma once

// Turns 16 kHz mono speech into timed text. Two backends: whisper.cpp, once
// its model is linked as "whisper.bin", and PocketSphinx with Debian's English
// model until then.
//
//   std::unique_ptr<SpeechRecognizer> recognizer = makeSpeechRecognizer(supportFolder);
//   for (const RecognizedSegment& segment : recognizer->recognize(samples, {})) ...
//
// Loading a recogniser reads its model (seconds on a busy machine), so it is
// made where nobody waits for it (RecognizerWorker).
//
// Threads: recognize() blocks for a good part of as long as the audio lasts
// and is called from one thread at a time; RecognizerWorker gives it a thread
// of its own. A stop requested meanwhile ends it early (recognize()).

#include "meetings/meetings_errors.h"

#include <QString>
#include <QtGlobal>

#include <memory>
#include <stop_token>
#include <vector>

namespace kavro {

struct RecognizedSegment {
    qint64 startTime = 0; // hundredths of a second from the first sample given
    qint64 endTime = 0;
    QString text;

    friend bool operator==(const RecognizedSegment&, const RecognizedSegment&) = default;
};

// A recognition stopped early (SpeechRecognizerError, stopped) that had
// heard part of its audio whole: the segments of its first `heardSamples`
// samples, so that whoever asked keeps them and hears only the rest again.
// A recogniser that keeps nothing throws the plain error (heard nothing).
class RecognitionStopped final : public SpeechRecognizerError {
public:
    RecognitionStopped(std::vector<RecognizedSegment> heard, size_t heardSamples)
        : SpeechRecognizerError(SpeechRecognizerErrorCase::stopped)
        , m_heard(std::move(heard))
        , m_heardSamples(heardSamples) {}

    [[nodiscard]] const std::vector<RecognizedSegment>& heard() const { return m_heard; }
    [[nodiscard]] size_t heardSamples() const { return m_heardSamples; }

private:
    std::vector<RecognizedSegment> m_heard;
    size_t m_heardSamples = 0;
};

class SpeechRecognizer {
public:
    virtual ~SpeechRecognizer();

    // "whisper.cpp" or "PocketSphinx", for the log and the about box.
    [[nodiscard]] virtual QString name() const = 0;
    // The segments of `samples` (16,000 per second, mono), in spoken order.
    // Throws WhisperError (couldNotRunModel) or SpeechRecognizerError
    // (recognitionFailed) when the recogniser fails.
    //
    // Two requests end it early, with SpeechRecognizerError (stopped), a
    // RecognitionStopped when it keeps what it had heard whole. `handOn`
    // (the rest is to be heard elsewhere: a live pass that fell behind, a
    // recognition whose turn another takes) ends it at its next point where
    // none of its work is lost: between two voiced spans for PocketSphinx,
    // before whisper.cpp begins its run (a run begun is finished). `abandon`
    // (the meeting is dropped, the application quits) ends it at its next
    // check: a quarter of a second of audio for PocketSphinx, the next
    // 30-second window for whisper.cpp.
    [[nodiscard]] virtual std::vector<RecognizedSegment>
    recognize(const std::vector<qint16>& samples, std::stop_token handOn, std::stop_token abandon) = 0;
};

// Which recogniser a meeting begun now gets: whisper.cpp where it can run
// (whisperUnavailableReason()) and `applicationSupportDirectory` holds
// "whisper.bin"; otherwise PocketSphinx when its English model is installed
// in `pocketSphinxModelDirectory` (Debian's folder unless given); otherwise
// none. Reads only file metadata: cheap enough for any thread.
struct RecognizerChoice {
    enum class Recognizer { whisper, pocketSphinx, none };
    Recognizer recognizer = Recognizer::none;
    // "whisper.bin", or PocketSphinx's model folder.
    QString model;
    // Differs whenever what would be loaded differs, a new file behind
    // "whisper.bin" included; empty for none.
    QString identity;
    // Why whisper.cpp cannot run here; empty where it can (with or without its model).
    QString whisperUnavailable;
};
[[nodiscard]] RecognizerChoice chooseSpeechRecognizer(const QString& applicationSupportDirectory,
                                                      const QString& pocketSphinxModelDirectory = {});
// The same for the application-support folder (Utilities); none when there is no such folder.
[[nodiscard]] RecognizerChoice chooseSpeechRecognizer();

// Loads the chosen recogniser. Throws WhisperError (couldNotInitializeContext)
// for a "whisper.bin" that does not load, and SpeechRecognizerError
// (unavailable) when there is no recogniser at all.
[[nodiscard]] std::unique_ptr<SpeechRecognizer> makeSpeechRecognizer(const RecognizerChoice& choice);
// makeSpeechRecognizer(chooseSpeechRecognizer(...)).
[[nodiscard]] std::unique_ptr<SpeechRecognizer>
makeSpeechRecognizer(const QString& applicationSupportDirectory,
                     const QString& pocketSphinxModelDirectory = {});

// The same for the application-support folder (Utilities); throws that
// folder's error when there is none.
[[nodiscard]] std::unique_ptr<SpeechRecognizer> makeSpeechRecognizer();

} // namespace kavro
