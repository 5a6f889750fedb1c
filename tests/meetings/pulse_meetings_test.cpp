// Microphone use on a real PulseAudio daemon started by the test, and a whole
// meeting on it: parecord stands for the meeting application, Festival speaks
// into the microphone, PocketSphinx transcribes, a loopback llama.cpp server
// titles and summarises, and the summary engine stores the meeting's summary.

#include "foundation/interval_timer.h"
#include "foundation/utilities.h"
#include "meetings/meetings_engine.h"
#include "meetings/meetings_texts.h"
#include "meetings/microphone_watcher.h"
#include "meetings/pocket_sphinx_recognizer.h"
#include "meetings_engine_fixture.h"
#include "meetings_test_support.h"
#include "platform/linux/pulse_audio_capture.h"
#include "platform/linux/pulse_microphone_use.h"
#include "private_pulse_server.h"
#include "storage/sql_database.h"
#include "summarization/content_downloader.h"
#include "summarization/downloader_content_source.h"
#include "summarization/summary_engine.h"
#include "summarization/theme_id_provider.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kavro {
namespace {

using platform::AudioSource;
using platform::linux_desktop::PulseAudioCapture;
using platform::linux_desktop::PulseMicrophoneUse;
using test::meetings::PrivatePulseServer;
using namespace std::chrono_literals;

class PulseMeetingsTest : public test::TempHomeTest {
protected:
    static void SetUpTestSuite() { s_server = std::make_unique<PrivatePulseServer>(); }
    static void TearDownTestSuite() { s_server.reset(); }
    void SetUp() override {
        TempHomeTest::SetUp();
        if (!s_server->running())
            GTEST_SKIP() << "pulseaudio could not start: " << s_server->whyNot().toStdString();
    }

    static void stop(QProcess& process) {
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    static inline std::unique_ptr<PrivatePulseServer> s_server;
};

TEST_F(PulseMeetingsTest, AnotherProgramRecordingIsMicrophoneUseAndOurOwnCaptureIsNot) {
    PulseMicrophoneUse use;
    MicrophoneWatcher watcher(use);
    test::waitUntil([&] { return watcher.isWatching(); });
    QList<bool> seen;
    QObject context;
    watcher.subscribe(&context, [&](bool active) { seen.append(active); });

    // Our own capture of both sources: nobody else records.
    PulseAudioCapture capture;
    auto microphone = capture.start(AudioSource::microphone, [](QByteArrayView) {}, {});
    auto system = capture.start(AudioSource::systemAudio, [](QByteArrayView) {}, {});
    test::waitUntil([&] { return s_server->clientSourceOutputs().size() == 2; });
    test::processEventsFor(200ms);
    EXPECT_FALSE(watcher.isMicrophoneActive());

    auto parecord = s_server->record();
    test::waitUntil([&] { return watcher.isMicrophoneActive(); });
    EXPECT_EQ(watcher.microphoneOwner(), QStringLiteral("parecord"));
    ASSERT_EQ(watcher.activeMicrophones().size(), 1U);
    EXPECT_EQ(watcher.activeMicrophones().front().device, QStringLiteral("mic"));

    // Recording the output's monitor is not using a microphone.
    auto monitorRecorder = s_server->record(QStringLiteral("speakers.monitor"));
    test::waitUntil([&] { return s_server->clientSourceOutputs().size() == 4; });

    stop(*parecord);
    test::waitUntil([&] { return !watcher.isMicrophoneActive(); });
    EXPECT_EQ(watcher.microphoneOwner(), std::nullopt);
    stop(*monitorRecorder);
    microphone->stop();
    system->stop();
    test::processEventsFor(100ms);
    EXPECT_EQ(seen, (QList<bool>{false, true, false}));
}

// Unplugging the device in use: the server either moves the stream to
// another microphone (the program still records) or ends it (nobody does);
// the watcher follows, and never keeps reporting the vanished device.
TEST_F(PulseMeetingsTest, AMicrophoneThatDisappearsIsNoLongerReported) {
    const auto module = s_server->pactl(
        {"load-module", "module-remap-source", "source_name=usbmic", "master=microphone.monitor"});
    ASSERT_TRUE(module);
    PulseMicrophoneUse use;
    MicrophoneWatcher watcher(use);
    auto parecord = s_server->record(QStringLiteral("usbmic"));
    test::waitUntil([&] {
        return watcher.isMicrophoneActive() &&
               watcher.activeMicrophones().front().device == QStringLiteral("usbmic");
    });
    ASSERT_TRUE(s_server->pactl({"unload-module", module->trimmed()}));
    test::waitUntil([&] {
        return !watcher.isMicrophoneActive() ||
               watcher.activeMicrophones().front().device != QStringLiteral("usbmic");
    });
    stop(*parecord);
    test::waitUntil([&] { return !watcher.isMicrophoneActive(); });
}

TEST_F(PulseMeetingsTest, AMeetingIsRecordedTranscribedTitledAndSummarised) {
    const auto speech =
        test::meetings::synthesizeSpeech(QString::fromLatin1(test::meetings::kSpokenSentence));
    ASSERT_TRUE(speech) << "Festival (text2wave) and sox are needed (scripts/deps.sh installs them)";
    QTemporaryDir scratch;
    const QString speechPath = scratch.filePath(QStringLiteral("speech.wav"));
    test::meetings::writeWave(speechPath, *speech);

    IrisManager iris;
    Mediator mediator(iris);
    AppNotifications notifications;
    ManualClock clock;
    UserDefaults defaults(scratch.filePath(QStringLiteral("settings.json")));
    defaults.registerAppDefaults();
    test::meetings::LoopbackTitleModel model(defaults);
    // One local server answers both: the title prompt, and the summary prompt.
    model.server.setResponder("/completion", [](const std::string& body) {
        using test::meetings::llamaEvent;
        if (body.find("generate a short meeting title") != std::string::npos)
            return test::LlamaTestServer::Reply::events(
                {llamaEvent(QStringLiteral("Title: Budget")), llamaEvent(QStringLiteral(" review"), true)});
        return test::LlamaTestServer::Reply::events(
            {llamaEvent(QStringLiteral("Header: Budget review\nSummary:\n")),
             llamaEvent(QStringLiteral("- The quarterly budget\n- The marketing plan"), true)});
    });
    SQLDatabase database(SQLDatabaseOptions{false, scratch.filePath(QStringLiteral("db")), {}});

    auto summaries = std::make_shared<SummaryEngine>(SummaryEngine::Environment{
        iris,
        [] { return []() -> QCoro::Task<QUrl> { co_return QUrl(); }(); },
        std::make_shared<DownloaderContentSource>(ContentDownloader({.network = makeNetworkAccessManager()})),
        model.factory,
        defaults,
        clock,
        []() -> std::unique_ptr<IntervalTimer> { return std::make_unique<ManualIntervalTimer>(); },
        nullptr,
    });
    PulseMicrophoneUse microphoneUse;
    PulseAudioCapture capture;
    auto meetings = std::make_shared<MeetingsEngine>(MeetingsEngine::Environment{
        .irisManager = iris,
        .defaults = defaults,
        .notifications = notifications,
        .microphoneUse = microphoneUse,
        .audioCapture = capture,
        .languageModelFactory = model.factory,
        .clock = clock,
        .makeRecognizer =
            [] {
                return std::make_unique<PocketSphinxRecognizer>(
                    QString::fromLatin1(MeetingsTexts::kPocketSphinxModelDirectory));
            },
        .makeTimer = [] { return std::make_unique<ManualIntervalTimer>(); },
    });
    mediator.registerObject(summaries);
    mediator.registerObject(meetings);
    summaries->configure(&database, std::make_shared<NextThemeIDProvider>());
    test::waitUntil(
        [&] { return meetings->microphoneWatcher().isWatching() && meetings->recordingEngine(); });

    // The meeting application opens the microphone; the user keeps the recording.
    auto parecord = s_server->record();
    test::waitUntil([&] { return iris.irisViewState().kind() == IrisViewState::Case::meetingStarted; });
    test::await(meetings->confirmRecording());
    auto speaker = s_server->play(QStringLiteral("microphone"), speechPath);
    ASSERT_TRUE(speaker->waitForFinished(60000));
    EXPECT_EQ(speaker->exitCode(), 0) << speaker->readAllStandardError().toStdString();
    // The last of the speech still travels through the server's buffers.
    test::processEventsFor(300ms);

    QString transcriptPath;
    QObject::connect(meetings.get(), &MeetingsEngine::transcriptWritten,
                     [&](const QString& path) { transcriptPath = path; });
    stop(*parecord);
    test::waitUntil([&] { return !transcriptPath.isEmpty(); }, 120s);
    EXPECT_EQ(QFileInfo(transcriptPath).fileName(), QStringLiteral("Budget review.txt"));
    EXPECT_EQ(QFileInfo(transcriptPath).absolutePath(),
              QDir(Utilities::transcriptsDirectory()).absolutePath());
    QFile file(transcriptPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString transcript = QString::fromUtf8(file.readAll());
    EXPECT_GE(
        test::meetings::contentWordRecall(QString::fromLatin1(test::meetings::kSpokenSentence), transcript),
        0.6)
        << transcript.toStdString();

    // The summary engine summarises the transcript in the background, stores
    // it and shows it as finished.
    test::waitUntil([&] { return iris.irisViewState().kind() == IrisViewState::Case::finishedSummary; }, 60s);
    std::optional<Summary> stored;
    for (const Summary& summary : test::await(database.appData()).summaries)
        if (summary.url() == QUrl::fromLocalFile(transcriptPath))
            stored = summary;
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->summaryType(), SummaryType::meeting);
    ASSERT_FALSE(stored->content().isEmpty());
    EXPECT_EQ(stored->content().front().header, QStringLiteral("Budget review"));
    EXPECT_FALSE(stored->source().isEmpty());
    EXPECT_EQ(stored->source().front().header, QStringLiteral("You"));
    EXPECT_TRUE(QDir(Utilities::meetingsDirectory()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() == 1)
        << "only the next meeting's fresh folder is left";
}

} // namespace
} // namespace kavro
