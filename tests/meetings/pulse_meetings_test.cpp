// Microphone use on a real PulseAudio daemon started by the test, and whole
// meetings on it: parecord stands for the meeting application, Festival speaks
// into the microphone, PocketSphinx transcribes, a loopback llama.cpp server
// titles and summarises, and the summary engine stores the meeting's summary.
// A meeting survives the recording process being killed, and the sound
// server restarting in the middle of one.

#include "foundation/interval_timer.h"
#include "foundation/log.h"
#include "foundation/utilities.h"
#include "meetings/audio_recording_engine.h"
#include "meetings/meetings_engine.h"
#include "meetings/meetings_texts.h"
#include "meetings/microphone_watcher.h"
#include "meetings/pocket_sphinx_recognizer.h"
#include "meetings/recording_claim.h"
#include "meetings/recording_folders.h"
#include "meetings/wave_file_writer.h"
#include "meetings_engine_fixture.h"
#include "meetings_test_support.h"
#include "platform/linux/pulse_audio_capture.h"
#include "platform/linux/pulse_microphone_use.h"
#include "private_pulse_server.h"
#include "storage/sql_database.h"
#include "storage/vector_db.h"
#include "summarization/content_downloader.h"
#include "summarization/downloader_content_source.h"
#include "summarization/summary_engine.h"
#include "summarization/summary_pipeline.h"
#include "summarization/theme_id_provider.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include <unistd.h>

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
        if (!kavro::test::waitForFinished(process)) {
            process.kill();
            (void)kavro::test::waitForFinished(process);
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

// One run of the application's meeting road: settings, the Iris panel and the
// mediator, the summary engine over a database, and the meetings engine on the
// private sound server, with a loopback model server that titles and
// summarises. Built in the current HOME.
struct MeetingRoad {
    // Without `summarise`, transcripts are offered to nobody. A slow model
    // takes minutes over a summary. `heardFirst` hears the states the summary
    // engine leaves before the meetings engine does.
    explicit MeetingRoad(const QString& scratch, bool summarise = true, bool slowModel = false,
                         std::shared_ptr<ManagedObject> heardFirst = nullptr)
        : defaults(QDir(made(scratch)).filePath(QStringLiteral("settings.json")))
        , database(SQLDatabaseOptions{false, QDir(scratch).filePath(QStringLiteral("db")), {}}) {
        defaults.registerAppDefaults();
        model = std::make_unique<test::meetings::LoopbackTitleModel>(defaults);
        // One local server answers both: the title prompt, and the summary prompt.
        model->server.setResponder("/completion", [this, slowModel](const std::string& body) {
            using test::meetings::llamaEvent;
            if (body.find("generate a short meeting title") != std::string::npos)
                return test::LlamaTestServer::Reply::events({llamaEvent(QStringLiteral("Title: Budget")),
                                                             llamaEvent(QStringLiteral(" review"), true)});
            if (summariesToRefuse.fetch_sub(1) > 0)
                return test::LlamaTestServer::Reply::json(
                    400, R"({"error":{"code":400,"message":"bad request"}})");
            if (summariesToFail.fetch_sub(1) > 0)
                return test::LlamaTestServer::Reply::json(500,
                                                          R"({"error":{"code":500,"message":"overloaded"}})");
            if (slowModel)
                std::this_thread::sleep_for(std::chrono::minutes(5));
            return test::LlamaTestServer::Reply::events(
                {llamaEvent(QStringLiteral("Header: Budget review\nSummary:\n")),
                 llamaEvent(QStringLiteral("- The quarterly budget\n- The marketing plan"), true)});
        });
        vectors = std::make_unique<VectorDB>(
            model->factory, VectorDBOptions{QDir(scratch).filePath(QStringLiteral("vectors"))});
        pipeline = std::make_shared<const SummaryPipeline>(
            SummaryPipeline::Environment{std::make_shared<DownloaderContentSource>(
                                             ContentDownloader({.network = makeNetworkAccessManager()})),
                                         model->factory, database, themes, clock});
        summaries = std::make_shared<SummaryEngine>(SummaryEngine::Environment{
            iris,
            [] { return []() -> QCoro::Task<QUrl> { co_return QUrl(); }(); },
            pipeline,
            database,
            *vectors,
            defaults,
            clock,
            []() -> std::unique_ptr<IntervalTimer> { return std::make_unique<ManualIntervalTimer>(); },
        });
        meetings = std::make_shared<MeetingsEngine>(MeetingsEngine::Environment{
            .irisManager = iris,
            .defaults = defaults,
            .notifications = notifications,
            .microphoneUse = microphoneUse,
            .audioCapture = capture,
            .languageModelFactory = model->factory,
            .clock = clock,
            .makeRecognizer =
                [] {
                    return std::make_unique<PocketSphinxRecognizer>(
                        QString::fromLatin1(MeetingsTexts::kPocketSphinxModelDirectory));
                },
            .makeTimer = [] { return std::make_unique<ManualIntervalTimer>(); },
            .summaries = pipeline,
            .makeRetryTimer =
                [this] {
                    auto timer = std::make_unique<ManualIntervalTimer>();
                    retryTimers.push_back(timer.get());
                    return timer;
                },
            // The runtime folder's lock, as the application holds it; the HOME stands in for it.
            .recordingClaim =
                std::make_shared<RecordingClaim>(QDir::home().filePath(QStringLiteral("kavro-meeting.lock"))),
        });
        if (summarise)
            mediator.registerObject(summaries);
        if (heardFirst)
            mediator.registerObject(std::move(heardFirst));
        mediator.registerObject(meetings);
        summaries->startReadingSummarizedURLs();
        QObject::connect(meetings.get(), &MeetingsEngine::transcriptWritten,
                         [this](const QString& path) { transcripts.append(path); });
        meetings->start();
        test::waitUntil(
            [&] { return meetings->microphoneWatcher()->isWatching() && meetings->recordingEngine(); });
    }

    // The stored meeting summary of the transcript at `path`, once the summary
    // engine has shown it as finished.
    std::optional<Summary> summaryOf(const QString& path) {
        test::waitUntil([&] { return iris.irisViewState().kind() == IrisViewState::Case::finishedSummary; },
                        60s);
        // Found in the lists, read whole.
        for (const Summary& summary : test::await(database.appData()).summaries)
            if (summary.url() == QUrl::fromLocalFile(path))
                return test::await(database.loadSummary(summary.id()));
        return std::nullopt;
    }

    static const QString& made(const QString& folder) {
        QDir().mkpath(folder);
        return folder;
    }

    [[nodiscard]] int storedSummaries() {
        return static_cast<int>(test::await(database.appData()).summaries.size());
    }

    [[nodiscard]] QString transcript(int index = 0) const {
        QFile file(transcripts.value(index));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    IrisManager iris;
    Mediator mediator{iris};
    AppNotifications notifications;
    ManualClock clock;
    UserDefaults defaults;
    // Summary requests the model server answers with HTTP 500 before it works.
    std::atomic<int> summariesToFail{0};
    // Summary requests it refuses (HTTP 400, which trying again would not mend) before it works.
    std::atomic<int> summariesToRefuse{0};
    std::unique_ptr<test::meetings::LoopbackTitleModel> model;
    SQLDatabase database;
    NextThemeIDProvider themes;
    std::unique_ptr<VectorDB> vectors;
    std::shared_ptr<const SummaryPipeline> pipeline;
    std::shared_ptr<SummaryEngine> summaries;
    PulseMicrophoneUse microphoneUse;
    PulseAudioCapture capture;
    std::shared_ptr<MeetingsEngine> meetings;
    QStringList transcripts;
    // The meetings engine's retry waits, each valid while its meeting waits for its summary.
    std::vector<ManualIntervalTimer*> retryTimers;
};

// A run of the application's meeting road in a process of its own (one of
// the PulseMeetingChild tests), sharing the test's home; it reports what it
// does on lines "KAVRO-CHILD <what> <value>".
struct ChildRun {
    ChildRun(const QString& home, const QString& scratch, const QString& test) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KAVRO_MEETING_CHILD_HOME"), home);
        environment.insert(QStringLiteral("KAVRO_MEETING_CHILD_SCRATCH"), scratch);
        process.setProcessEnvironment(environment);
        process.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--gtest_filter=PulseMeetingChild.") + test});
        started = kavro::test::waitForStarted(process);
    }

    // The value of the child's first report of `what`; empty when it ended first.
    QString waitFor(const char* what, std::chrono::milliseconds limit = 60s) {
        const QByteArray marker = QByteArray("KAVRO-CHILD ") + what + ' ';
        QString value;
        test::waitUntil(
            [&] {
                m_output += process.readAllStandardOutput();
                const qsizetype at = m_output.indexOf(marker);
                const qsizetype end = m_output.indexOf('\n', at);
                if (at < 0 || end < 0)
                    return !started || process.state() == QProcess::NotRunning;
                value = QString::fromUtf8(m_output.mid(at + marker.size(), end - at - marker.size()));
                return true;
            },
            limit);
        return value;
    }

    [[nodiscard]] std::string output() {
        return (m_output + process.readAllStandardOutput() + process.readAllStandardError()).toStdString();
    }

    QProcess process;
    bool started = false;

private:
    QByteArray m_output;
};

// In a child process: reports `what` and `value` to the parent test.
void report(const char* what, const QString& value) {
    std::printf("KAVRO-CHILD %s %s\n", what, qPrintable(value));
    std::fflush(stdout);
}

// In a child process: runs until killed, or until the parent went away.
void runUntilKilled() {
    const pid_t parent = ::getppid();
    test::waitUntil([&] { return ::getppid() != parent; }, 10min);
}

QString writeSpeech(const QTemporaryDir& scratch, const QString& text) {
    const auto speech = test::meetings::synthesizeSpeech(text);
    if (!speech)
        return {};
    const QString path = scratch.filePath(QStringLiteral("speech.wav"));
    test::meetings::writeWave(path, *speech);
    return path;
}

qint64 fileSize(const QString& path) {
    return QFileInfo(path).size();
}

// Plays `speechPath` into the microphone and waits until the recording
// `wavePath` holds all of it (the file grows with silence before and after).
void speakInto(PrivatePulseServer& server, const QString& speechPath, const QString& wavePath) {
    const qint64 before = fileSize(wavePath);
    auto speaker = server.play(QStringLiteral("microphone"), speechPath);
    ASSERT_TRUE(kavro::test::waitForFinished(*speaker));
    ASSERT_EQ(speaker->exitCode(), 0) << speaker->readAllStandardError().toStdString();
    // What paplay played reaches the file through the server's buffers.
    const qint64 played = fileSize(speechPath) - 44 + 16000;
    test::waitUntil([&] { return fileSize(wavePath) >= before + played; }, 30s);
}

TEST_F(PulseMeetingsTest, AMeetingIsRecordedTranscribedTitledAndSummarised) {
    QTemporaryDir scratch;
    const QString speechPath = writeSpeech(scratch, QString::fromLatin1(test::meetings::kSpokenSentence));
    ASSERT_FALSE(speechPath.isEmpty())
        << "Festival (text2wave) and sox are needed (scripts/deps.sh installs them)";
    MeetingRoad road(scratch.path());

    // The meeting application opens the microphone; the user keeps the recording.
    auto parecord = s_server->record();
    test::waitUntil([&] { return road.iris.irisViewState().kind() == IrisViewState::Case::meetingStarted; });
    test::await(road.meetings->confirmRecording());
    speakInto(*s_server, speechPath, road.meetings->recordingEngine()->externalOutput());

    stop(*parecord);
    test::waitUntil([&] { return !road.transcripts.isEmpty(); }, 120s);
    const QString transcriptPath = road.transcripts.front();
    EXPECT_EQ(QFileInfo(transcriptPath).fileName(), QStringLiteral("Budget review.txt"));
    EXPECT_EQ(QFileInfo(transcriptPath).absolutePath(),
              QDir(Utilities::transcriptsDirectory()).absolutePath());
    const QString transcript = road.transcript();
    EXPECT_GE(
        test::meetings::contentWordRecall(QString::fromLatin1(test::meetings::kSpokenSentence), transcript),
        0.6)
        << transcript.toStdString();

    // The summary engine summarises the transcript in the background, stores
    // it and shows it as finished.
    const std::optional<Summary> stored = road.summaryOf(transcriptPath);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->summaryType(), SummaryType::meeting);
    ASSERT_FALSE(stored->content().isEmpty());
    EXPECT_EQ(stored->content().front().header, QStringLiteral("Budget review"));
    EXPECT_FALSE(stored->source().isEmpty());
    EXPECT_EQ(stored->source().front().header, QStringLiteral("You"));
    test::waitUntil([&] { return road.meetings->foldersAwaitingSummary().isEmpty(); });
    // The summarised meeting's folder is removed on a worker, after the summary is stored.
    const auto folders = [] {
        return QDir(Utilities::meetingsDirectory()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
    };
    test::waitUntil([&] { return folders() <= 1; });
    EXPECT_EQ(folders(), 1) << "only the next meeting's fresh folder is left";
}

// The recording process is killed mid-meeting (its WAVE headers still say
// "unknown"); the next start transcribes and summarises what it recorded, and
// empties the meetings folder after.
TEST_F(PulseMeetingsTest, AMeetingSurvivesItsRecorderBeingKilled) {
    QTemporaryDir scratch;
    const QString speechPath = writeSpeech(scratch, QString::fromLatin1(test::meetings::kSpokenSentence));
    ASSERT_FALSE(speechPath.isEmpty())
        << "Festival (text2wave) and sox are needed (scripts/deps.sh installs them)";

    auto parecord = s_server->record();
    ChildRun child(homePath(), scratch.path(), QStringLiteral("RecordsAKeptMeetingUntilKilled"));
    const QString folder = child.waitFor("recording");
    ASSERT_FALSE(folder.isEmpty()) << child.output();
    QProcess& recorder = child.process;
    const QString external = QDir(folder).filePath(QString::fromLatin1(MeetingsTexts::kExternalFileName));
    speakInto(*s_server, speechPath, external);

    recorder.kill();
    ASSERT_TRUE(kavro::test::waitForFinished(recorder));
    EXPECT_EQ(recorder.exitStatus(), QProcess::CrashExit);
    stop(*parecord);
    EXPECT_EQ(test::meetings::readWave(external).dataBytes, WaveFileWriter::kUnknownLength)
        << "the killed process never finished its files";
    EXPECT_TRUE(RecordingFolders::isConfirmed(folder));

    // The next start.
    MeetingRoad road(scratch.path());
    EXPECT_TRUE(QFileInfo(folder).isDir()) << "kept until it is transcribed";
    road.meetings->recoverInterruptedMeetings();
    test::waitUntil([&] { return !road.transcripts.isEmpty(); }, 120s);
    const QString transcript = road.transcript();
    EXPECT_GE(
        test::meetings::contentWordRecall(QString::fromLatin1(test::meetings::kSpokenSentence), transcript),
        0.6)
        << transcript.toStdString();
    const std::optional<Summary> stored = road.summaryOf(road.transcripts.front());
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->summaryType(), SummaryType::meeting);
    test::waitUntil([&] { return !QFileInfo::exists(folder); });
    EXPECT_EQ(QDir(Utilities::meetingsDirectory()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1)
        << "only the next meeting's fresh folder is left";
}

// The process the test above kills: records a meeting the user keeps, says
// where, and records until it is killed.
TEST(PulseMeetingChild, RecordsAKeptMeetingUntilKilled) {
    const QString home = qEnvironmentVariable("KAVRO_MEETING_CHILD_HOME");
    if (home.isEmpty())
        GTEST_SKIP() << "runs only as the recording process of AMeetingSurvivesItsRecorderBeingKilled";
    test::useHome(home);
    MeetingRoad road(qEnvironmentVariable("KAVRO_MEETING_CHILD_SCRATCH") + QStringLiteral("/child"));
    test::waitUntil([&] { return road.iris.irisViewState().kind() == IrisViewState::Case::meetingStarted; },
                    60s);
    test::await(road.meetings->confirmRecording());
    const AudioRecordingEngine* engine = road.meetings->recordingEngine();
    test::waitUntil([&] { return QFileInfo::exists(engine->externalOutput()); });
    report("recording", engine->outputDirectory());
    runUntilKilled();
}

// The process is killed after the meeting's transcript is written, while the
// model still writes its summary (a slow server): the next start has the
// summary engine summarise that transcript and store the meeting, without
// transcribing or titling it again and without a second transcript file.
TEST_F(PulseMeetingsTest, AMeetingSurvivesBeingKilledWhileItsSummaryIsWritten) {
    QTemporaryDir scratch;
    const QString speechPath = writeSpeech(scratch, QString::fromLatin1(test::meetings::kSpokenSentence));
    ASSERT_FALSE(speechPath.isEmpty())
        << "Festival (text2wave) and sox are needed (scripts/deps.sh installs them)";

    auto parecord = s_server->record();
    ChildRun child(homePath(), scratch.path(), QStringLiteral("FinishesAMeetingUntilKilledMidSummary"));
    const QString folder = child.waitFor("recording");
    ASSERT_FALSE(folder.isEmpty()) << child.output();
    speakInto(*s_server, speechPath,
              QDir(folder).filePath(QString::fromLatin1(MeetingsTexts::kExternalFileName)));
    stop(*parecord); // the meeting ends
    const QString transcript = child.waitFor("summarizing", 180s);
    ASSERT_FALSE(transcript.isEmpty()) << child.output();
    child.process.kill();
    ASSERT_TRUE(kavro::test::waitForFinished(child.process));
    EXPECT_TRUE(QFileInfo::exists(transcript));
    EXPECT_TRUE(RecordingFolders::readTranscriptRecord(folder).has_value())
        << "the folder waits for the summary";
    EXPECT_FALSE(
        QFileInfo::exists(QDir(folder).filePath(QString::fromLatin1(MeetingsTexts::kExternalFileName))))
        << "the transcript stands for the recording";

    // The next start.
    LogCapture log;
    MeetingRoad road(scratch.path());
    road.meetings->recoverInterruptedMeetings();
    const std::optional<Summary> stored = road.summaryOf(transcript);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->summaryType(), SummaryType::meeting);
    EXPECT_EQ(stored->content().front().header, QStringLiteral("Budget review"));
    EXPECT_EQ(stored->source().front().header, QStringLiteral("You"));
    EXPECT_EQ(log.count(QString::fromLatin1(MeetingsTexts::kRealtimeStarting)), 0) << "transcribed again";
    EXPECT_EQ(road.model->completions(), 1) << "only the summary: no second title";
    EXPECT_TRUE(road.transcripts.isEmpty());
    EXPECT_EQ(QDir(Utilities::transcriptsDirectory()).entryList(QDir::Files).size(), 1);
    test::waitUntil([&] { return !QFileInfo::exists(folder); });
}

// The process the test above kills: records a meeting the user keeps, says
// where, finishes it when the microphone goes quiet, says when the model is
// writing its summary, and waits to be killed.
TEST(PulseMeetingChild, FinishesAMeetingUntilKilledMidSummary) {
    const QString home = qEnvironmentVariable("KAVRO_MEETING_CHILD_HOME");
    if (home.isEmpty())
        GTEST_SKIP() << "runs only as the process of AMeetingSurvivesBeingKilledWhileItsSummaryIsWritten";
    test::useHome(home);
    MeetingRoad road(qEnvironmentVariable("KAVRO_MEETING_CHILD_SCRATCH") + QStringLiteral("/child"), true,
                     true);
    test::waitUntil([&] { return road.iris.irisViewState().kind() == IrisViewState::Case::meetingStarted; },
                    60s);
    test::await(road.meetings->confirmRecording());
    const AudioRecordingEngine* engine = road.meetings->recordingEngine();
    test::waitUntil([&] { return QFileInfo::exists(engine->externalOutput()); });
    report("recording", engine->outputDirectory());
    // The title, then the summary the slow model holds on to.
    test::waitUntil([&] { return !road.transcripts.isEmpty() && road.model->completions() >= 2; }, 5min);
    report("summarizing", road.transcripts.front());
    runUntilKilled();
}

// In a child process: reports `what` and ends at once, as a kill would end it.
[[noreturn]] void endNow(const char* what, const QString& value) {
    report(what, value);
    ::_exit(0);
}

// In a child process: ends the run as soon as the meeting's transcript is
// logged as written.
class EndWhenTheTranscriptIsWritten final : public LogSink {
public:
    void write(const LogRecord& record) override {
        if (record.message.startsWith(QString::fromLatin1(MeetingsTexts::kDoneCreatingTranscript)))
            endNow("ended", record.message);
    }
};

// In a child process: ends the run as soon as a summary is stored, before the
// meetings engine hears of it.
class EndWhenTheSummaryIsStored final : public ManagedObject {
public:
    [[nodiscard]] QString managedID() const override { return QStringLiteral("EndWhenTheSummaryIsStored"); }
    QCoro::Task<bool> respondToStateChange(MediatorStateChange state) override {
        if (const auto* finished = std::get_if<SummaryFinishedChange>(&state))
            endNow("ended", finished->summary.id());
        co_return false;
    }
};

// A run that ends (as a kill ends it) while it finishes a kept meeting,
// in the child process `childTest`; then the next start, which recovers it.
// Whenever the run ended, the meeting ends as one transcript file and one
// stored summary, transcribed and titled once.
class PulseMeetingKilledTest : public PulseMeetingsTest {
protected:
    void endTheRunThenStartAgain(const char* childTest, bool summaryWasStored) {
        QTemporaryDir scratch;
        const QString speechPath = writeSpeech(scratch, QString::fromLatin1(test::meetings::kSpokenSentence));
        ASSERT_FALSE(speechPath.isEmpty())
            << "Festival (text2wave) and sox are needed (scripts/deps.sh installs them)";

        auto parecord = s_server->record();
        ChildRun child(homePath(), scratch.path(), QString::fromLatin1(childTest));
        const QString folder = child.waitFor("recording");
        ASSERT_FALSE(folder.isEmpty()) << child.output();
        speakInto(*s_server, speechPath,
                  QDir(folder).filePath(QString::fromLatin1(MeetingsTexts::kExternalFileName)));
        stop(*parecord); // the meeting ends
        ASSERT_FALSE(child.waitFor("ended", 180s).isEmpty()) << child.output();
        ASSERT_TRUE(kavro::test::waitForFinished(child.process));
        ASSERT_TRUE(QFileInfo::exists(folder)) << "the run ended before the folder went";

        // The next start, on the same store.
        LogCapture log;
        MeetingRoad road(scratch.path());
        ASSERT_EQ(road.storedSummaries(), summaryWasStored ? 1 : 0);
        road.meetings->recoverInterruptedMeetings();
        test::waitUntil([&] { return !QFileInfo::exists(folder); }, 120s);
        const QStringList transcripts = QDir(Utilities::transcriptsDirectory()).entryList(QDir::Files);
        ASSERT_EQ(transcripts, QStringList{QStringLiteral("Budget review.txt")});
        const QString transcript = QDir(Utilities::transcriptsDirectory()).filePath(transcripts.front());
        if (!summaryWasStored) {
            ASSERT_TRUE(road.summaryOf(transcript).has_value());
        }
        test::waitUntil([&] { return road.meetings->isIdle() && road.summaries->isIdle(); });
        EXPECT_EQ(road.storedSummaries(), 1);
        EXPECT_EQ(log.count(QString::fromLatin1(MeetingsTexts::kRealtimeStarting)), 0) << "transcribed again";
        EXPECT_EQ(road.model->completions(), summaryWasStored ? 0 : 1) << "titled or summarised again";
        QFile file(transcript);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().isEmpty());
    }
};

TEST_F(PulseMeetingKilledTest, RightAfterItsTranscriptIsWritten) {
    endTheRunThenStartAgain("EndsRightAfterTheTranscriptIsWritten", false);
}

TEST_F(PulseMeetingKilledTest, AfterItsSummaryIsStoredBeforeItsFolderGoes) {
    endTheRunThenStartAgain("EndsRightAfterTheSummaryIsStored", true);
}

// The processes the tests above end: each records a meeting the user keeps,
// says where, finishes it when the microphone goes quiet and ends at its moment.
void recordAKeptMeetingAndFinishIt(std::shared_ptr<ManagedObject> heardFirst) {
    test::useHome(qEnvironmentVariable("KAVRO_MEETING_CHILD_HOME"));
    MeetingRoad road(qEnvironmentVariable("KAVRO_MEETING_CHILD_SCRATCH"), true, false, std::move(heardFirst));
    test::waitUntil([&] { return road.iris.irisViewState().kind() == IrisViewState::Case::meetingStarted; },
                    60s);
    test::await(road.meetings->confirmRecording());
    const AudioRecordingEngine* engine = road.meetings->recordingEngine();
    test::waitUntil([&] { return QFileInfo::exists(engine->externalOutput()); });
    report("recording", engine->outputDirectory());
    runUntilKilled();
}

TEST(PulseMeetingChild, EndsRightAfterTheTranscriptIsWritten) {
    if (qEnvironmentVariableIsEmpty("KAVRO_MEETING_CHILD_HOME"))
        GTEST_SKIP() << "runs only as the process of PulseMeetingKilledTest.RightAfterItsTranscriptIsWritten";
    Log::addSink(std::make_shared<EndWhenTheTranscriptIsWritten>());
    recordAKeptMeetingAndFinishIt(nullptr);
}

TEST(PulseMeetingChild, EndsRightAfterTheSummaryIsStored) {
    if (qEnvironmentVariableIsEmpty("KAVRO_MEETING_CHILD_HOME"))
        GTEST_SKIP() << "runs only as the process of "
                        "PulseMeetingKilledTest.AfterItsSummaryIsStoredBeforeItsFolderGoes";
    recordAKeptMeetingAndFinishIt(std::make_shared<EndWhenTheSummaryIsStored>());
}

// Two instances side by side (the user chose "Open Both"), each recording
// meetings unasked: one of them records the meeting (its capture streams
// alone beside the meeting application's), the other leaves it to it, and
// the meeting is summarised once.
TEST_F(PulseMeetingsTest, TwoInstancesRecordAMeetingOnce) {
    QTemporaryDir scratch;
    const QString speechPath = writeSpeech(scratch, QString::fromLatin1(test::meetings::kSpokenSentence));
    ASSERT_FALSE(speechPath.isEmpty());
    const LogCapture log;
    MeetingRoad road(scratch.filePath(QStringLiteral("first")));
    road.defaults.setEnabledAutomaticMeetingRecordings(true);
    ChildRun other(homePath(), scratch.path(), QStringLiteral("RecordsMeetingsBesideAnotherInstance"));
    ASSERT_FALSE(other.waitFor("watching").isEmpty()) << other.output();

    auto parecord = s_server->record();
    test::waitUntil(
        [&] {
            return road.meetings->recordingEngine()->isRecording() ||
                   log.contains(QString::fromLatin1(MeetingsTexts::kAnotherInstanceRecords));
        },
        30s);
    const bool firstRecords = road.meetings->recordingEngine()->isRecording();
    // The second's recording, or "no".
    const QString secondRecords = other.waitFor("recording");
    ASSERT_FALSE(secondRecords.isEmpty()) << other.output();
    EXPECT_NE(firstRecords, secondRecords != QStringLiteral("no")) << "exactly one records";
    // The meeting application's stream and the two of the one recording.
    test::waitUntil([&] { return s_server->clientSourceOutputs().size() == 3; });
    speakInto(*s_server, speechPath,
              firstRecords ? road.meetings->recordingEngine()->externalOutput() : secondRecords);
    stop(*parecord);
    test::waitUntil([&] { return s_server->clientSourceOutputs().isEmpty(); }, 60s);
    const QString secondSummaries = other.waitFor("summaries");
    ASSERT_FALSE(secondSummaries.isEmpty()) << other.output();
    if (firstRecords)
        test::waitUntil([&] { return road.storedSummaries() == 1; }, 120s);
    EXPECT_EQ(road.storedSummaries() + secondSummaries.toInt(), 1) << "one summary";
    stop(other.process);
}

// The other instance of the test above: records meetings unasked unless the
// first does; says when it watches, whether it records the meeting and how
// many summaries it stored once the meeting ended.
TEST(PulseMeetingChild, RecordsMeetingsBesideAnotherInstance) {
    const QString home = qEnvironmentVariable("KAVRO_MEETING_CHILD_HOME");
    if (home.isEmpty())
        GTEST_SKIP() << "runs only as the other instance of TwoInstancesRecordAMeetingOnce";
    test::useHome(home);
    const LogCapture log;
    MeetingRoad road(qEnvironmentVariable("KAVRO_MEETING_CHILD_SCRATCH") + QStringLiteral("/second"));
    road.defaults.setEnabledAutomaticMeetingRecordings(true);
    report("watching", QStringLiteral("yes"));
    test::waitUntil(
        [&] {
            return road.meetings->recordingEngine()->isRecording() ||
                   log.contains(QString::fromLatin1(MeetingsTexts::kAnotherInstanceRecords));
        },
        60s);
    const bool records = road.meetings->recordingEngine()->isRecording();
    report("recording", records ? road.meetings->recordingEngine()->externalOutput() : QStringLiteral("no"));
    test::waitUntil([&] { return !road.meetings->microphoneWatcher()->isMicrophoneActive(); }, 10min);
    if (records)
        test::waitUntil([&] { return road.storedSummaries() == 1; }, 2min);
    report("summaries", QString::number(road.storedSummaries()));
    runUntilKilled();
}

// The model server fails the meeting's summary (HTTP 500, which may pass):
// the meeting waits and is handed over again after a wait, and the working
// model then stores one summary; nothing is shown meanwhile.
TEST_F(PulseMeetingsTest, AMeetingWhoseSummaryFailedForNowIsSummarisedOnceLater) {
    QTemporaryDir scratch;
    const QString speechPath = writeSpeech(scratch, QString::fromLatin1(test::meetings::kSpokenSentence));
    ASSERT_FALSE(speechPath.isEmpty())
        << "Festival (text2wave) and sox are needed (scripts/deps.sh installs them)";
    MeetingRoad road(scratch.path());
    road.summariesToFail = 1;
    auto parecord = s_server->record();
    test::waitUntil([&] { return road.iris.irisViewState().kind() == IrisViewState::Case::meetingStarted; });
    test::await(road.meetings->confirmRecording());
    const QString folder = road.meetings->recordingEngine()->outputDirectory();
    speakInto(*s_server, speechPath, road.meetings->recordingEngine()->externalOutput());
    stop(*parecord);

    // The first try fails; the meeting waits for its retry.
    test::waitUntil([&] { return !road.retryTimers.empty() && road.retryTimers.back()->isActive(); }, 120s);
    EXPECT_EQ(road.retryTimers.back()->interval(), MeetingsEngine::kFirstRetryDelay);
    EXPECT_TRUE(QFileInfo::exists(folder));
    EXPECT_EQ(road.storedSummaries(), 0);
    EXPECT_EQ(road.iris.irisViewState().kind(), IrisViewState::Case::none) << "nothing to ask of the user";
    EXPECT_EQ(RecordingFolders::readTranscriptRecord(folder)->summaryAttempts, 1);

    road.retryTimers.back()->fire();
    ASSERT_EQ(road.transcripts.size(), 1);
    ASSERT_TRUE(road.summaryOf(road.transcripts.front()).has_value());
    test::waitUntil([&] { return !QFileInfo::exists(folder); });
    EXPECT_EQ(road.storedSummaries(), 1);
    EXPECT_EQ(road.model->completions(), 3) << "the title, the failed summary and the summary";
}

// The model refuses the meeting's summary in a way trying again would not
// mend: the meeting is given up, kept without a summary (its transcript and
// identifier) where the stored summaries are listed, and the panel's Retry
// summarises it into that same entry.
TEST_F(PulseMeetingsTest, AMeetingGivenUpIsKeptWithoutASummaryAndCanBeRetried) {
    QTemporaryDir scratch;
    const QString speechPath = writeSpeech(scratch, QString::fromLatin1(test::meetings::kSpokenSentence));
    ASSERT_FALSE(speechPath.isEmpty())
        << "Festival (text2wave) and sox are needed (scripts/deps.sh installs them)";
    MeetingRoad road(scratch.path());
    road.summariesToRefuse = 1;
    auto parecord = s_server->record();
    test::waitUntil([&] { return road.iris.irisViewState().kind() == IrisViewState::Case::meetingStarted; });
    test::await(road.meetings->confirmRecording());
    const QString folder = road.meetings->recordingEngine()->outputDirectory();
    speakInto(*s_server, speechPath, road.meetings->recordingEngine()->externalOutput());
    stop(*parecord);

    test::waitUntil([&] { return !QFileInfo::exists(folder); }, 120s);
    ASSERT_EQ(road.transcripts.size(), 1);
    test::waitUntil([&] { return road.storedSummaries() == 1; });
    const Summary kept =
        *test::await(road.database.loadSummary(test::await(road.database.appData()).summaries.begin().key()));
    EXPECT_TRUE(kept.content().isEmpty());
    EXPECT_FALSE(kept.source().isEmpty()) << "its transcript";
    EXPECT_EQ(kept.summaryType(), SummaryType::meeting);
    EXPECT_EQ(kept.url(), QUrl::fromLocalFile(road.transcripts.front()));
    test::waitUntil([&] { return road.iris.irisViewState().kind() == IrisViewState::Case::error; });
    ASSERT_TRUE(road.summaries->failedSummary());

    test::await(road.summaries->restartSummary());
    const std::optional<Summary> summarised = road.summaryOf(road.transcripts.front());
    ASSERT_TRUE(summarised.has_value());
    EXPECT_EQ(summarised->id(), kept.id()) << "the same entry";
    EXPECT_FALSE(summarised->content().isEmpty());
    EXPECT_EQ(road.storedSummaries(), 1);
}

// The sound server restarts mid-meeting: the meeting ends with what was
// recorded, the loss and the reconnection are logged, and the next meeting
// is detected on the restarted server.
TEST_F(PulseMeetingsTest, AMeetingSurvivesTheSoundServerRestarting) {
    QTemporaryDir scratch;
    const QString speechPath = writeSpeech(scratch, QString::fromLatin1(test::meetings::kSpokenSentence));
    ASSERT_FALSE(speechPath.isEmpty())
        << "Festival (text2wave) and sox are needed (scripts/deps.sh installs them)";
    LogCapture log;
    MeetingRoad road(scratch.path(), false);
    auto parecord = s_server->record();
    test::waitUntil([&] { return road.iris.irisViewState().kind() == IrisViewState::Case::meetingStarted; });
    test::await(road.meetings->confirmRecording());
    speakInto(*s_server, speechPath, road.meetings->recordingEngine()->externalOutput());

    ASSERT_TRUE(s_server->restart()) << s_server->whyNot().toStdString();
    test::waitUntil([&] { return !road.transcripts.isEmpty(); }, 120s);
    const QString transcript = road.transcript();
    EXPECT_GE(
        test::meetings::contentWordRecall(QString::fromLatin1(test::meetings::kSpokenSentence), transcript),
        0.6)
        << transcript.toStdString();
    stop(*parecord); // it lost its server too

    const QString reconnected = QString::fromLatin1(MeetingsTexts::kSoundServerReconnected);
    test::waitUntil([&] { return log.contains(reconnected); }, 30s);
    EXPECT_EQ(log.countStartingWith(QString::fromLatin1(MeetingsTexts::kSoundServerLost)), 1);
    EXPECT_TRUE(road.meetings->microphoneWatcher()->isWatching());
    auto again = s_server->record();
    test::waitUntil([&] { return road.iris.irisViewState().kind() == IrisViewState::Case::meetingStarted; },
                    30s);
    EXPECT_TRUE(road.meetings->recordingEngine()->isRecording());
    stop(*again);
}

} // namespace
} // namespace kavro
