#include "meetings/realtime_whisper.h"

#include "foundation/interval_timer.h"
#include "foundation/log.h"
#include "meetings/meetings_errors.h"
#include "meetings/meetings_texts.h"
#include "meetings/realtime_whisper_file_provider.h"
#include "meetings/recognizer_worker.h"
#include "meetings/speech_recognizer.h"
#include "meetings_test_support.h"
#include "support/test_support.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

namespace kavro {
namespace {

using test::meetings::pcmBytes;
using test::meetings::ScriptedRecognizer;

class Files final : public RealtimeWhisperFileProvider {
public:
    QTemporaryDir folder;
    [[nodiscard]] QString systemOutput() const override { return folder.filePath("system.wav"); }
    [[nodiscard]] QString externalOutput() const override { return folder.filePath("external.wav"); }
};

void appendBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray header() {
    return QByteArray("RIFF\xff\xff\xff\xffWAVEfmt ", 16) + QByteArray(24, 'h') +
           QByteArray("\xff\xff\xff\xff", 4);
}

std::vector<qint16> ramp(int count, int first = 0) {
    std::vector<qint16> samples;
    for (int i = 0; i < count; ++i)
        samples.push_back(static_cast<qint16>((first + i) % 30000));
    return samples;
}

class RealtimeWhisperTest : public ::testing::Test {
protected:
    RealtimeWhisperTest() {
        auto timer = std::make_unique<ManualIntervalTimer>();
        m_timer = timer.get();
        // Whatever else runs on the machine, the background starves the recogniser only where a test says so.
        m_worker->setProcessorTimes(test::meetings::scriptedProcessorTimes(m_background));
        m_whisper = std::make_unique<RealtimeWhisper>(RealtimeWhisper::Environment{
            .fileProvider = &m_files,
            .recognizer = m_worker,
            .timer = std::move(timer),
        });
    }

    void answer(ScriptedRecognizer::Answer a) { m_recognizer->answers.push_back(std::move(a)); }
    static ScriptedRecognizer::Answer segments(std::vector<RecognizedSegment> result) {
        return [result](const std::vector<qint16>&) { return result; };
    }
    [[nodiscard]] std::vector<ScriptedRecognizer::Call> calls() {
        std::lock_guard lock(m_recognizer->mutex);
        return m_recognizer->calls;
    }
    void tick() { test::await(m_whisper->realtimeProcessingFire()); }

    Files m_files;
    std::shared_ptr<ScriptedRecognizer::Shared> m_recognizer = std::make_shared<ScriptedRecognizer::Shared>();
    std::shared_ptr<RecognizerWorker> m_worker = std::make_shared<RecognizerWorker>(
        [shared = m_recognizer] { return std::make_unique<ScriptedRecognizer>(shared); });
    std::shared_ptr<std::atomic<test::meetings::Background>> m_background =
        std::make_shared<std::atomic<test::meetings::Background>>(test::meetings::Background::givenItsShare);
    ManualIntervalTimer* m_timer = nullptr;
    std::unique_ptr<RealtimeWhisper> m_whisper;
    LogCapture m_log;
};

TEST_F(RealtimeWhisperTest, StartLoadsTheRecogniserAndTicksEveryThirtySeconds) {
    m_whisper->start();
    EXPECT_TRUE(m_timer->isActive());
    EXPECT_EQ(m_timer->interval(), std::chrono::milliseconds(30000));
    EXPECT_TRUE(m_log.contains(MeetingsTexts::kRealtimeStarting, LogLevel::kLifecycle));

    appendBytes(m_files.systemOutput(), header() + pcmBytes(ramp(100)));
    m_timer->fire();
    test::waitUntil([&] { return m_whisper->lastSystemDataCount() == 244; });
    EXPECT_TRUE(m_log.contains(MeetingsTexts::kProcessingRealtime));
}

TEST_F(RealtimeWhisperTest, AMissingFileChangesNothingAndLogsNothing) {
    m_whisper->start();
    tick();
    EXPECT_EQ(m_whisper->lastSystemDataCount(), 0);
    EXPECT_EQ(m_whisper->lastExternalDataCount(), 0);
    EXPECT_TRUE(calls().empty());
    EXPECT_FALSE(m_log.contains(MeetingsTexts::kProcessingSystemAudio));
    EXPECT_FALSE(m_log.contains(MeetingsTexts::kProcessingExternalAudio));
}

TEST_F(RealtimeWhisperTest, ThirtySecondPassesSkipTheHeaderOnceAndShareOneTimeLine) {
    answer(segments({{0, 2800, "first"}}));
    answer(segments({{150, 400, "second"}}));
    m_whisper->start();
    constexpr int kThirtySeconds = 480000;
    appendBytes(m_files.systemOutput(), header() + pcmBytes(ramp(kThirtySeconds)));
    tick();
    EXPECT_EQ(m_whisper->lastSystemDataCount(), 960044);
    appendBytes(m_files.systemOutput(), pcmBytes(ramp(kThirtySeconds, 7)));
    tick();
    EXPECT_EQ(m_whisper->lastSystemDataCount(), 1920044);

    const auto seen = calls();
    ASSERT_EQ(seen.size(), 2U);
    EXPECT_EQ(seen[0].samples, ramp(kThirtySeconds)) << "the header is not audio";
    EXPECT_EQ(seen[1].samples, ramp(kThirtySeconds, 7)) << "only the new samples";
    // The second pass starts 30 s into the file, whatever the first pass heard.
    ASSERT_EQ(m_whisper->systemBlobs().size(), 2U);
    EXPECT_EQ(m_whisper->systemBlobs()[0], (TranscriptionBlob{0, 2800, "first", Speaker::participant}));
    EXPECT_EQ(m_whisper->systemBlobs()[1], (TranscriptionBlob{3150, 3400, "second", Speaker::participant}));
    EXPECT_TRUE(m_log.contains(QStringLiteral("Processed 2 blobs of system audio")));
}

TEST_F(RealtimeWhisperTest, OnlyWholeSamplesAndWholeHeadersAreConsumed) {
    m_whisper->start();
    const QByteArray audio = pcmBytes(ramp(600, 1000));
    // Half a header: nothing to read yet.
    appendBytes(m_files.externalOutput(), header().left(20));
    tick();
    EXPECT_EQ(m_whisper->lastExternalDataCount(), 0);
    // The header and 500.5 samples: 500 are read, the half stays.
    appendBytes(m_files.externalOutput(), header().mid(20) + audio.left(1001));
    tick();
    EXPECT_EQ(m_whisper->lastExternalDataCount(), 44 + 1000);
    appendBytes(m_files.externalOutput(), audio.mid(1001));
    tick();
    EXPECT_EQ(m_whisper->lastExternalDataCount(), 44 + 1200);

    const auto seen = calls();
    ASSERT_EQ(seen.size(), 2U);
    std::vector<qint16> heard = seen[0].samples;
    heard.insert(heard.end(), seen[1].samples.begin(), seen[1].samples.end());
    EXPECT_EQ(heard, ramp(600, 1000)) << "every sample once, none split";
}

TEST_F(RealtimeWhisperTest, AFailedPassRetriesItsSpanAndSkipsTheMicrophoneThatTick) {
    std::atomic<int> attempts = 0;
    answer([&](const std::vector<qint16>&) -> std::vector<RecognizedSegment> {
        ++attempts;
        throw WhisperError(WhisperErrorCase::couldNotRunModel);
    });
    answer(segments({{10, 20, "words"}}));
    m_whisper->start();
    appendBytes(m_files.systemOutput(), header() + pcmBytes(ramp(16000)));
    appendBytes(m_files.externalOutput(), header() + pcmBytes(ramp(160)));
    tick();
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(m_whisper->lastSystemDataCount(), 0) << "the span stays for the next pass";
    EXPECT_EQ(m_whisper->lastExternalDataCount(), 0) << "the microphone waits for the next tick";
    EXPECT_EQ(m_log.countStartingWith(MeetingsTexts::kFailedToProcessRealtime), 1);
    EXPECT_EQ(calls().size(), 1U);

    appendBytes(m_files.systemOutput(), pcmBytes(ramp(16000, 16000)));
    tick();
    const auto seen = calls();
    ASSERT_EQ(seen.size(), 3U);
    EXPECT_EQ(seen[1].samples, ramp(32000)) << "the failed span and the new audio, in one pass";
    EXPECT_EQ(seen[2].samples, ramp(160));
    EXPECT_EQ(m_whisper->systemBlobs(),
              (std::vector<TranscriptionBlob>{{10, 20, "words", Speaker::participant}}));
    EXPECT_EQ(m_whisper->externalBlobs(), (std::vector<TranscriptionBlob>{{10, 20, "words", Speaker::user}}));
}

TEST_F(RealtimeWhisperTest, StopRunsTheLastPassAndSortsStablySystemFirst) {
    answer(segments({{0, 100, "system one"}, {300, 400, "system two"}}));
    answer(segments({{0, 50, "mic one"}, {200, 250, "mic two"}}));
    m_whisper->start();
    appendBytes(m_files.systemOutput(), header() + pcmBytes(ramp(100)));
    appendBytes(m_files.externalOutput(), header() + pcmBytes(ramp(100)));
    const auto all = test::await(m_whisper->stop());
    EXPECT_FALSE(m_timer->isActive());
    std::vector<QString> texts;
    for (const auto& blob : all)
        texts.push_back(blob.transcription);
    EXPECT_EQ(texts, (std::vector<QString>{"system one", "mic one", "mic two", "system two"}));
    EXPECT_EQ(all[0].speaker, Speaker::participant);
    EXPECT_EQ(all[1].speaker, Speaker::user);
    EXPECT_TRUE(m_log.contains(QStringLiteral("Realtime Whisper Stopping w/ 4 transcriptions"),
                               LogLevel::kLifecycle));
}

TEST_F(RealtimeWhisperTest, StopFailsWithTheLastPassError) {
    answer([](const std::vector<qint16>&) -> std::vector<RecognizedSegment> {
        throw WhisperError(WhisperErrorCase::couldNotRunModel);
    });
    m_whisper->start();
    appendBytes(m_files.externalOutput(), header() + pcmBytes(ramp(100)));
    EXPECT_THROW((void)test::await(m_whisper->stop()), WhisperError);
}

// A recogniser that cannot load: a meeting started before that was known
// keeps its audio for a later recogniser; once it is known, a start fails.
TEST_F(RealtimeWhisperTest, ARecogniserThatCannotLoad) {
    auto worker = std::make_shared<RecognizerWorker>([]() -> std::unique_ptr<SpeechRecognizer> {
        throw SpeechRecognizerError(SpeechRecognizerErrorCase::unavailable);
    });
    RealtimeWhisper loading(
        {.fileProvider = &m_files, .recognizer = worker, .timer = std::make_unique<ManualIntervalTimer>()});
    loading.start(); // the load is under way
    appendBytes(m_files.systemOutput(), header() + pcmBytes(ramp(100)));
    EXPECT_THROW((void)test::await(loading.stop()), SpeechRecognizerError);
    EXPECT_EQ(loading.lastSystemDataCount(), 0) << "its audio waits for a recogniser";

    auto timer = std::make_unique<ManualIntervalTimer>();
    ManualIntervalTimer* manual = timer.get();
    RealtimeWhisper whisper({.fileProvider = &m_files, .recognizer = worker, .timer = std::move(timer)});
    EXPECT_THROW(whisper.start(), SpeechRecognizerError);
    EXPECT_FALSE(manual->isActive());
    EXPECT_TRUE(test::await(whisper.stop()).empty());
    EXPECT_EQ(whisper.lastSystemDataCount(), 244) << "without a recogniser the counts still move on";
}

TEST_F(RealtimeWhisperTest, PassesNeverOverlapAndNothingIsHeardTwice) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> running = 0;
    std::atomic<int> mostAtOnce = 0;
    answer([&, released](const std::vector<qint16>&) {
        mostAtOnce = std::max(mostAtOnce.load(), ++running);
        released.wait();
        --running;
        return std::vector<RecognizedSegment>{};
    });
    m_whisper->start();
    appendBytes(m_files.systemOutput(), header() + pcmBytes(ramp(1000)));
    m_timer->fire();
    test::waitUntil([&] { return calls().size() == 1; });
    // A second tick and the stop arrive while the first pass still runs.
    appendBytes(m_files.systemOutput(), pcmBytes(ramp(500, 1000)));
    m_timer->fire();
    auto stopping = m_whisper->stop();
    EXPECT_EQ(calls().size(), 1U);
    release.set_value();
    (void)test::await(std::move(stopping));

    EXPECT_EQ(mostAtOnce, 1);
    std::vector<qint16> heard;
    for (const auto& call : calls())
        heard.insert(heard.end(), call.samples.begin(), call.samples.end());
    EXPECT_EQ(heard, ramp(1500)) << "each sample once, in order";
}

// A tick's pass ends in the last pause, so the word in progress when the
// tick came is heard whole with the next pass, which starts (on the file's time
// line too) where the last one ended. The meeting's last pass takes the rest.
TEST_F(RealtimeWhisperTest, APassEndsAtTheLastPauseAndTheNextHearsTheRest) {
    using test::meetings::frameRuns;
    constexpr qint16 kSpeech = 3000;
    answer(segments({{0, 100, "before the pause"}}));
    answer(segments({{20, 110, "the word cut by the tick"}}));
    answer(segments({}));
    m_whisper->start();
    const std::vector<qint16> first = frameRuns({{100, kSpeech}, {30, 0}, {60, kSpeech}});
    appendBytes(m_files.systemOutput(), header() + pcmBytes(first));
    tick();
    EXPECT_EQ(m_whisper->lastSystemDataCount(), 44 + 115 * 320) << "up to the middle of the pause";

    const std::vector<qint16> second = frameRuns({{40, kSpeech}, {30, 0}, {10, kSpeech}});
    appendBytes(m_files.systemOutput(), pcmBytes(second));
    tick();
    EXPECT_EQ(m_whisper->lastSystemDataCount(), 44 + 245 * 320);
    (void)test::await(m_whisper->stop());
    EXPECT_EQ(m_whisper->lastSystemDataCount(), 44 + 270 * 320) << "the last pass takes everything";

    const auto seen = calls();
    ASSERT_EQ(seen.size(), 3U);
    EXPECT_EQ(seen[0].samples.size(), 115U * 160);
    EXPECT_EQ(seen[1].samples.size(), 130U * 160)
        << "the carried word and the new audio, up to the next pause";
    std::vector<qint16> heard;
    for (const auto& call : seen)
        heard.insert(heard.end(), call.samples.begin(), call.samples.end());
    std::vector<qint16> all = first;
    all.insert(all.end(), second.begin(), second.end());
    EXPECT_EQ(heard, all) << "every sample once, in order";
    EXPECT_EQ(m_whisper->systemBlobs(),
              (std::vector<TranscriptionBlob>{{0, 100, "before the pause", Speaker::participant},
                                              {135, 225, "the word cut by the tick", Speaker::participant}}));
}

// A recording heard whole (again after a restart, or a span failed passes
// left) is heard in windows of at most 30 seconds, each ending in a pause,
// the last one up to the end.
TEST_F(RealtimeWhisperTest, ARecordingHeardWholeIsHeardInWindowsEndingInPauses) {
    using test::meetings::frameRuns;
    std::vector<qint16> audio;
    for (int sentence = 0; sentence < 16; ++sentence) { // 16 x 5 s
        const std::vector<qint16> spoken = frameRuns({{450, 3000}, {50, 0}});
        audio.insert(audio.end(), spoken.begin(), spoken.end());
    }
    appendBytes(m_files.externalOutput(), header() + pcmBytes(audio));
    (void)test::await(m_whisper->hearRecording());

    const auto seen = calls();
    ASSERT_EQ(seen.size(), 3U);
    EXPECT_EQ(seen[0].samples.size(), 2975U * 160) << "the last pause within the first 30 seconds";
    EXPECT_EQ(seen[1].samples.size(), 2987U * 160)
        << "the next window, up to the middle of the pause it ends in";
    EXPECT_EQ(seen[2].samples.size(), 2038U * 160) << "the rest, pause or not";
    EXPECT_EQ(m_whisper->lastExternalDataCount(), 44 + static_cast<qint64>(audio.size()) * 2);
}

// Words the test's recogniser tells apart: each spoken word is a run of
// 10 ms frames (one hundredth of a second each) at a level no other word
// has, so a word split between two transcriptions is heard as two.
class Utterance {
public:
    // A word of `frames` frames.
    Utterance& word(int frames) {
        const auto level = static_cast<qint16>(kFirstLevel + kLevelStep * static_cast<int>(m_words.size()));
        const qint64 start = frameCount();
        append(frames, level);
        m_words.push_back({start, start + frames, wordText(level), Speaker::participant});
        return *this;
    }
    // `count` words of `frames` frames with a gap of `gap` frames after each.
    Utterance& words(int count, int frames, int gap) {
        for (int i = 0; i < count; ++i)
            word(frames).quiet(gap);
        return *this;
    }
    Utterance& quiet(int frames) {
        append(frames, 0);
        return *this;
    }
    [[nodiscard]] const std::vector<qint16>& samples() const { return m_samples; }
    [[nodiscard]] const std::vector<TranscriptionBlob>& spoken() const { return m_words; }
    [[nodiscard]] qint64 frameCount() const { return static_cast<qint64>(m_samples.size()) / 160; }

    // What the test's recogniser hears in `samples`: a segment per word,
    // timed in hundredths of a second from their first sample.
    static std::vector<RecognizedSegment> hear(const std::vector<qint16>& samples) {
        std::vector<RecognizedSegment> heard;
        for (size_t frame = 0; frame * 160 < samples.size(); ++frame) {
            const qint16 level = static_cast<qint16>(std::abs(samples[frame * 160]));
            const auto at = static_cast<qint64>(frame);
            if (level < kFirstLevel)
                continue;
            const QString text = wordText(level);
            if (!heard.empty() && heard.back().text == text && heard.back().endTime == at)
                heard.back().endTime = at + 1;
            else
                heard.push_back({at, at + 1, text});
        }
        return heard;
    }

private:
    static constexpr int kFirstLevel = 2000;
    static constexpr int kLevelStep = 10;
    static QString wordText(qint16 level) { return QStringLiteral("w%1").arg(level); }
    void append(int frames, qint16 level) {
        const std::vector<qint16> run = test::meetings::frameRuns({{frames, level}});
        m_samples.insert(m_samples.end(), run.begin(), run.end());
    }

    std::vector<qint16> m_samples;
    std::vector<TranscriptionBlob> m_words;
};

// However speech falls on the 30-second ticks, no transcription is given
// more than one window of whisper.cpp (30 s: it pays a whole second window
// for a second past it), and the transcriptions join without losing or
// repeating a word: each word heard once, whole, at its own time.
TEST_F(RealtimeWhisperTest, EachTranscriptionHoldsAtMostOneWindowAndTheJoinsLoseAndRepeatNoWord) {
    constexpr size_t kWindow = 30 * 16000;
    struct Case {
        const char* name;
        Utterance speech;
        std::vector<int> ticks; // frames of audio in the file at each tick
    };
    Utterance sentences;
    for (int sentence = 0; sentence < 17; ++sentence)
        sentences.words(8, 40, 8).quiet(30);
    const std::vector<Case> cases{
        {"sentences with pauses", sentences, {3000, 6000}},
        // Words of 0.53 s: the 30th second falls inside one.
        {"45 s of speech without a pause", Utterance().words(85, 45, 8), {4500}},
        {"a pause just past 30 s, none before",
         Utterance().words(57, 45, 8).word(40).quiet(30).words(20, 40, 8),
         {4000}},
        {"a meeting ending mid-word", Utterance().words(80, 60, 25).word(400), {3000, 6000}},
        {"a live pass left behind by more than a window",
         Utterance().words(150, 43, 10).quiet(40).words(20, 40, 10),
         {7500}},
    };
    for (const Case& tried : cases) {
        SCOPED_TRACE(tried.name);
        Files files;
        auto shared = std::make_shared<ScriptedRecognizer::Shared>();
        shared->answers.push_back(&Utterance::hear);
        auto worker = std::make_shared<RecognizerWorker>(
            [shared] { return std::make_unique<ScriptedRecognizer>(shared); });
        worker->setProcessorTimes(test::meetings::scriptedProcessorTimes(m_background));
        auto timer = std::make_unique<ManualIntervalTimer>();
        RealtimeWhisper whisper({.fileProvider = &files, .recognizer = worker, .timer = std::move(timer)});
        whisper.start();

        const std::vector<qint16>& audio = tried.speech.samples();
        size_t written = 0;
        appendBytes(files.systemOutput(), header());
        for (const int tick : tried.ticks) {
            const auto upTo = static_cast<size_t>(tick) * 160;
            appendBytes(files.systemOutput(), pcmBytes({audio.begin() + written, audio.begin() + upTo}));
            written = upTo;
            test::await(whisper.realtimeProcessingFire());
            const auto heardSoFar = static_cast<size_t>(whisper.lastSystemDataCount() - 44) / 2;
            EXPECT_LT(upTo - heardSoFar, kWindow)
                << "a tick left a whole window for later, at frame " << tick;
        }
        appendBytes(files.systemOutput(), pcmBytes({audio.begin() + written, audio.end()}));
        (void)test::await(whisper.stop());

        std::lock_guard lock(shared->mutex);
        std::vector<qint16> heard;
        for (const auto& call : shared->calls) {
            EXPECT_LE(call.samples.size(), kWindow) << "a transcription of more than one window";
            heard.insert(heard.end(), call.samples.begin(), call.samples.end());
        }
        EXPECT_TRUE(heard == audio) << "every sample heard once, in order";
        EXPECT_EQ(whisper.systemBlobs(), tried.speech.spoken()) << "every word once, whole, at its time";
    }
}

// Quiet costs the recogniser nothing (whisper.cpp is not given it), so a
// live pass that read a window of it goes on to the speech after it rather
// than leave that speech, and a window's cost, to the meeting's last pass.
TEST_F(RealtimeWhisperTest, QuietCostsALivePassNoWindow) {
    answer(&Utterance::hear);
    Utterance speech;
    speech.quiet(3500).words(10, 40, 8).quiet(30).words(5, 40, 8);
    const std::vector<TranscriptionBlob> beforeThePause(speech.spoken().begin(), speech.spoken().begin() + 10);
    m_whisper->start();
    appendBytes(m_files.systemOutput(), header() + pcmBytes(speech.samples()));
    tick();
    EXPECT_EQ(m_whisper->systemBlobs(), beforeThePause) << "the speech up to its last pause, heard by this tick";
    (void)test::await(m_whisper->stop());
    EXPECT_EQ(m_whisper->systemBlobs(), speech.spoken());
}

// On a busy machine the live passes, in the background, fall behind; what
// the transcript waits for is heard at the main thread's priority: the last
// pass of a meeting, and a recording heard again after a restart (whose
// recogniser is loaded at that priority too, nothing in the background).
TEST_F(RealtimeWhisperTest, LivePassesRunInTheBackgroundAndTheLastPassAtTheWindowsPriority) {
    const int main = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    const int background = std::min(19, main + 10);
    m_whisper->start();
    appendBytes(m_files.systemOutput(), header() + pcmBytes(ramp(100)));
    tick();
    appendBytes(m_files.systemOutput(), pcmBytes(ramp(100, 100)));
    (void)test::await(m_whisper->stop());
    auto seen = calls();
    ASSERT_EQ(seen.size(), 2U);
    EXPECT_EQ(seen[0].nice, background) << "a live pass";
    EXPECT_EQ(seen[1].nice, main) << "the meeting's last pass";

    std::atomic<int> loadNice = -100;
    auto worker = std::make_shared<RecognizerWorker>([shared = m_recognizer, &loadNice] {
        loadNice = test::meetings::threadNice();
        return std::make_unique<ScriptedRecognizer>(shared);
    });
    Files recorded;
    appendBytes(recorded.systemOutput(), header() + pcmBytes(ramp(100)));
    appendBytes(recorded.externalOutput(), header() + pcmBytes(ramp(100)));
    auto timer = std::make_unique<ManualIntervalTimer>();
    ManualIntervalTimer* manual = timer.get();
    RealtimeWhisper again({.fileProvider = &recorded, .recognizer = worker, .timer = std::move(timer)});
    (void)test::await(again.hearRecording());
    EXPECT_FALSE(manual->isActive()) << "nothing ticks for a recording that has ended";
    EXPECT_EQ(again.lastSystemDataCount(), 244);
    EXPECT_EQ(again.lastExternalDataCount(), 244);
    seen = calls();
    ASSERT_EQ(seen.size(), 4U);
    EXPECT_EQ(seen[2].nice, main);
    EXPECT_EQ(seen[3].nice, main);
    EXPECT_EQ(loadNice, main) << "its recogniser is not loaded in the background";
}

// A live pass still under way when the meeting ends (starved on a busy
// machine) stops at the recogniser's next check instead of holding up the
// transcript, and the last pass hears its audio: every sample once.
TEST_F(RealtimeWhisperTest, AMeetingThatEndsDuringALivePassLeavesItsAudioToTheLastPass) {
    answer([](const std::vector<qint16>&) -> std::vector<RecognizedSegment> {
        while (!ScriptedRecognizer::currentStop().stop_requested())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        throw SpeechRecognizerError(SpeechRecognizerErrorCase::stopped);
    });
    answer(segments({{10, 20, "all of it"}}));
    answer(segments({}));
    m_whisper->start();
    appendBytes(m_files.systemOutput(), header() + pcmBytes(ramp(1000)));
    m_timer->fire();
    test::waitUntil([&] { return calls().size() == 1; });
    appendBytes(m_files.systemOutput(), pcmBytes(ramp(500, 1000)));
    const auto all = test::await(m_whisper->stop());

    const auto seen = calls();
    ASSERT_EQ(seen.size(), 2U);
    EXPECT_EQ(seen[1].samples, ramp(1500)) << "the live pass's span and what followed, in the last pass";
    EXPECT_EQ(all, (std::vector<TranscriptionBlob>{{10, 20, "all of it", Speaker::participant}}));
    EXPECT_EQ(m_whisper->lastSystemDataCount(), 44 + 3000);
    EXPECT_TRUE(m_log.contains(MeetingsTexts::kLivePassLeftToLastPass, LogLevel::kLifecycle));
    EXPECT_FALSE(m_log.contains(MeetingsTexts::kFailedToProcessRealtime)) << "nothing failed";
}

// A live pass the background starves (still under way at the next tick)
// stops, its audio unconsumed, and that tick's pass hears it at the main
// thread's priority; a pass at that priority is waited for, never stopped,
// and the meeting's later passes stay there (sent back to the background,
// they would be starved again, at twice the processor time for the same
// audio). So the audio left for the meeting's last pass stays about two
// ticks' worth.
TEST_F(RealtimeWhisperTest, ALivePassThatFallsBehindIsHeardAgainAtTheWindowsPriority) {
    const int main = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    const int background = std::min(19, main + 10);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> normalPassAskedToStop = false;
    answer([](const std::vector<qint16>&) -> std::vector<RecognizedSegment> {
        while (!ScriptedRecognizer::currentStop().stop_requested())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        throw SpeechRecognizerError(SpeechRecognizerErrorCase::stopped);
    });
    answer([&, released](const std::vector<qint16>&) {
        released.wait();
        normalPassAskedToStop = ScriptedRecognizer::currentStop().stop_requested();
        return std::vector<RecognizedSegment>{{10, 20, "caught up"}};
    });
    answer(segments({}));
    m_whisper->start();
    appendBytes(m_files.systemOutput(), header() + pcmBytes(ramp(1000)));
    m_timer->fire();
    test::waitUntil([&] { return calls().size() == 1; });
    appendBytes(m_files.systemOutput(), pcmBytes(ramp(500, 1000)));
    m_timer->fire(); // the first pass is still under way
    test::waitUntil([&] { return calls().size() == 2; });
    m_timer->fire(); // and the second one, at the window's priority
    appendBytes(m_files.systemOutput(), pcmBytes(ramp(100, 1500)));
    release.set_value();
    test::waitUntil([&] { return calls().size() == 3; });
    (void)test::await(m_whisper->stop());

    const auto seen = calls();
    ASSERT_EQ(seen.size(), 3U);
    EXPECT_EQ(seen[0].nice, background);
    EXPECT_EQ(seen[1].samples, ramp(1500)) << "the starved pass's audio and what followed it";
    EXPECT_EQ(seen[1].nice, main);
    EXPECT_FALSE(normalPassAskedToStop) << "a pass at the window's priority is waited for";
    EXPECT_EQ(seen[2].samples, ramp(100, 1500));
    EXPECT_EQ(seen[2].nice, main) << "the machine that starved one pass would starve the next";
    EXPECT_EQ(m_whisper->systemBlobs(),
              (std::vector<TranscriptionBlob>{{10, 20, "caught up", Speaker::participant}}));
    EXPECT_TRUE(m_log.contains(MeetingsTexts::kLivePassFellBehind, LogLevel::kLifecycle));
    EXPECT_FALSE(m_log.contains(MeetingsTexts::kFailedToProcessRealtime)) << "nothing failed";
}

// A background the recogniser was starved in (its load, or a pass that still
// kept up) would starve the next pass too, at twice the processor time: the
// meeting's passes move to the window's priority before one falls behind, and
// the next meeting's begin there while the recogniser is kept.
TEST_F(RealtimeWhisperTest, ABackgroundThatStarvedTheRecogniserMovesTheLivePassesToTheWindowsPriority) {
    const int main = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    const int background = std::min(19, main + 10);
    m_whisper->start();
    test::waitUntil([&] { return m_worker->isLoaded(); }); // in the background, given its share
    appendBytes(m_files.systemOutput(), header() + pcmBytes(ramp(100)));
    *m_background = test::meetings::Background::starved; // this pass keeps up, but only just
    tick();
    appendBytes(m_files.systemOutput(), pcmBytes(ramp(100, 100)));
    tick();
    appendBytes(m_files.systemOutput(), pcmBytes(ramp(100, 200)));
    tick();
    (void)test::await(m_whisper->stop());
    auto seen = calls();
    ASSERT_EQ(seen.size(), 3U);
    EXPECT_EQ(seen[0].nice, background);
    EXPECT_EQ(seen[1].nice, main) << "the pass after a starved one";
    EXPECT_EQ(seen[2].nice, main);
    EXPECT_TRUE(m_log.contains(MeetingsTexts::kBackgroundStarved, LogLevel::kLifecycle));
    EXPECT_FALSE(m_log.contains(MeetingsTexts::kLivePassFellBehind)) << "none fell behind";

    Files next;
    auto timer = std::make_unique<ManualIntervalTimer>();
    RealtimeWhisper nextMeeting({.fileProvider = &next, .recognizer = m_worker, .timer = std::move(timer)});
    nextMeeting.start();
    appendBytes(next.systemOutput(), header() + pcmBytes(ramp(100)));
    test::await(nextMeeting.realtimeProcessingFire());
    seen = calls();
    ASSERT_EQ(seen.size(), 4U);
    EXPECT_EQ(seen[3].nice, main) << "the next meeting's first pass, the recogniser kept";
}

// As found beside a two-core hog: the recogniser's load, at the meeting's
// start, was starved (0.6 s of work waited 5.9 s for a processor), and the
// meeting's own wait for the load, too short to tell anything, must not
// clear that before the first pass.
TEST_F(RealtimeWhisperTest, AStarvedLoadStartsTheFirstLivePassAtTheWindowsPriority) {
    const int main = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    *m_background = test::meetings::Background::starved;
    m_whisper->start();
    test::waitUntil([&] { return m_worker->backgroundStarved(); });
    *m_background = test::meetings::Background::tooShortToTell;
    test::await(m_worker->load());
    appendBytes(m_files.systemOutput(), header() + pcmBytes(ramp(100)));
    tick();
    (void)test::await(m_whisper->stop());
    const auto seen = calls();
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_EQ(seen[0].nice, main);
    EXPECT_TRUE(m_log.contains(MeetingsTexts::kBackgroundStarved, LogLevel::kLifecycle));
}

// A live pass stopped part-way (it fell behind, or the meeting ended) keeps
// what it had heard whole: the pass after it hears only the rest, and the
// kept segments stay on the file's time line. No audio is heard twice.
TEST_F(RealtimeWhisperTest, AStoppedLivePassKeepsWhatItHadHeardWhole) {
    const auto stopsAfterHearing = [](std::vector<RecognizedSegment> heard, size_t samples) {
        return [heard, samples](const std::vector<qint16>&) -> std::vector<RecognizedSegment> {
            while (!ScriptedRecognizer::currentStop().stop_requested())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            throw RecognitionStopped(heard, samples);
        };
    };
    // Fell behind: the next tick stops it, and its pass hears the rest.
    answer(stopsAfterHearing({{10, 20, "kept"}}, 1600));
    answer(segments({{0, 5, "the rest"}}));
    // The meeting ends during the next live pass: the last pass hears the rest.
    answer(stopsAfterHearing({{1, 4, "kept too"}}, 320));
    answer(segments({{2, 3, "the end"}}));
    m_whisper->start();
    appendBytes(m_files.systemOutput(), header() + pcmBytes(ramp(2000)));
    m_timer->fire();
    test::waitUntil([&] { return calls().size() == 1; });
    appendBytes(m_files.systemOutput(), pcmBytes(ramp(500, 2000)));
    m_timer->fire();
    test::waitUntil([&] { return calls().size() == 2; });
    test::waitUntil([&] { return m_whisper->lastSystemDataCount() == 44 + 2500 * 2; });
    appendBytes(m_files.systemOutput(), pcmBytes(ramp(800, 2500)));
    m_timer->fire();
    test::waitUntil([&] { return calls().size() == 3; });
    const auto all = test::await(m_whisper->stop());

    const auto seen = calls();
    ASSERT_EQ(seen.size(), 4U);
    EXPECT_EQ(seen[1].samples, ramp(900, 1600)) << "only what the stopped pass had not heard whole";
    EXPECT_EQ(seen[2].samples, ramp(800, 2500));
    EXPECT_EQ(seen[3].samples, ramp(480, 2820)) << "the last pass hears only the rest";
    EXPECT_EQ(all, (std::vector<TranscriptionBlob>{{10, 20, "kept", Speaker::participant},
                                                   {10, 15, "the rest", Speaker::participant},
                                                   {16, 19, "kept too", Speaker::participant},
                                                   {19, 20, "the end", Speaker::participant}}));
    EXPECT_EQ(m_whisper->lastSystemDataCount(), 44 + 3300 * 2);
    EXPECT_FALSE(m_log.contains(MeetingsTexts::kFailedToProcessRealtime)) << "nothing failed";
}

TEST(RealtimeWhisperOffsetTest, OffsetIsTheAudioConsumed) {
    const std::vector<std::pair<qint64, qint64>> cases{{0, 0},        {44, 0},        {44 + 320, 1},
                                                       {44 + 321, 1}, {960044, 3000}, {1920044, 6000}};
    for (const auto& [bytes, hundredths] : cases)
        EXPECT_EQ(RealtimeWhisper::offsetOf(bytes), hundredths) << bytes;
}

} // namespace
} // namespace kavro
