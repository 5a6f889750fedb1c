#pragma once

// The PocketSphinx backend of SpeechRecognizer, on Debian's packages
// (libpocketsphinx 5 with the pocketsphinx-en-us acoustic model, language
// model and dictionary).
//
// Only the voiced spans of the audio are decoded: PocketSphinx finds words in
// digital silence (a monitor of a quiet sink gives exact zeros), and skipping
// silence saves its time too. PocketSphinx reports words with their frames (a
// hundredth of a second each); words are joined into segments that end where
// the speaker pauses for at least kPauseFrames, so a segment reads like a
// phrase or a sentence.
//
// A voiced span is one utterance, fed to the decoder kBlockSamples at a time
// (its cepstral mean follows the speech as it goes, carried over from the
// spans before): a recognition abandoned ends within one block, one handed on
// at the end of the span under way.

#include "meetings/speech_recognizer.h"

namespace kavro {

class PocketSphinxRecognizer final : public SpeechRecognizer {
public:
    // A pause of this many frames (hundredths of a second) ends a segment.
    static constexpr int kPauseFrames = 35;
    // Frames quieter than this (RMS of the samples, about -54 dBFS) are silence.
    static constexpr double kVoiceLevel = 64;
    // Silence kept on either side of a voiced span.
    static constexpr int kMarginFrames = 20;
    // Audio given to the decoder at once: a quarter of a second.
    static constexpr size_t kBlockSamples = 4000;

    // A run of frames [startFrame, endFrame), 160 samples each.
    struct Span {
        qint64 startFrame = 0;
        qint64 endFrame = 0;
        friend bool operator==(const Span&, const Span&) = default;
    };
    // The voiced spans of `samples`: voiced frames, joined across pauses
    // shorter than kPauseFrames, widened by kMarginFrames.
    [[nodiscard]] static std::vector<Span> voicedSpans(const std::vector<qint16>& samples);

    // Loads the model in `modelDirectory` (its "en-us" acoustic model,
    // "en-us.lm.bin" and "cmudict-en-us.dict"), and the PocketSphinx library
    // itself the first time. Throws SpeechRecognizerError: unavailable when
    // the model or the library is not installed, recognitionFailed when the
    // model does not load.
    explicit PocketSphinxRecognizer(const QString& modelDirectory);
    ~PocketSphinxRecognizer() override;
    PocketSphinxRecognizer(const PocketSphinxRecognizer&) = delete;
    PocketSphinxRecognizer& operator=(const PocketSphinxRecognizer&) = delete;

    // Whether the model in `modelDirectory` is installed.
    [[nodiscard]] static bool modelInstalled(const QString& modelDirectory);

    [[nodiscard]] QString name() const override { return QStringLiteral("PocketSphinx"); }
    [[nodiscard]] std::vector<RecognizedSegment>
    recognize(const std::vector<qint16>& samples, std::stop_token handOn, std::stop_token abandon) override;

private:
    struct Decoder;
    // Decodes one span as an utterance, unless `stop` ends it first; its
    // segments, timed from the first sample given to recognize(), go to `segments`.
    void decode(const qint16* samples, size_t count, qint64 firstFrame, const std::stop_token& stop,
                std::vector<RecognizedSegment>& segments);

    std::unique_ptr<Decoder> m_decoder;
};

} // namespace kavro
