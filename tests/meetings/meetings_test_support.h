#pragma once

// What the meetings tests share: WAVE files read back and written, speech
// synthesised by Festival, and a recogniser scripted by the test.

#include "meetings/speech_recognizer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace kavro::test::meetings {

// What the synthesised speaker says in the recording and transcription tests.
inline constexpr char kSpokenSentence[] =
    "Good morning everyone. Let us review the quarterly budget and the marketing plan "
    "for next year.";

// A WAVE file's header fields and samples, as a reader sees them.
struct WaveFile {
    QByteArray riff, wave, fmt, dataId;
    quint32 riffBytes = 0;
    quint32 fmtBytes = 0;
    quint16 format = 0;
    quint16 channels = 0;
    quint32 sampleRate = 0;
    quint32 byteRate = 0;
    quint16 blockAlign = 0;
    quint16 bitsPerSample = 0;
    quint32 dataBytes = 0;
    qint64 fileBytes = 0;
    std::vector<qint16> samples; // everything after byte 44
};

[[nodiscard]] WaveFile readWave(const QString& path);
// A canonical 16 kHz mono 16-bit WAVE file with `samples`.
void writeWave(const QString& path, const std::vector<qint16>& samples);
// The bytes of those samples, little-endian.
[[nodiscard]] QByteArray pcmBytes(const std::vector<qint16>& samples);
// `seconds` of a sine at `frequency` Hz, amplitude `amplitude`, at 16 kHz.
[[nodiscard]] std::vector<qint16> tone(double frequency, double seconds, double amplitude = 8000);
// Root mean square of the samples (0 for none).
[[nodiscard]] double rms(const std::vector<qint16>& samples);
// Sign changes per second: about twice the frequency of a pure tone.
[[nodiscard]] double crossingsPerSecond(const std::vector<qint16>& samples);

// Speech of `text` spoken by Festival's kal voice, as 16 kHz mono samples;
// none when Festival (text2wave) or sox is not installed. Cached per text.
[[nodiscard]] std::optional<std::vector<qint16>> synthesizeSpeech(const QString& text);
// Lower-case words of `text` without punctuation.
[[nodiscard]] QStringList words(const QString& text);
// Of `expected`'s words that are content words (not in a short stop list),
// the share found among `heard`'s words.
[[nodiscard]] double contentWordRecall(const QString& expected, const QString& heard);

// A recogniser that answers from a script and records what it was given.
class ScriptedRecognizer final : public SpeechRecognizer {
public:
    struct Call {
        std::vector<qint16> samples;
    };
    using Answer = std::function<std::vector<RecognizedSegment>(const std::vector<qint16>&)>;

    struct Shared {
        std::mutex mutex;
        std::vector<Call> calls;
        std::vector<Answer> answers; // one per call, in order; the last repeats
    };

    explicit ScriptedRecognizer(std::shared_ptr<Shared> shared)
        : m_shared(std::move(shared)) {}
    [[nodiscard]] QString name() const override { return QStringLiteral("scripted"); }
    std::vector<RecognizedSegment> recognize(const std::vector<qint16>& samples) override;

private:
    std::shared_ptr<Shared> m_shared;
};

} // namespace kavro::test::meetings
