// The recording engine on a real PulseAudio server (a private daemon started
// by the test): a tone played to the default sink lands in system.wav, speech
// played into the microphone lands in external.wav, and the live transcriber
// hears that speech through PocketSphinx while the file grows.

#include "foundation/interval_timer.h"
#include "meetings/audio_recording_engine.h"
#include "meetings/meetings_texts.h"
#include "meetings/pocket_sphinx_recognizer.h"
#include "meetings/realtime_whisper.h"
#include "meetings/recognizer_worker.h"
#include "meetings/recording_callback_delegate.h"
#include "meetings_test_support.h"
#include "platform/linux/pulse_audio_capture.h"
#include "platform/platform_errors.h"
#include "private_pulse_server.h"
#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kavro {
namespace {

using platform::linux_desktop::PulseAudioCapture;
using test::meetings::PrivatePulseServer;
using test::meetings::readWave;

struct CountingDelegate final : RecordingCallbackDelegate {
    int forcedStops = 0;
    int errors = 0;
    void userForcedStop() override { ++forcedStops; }
    void errorEncountered(const Error&) override { ++errors; }
};

// Whether a player ran to its end (the test doing nothing for `limit` at most meanwhile).
bool playedWithin(QProcess& player, std::chrono::milliseconds limit) {
    return test::waitForFinished(player, limit);
}

class PulseRecordingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_server = std::make_unique<PrivatePulseServer>(); }
    static void TearDownTestSuite() { s_server.reset(); }
    void SetUp() override {
        if (!s_server->running())
            GTEST_SKIP() << "pulseaudio could not start: " << s_server->whyNot().toStdString();
    }

    static inline std::unique_ptr<PrivatePulseServer> s_server;
    QTemporaryDir m_root;
    PulseAudioCapture m_capture;
};

TEST_F(PulseRecordingTest, RecordsSystemAudioAndTheMicrophoneIntoTheirOwnFiles) {
    const auto speech = test::meetings::synthesizeSpeech(test::meetings::kSpokenSentence);
    ASSERT_TRUE(speech) << "Festival (text2wave) and sox are needed (scripts/deps.sh installs them)";
    const QString tonePath = m_root.filePath("tone.wav");
    const QString speechPath = m_root.filePath("speech.wav");
    test::meetings::writeWave(tonePath, test::meetings::tone(440, 4.0));
    test::meetings::writeWave(speechPath, *speech);

    AudioRecordingEngine engine(m_root.filePath("meetings-REAL"), m_capture);
    auto delegate = std::make_shared<CountingDelegate>();
    engine.setDelegate(delegate);
    auto timer = std::make_unique<ManualIntervalTimer>();
    RealtimeWhisper whisper({.fileProvider = &engine,
                             .recognizer = std::make_shared<RecognizerWorker>([] {
                                 return std::make_unique<PocketSphinxRecognizer>(
                                     QString::fromLatin1(MeetingsTexts::kPocketSphinxModelDirectory));
                             }),
                             .timer = std::move(timer)});

    test::await(engine.record());
    whisper.start();
    auto tonePlayer = s_server->play(QStringLiteral("speakers"), tonePath);
    auto speechPlayer = s_server->play(QStringLiteral("microphone"), speechPath);
    // A tick while the files grow: its spans and the final pass's must join up.
    test::waitUntil([&] { return QFileInfo(engine.externalOutput()).size() > 44 + 32000; },
                    std::chrono::seconds(30));
    test::await(whisper.realtimeProcessingFire(), std::chrono::seconds(120));
    ASSERT_TRUE(playedWithin(*tonePlayer, std::chrono::seconds(60)));
    ASSERT_TRUE(playedWithin(*speechPlayer, std::chrono::seconds(60)));
    EXPECT_EQ(tonePlayer->exitCode(), 0) << tonePlayer->readAllStandardError().toStdString();
    EXPECT_EQ(speechPlayer->exitCode(), 0) << speechPlayer->readAllStandardError().toStdString();
    test::await(engine.stop());
    const auto blobs = test::await(whisper.stop(), std::chrono::seconds(120));

    const auto system = readWave(engine.systemOutput());
    const auto external = readWave(engine.externalOutput());
    for (const auto* wave : {&system, &external}) {
        EXPECT_EQ(wave->riff, "RIFF");
        EXPECT_EQ(wave->wave, "WAVE");
        EXPECT_EQ(wave->format, 1);
        EXPECT_EQ(wave->channels, 1);
        EXPECT_EQ(wave->sampleRate, 16000U);
        EXPECT_EQ(wave->bitsPerSample, 16);
        EXPECT_EQ(static_cast<qint64>(wave->dataBytes), wave->fileBytes - 44) << "lengths patched on stop";
        EXPECT_EQ(wave->riffBytes, wave->dataBytes + 36);
    }
    const double speechSeconds = static_cast<double>(speech->size()) / 16000;
    EXPECT_GE(external.samples.size(), static_cast<size_t>(speechSeconds * 0.9 * 16000));
    EXPECT_GT(test::meetings::rms(external.samples), 300) << "the speech is there";
    // The tone is judged where the recording holds it: the recording runs on
    // after it (while the pass transcribes, longer on a busy machine), and a
    // player short of CPU leaves gaps of silence in it, so an average over
    // the whole file says how busy the machine was.
    const std::vector<qint16> tone = test::meetings::loudFrames(system.samples, 500);
    EXPECT_GE(tone.size(), 16000U * 3) << "the 4 s of tone played";
    EXPECT_GT(test::meetings::rms(tone), 4000) << "at its level (a sine of amplitude 8000: 5657)";
    // The tone went to system audio only: 440 Hz crosses zero about 880 times a second.
    EXPECT_NEAR(test::meetings::crossingsPerSecond(tone), 880, 60);

    QString heard;
    for (const auto& blob : blobs) {
        EXPECT_EQ(blob.speaker, Speaker::user)
            << "a tone holds no words: " << blob.transcription.toStdString();
        EXPECT_LT(blob.startTime, blob.endtime);
        heard += blob.transcription + QLatin1Char(' ');
    }
    EXPECT_GE(test::meetings::contentWordRecall(test::meetings::kSpokenSentence, heard), 0.6)
        << heard.toStdString();
}

TEST_F(PulseRecordingTest, EndingOurStreamInTheSoundSettingsIsOneUserForcedStop) {
    AudioRecordingEngine engine(m_root.filePath("meetings-KILL"), m_capture);
    auto delegate = std::make_shared<CountingDelegate>();
    engine.setDelegate(delegate);
    test::await(engine.record());
    const QStringList indexes = s_server->clientSourceOutputs();
    ASSERT_EQ(indexes.size(), 2) << indexes.join(u' ').toStdString();
    for (const QString& index : indexes)
        ASSERT_TRUE(s_server->killSourceOutput(index));
    test::waitUntil([&] { return delegate->forcedStops > 0; });
    test::processEventsFor(std::chrono::milliseconds(0));
    EXPECT_EQ(delegate->forcedStops, 1);
    EXPECT_EQ(delegate->errors, 0);
    test::await(engine.stop());
    EXPECT_EQ(readWave(engine.systemOutput()).riff, "RIFF");
}

// Needs no server: a runtime folder with no server in it.
TEST(PulseUnavailableTest, NoServerMeansNoRecordingAndNoFiles) {
    QTemporaryDir empty;
    const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray previousServer = qgetenv("PULSE_SERVER");
    qputenv("XDG_RUNTIME_DIR", empty.path().toLocal8Bit());
    qputenv("PULSE_SERVER", ("unix:" + empty.filePath("pulse/native")).toLocal8Bit());
    PulseAudioCapture capture;
    QTemporaryDir root;
    AudioRecordingEngine engine(root.filePath("meetings-NONE"), capture);
    try {
        test::await(engine.record());
        ADD_FAILURE() << "recorded without a server";
    } catch (const AudioCaptureError& error) {
        EXPECT_EQ(error.errorCase(), AudioCaptureErrorCase::serverUnavailable)
            << error.message().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(engine.systemOutput()));
    EXPECT_FALSE(QFileInfo::exists(engine.externalOutput()));
    EXPECT_FALSE(engine.isRecording());
    qputenv("XDG_RUNTIME_DIR", previous);
    if (previousServer.isEmpty())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", previousServer);
}

} // namespace
} // namespace kavro
