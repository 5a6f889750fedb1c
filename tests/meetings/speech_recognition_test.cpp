// The PocketSphinx backend on real speech: sentences spoken by Festival's kal
// voice, recognised with Debian's English model, alone and through the live
// transcriber over a file that grows between passes.

#include "foundation/interval_timer.h"
#include "meetings/meetings_errors.h"
#include "meetings/meetings_texts.h"
#include "meetings/pocket_sphinx_recognizer.h"
#include "meetings/realtime_whisper.h"
#include "meetings/realtime_whisper_file_provider.h"
#include "meetings/recognizer_worker.h"
#include "meetings/speech_pauses.h"
#include "meetings_test_support.h"
#include "support/test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <span>
#include <stop_token>
#include <thread>

namespace kavro {
namespace {

using test::meetings::contentWordRecall;
using test::meetings::pcmBytes;
using test::meetings::synthesizeSpeech;

const QStringList kSentences{
    "Good morning everyone. Let us review the quarterly budget and the marketing plan for next year.",
    "The new product launch is scheduled for the second week of March.",
    "Please send the final report to the finance team before Friday.",
};

// Measured on Debian 12 (PocketSphinx 5prealpha, en-us, Festival kal voice):
// recall of content words per sentence 0.82 to 1.0; the bar leaves room.
constexpr double kRecallBar = 0.7;

QString modelDirectory() {
    return QString::fromLatin1(MeetingsTexts::kPocketSphinxModelDirectory);
}

class SpeechRecognitionTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PocketSphinxRecognizer::modelInstalled(modelDirectory()))
            GTEST_SKIP() << "pocketsphinx-en-us is not installed (scripts/deps.sh installs it)";
        if (!synthesizeSpeech(kSentences[0]))
            GTEST_SKIP() << "Festival (text2wave, festvox-kallpc16k) or sox is not installed "
                            "(scripts/deps.sh installs them)";
    }
};

QString joined(const std::vector<RecognizedSegment>& segments) {
    QStringList texts;
    for (const auto& segment : segments)
        texts << segment.text;
    return texts.join(' ');
}

TEST_F(SpeechRecognitionTest, FestivalSentencesComeBackAsTimedSegmentsWithTheirContentWords) {
    PocketSphinxRecognizer recognizer(modelDirectory());
    EXPECT_EQ(recognizer.name(), "PocketSphinx");
    for (const QString& sentence : kSentences) {
        SCOPED_TRACE(sentence.toStdString());
        const auto speech = synthesizeSpeech(sentence);
        ASSERT_TRUE(speech);
        const auto segments = recognizer.recognize(*speech, {}, {});
        ASSERT_FALSE(segments.empty());
        const qint64 duration = static_cast<qint64>(speech->size()) * 100 / 16000;
        qint64 previousEnd = 0;
        for (const auto& segment : segments) {
            EXPECT_FALSE(segment.text.isEmpty());
            EXPECT_FALSE(segment.text.contains('<') || segment.text.contains('[') ||
                         segment.text.contains('('))
                << "fillers and pronunciation variants are not words: " << segment.text.toStdString();
            EXPECT_GE(segment.startTime, previousEnd);
            EXPECT_LT(segment.startTime, segment.endTime);
            EXPECT_LE(segment.endTime, duration + 1);
            previousEnd = segment.endTime;
        }
        const double recall = contentWordRecall(sentence, joined(segments));
        EXPECT_GE(recall, kRecallBar) << joined(segments).toStdString();
    }
}

TEST_F(SpeechRecognitionTest, APauseBetweenSentencesStartsANewSegment) {
    PocketSphinxRecognizer recognizer(modelDirectory());
    std::vector<qint16> audio = *synthesizeSpeech(kSentences[1]);
    const auto firstEnd = static_cast<qint64>(audio.size()) * 100 / 16000;
    audio.insert(audio.end(), 16000, 0); // one second of silence
    const auto second = *synthesizeSpeech(kSentences[2]);
    audio.insert(audio.end(), second.begin(), second.end());
    const auto segments = recognizer.recognize(audio, {}, {});
    ASSERT_GE(segments.size(), 2U) << joined(segments).toStdString();
    EXPECT_LE(segments.front().endTime, firstEnd + 10);
    EXPECT_GE(segments.back().startTime, firstEnd + 100 - 20) << "timed from the first sample given";
}

TEST(VoicedSpanTest, SilenceIsSkippedAndShortPausesStayInside) {
    using Span = PocketSphinxRecognizer::Span;
    auto frames = [](std::initializer_list<std::pair<int, qint16>> runs) {
        std::vector<qint16> samples;
        for (const auto& [count, level] : runs) {
            for (int i = 0; i < count * 160; ++i)
                samples.push_back(static_cast<qint16>(i % 2 == 0 ? level : -level));
        }
        return samples;
    };
    const std::vector<std::pair<std::vector<qint16>, std::vector<Span>>> cases{
        {frames({{300, 0}}), {}},
        {frames({{300, 20}}), {}},                                         // a quiet room
        {frames({{100, 0}, {50, 3000}, {100, 0}}), {{80, 170}}},           // margins of 20 frames
        {frames({{10, 3000}, {20, 0}, {10, 3000}}), {{0, 40}}},            // a short pause stays inside
        {frames({{10, 3000}, {100, 0}, {10, 3000}}), {{0, 30}, {90, 120}}} // a long one splits
    };
    for (const auto& [samples, spans] : cases)
        EXPECT_EQ(PocketSphinxRecognizer::voicedSpans(samples), spans) << samples.size();
}

// Where a pass may end: in the middle of the last run of at least 20 quiet
// frames, whatever the room's own noise, never inside a word's short closure.
TEST(SpeechPauseTest, ThePassEndsInTheMiddleOfTheLastPause) {
    using test::meetings::frameRuns;
    constexpr qint16 kSpeech = 3000;
    const std::vector<std::pair<std::vector<qint16>, std::optional<int>>> cases{
        {frameRuns({{300, 0}}), std::nullopt},                      // nothing but silence
        {frameRuns({{300, kSpeech}}), std::nullopt},                // nothing but speech
        {frameRuns({{100, kSpeech}, {30, 0}, {50, kSpeech}}), 115}, // one pause
        {frameRuns({{50, kSpeech}, {30, 0}, {50, kSpeech}, {24, 0}, {10, kSpeech}}), 142}, // the last one
        {frameRuns({{100, kSpeech}, {19, 0}, {50, kSpeech}}), std::nullopt},   // a closure, not a pause
        {frameRuns({{100, kSpeech}, {20, 0}, {50, kSpeech}}), 110},            // the shortest pause
        {frameRuns({{100, kSpeech}, {40, 0}}), 120},                           // speech, then quiet
        {frameRuns({{50, 0}, {100, kSpeech}}), 25},                            // quiet, then speech
        {frameRuns({{100, kSpeech}, {30, 150}, {50, kSpeech}}), 115},          // a noisy room's quiet
        {frameRuns({{100, kSpeech}, {30, 700}, {50, kSpeech}}), std::nullopt}, // too loud to be quiet
        {frameRuns({{30, 40}, {100, kSpeech}, {30, 40}, {50, kSpeech}}), 145}, // a faint hum is quiet
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& [samples, frame] = cases[i];
        const auto cut = SpeechPauses::lastPause(samples);
        if (frame)
            EXPECT_EQ(cut, static_cast<size_t>(*frame) * SpeechPauses::kFrameSamples) << "case " << i;
        else
            EXPECT_EQ(cut, std::nullopt) << "case " << i;
    }
}

// A pause in the middle of Festival's speech (between phrases or sentences)
// is quiet on both sides of the cut, and the two halves heard apart still
// give the sentence's words.
TEST_F(SpeechRecognitionTest, ACutAtAPauseInRealSpeechKeepsTheWords) {
    const std::vector<qint16> speech = *synthesizeSpeech(kSentences[0]);
    // Within the first 60 %: not the silence after the last word.
    const auto cut = SpeechPauses::lastPause(std::span(speech).first(speech.size() * 6 / 10));
    ASSERT_TRUE(cut.has_value());
    const auto at = static_cast<std::ptrdiff_t>(*cut);
    const std::vector<qint16> around(speech.begin() + at - 800, speech.begin() + at + 800);
    EXPECT_LT(test::meetings::rms(around), SpeechPauses::silenceLevel(speech)) << "50 ms either side";

    PocketSphinxRecognizer recognizer(modelDirectory());
    const QString apart = joined(recognizer.recognize({speech.begin(), speech.begin() + at}, {}, {})) + ' ' +
                          joined(recognizer.recognize({speech.begin() + at, speech.end()}, {}, {}));
    EXPECT_GE(contentWordRecall(kSentences[0], apart), kRecallBar) << apart.toStdString();
}

TEST_F(SpeechRecognitionTest, SilenceGivesNoSegments) {
    PocketSphinxRecognizer recognizer(modelDirectory());
    EXPECT_TRUE(recognizer.recognize(std::vector<qint16>(32000, 0), {}, {}).empty());
    EXPECT_TRUE(recognizer.recognize(test::meetings::tone(50, 2.0, 30), {}, {}).empty()) << "a faint hum";
    EXPECT_TRUE(recognizer.recognize({}, {}, {}).empty());
}

// A stop requested while a long recognition runs ends it (the application
// quits); the decoder then hears the next recognition whole.
TEST_F(SpeechRecognitionTest, AStopEndsARecognitionAndTheNextIsHeardWhole) {
    PocketSphinxRecognizer recognizer(modelDirectory());
    const auto speech = synthesizeSpeech(kSentences[0]);
    ASSERT_TRUE(speech);
    std::vector<qint16> long_;
    for (int sentence = 0; sentence < 20; ++sentence) {
        long_.insert(long_.end(), speech->begin(), speech->end());
        long_.insert(long_.end(), 8000, 0);
    }
    std::stop_source stop;
    std::thread quitting([&stop] { stop.request_stop(); });
    try {
        (void)recognizer.recognize(long_, {}, stop.get_token());
        ADD_FAILURE() << "a minute and a half of speech heard to the end after the stop";
    } catch (const SpeechRecognizerError& error) {
        EXPECT_EQ(error.errorCase(), SpeechRecognizerErrorCase::stopped);
    }
    quitting.join();
    EXPECT_GE(contentWordRecall(kSentences[0], joined(recognizer.recognize(*speech, {}, {}))), kRecallBar);
}

class GrowingFile final : public RealtimeWhisperFileProvider {
public:
    QTemporaryDir folder;
    [[nodiscard]] QString systemOutput() const override { return folder.filePath("system.wav"); }
    [[nodiscard]] QString externalOutput() const override { return folder.filePath("external.wav"); }
};

TEST_F(SpeechRecognitionTest, LiveTranscriptionOfAGrowingFileKeepsEachSentenceAtItsTime) {
    GrowingFile files;
    RealtimeWhisper whisper({.fileProvider = &files,
                             .recognizer = std::make_shared<RecognizerWorker>(
                                 [] { return std::make_unique<PocketSphinxRecognizer>(modelDirectory()); }),
                             .timer = std::make_unique<ManualIntervalTimer>()});
    whisper.start();
    QFile file(files.systemOutput());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    file.write(QByteArray(44, 'h'));
    std::vector<qint16> first = *synthesizeSpeech(kSentences[0]);
    first.insert(first.end(), 8000, 0);
    // The first pass sees the first sentence and a half-written sample, and
    // ends in the silence after the sentence.
    const QByteArray firstBytes = pcmBytes(first);
    file.write(firstBytes + pcmBytes({1234}).left(1));
    test::await(whisper.realtimeProcessingFire(), std::chrono::seconds(120));
    const qint64 secondStart = static_cast<qint64>(first.size()) * 100 / 16000;
    EXPECT_GT(whisper.lastSystemDataCount(), 44 + firstBytes.size() - 2 * 8000);
    EXPECT_LT(whisper.lastSystemDataCount(), 44 + firstBytes.size());

    file.write(pcmBytes({1234}).mid(1) + pcmBytes(*synthesizeSpeech(kSentences[2])));
    file.close();
    const auto blobs = test::await(whisper.stop(), std::chrono::seconds(120));
    QString early;
    QString late;
    for (const auto& blob : blobs) {
        EXPECT_EQ(blob.speaker, Speaker::participant);
        (blob.startTime < secondStart ? early : late) += blob.transcription + ' ';
    }
    EXPECT_GE(contentWordRecall(kSentences[0], early), kRecallBar) << early.toStdString();
    EXPECT_GE(contentWordRecall(kSentences[2], late), kRecallBar) << late.toStdString();
    EXPECT_LT(contentWordRecall(kSentences[2], early), 0.3) << "the second pass is placed after the first";
}

// The tick comes in the middle of a sentence: the pass ends in the pause
// before it, and the next pass hears the sentence whole, so its words come
// back as they do when the sentence is heard in one piece.
TEST_F(SpeechRecognitionTest, ASentenceTheTickCutsIsHeardWhole) {
    const QString cutSentence =
        QStringLiteral("We spent more on advertising than we planned in the first quarter.");
    const std::vector<qint16> first = *synthesizeSpeech(kSentences[1]);
    const auto second = synthesizeSpeech(cutSentence);
    ASSERT_TRUE(second);
    PocketSphinxRecognizer whole(modelDirectory());
    const double wholeRecall = contentWordRecall(cutSentence, joined(whole.recognize(*second, {}, {})));

    GrowingFile files;
    RealtimeWhisper whisper({.fileProvider = &files,
                             .recognizer = std::make_shared<RecognizerWorker>(
                                 [] { return std::make_unique<PocketSphinxRecognizer>(modelDirectory()); }),
                             .timer = std::make_unique<ManualIntervalTimer>()});
    whisper.start();
    QFile file(files.systemOutput());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    file.write(QByteArray(44, 'h') + pcmBytes(first));
    // Up to 35 % into the second sentence: in the middle of "advertising".
    const auto tick = static_cast<std::ptrdiff_t>(second->size() * 35 / 100);
    file.write(pcmBytes({second->begin(), second->begin() + tick}));
    test::await(whisper.realtimeProcessingFire(), std::chrono::seconds(120));
    EXPECT_LE(whisper.lastSystemDataCount(), 44 + static_cast<qint64>(first.size()) * 2)
        << "the pass ends before the second sentence";
    file.write(pcmBytes({second->begin() + tick, second->end()}));
    file.close();
    const auto blobs = test::await(whisper.stop(), std::chrono::seconds(120));

    const qint64 secondStart = static_cast<qint64>(first.size()) * 100 / 16000;
    QString late;
    for (const auto& blob : blobs)
        if (blob.startTime >= secondStart - 10)
            late += blob.transcription + u' ';
    EXPECT_GE(contentWordRecall(cutSentence, late), wholeRecall) << late.toStdString();
    EXPECT_TRUE(test::meetings::words(late).contains(QStringLiteral("advertising"))) << late.toStdString();
}

} // namespace
} // namespace kavro
