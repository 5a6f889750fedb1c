// The whisper.cpp backend on real models: whisper.cpp's own empty test model
// (its vocabulary, no weights) for loading and what does not load, and a model
// of ggml-base.en's exact shape with random weights (tests/meetings/
// shaped_whisper_model.py) for whole passes. Random weights hear nothing, so
// the passes decode a script (ScriptedDecoding): what comes back is then known
// exactly, down to the hundredth of a second, while whisper.cpp does all of
// its real work (mel spectrogram, encoder, a decoder step per token).

#include "meetings/whisper_recognizer.h"

#include "meetings/meetings_errors.h"
#include "meetings/meetings_texts.h"
#include "meetings/recognizer_worker.h"
#include "meetings/speech_pauses.h"
#include "meetings/speech_recognizer.h"
#include "meetings/transcriber.h"
#include "meetings/whisper_model_file.h"
#include "meetings_test_support.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stop_token>

namespace kavro {
namespace {

using namespace std::chrono_literals;

const QString kTestModel = QStringLiteral(KAVRO_WHISPER_TEST_MODEL);
const QString kShapedModel = QStringLiteral(KAVRO_SHAPED_WHISPER_MODEL);
// A pass over the shaped model runs the whole encoder on one thread of a
// busy machine: this only ends a test that hangs.
constexpr auto kPassLimit = 10min;

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Bursts of tone that reach full scale both ways, with pauses: speech as
// the pause detection hears it, and the conversion's extremes.
std::vector<qint16> burstsOfSound(double seconds) {
    std::vector<qint16> samples;
    while (static_cast<double>(samples.size()) < seconds * 16000) {
        const auto burst = test::meetings::tone(300, 0.6, 20000);
        samples.insert(samples.end(), burst.begin(), burst.end());
        samples.insert(samples.end(), {32767, -32768, 32767, -32768});
        samples.insert(samples.end(), 4000, 0);
    }
    samples.resize(static_cast<size_t>(seconds * 16000));
    return samples;
}

class WhisperModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!whisperBuilt())
            GTEST_SKIP() << "this build has no whisper.cpp (KAVRO_WITH_WHISPER=OFF)";
        if (const QString reason = whisperUnavailableReason(); !reason.isEmpty())
            GTEST_SKIP() << reason.toStdString();
    }
    QTemporaryDir folder;
};

// What cannot be loaded is a model worth replacing (the meetings engine asks
// for a new download): WhisperError 230-0, never a crash or a model without
// weights. whisper.cpp alone aborts the process on a file cut off in its
// header, and takes a file cut off in its vocabulary, or its own test model,
// as a model without weights.
TEST_F(WhisperModelTest, AFileThatIsNoWholeModelCouldNotInitializeTheContext) {
    const QByteArray testModel = fileBytes(kTestModel);
    ASSERT_GT(testModel.size(), 100'000);
    const QByteArray shapedHead = [] {
        QFile file(kShapedModel);
        return file.open(QIODevice::ReadOnly) ? file.read(4'000'000) : QByteArray();
    }();
    ASSERT_EQ(shapedHead.size(), 4'000'000) << "the build writes " << kShapedModel.toStdString();
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"empty", QByteArray()},
        {"not a model", QByteArrayLiteral("<html><body>Not Found</body></html>")},
        {"cut in its header", testModel.left(20)},
        {"cut in its mel filters", testModel.left(1000)},
        {"cut in its vocabulary", testModel.left(testModel.size() / 2)},
        {"whisper.cpp's test model, without weights", testModel},
        {"cut in its tensors", shapedHead},
        {"a tensor it does not know", testModel +
                                          QByteArray::fromHex("01000000"
                                                              "03000000"
                                                              "00000000"
                                                              "01000000") +
                                          QByteArrayLiteral("odd") + QByteArray(4, '\0')},
        {"a header with a million layers",
         [&] {
             QByteArray header = testModel;
             header.replace(20, 4, QByteArray::fromHex("40420f00"));
             return header;
         }()},
    };
    for (const Case& c : cases) {
        const QString path = folder.filePath(QString::fromLatin1(c.what));
        writeFile(path, c.bytes);
        try {
            (void)makeWhisperRecognizer(path);
            ADD_FAILURE() << c.what << ": loaded";
        } catch (const WhisperError& error) {
            EXPECT_EQ(error.errorCase(), WhisperErrorCase::couldNotInitializeContext) << c.what;
            EXPECT_EQ(error.errorPrefix(), 230) << c.what;
            EXPECT_EQ(error.errorCode(), 0) << c.what;
        }
    }
    try {
        (void)makeWhisperRecognizer(folder.filePath(QStringLiteral("missing")));
        ADD_FAILURE() << "a missing file loaded";
    } catch (const WhisperError& error) {
        EXPECT_EQ(error.errorCase(), WhisperErrorCase::couldNotInitializeContext);
    }
}

// The same file as the application keeps it, linked as "whisper.bin": the
// machine's choice is whisper.cpp, whose load fails as the meetings engine
// expects of a model to reinstall.
TEST_F(WhisperModelTest, ALinkedModelThatDoesNotLoadIsOneToReinstall) {
    ASSERT_TRUE(QFile::link(kTestModel, folder.filePath(MeetingsTexts::kWhisperModelFileName)));
    EXPECT_EQ(chooseSpeechRecognizer(folder.path()).recognizer, RecognizerChoice::Recognizer::whisper);
    EXPECT_THROW((void)makeSpeechRecognizer(folder.path()), WhisperError);
}

class ShapedModelTest : public WhisperModelTest {
protected:
    void SetUp() override {
        WhisperModelTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(QFile::exists(kShapedModel)) << "the build writes it: " << kShapedModel.toStdString();
        script.segments = {QStringLiteral(" Good morning everyone."),
                           QStringLiteral(" Let's look at the budget."),
                           QStringLiteral(" It's due on Friday.")};
        script.segmentLength = 950;
        worker = std::make_shared<RecognizerWorker>(
            [this] { return makeWhisperRecognizer(kShapedModel, script); });
    }

    ScriptedDecoding script;
    std::shared_ptr<RecognizerWorker> worker;
};

// A system file of 44 + 960,000 bytes heard in one pass: 30 seconds, one
// window of the encoder, whose segments come back as whisper.cpp times them
// (hundredths of a second from the first sample), with the speaker.
TEST_F(ShapedModelTest, AThirtySecondPassComesBackInHundredthsOfASecond) {
    EXPECT_NO_THROW(WhisperModelFile::check(kShapedModel)) << "a whole model of base.en's shape";
    QByteArray file(Transcriber::kWaveHeaderBytes, 'H');
    file += test::meetings::pcmBytes(burstsOfSound(30));
    ASSERT_EQ(file.size(), 44 + 960'000);
    Transcriber transcriber(worker);
    const auto blobs = test::await(transcriber.transcribe(file, true, Speaker::participant), kPassLimit);
    const std::vector<TranscriptionBlob> expected{
        {0, 950, QStringLiteral(" Good morning everyone."), Speaker::participant},
        {950, 1900, QStringLiteral(" Let's look at the budget."), Speaker::participant},
        {1900, 2850, QStringLiteral(" It's due on Friday."), Speaker::participant},
    };
    EXPECT_EQ(blobs, expected);
}

// The encoder costs the same for silence as for speech: audio without speech
// is not given to whisper.cpp (which would have decoded its script).
TEST_F(ShapedModelTest, AudioWithoutSpeechIsNotHeard) {
    Transcriber transcriber(worker);
    struct Case {
        const char* what;
        std::vector<qint16> samples;
    };
    const Case cases[] = {
        {"digital silence", std::vector<qint16>(30 * 16000, 0)},
        {"a steady hum", test::meetings::tone(50, 30, 200)},
        {"a click",
         [] {
             std::vector<qint16> click(30 * 16000, 0);
             std::fill_n(click.begin() + 16000, 320, qint16{30000});
             return click;
         }()},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(SpeechPauses::holdsSpeech(c.samples)) << c.what;
        const auto blobs = test::await(
            transcriber.transcribe(test::meetings::pcmBytes(c.samples), false, Speaker::user), kPassLimit);
        EXPECT_TRUE(blobs.empty()) << c.what << ": " << blobs.size() << " segments";
    }
}

// The model the application's meeting benchmark hears with says its script
// in every window untold, as a trained model says what it hears: greedy
// decoding finds each token at once (no temperature fallback runs, no window
// is heard twice), and each window's segments come back timed as spoken.
TEST_F(WhisperModelTest, TheSpeakingModelSaysItsScriptInEveryWindowUntold) {
    const QString speaking = QStringLiteral(KAVRO_SPEAKING_WHISPER_MODEL);
    ASSERT_TRUE(QFile::exists(speaking)) << "the build writes it: " << speaking.toStdString();
    const auto recognizer = makeWhisperRecognizer(speaking);
    struct Said {
        qint64 start;
        qint64 end;
        QString text;
    };
    const Said window[] = {
        {0, 900,
         QStringLiteral(
             " So the first item on our list is budget planning for next quarter, and whether we can move")},
        {950, 1850, QStringLiteral(" some travel money into design work that was pushed back in March.")},
        {1900, 2700, QStringLiteral(" I think it works if all numbers reach finance before Friday!")},
    };
    std::vector<RecognizedSegment> expected;
    for (const qint64 start : {0, 3000})
        for (const Said& said : window)
            expected.push_back({start + said.start, start + said.end, said.text});
    EXPECT_EQ(recognizer->recognize(burstsOfSound(60), {}, {}), expected);
}

// A run asked to hand on after it began is heard to its end: by the time it
// could stop, its window's work is spent, and thrown away it would be done
// again by whoever hears the rest. Asked before it begins, it ends at once,
// having done nothing; abandoned (the meeting dropped), it ends before its
// next window.
TEST_F(ShapedModelTest, ARunBegunIsHeardToItsEndWhenHandedOnAndStopsAtItsNextWindowWhenAbandoned) {
    int windows = 0;
    std::function<void()> asWindowDecodes;
    ScriptedDecoding counted = script;
    counted.whileDecoding = [&] {
        ++windows;
        if (asWindowDecodes)
            asWindowDecodes();
    };
    const auto recognizer = makeWhisperRecognizer(kShapedModel, counted);
    const auto thirtySeconds = burstsOfSound(30);

    std::stop_source handOn;
    asWindowDecodes = [&handOn] { handOn.request_stop(); };
    EXPECT_EQ(recognizer->recognize(thirtySeconds, handOn.get_token(), {}).size(), 3U)
        << "handed on with its run under way";
    EXPECT_EQ(windows, 1);

    windows = 0;
    asWindowDecodes = nullptr;
    EXPECT_THROW((void)recognizer->recognize(thirtySeconds, handOn.get_token(), {}), SpeechRecognizerError)
        << "handed on before its run began";
    EXPECT_EQ(windows, 0);

    std::stop_source abandon;
    asWindowDecodes = [&abandon] { abandon.request_stop(); };
    EXPECT_THROW((void)recognizer->recognize(burstsOfSound(60), {}, abandon.get_token()),
                 SpeechRecognizerError)
        << "abandoned in its first window";
    EXPECT_EQ(windows, 1) << "the second window is not heard";
}

TEST(WhisperThreadsTest, ThePartsCountLessWhatOtherWorkHolds) {
    struct Case {
        int processors;
        int busy;
        int threads;
    };
    for (const Case& c : {Case{2, 0, 1}, Case{6, 0, 4}, Case{10, 0, 8}, Case{16, 0, 8}, Case{8, 1, 6},
                          Case{8, 3, 5}, Case{8, 7, 1}, Case{8, 30, 1}, Case{16, 9, 7}, Case{4, -1, 2}}) {
        EXPECT_EQ(whisperThreadsNow(c.processors, c.busy), c.threads)
            << c.processors << " processors, " << c.busy << " busy";
    }
}

} // namespace
} // namespace kavro
