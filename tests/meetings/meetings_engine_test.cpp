// The meetings engine against fakes of the microphone and the captures, a
// recogniser scripted by the test, the real recording engine and live
// transcriber writing real WAVE files, the real mediator and Iris panel, and
// the real model factory speaking to a loopback llama.cpp server for titles.

#include "foundation/interval_timer.h"
#include "foundation/log.h"
#include "foundation/utilities.h"
#include "mediator/viewable_summary.h"
#include "meetings/audio_recording_engine.h"
#include "meetings/meetings_engine.h"
#include "meetings/meetings_errors.h"
#include "meetings/meetings_texts.h"
#include "meetings/microphone_watcher.h"
#include "meetings/realtime_whisper.h"
#include "meetings/recognizer_worker.h"
#include "meetings/recording_claim.h"
#include "meetings/recording_folders.h"
#include "meetings/wave_file_writer.h"
#include "meetings_engine_fixture.h"
#include "meetings_test_support.h"
#include "platform/fake/fake_audio_capture.h"
#include "platform/fake/fake_microphone_use.h"
#include "platform/platform_errors.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace kavro {
namespace {

using platform::AudioSource;
using test::meetings::LoopbackTitleModel;
using test::meetings::OtherLockHolder;
using test::meetings::ScriptedRecognizer;
using test::meetings::StateRecorder;
using Case = IrisViewState::Case;

constexpr qint16 kMicrophoneLevel = 1000;
constexpr qint16 kSystemLevel = 2000;

// Half a second of one constant sample value: the recogniser tells the two
// files apart by it.
QByteArray level(qint16 value) {
    return test::meetings::pcmBytes(std::vector<qint16>(8000, value));
}

class MeetingsEngineTest : public test::TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        defaults = std::make_unique<UserDefaults>(QDir(homePath()).filePath(QStringLiteral("settings.json")));
        defaults->registerAppDefaults();
        title = std::make_unique<LoopbackTitleModel>(*defaults);
        title->answer(QStringLiteral("Sure!\nTitle: Weekly sync\nTitle: Second"));
        answerBy({{kMicrophoneLevel, QStringLiteral("Hello")}, {kSystemLevel, QStringLiteral("Hi")}});
        QObject::connect(&notifications, &AppNotifications::posted,
                         [this](const QString& name, const QVariant&) { posted.append(name); });
    }

    void TearDown() override {
        if (engine)
            test::processEventsFor(std::chrono::milliseconds(0));
        engine.reset();
        TempHomeTest::TearDown();
    }

    // Each file's segments: the text of its level, starting 0.5 s in for system audio.
    void answerBy(std::map<qint16, QString> texts) {
        std::lock_guard lock(recognizer->mutex);
        recognizer->answers = {[texts](const std::vector<qint16>& samples) {
            std::vector<RecognizedSegment> segments;
            if (samples.empty())
                return segments;
            const auto text = texts.find(samples.front());
            if (text == texts.end())
                return segments;
            const qint64 start = samples.front() == kSystemLevel ? 50 : 0;
            segments.push_back({start, start + 40, text->second});
            return segments;
        }};
    }

    [[nodiscard]] std::shared_ptr<MeetingsEngine> newEngine(IrisManager& panel) {
        return std::make_shared<MeetingsEngine>(MeetingsEngine::Environment{
            .irisManager = panel,
            .defaults = *defaults,
            .notifications = notifications,
            .microphoneUse = microphone,
            .audioCapture = capture,
            .languageModelFactory = title->factory,
            .clock = clock,
            .makeRecognizer = [this]() -> std::unique_ptr<SpeechRecognizer> {
                ++loads;
                if (QThread::currentThread() == QCoreApplication::instance()->thread())
                    ++loadsOnMainThread;
                if (beforeLoad)
                    beforeLoad();
                if (refuseModel)
                    throw WhisperError(WhisperErrorCase::couldNotInitializeContext,
                                       QStringLiteral("whisper.bin does not load"));
                return std::make_unique<ScriptedRecognizer>(recognizer);
            },
            .makeTimer = [] { return std::make_unique<ManualIntervalTimer>(); },
        });
    }

    void makeEngine(bool registered = true) {
        engine = newEngine(iris);
        if (registered) {
            mediator.registerObject(engine);
            mediator.registerObject(recorder);
        }
        engine->start();
        test::waitUntil(
            [&] { return engine->microphoneWatcher()->isWatching() && engine->recordingEngine(); });
    }

    // Another application starts recording; the engine starts a meeting.
    void microphoneOn() {
        microphone.setRecordingOwner(QStringLiteral("zoom"));
        test::waitUntil([&] { return engine->microphoneWatcher()->isMicrophoneActive(); });
    }
    // The summary engine reports the summary of the transcript at `path` stored.
    void summaryStored(const QString& path) {
        Summary summary;
        summary.setUrl(QUrl::fromLocalFile(path));
        mediator.submitStateUpdate(SummaryFinishedChange{summary});
    }
    void waitForPrompt(Case expected) {
        test::waitUntil([&] { return iris.irisViewState().kind() == expected; });
    }
    // Both captures deliver their level.
    void speak() {
        ASSERT_TRUE(capture.feed(AudioSource::microphone, level(kMicrophoneLevel)));
        ASSERT_TRUE(capture.feed(AudioSource::systemAudio, level(kSystemLevel)));
    }
    // The other application stops; the engine finishes the meeting.
    void microphoneOffAndFinish() {
        QSignalSpyLite finished(engine.get());
        microphone.setRecordingOwner({});
        test::waitUntil([&] { return finished.count > 0; });
    }
    // The other application stops when no meeting is left to finish.
    void microphoneOff() {
        const QString stop = QString::fromLatin1(MeetingsTexts::kStopRecordingCalled);
        const int stopsBefore = log.count(stop);
        microphone.setRecordingOwner({});
        test::waitUntil(
            [&] { return !engine->isRecording() && log.count(stop) > stopsBefore && engine->isIdle(); });
    }
    [[nodiscard]] QStringList transcripts() const {
        return QDir(Utilities::transcriptsDirectory()).entryList(QDir::Files, QDir::Name);
    }
    [[nodiscard]] QStringList meetingFolders() const {
        return QDir(Utilities::meetingsDirectory()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

    // Counts meetingFinished while it lives: the connection ends with it, so a
    // later meeting never writes into a spy whose frame is gone.
    struct QSignalSpyLite {
        explicit QSignalSpyLite(MeetingsEngine* engine)
            : connection(QObject::connect(engine, &MeetingsEngine::meetingFinished, [this] { ++count; })) {}
        ~QSignalSpyLite() { QObject::disconnect(connection); }
        QSignalSpyLite(const QSignalSpyLite&) = delete;
        QSignalSpyLite& operator=(const QSignalSpyLite&) = delete;
        QMetaObject::Connection connection;
        int count = 0;
    };

    // The engine's collaborators outlive the mediator, which holds the engine.
    AppNotifications notifications;
    QStringList posted;
    platform::FakeMicrophoneUse microphone;
    platform::FakeAudioCapture capture;
    ManualClock clock{QDateTime(QDate(2026, 3, 2), QTime(9, 30))};
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<LoopbackTitleModel> title;
    std::shared_ptr<ScriptedRecognizer::Shared> recognizer = std::make_shared<ScriptedRecognizer::Shared>();
    // Read by the recogniser's loads, on whichever thread they run.
    std::atomic<bool> refuseModel = false;
    std::function<void()> beforeLoad;
    std::atomic<int> loads = 0;
    std::atomic<int> loadsOnMainThread = 0;
    IrisManager iris;
    Mediator mediator{iris};
    std::shared_ptr<StateRecorder> recorder = std::make_shared<StateRecorder>();
    std::shared_ptr<MeetingsEngine> engine;
    LogCapture log;
};

TEST_F(MeetingsEngineTest, AKeptMeetingBecomesATitledTranscriptAndASummaryOffer) {
    QDir().mkpath(QDir(Utilities::meetingsDirectory()).filePath(QStringLiteral("meetings-LEFTOVER")));
    makeEngine();
    EXPECT_EQ(meetingFolders().size(), 1) << "the leftover is gone; only the fresh engine's folder";
    EXPECT_TRUE(log.contains(QString::fromLatin1(MeetingsTexts::kMicrophoneNotActiveFirst)));
    EXPECT_FALSE(engine->isRecording());

    microphoneOn();
    waitForPrompt(Case::meetingStarted);
    EXPECT_TRUE(engine->isRecording());
    EXPECT_EQ(mediator.taskLockHolder(), QStringLiteral("MeetingsEngine"));
    EXPECT_TRUE(log.contains(QString::fromLatin1(MeetingsTexts::kAskingUser)));
    speak();

    test::await(engine->confirmRecording());
    EXPECT_EQ(iris.irisViewState().kind(), Case::none);
    EXPECT_FALSE(mediator.isTaskLocked()) << "a confirmed recording leaves the lock free";
    const QString folder = engine->recordingEngine()->outputDirectory();

    microphoneOffAndFinish();
    EXPECT_FALSE(engine->isRecording());
    ASSERT_EQ(transcripts(), QStringList{QStringLiteral("Weekly sync.txt")});
    QFile file(QDir(Utilities::transcriptsDirectory()).filePath(QStringLiteral("Weekly sync.txt")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), QStringLiteral("Hello Hi"));

    test::waitUntil([&] { return !recorder->summariesAvailable().isEmpty(); });
    const SummaryAvailableChange offer = recorder->summariesAvailable().constFirst();
    EXPECT_EQ(offer.url, QUrl::fromLocalFile(file.fileName()));
    EXPECT_EQ(offer.source,
              (QList<SummarySourcePiece>{{0, QStringLiteral("You"), QStringLiteral("Hello")},
                                         {50, QStringLiteral("Particpant"), QStringLiteral("Hi")}}));
    // The title prompt and the transcript went to the model.
    EXPECT_NE(title->lastCompletionBody().find("generate a short meeting title"), std::string::npos);
    EXPECT_NE(title->lastCompletionBody().find("Hello Hi"), std::string::npos);
    EXPECT_TRUE(log.contains(QStringLiteral("Analyzing Recording with 2 blobs")));
    EXPECT_TRUE(log.contains(QStringLiteral("Done creating transcript at ") +
                             QUrl::fromLocalFile(file.fileName()).toString()));
    EXPECT_NE(engine->recordingEngine(), nullptr) << "a fresh engine waits for the next meeting";
    EXPECT_FALSE(engine->recordingEngine()->isRecording());

    // The recordings go once the transcript exists; the folder, holding where
    // the transcript is, once its summary is stored.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files),
              (QStringList{QStringLiteral("confirmed"), QStringLiteral("transcript.json")}));
    EXPECT_EQ(engine->foldersAwaitingSummary(), QStringList{folder});
    summaryStored(file.fileName());
    test::waitUntil([&] { return !QFileInfo::exists(folder); });
    EXPECT_TRUE(engine->foldersAwaitingSummary().isEmpty());
    EXPECT_EQ(meetingFolders().size(), 1) << "only the fresh engine's folder";
}

TEST_F(MeetingsEngineTest, AutomaticRecordingShowsTheNoticeAndKeepsTheMeeting) {
    defaults->setEnabledAutomaticMeetingRecordings(true);
    makeEngine();
    microphoneOn();
    waitForPrompt(Case::recordingMeeting);
    EXPECT_TRUE(log.contains(QString::fromLatin1(MeetingsTexts::kSkippingUserPrompt)));
    speak();
    test::await(engine->confirmRecording()); // the notice confirms after three seconds
    EXPECT_FALSE(mediator.isTaskLocked());
    microphoneOffAndFinish();
    EXPECT_EQ(transcripts(), QStringList{QStringLiteral("Weekly sync.txt")});
}

// Declining deletes what was recorded; the microphone going quiet later
// finishes nothing more, and a new use starts a new meeting.
TEST_F(MeetingsEngineTest, DontRecordAudioDeletesTheRecording) {
    makeEngine();
    microphoneOn();
    waitForPrompt(Case::meetingStarted);
    speak();
    const QString folder = engine->recordingEngine()->outputDirectory();

    test::await(engine->stopRecording());
    EXPECT_EQ(iris.irisViewState().kind(), Case::none);
    EXPECT_FALSE(mediator.isTaskLocked());
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(engine->isRecording()) << "the rest of this use of the microphone is not recorded";
    EXPECT_FALSE(engine->recordingEngine()->isRecording());
    EXPECT_EQ(capture.startCount(AudioSource::microphone), 1);

    microphoneOff();
    EXPECT_FALSE(engine->isRecording());
    EXPECT_TRUE(transcripts().isEmpty());
    EXPECT_TRUE(recorder->summariesAvailable().isEmpty());
    EXPECT_EQ(title->completions(), 0) << "nothing of a declined meeting reaches a model";
    {
        std::lock_guard lock(recognizer->mutex);
        EXPECT_TRUE(recognizer->calls.empty()) << "nor the recogniser";
    }

    microphoneOn();
    waitForPrompt(Case::meetingStarted);
    EXPECT_EQ(capture.startCount(AudioSource::microphone), 2);
}

// Only the user's no deletes a meeting: one that ends before the prompt is
// answered keeps its recording and its prompt (and the panel) until then;
// a yes transcribes and hands it over, a no deletes it unheard.
TEST_F(MeetingsEngineTest, AMeetingThatEndsUnansweredWaitsForTheAnswer) {
    makeEngine();
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "Record Audio" : "Don't Record Audio");
        microphoneOn();
        waitForPrompt(Case::meetingStarted);
        speak();
        const QString folder = engine->recordingEngine()->outputDirectory();
        microphoneOffAndFinish();
        EXPECT_EQ(engine->foldersAwaitingAnswer(), QStringList{folder});
        EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("external.wav"))));
        EXPECT_EQ(iris.irisViewState().kind(), Case::meetingStarted) << "the question stays";
        EXPECT_EQ(mediator.taskLockHolder(), QStringLiteral("MeetingsEngine"));
        EXPECT_FALSE(log.contains(QString::fromLatin1(MeetingsTexts::kDiscardingRecording) + folder));

        if (yes) {
            test::await(engine->confirmRecording());
            test::waitUntil([&] { return recorder->summariesAvailable().size() == 1; });
            EXPECT_EQ(transcripts(), QStringList{QStringLiteral("Weekly sync.txt")});
            EXPECT_EQ(engine->foldersAwaitingSummary(), QStringList{folder});
        } else {
            test::await(engine->stopRecording());
            test::waitUntil([&] { return !QFileInfo::exists(folder); });
            EXPECT_EQ(transcripts().size(), 1) << "nothing more";
            EXPECT_EQ(recorder->summariesAvailable().size(), 1);
        }
        EXPECT_TRUE(engine->foldersAwaitingAnswer().isEmpty());
        EXPECT_EQ(iris.irisViewState().kind(), Case::none);
        EXPECT_FALSE(mediator.isTaskLocked());
        test::waitUntil([&] { return engine->isIdle(); });
    }
}

// While another engine's task is in progress nobody can be asked: the meeting
// is recorded all the same, unprompted with automatic recording and kept; else
// it waits for the answer. The other engine's panel is never touched.
TEST_F(MeetingsEngineTest, WhileAnotherEngineHoldsTheLock) {
    for (const bool automatic : {false, true}) {
        SCOPED_TRACE(automatic ? "automatic" : "asking");
        defaults->setEnabledAutomaticMeetingRecordings(automatic);
        IrisManager otherIris;
        Mediator otherMediator(otherIris);
        auto holder = std::make_shared<OtherLockHolder>();
        ASSERT_TRUE(otherMediator.gainTaskLock(*holder));
        test::await(otherIris.updateState(IrisViewState::summaryAvailable()));
        engine.reset();
        engine = std::make_shared<MeetingsEngine>(MeetingsEngine::Environment{
            .irisManager = otherIris,
            .defaults = *defaults,
            .notifications = notifications,
            .microphoneUse = microphone,
            .audioCapture = capture,
            .languageModelFactory = title->factory,
            .clock = clock,
            .makeRecognizer = [this]() -> std::unique_ptr<SpeechRecognizer> {
                return std::make_unique<ScriptedRecognizer>(recognizer);
            },
            .makeTimer = [] { return std::make_unique<ManualIntervalTimer>(); },
        });
        auto states = std::make_shared<StateRecorder>();
        otherMediator.registerObject(engine);
        otherMediator.registerObject(states);
        engine->start();
        test::waitUntil([&] { return engine->recordingEngine() != nullptr; });
        log.clear();

        microphoneOn();
        test::waitUntil(
            [&] { return log.contains(QString::fromLatin1(MeetingsTexts::kUnableToGainTaskLock)); });
        EXPECT_TRUE(engine->recordingEngine()->isRecording()) << "recorded from the start";
        speak();
        const QString folder = engine->recordingEngine()->outputDirectory();
        microphoneOffAndFinish();
        EXPECT_EQ(otherIris.irisViewState().kind(), Case::summaryAvailable);
        EXPECT_EQ(otherMediator.taskLockHolder(), QStringLiteral("SummaryEngine"));
        if (automatic) {
            test::waitUntil([&] { return !states->summariesAvailable().isEmpty(); });
            EXPECT_EQ(transcripts().size(), 1);
        } else {
            EXPECT_TRUE(log.contains(QString::fromLatin1(MeetingsTexts::kAskingWhenPanelFrees)));
            EXPECT_EQ(engine->foldersAwaitingAnswer(), QStringList{folder}) << "kept for the answer";
            EXPECT_TRUE(transcripts().isEmpty());
        }
        engine.reset();
    }
}

// A task in progress keeps the panel; the meeting records meanwhile and is
// asked about as soon as the panel frees, nothing said before then lost:
// while it goes on, or after it ended, when the answer covers it too.
TEST_F(MeetingsEngineTest, AMeetingWaitingForThePanelIsAskedAboutWhenItFrees) {
    makeEngine();
    auto holder = std::make_shared<OtherLockHolder>();
    const auto recordedWhileLocked = [&] {
        // The engine lets the panel go once the last meeting's transcript is
        // handed on, on its own turn after the file is written.
        test::waitUntil([&] { return mediator.taskLockHolder() != QStringLiteral("MeetingsEngine"); });
        ASSERT_TRUE(mediator.gainTaskLock(*holder));
        const int before = log.count(QString::fromLatin1(MeetingsTexts::kAskingWhenPanelFrees));
        microphoneOn();
        test::waitUntil(
            [&] { return log.count(QString::fromLatin1(MeetingsTexts::kAskingWhenPanelFrees)) > before; });
        EXPECT_TRUE(engine->recordingEngine()->isRecording());
        EXPECT_EQ(iris.irisViewState().kind(), Case::none) << "nobody asked yet";
        speak();
    };

    {
        SCOPED_TRACE("the panel frees while the meeting goes on");
        recordedWhileLocked();
        const int starts = capture.startCount(AudioSource::microphone);
        ASSERT_TRUE(mediator.releaseTaskLock(*holder));
        waitForPrompt(Case::meetingStarted);
        EXPECT_TRUE(log.contains(QString::fromLatin1(MeetingsTexts::kOfferingWaitingMeeting)));
        EXPECT_EQ(capture.startCount(AudioSource::microphone), starts) << "one recording throughout";
        EXPECT_EQ(mediator.taskLockHolder(), QStringLiteral("MeetingsEngine"));
        test::await(engine->confirmRecording());
        microphoneOffAndFinish();
        EXPECT_EQ(transcripts(), QStringList{QStringLiteral("Weekly sync.txt")});
        QFile file(QDir(Utilities::transcriptsDirectory()).filePath(QStringLiteral("Weekly sync.txt")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(file.readAll()), QStringLiteral("Hello Hi"))
            << "what was said before the question is kept";
    }
    {
        SCOPED_TRACE("the meeting ends first; a second one starts and ends before the panel frees");
        recordedWhileLocked();
        const QString first = engine->recordingEngine()->outputDirectory();
        microphoneOffAndFinish();
        recordedWhileLocked();
        microphoneOffAndFinish();
        EXPECT_EQ(engine->foldersAwaitingAnswer().size(), 2);
        EXPECT_EQ(engine->foldersAwaitingAnswer().constFirst(), first);
        EXPECT_EQ(iris.irisViewState().kind(), Case::none);
        ASSERT_TRUE(mediator.releaseTaskLock(*holder));
        waitForPrompt(Case::meetingStarted);
        test::await(engine->confirmRecording());
        test::waitUntil([&] { return transcripts().size() == 3; });
        EXPECT_TRUE(engine->foldersAwaitingAnswer().isEmpty());
        EXPECT_FALSE(mediator.isTaskLocked());
    }
    {
        SCOPED_TRACE("a no deletes what waited");
        recordedWhileLocked();
        const QString folder = engine->recordingEngine()->outputDirectory();
        microphoneOffAndFinish();
        ASSERT_TRUE(mediator.releaseTaskLock(*holder));
        waitForPrompt(Case::meetingStarted);
        test::await(engine->stopRecording());
        test::waitUntil([&] { return !QFileInfo::exists(folder); });
        EXPECT_EQ(transcripts().size(), 3);
        EXPECT_FALSE(mediator.isTaskLocked());
    }
}

// A finished summary on screen only shows what is stored: the meeting takes
// the panel (and the lock) from it at once, and its holder is told.
TEST_F(MeetingsEngineTest, AFinishedSummaryOnScreenGivesThePanelToAMeeting) {
    makeEngine();
    auto holder = std::make_shared<OtherLockHolder>();
    ASSERT_TRUE(mediator.gainTaskLock(*holder));
    test::await(iris.updateState(IrisViewState::finishedSummary(
        makeViewableSummary(Summary(newSummaryIdentifier(), QStringLiteral("Card"), {}, {}, QUrl(),
                                    SummaryType::article, QDateTime(), 0, 0, QDateTime(), false)))));
    mediator.yieldTaskLock(*holder);
    QStringList takenFrom;
    QObject::connect(&mediator, &Mediator::taskLockTakenOver,
                     [&](const QString& previous) { takenFrom.append(previous); });

    microphoneOn();
    waitForPrompt(Case::meetingStarted);
    EXPECT_EQ(mediator.taskLockHolder(), QStringLiteral("MeetingsEngine"));
    EXPECT_EQ(takenFrom, QStringList{QStringLiteral("SummaryEngine")});
    EXPECT_FALSE(log.contains(QString::fromLatin1(MeetingsTexts::kUnableToGainTaskLock)));
    speak();
    test::await(engine->confirmRecording());
    microphoneOffAndFinish();
    EXPECT_EQ(transcripts(), QStringList{QStringLiteral("Weekly sync.txt")});
}

// However many instances the user opened, one records a meeting and hands
// it over once: whether the second opened before the meeting or during it.
// When the recording instance quits, the next meeting is the other's.
TEST_F(MeetingsEngineTest, TwoInstancesRecordAMeetingOnce) {
    defaults->setEnabledAutomaticMeetingRecordings(true);
    const QString lockFile = QDir(homePath()).filePath(QStringLiteral("kavro-meeting.lock"));
    for (const bool secondDuringTheMeeting : {false, true}) {
        SCOPED_TRACE(secondDuringTheMeeting ? "the second opened during the meeting" : "both open before");
        struct Instance {
            IrisManager iris;
            Mediator mediator{iris};
            std::shared_ptr<StateRecorder> states = std::make_shared<StateRecorder>();
            std::shared_ptr<MeetingsEngine> engine;
        };
        std::vector<std::unique_ptr<Instance>> instances;
        const auto open = [&] {
            auto instance = std::make_unique<Instance>();
            MeetingsEngine::Environment environment{
                .irisManager = instance->iris,
                .defaults = *defaults,
                .notifications = notifications,
                .microphoneUse = microphone,
                .audioCapture = capture,
                .languageModelFactory = title->factory,
                .clock = clock,
                .makeRecognizer = [this]() -> std::unique_ptr<SpeechRecognizer> {
                    return std::make_unique<ScriptedRecognizer>(recognizer);
                },
                .makeTimer = [] { return std::make_unique<ManualIntervalTimer>(); },
                .recordingClaim = std::make_shared<RecordingClaim>(lockFile),
            };
            instance->engine = std::make_shared<MeetingsEngine>(std::move(environment));
            instance->mediator.registerObject(instance->engine);
            instance->mediator.registerObject(instance->states);
            instance->engine->start();
            test::waitUntil([&] { return instance->engine->recordingEngine() != nullptr; });
            instances.push_back(std::move(instance));
        };
        const auto offers = [&] {
            qsizetype count = 0;
            for (const auto& instance : instances)
                count += instance->states->summariesAvailable().size();
            return count;
        };
        const int startsBefore = capture.startCount(AudioSource::microphone);
        const qsizetype transcriptsBefore = transcripts().size();

        open();
        if (!secondDuringTheMeeting)
            open();
        microphone.setRecordingOwner(QStringLiteral("zoom"));
        test::waitUntil([&] { return capture.isRunning(AudioSource::microphone); });
        if (secondDuringTheMeeting)
            open();
        test::waitUntil(
            [&] { return log.count(QString::fromLatin1(MeetingsTexts::kAnotherInstanceRecords)) > 0; });
        speak();
        for (const auto& instance : instances)
            test::await(instance->engine->confirmRecording()); // the notices confirm
        microphone.setRecordingOwner({});
        test::waitUntil([&] { return offers() == 1; });
        test::processEventsFor(std::chrono::milliseconds(50));
        EXPECT_EQ(offers(), 1) << "one summary";
        EXPECT_EQ(capture.startCount(AudioSource::microphone) - startsBefore, 1) << "one recording";
        EXPECT_EQ(transcripts().size() - transcriptsBefore, 1);

        // The recording instance quits: the next meeting is the other's.
        const auto recorder = std::find_if(instances.begin(), instances.end(), [](const auto& instance) {
            return !instance->states->summariesAvailable().isEmpty();
        });
        ASSERT_NE(recorder, instances.end());
        test::waitUntil([&] { return (*recorder)->engine->isIdle(); });
        instances.erase(recorder);
        microphone.setRecordingOwner(QStringLiteral("zoom"));
        test::waitUntil([&] { return capture.isRunning(AudioSource::microphone); });
        speak();
        test::await(instances.front()->engine->confirmRecording());
        microphone.setRecordingOwner({});
        test::waitUntil([&] { return offers() == 1 && instances.front()->engine->isIdle(); });
        EXPECT_EQ(capture.startCount(AudioSource::microphone) - startsBefore, 2);
        for (const auto& instance : instances)
            test::waitUntil([&] { return instance->engine->isIdle(); });
        log.clear();
    }
}

// A kept meeting in progress when the application quits (logout, SIGTERM)
// has its files finished and left; one whose process was killed leaves them
// unfinished. At the next start both become transcripts and summary offers
// once recovery is asked for, and only then are their folders removed; a
// recording nobody kept is deleted at that start.
TEST_F(MeetingsEngineTest, TheNextStartRecoversKeptMeetingsAndDeletesTheRest) {
    QString quitFolder;
    {
        IrisManager panel;
        Mediator firstRun(panel);
        std::shared_ptr<MeetingsEngine> quitting = newEngine(panel);
        firstRun.registerObject(quitting);
        quitting->start();
        test::waitUntil([&] { return quitting->recordingEngine() != nullptr; });
        microphone.setRecordingOwner(QStringLiteral("zoom"));
        test::waitUntil([&] { return panel.irisViewState().kind() == Case::meetingStarted; });
        speak();
        test::await(quitting->confirmRecording());
        quitFolder = quitting->recordingEngine()->outputDirectory();
        quitting->applicationWillQuit();
        EXPECT_FALSE(capture.isRunning(AudioSource::microphone));
        const auto system = test::meetings::readWave(QDir(quitFolder).filePath(QStringLiteral("system.wav")));
        EXPECT_EQ(system.dataBytes, 16000U) << "the quit finished the files";
    }
    microphone.setRecordingOwner({});
    const QString meetings = Utilities::meetingsDirectory();
    const QString killedFolder = QDir(meetings).filePath(QStringLiteral("meetings-KILLED"));
    ASSERT_TRUE(QDir().mkpath(killedFolder));
    {
        QFile external(QDir(killedFolder).filePath(QStringLiteral("external.wav")));
        ASSERT_TRUE(external.open(QIODevice::WriteOnly));
        external.write(
            WaveFileWriter::header(WaveFileWriter::kUnknownLength, WaveFileWriter::kUnknownLength) +
            level(kMicrophoneLevel) + "\x01");
    }
    RecordingFolders::markConfirmed(killedFolder);
    const QString declinedFolder = QDir(meetings).filePath(QStringLiteral("meetings-DECLINED"));
    ASSERT_TRUE(QDir().mkpath(declinedFolder));

    makeEngine();
    EXPECT_FALSE(QFileInfo::exists(declinedFolder));
    EXPECT_TRUE(QFileInfo::exists(quitFolder));
    EXPECT_TRUE(QFileInfo::exists(killedFolder));
    EXPECT_TRUE(log.contains(QString::fromLatin1(MeetingsTexts::kFoundInterruptedMeeting) +
                             QFileInfo(killedFolder).absoluteFilePath()));

    bool recovered = false;
    QObject::connect(engine.get(), &MeetingsEngine::interruptedMeetingsRecovered, [&] { recovered = true; });
    engine->recoverInterruptedMeetings();
    engine->recoverInterruptedMeetings(); // a second call changes nothing
    test::waitUntil([&] { return recovered; });
    ASSERT_EQ(transcripts(),
              (QStringList{QStringLiteral("Weekly sync 2.txt"), QStringLiteral("Weekly sync.txt")}));
    QStringList texts;
    for (const QString& name : transcripts()) {
        QFile file(QDir(Utilities::transcriptsDirectory()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        texts << QString::fromUtf8(file.readAll());
    }
    texts.sort();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Hello"), QStringLiteral("Hello Hi")}));
    test::waitUntil([&] { return recorder->summariesAvailable().size() == 2; });
    EXPECT_EQ(engine->foldersAwaitingSummary().size(), 2) << "until their summaries are stored";
    for (const SummaryAvailableChange& offer : recorder->summariesAvailable())
        summaryStored(offer.url.toLocalFile());
    test::waitUntil([&] { return !QFileInfo::exists(quitFolder) && !QFileInfo::exists(killedFolder); });
    EXPECT_EQ(meetingFolders().size(), 1) << "only the fresh engine's folder";
}

TEST_F(MeetingsEngineTest, ARecordingThatCannotBeTranscribedYetStaysForTheNextStart) {
    const QString folder = QDir(Utilities::meetingsDirectory()).filePath(QStringLiteral("meetings-KEPT"));
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        QFile system(QDir(folder).filePath(QStringLiteral("system.wav")));
        ASSERT_TRUE(system.open(QIODevice::WriteOnly));
        system.write(WaveFileWriter::header(16000) + level(kSystemLevel));
    }
    RecordingFolders::markConfirmed(folder);
    refuseModel = true;
    makeEngine();
    bool recovered = false;
    QObject::connect(engine.get(), &MeetingsEngine::interruptedMeetingsRecovered, [&] { recovered = true; });
    engine->recoverInterruptedMeetings();
    test::waitUntil([&] { return recovered; });
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("system.wav"))));
    EXPECT_EQ(log.countStartingWith(QString::fromLatin1(MeetingsTexts::kFailedToRecoverMeeting)), 1);
    EXPECT_TRUE(transcripts().isEmpty());
}

TEST_F(MeetingsEngineTest, OverlappingStopsFinishTheMeetingOnce) {
    makeEngine();
    microphoneOn();
    waitForPrompt(Case::meetingStarted);
    speak();
    test::await(engine->confirmRecording());
    auto first = engine->stopRecording();
    auto second = engine->stopRecording();
    test::await(std::move(first));
    test::await(std::move(second));
    test::waitUntil([&] { return !recorder->summariesAvailable().isEmpty(); });
    microphoneOff(); // the quiet microphone's stop finds the fresh engine
    test::processEventsFor(std::chrono::milliseconds(50));
    EXPECT_EQ(transcripts(), QStringList{QStringLiteral("Weekly sync.txt")});
    EXPECT_EQ(recorder->summariesAvailable().size(), 1);
    EXPECT_EQ(title->completions(), 1);
}

// The next meeting's engine is ready before the last one is transcribed, so
// a meeting that starts meanwhile is recorded.
TEST_F(MeetingsEngineTest, ANewMeetingStartsWhileTheLastIsTranscribed) {
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    {
        std::lock_guard lock(recognizer->mutex);
        auto answer = recognizer->answers.front();
        recognizer->answers = {[gate, answer](const std::vector<qint16>& samples) {
            gate.wait();
            return answer(samples);
        }};
    }
    makeEngine();
    microphoneOn();
    waitForPrompt(Case::meetingStarted);
    speak();
    test::await(engine->confirmRecording());
    microphone.setRecordingOwner({});
    test::waitUntil([&] { return !engine->recordingEngine()->isRecording() && !engine->isRecording(); });

    microphoneOn(); // the first meeting is still with the recogniser
    waitForPrompt(Case::meetingStarted);
    EXPECT_TRUE(engine->recordingEngine()->isRecording());
    EXPECT_TRUE(transcripts().isEmpty());

    release.set_value();
    test::waitUntil([&] { return recorder->summariesAvailable().size() == 1; });
    EXPECT_EQ(transcripts().size(), 1);
    speak();
    test::await(engine->confirmRecording());
    microphoneOffAndFinish();
    EXPECT_EQ(transcripts(),
              (QStringList{QStringLiteral("Weekly sync 2.txt"), QStringLiteral("Weekly sync.txt")}));
}

TEST_F(MeetingsEngineTest, MeetingsWithoutSpeechWriteNothing) {
    answerBy({{kMicrophoneLevel, QStringLiteral(" you ")}, {kSystemLevel, QStringLiteral("[BLANK_AUDIO]")}});
    makeEngine();
    microphoneOn();
    waitForPrompt(Case::meetingStarted);
    speak();
    test::await(engine->confirmRecording());
    const QString folder = engine->recordingEngine()->outputDirectory();
    microphoneOffAndFinish();
    EXPECT_TRUE(transcripts().isEmpty());
    EXPECT_TRUE(recorder->summariesAvailable().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(log.contains(QStringLiteral("Not summarizing because the meeting is empty, []")));
}

// Model titles name files: the same title twice keeps both transcripts, a
// title cannot leave the folder, and no "Title:" gives the dated title.
TEST_F(MeetingsEngineTest, TitlesNameFilesSafely) {
    makeEngine();
    const auto meeting = [&](const QString& answer) {
        title->answer(answer);
        microphoneOn();
        waitForPrompt(Case::meetingStarted);
        speak();
        test::await(engine->confirmRecording());
        microphoneOffAndFinish();
    };
    meeting(QStringLiteral("Title: Weekly sync"));
    meeting(QStringLiteral("Title: Weekly sync"));
    meeting(QStringLiteral("Title: ../../escape/notes"));
    meeting(QStringLiteral("I cannot think of one."));
    const QString dated = QStringLiteral("Meeting ") +
                          QLocale().toString(clock.now().toLocalTime().date(), QLocale::LongFormat) + u' ' +
                          QLocale().toString(clock.now().toLocalTime().time(), QLocale::ShortFormat) +
                          QStringLiteral(".txt");
    QStringList expected{QStringLiteral("Weekly sync.txt"), QStringLiteral("Weekly sync 2.txt"),
                         QStringLiteral("escape notes.txt"), dated};
    expected.sort();
    EXPECT_EQ(transcripts(), expected);
    test::waitUntil([&] { return recorder->summariesAvailable().size() == 4; });
    EXPECT_FALSE(
        QFileInfo::exists(QDir(Utilities::applicationSupportDirectory()).filePath(QStringLiteral("escape"))));
}

TEST_F(MeetingsEngineTest, AMissingTranscriptionModelPostsWhisperNotInstalled) {
    refuseModel = true;
    makeEngine();
    // A load (an earlier meeting's, say) has failed: the next meeting knows at once.
    EXPECT_THROW(test::await(engine->recognizerWorker().load()), WhisperError);
    microphoneOn();
    test::waitUntil([&] { return !engine->isRecording() && !posted.isEmpty(); });
    EXPECT_EQ(posted, QStringList{QStringLiteral("whisper_not_installed")});
    EXPECT_TRUE(log.contains(QString::fromLatin1(MeetingsTexts::kWhisperNotDownloaded)));
    EXPECT_EQ(log.countStartingWith(QStringLiteral("Failed to start recording: ")), 1);
    EXPECT_EQ(iris.irisViewState().kind(), Case::none);
    EXPECT_FALSE(mediator.isTaskLocked());
    microphoneOffAndFinish();
    EXPECT_TRUE(transcripts().isEmpty());
}

TEST_F(MeetingsEngineTest, ARefusedCaptureShowsTheMeetingsError) {
    capture.refuseStart(AudioSource::microphone, AudioCaptureError(AudioCaptureErrorCase::sourceUnavailable,
                                                                   QStringLiteral("no microphone")));
    makeEngine();
    microphoneOn();
    waitForPrompt(Case::error);
    ASSERT_NE(iris.irisViewState().viewAppropriateError(), nullptr);
    EXPECT_EQ(iris.irisViewState().viewAppropriateError()->kind(),
              ViewAppropriateError::Kind::meetingsFailed);
    EXPECT_FALSE(engine->isRecording());
    EXPECT_FALSE(mediator.isTaskLocked());
    EXPECT_TRUE(log.contains(QString::fromLatin1(MeetingsTexts::kFailedToActivateMicrophone)) ||
                log.countStartingWith(QString::fromLatin1(MeetingsTexts::kFailedToActivateMicrophone)) > 0);
}

// A busy sound server may start the captures only after the microphone went
// quiet again: that stop found nothing to stop yet. Once the captures run,
// the meeting ends with what was heard, or goes on when the microphone is in
// use again by then.
TEST_F(MeetingsEngineTest, AMicrophoneQuietWhileTheCapturesStartIsCaughtUpWith) {
    defaults->setEnabledAutomaticMeetingRecordings(true);
    makeEngine();
    for (const bool inUseAgain : {false, true}) {
        SCOPED_TRACE(inUseAgain ? "in use again" : "quiet");
        capture.speakRightAfterStart(AudioSource::microphone, level(kMicrophoneLevel));
        capture.speakRightAfterStart(AudioSource::systemAudio, level(kSystemLevel));
        std::promise<void> serverAnswers;
        capture.holdStarts(serverAnswers.get_future().share());
        const int startsBefore = capture.startCount(AudioSource::systemAudio);
        const qsizetype transcriptsBefore = transcripts().size();
        QSignalSpyLite finished(engine.get());

        microphoneOn();
        test::waitUntil([&] { return capture.startCount(AudioSource::systemAudio) > startsBefore; });
        microphone.setRecordingOwner({});
        test::waitUntil([&] { return !engine->microphoneWatcher()->isMicrophoneActive(); });
        if (inUseAgain)
            microphoneOn();
        capture.holdStarts(std::nullopt);
        serverAnswers.set_value();
        if (inUseAgain) {
            test::waitUntil([&] {
                return iris.irisViewState().kind() == Case::recordingMeeting && engine->isRecording();
            });
            EXPECT_EQ(finished.count, 0);
            microphoneOffAndFinish();
        } else {
            test::waitUntil([&] { return finished.count > 0; });
        }
        EXPECT_EQ(transcripts().size() - transcriptsBefore, 1) << "what was heard as the captures started";
        EXPECT_FALSE(capture.isRunning(AudioSource::microphone));
        test::waitUntil([&] { return engine->isIdle() && !mediator.isTaskLocked(); });
    }
}

TEST_F(MeetingsEngineTest, ACaptureEndedFromTheSoundSettingsFinishesTheMeeting) {
    makeEngine();
    microphoneOn();
    waitForPrompt(Case::meetingStarted);
    speak();
    test::await(engine->confirmRecording());
    QSignalSpyLite finished(engine.get());
    capture.end(AudioSource::microphone,
                AudioCaptureError(AudioCaptureErrorCase::stoppedByUser, QStringLiteral("killed")));
    test::waitUntil([&] { return finished.count > 0; });
    EXPECT_EQ(transcripts(), QStringList{QStringLiteral("Weekly sync.txt")});
    EXPECT_TRUE(engine->isRecording()) << "until the microphone goes quiet";
}

TEST_F(MeetingsEngineTest, WithoutAMediatorNothingStarts) {
    makeEngine(false);
    microphoneOn();
    test::processEventsFor(std::chrono::milliseconds(50));
    EXPECT_FALSE(engine->isRecording());
    EXPECT_EQ(capture.startCount(AudioSource::microphone), 0);
}

// Loading the recogniser reads its model, seconds on a busy machine: never on
// the main thread, and once for every meeting and recovery of a run.
TEST_F(MeetingsEngineTest, TheRecogniserLoadsOnceAndNeverOnTheMainThread) {
    const QString kept = QDir(Utilities::meetingsDirectory()).filePath(QStringLiteral("meetings-KEPT"));
    ASSERT_TRUE(QDir().mkpath(kept));
    {
        QFile external(QDir(kept).filePath(QStringLiteral("external.wav")));
        ASSERT_TRUE(external.open(QIODevice::WriteOnly));
        external.write(WaveFileWriter::header(16000) + level(kMicrophoneLevel));
    }
    RecordingFolders::markConfirmed(kept);
    makeEngine();
    for (int meeting = 0; meeting < 2; ++meeting) {
        microphoneOn();
        waitForPrompt(Case::meetingStarted);
        speak();
        test::await(engine->confirmRecording());
        microphoneOffAndFinish();
    }
    bool recovered = false;
    QObject::connect(engine.get(), &MeetingsEngine::interruptedMeetingsRecovered, [&] { recovered = true; });
    engine->recoverInterruptedMeetings();
    test::waitUntil([&] { return recovered; });
    EXPECT_EQ(transcripts().size(), 3);
    EXPECT_EQ(loadsOnMainThread, 0);
    EXPECT_EQ(loads, 1);
}

// The prompt does not wait for the recogniser: a meeting is offered while
// its model still loads, and heard once it has.
TEST_F(MeetingsEngineTest, AMeetingIsOfferedWhileTheRecogniserLoads) {
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> loadEnded = false;
    beforeLoad = [released, &loadEnded] {
        (void)test::waitFor(released, std::chrono::seconds(10)); // a test that waited for it still ends
        loadEnded = true;
    };
    makeEngine();
    microphoneOn();
    waitForPrompt(Case::meetingStarted);
    EXPECT_FALSE(loadEnded) << "the prompt waited for the model";
    release.set_value();
    speak();
    test::await(engine->confirmRecording());
    microphoneOffAndFinish();
    EXPECT_EQ(transcripts(), QStringList{QStringLiteral("Weekly sync.txt")});
}

// A recogniser whose load fails after the meeting was offered: the failure is
// reported as a failed start would be, and the kept recording waits for a
// start that has a recogniser, which transcribes it.
TEST_F(MeetingsEngineTest, ARecogniserThatFailsToLoadDuringAMeetingLosesNothing) {
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    beforeLoad = [released] { (void)test::waitFor(released, std::chrono::seconds(10)); };
    refuseModel = true;
    QString folder;
    {
        IrisManager panel;
        Mediator firstRun(panel);
        std::shared_ptr<MeetingsEngine> failing = newEngine(panel);
        firstRun.registerObject(failing);
        failing->start();
        test::waitUntil([&] { return failing->recordingEngine() != nullptr; });
        microphone.setRecordingOwner(QStringLiteral("zoom"));
        test::waitUntil([&] { return panel.irisViewState().kind() == Case::meetingStarted; });
        folder = failing->recordingEngine()->outputDirectory();
        release.set_value();
        test::waitUntil([&] { return !posted.isEmpty(); });
        EXPECT_EQ(posted, QStringList{QStringLiteral("whisper_not_installed")});
        EXPECT_EQ(panel.irisViewState().kind(), Case::meetingStarted) << "the meeting goes on";
        speak();
        test::await(failing->confirmRecording());
        microphone.setRecordingOwner({});
        test::waitUntil([&] { return panel.irisViewState().kind() == Case::error; });
        EXPECT_TRUE(log.contains(QString::fromLatin1(MeetingsTexts::kFailedToStopMeeting)) ||
                    log.countStartingWith(QString::fromLatin1(MeetingsTexts::kFailedToStopMeeting)) > 0);
        test::waitUntil([&] { return failing->isIdle(); });
    }
    EXPECT_TRUE(transcripts().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("external.wav"))));

    refuseModel = false;
    makeEngine();
    engine->recoverInterruptedMeetings();
    test::waitUntil([&] { return transcripts().size() == 1; });
    test::waitUntil([&] { return recorder->summariesAvailable().size() == 1; });
}

// Quitting while a pass is being heard does not wait for it: the recogniser
// stops at its next step, and the next start hears the kept meeting again.
TEST_F(MeetingsEngineTest, QuittingDuringAPassDoesNotWaitForIt) {
    constexpr int kSteps = 40;
    std::atomic<int> steps = 0;
    std::atomic<int> passesEnded = 0;
    {
        std::lock_guard lock(recognizer->mutex);
        auto answer = recognizer->answers.front();
        recognizer->answers = {[&steps, &passesEnded, answer](const std::vector<qint16>& samples) {
            // Work in steps, checking for a stop between them, as PocketSphinx does.
            for (int step = 0; step < kSteps; ++step) {
                if (ScriptedRecognizer::currentStop().stop_requested()) {
                    ++passesEnded;
                    throw SpeechRecognizerError(SpeechRecognizerErrorCase::stopped);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
                ++steps;
            }
            ++passesEnded;
            return answer(samples);
        }};
    }
    QString folder;
    {
        IrisManager panel;
        Mediator run(panel);
        std::shared_ptr<MeetingsEngine> quitting = newEngine(panel);
        run.registerObject(quitting);
        quitting->start();
        test::waitUntil([&] { return quitting->recordingEngine() != nullptr; });
        microphone.setRecordingOwner(QStringLiteral("zoom"));
        test::waitUntil([&] { return panel.irisViewState().kind() == Case::meetingStarted; });
        speak();
        test::await(quitting->confirmRecording());
        folder = quitting->recordingEngine()->outputDirectory();
        startDetached(quitting->realtimeWhisper()->realtimeProcessingFire());
        test::waitUntil([&] { return steps > 0; });
        quitting->applicationWillQuit();
        // The application's engines end with it, here.
    }
    EXPECT_LT(steps, kSteps) << "the quit waited for the pass";
    test::waitUntil([&] { return passesEnded > 0; });
    EXPECT_LT(steps, kSteps) << "the pass went on after the quit";
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("system.wav"))));

    microphone.setRecordingOwner({});
    makeEngine();
    engine->recoverInterruptedMeetings();
    test::waitUntil([&] { return recorder->summariesAvailable().size() == 1; });
    QFile heard(QDir(Utilities::transcriptsDirectory()).filePath(transcripts().front()));
    ASSERT_TRUE(heard.open(QIODevice::ReadOnly));
    EXPECT_EQ(heard.readAll(), "Hello Hi") << "the next start heard both files whole";
}

// A kept meeting whose summary had not been stored when its run ended (quit,
// kill or crash) is handed to the summary engine again at the next start,
// from its transcript: nothing is transcribed twice, and no transcript
// written twice. Its folder goes once the summary engine answers, stored or
// failed; a transcript that was handed over kMaxSummaryAttempts times is given
// up. A transcript file that went missing is written again from the pieces,
// and one the run claimed but ended before writing is written where it is.
TEST_F(MeetingsEngineTest, ATranscriptWaitingForItsSummaryIsHandedOverAgainAtTheNextStart) {
    QString folder;
    QList<SummaryAvailableChange> firstOffers;
    {
        IrisManager panel;
        Mediator firstRun(panel);
        auto states = std::make_shared<StateRecorder>();
        std::shared_ptr<MeetingsEngine> ending = newEngine(panel);
        firstRun.registerObject(ending);
        firstRun.registerObject(states);
        ending->start();
        test::waitUntil([&] { return ending->recordingEngine() != nullptr; });
        microphone.setRecordingOwner(QStringLiteral("zoom"));
        test::waitUntil([&] { return panel.irisViewState().kind() == Case::meetingStarted; });
        speak();
        test::await(ending->confirmRecording());
        folder = ending->recordingEngine()->outputDirectory();
        microphone.setRecordingOwner({});
        test::waitUntil([&] { return !states->summariesAvailable().isEmpty(); });
        firstOffers = states->summariesAvailable();
        ending->applicationWillQuit(); // before the summary is stored
    }
    size_t heard = 0;
    {
        std::lock_guard lock(recognizer->mutex);
        heard = recognizer->calls.size();
    }
    ASSERT_EQ(transcripts(), QStringList{QStringLiteral("Weekly sync.txt")});
    ASSERT_TRUE(QFileInfo::exists(folder));

    makeEngine();
    engine->recoverInterruptedMeetings();
    test::waitUntil([&] { return !recorder->summariesAvailable().isEmpty(); });
    EXPECT_EQ(recorder->summariesAvailable(), firstOffers)
        << "the same transcript, with the same pieces, to be stored under the same identifier";
    EXPECT_FALSE(firstOffers.front().summaryID.isEmpty());
    EXPECT_TRUE(log.contains(QString::fromLatin1(MeetingsTexts::kHandingTranscriptOverAgain) +
                             firstOffers.front().url.toLocalFile()));
    {
        std::lock_guard lock(recognizer->mutex);
        EXPECT_EQ(recognizer->calls.size(), heard) << "nothing is transcribed again";
    }
    EXPECT_EQ(transcripts(), QStringList{QStringLiteral("Weekly sync.txt")});
    EXPECT_EQ(title->completions(), 1) << "nor titled again";
    EXPECT_EQ(RecordingFolders::readTranscriptRecord(folder)->summaryAttempts, 0)
        << "a hand-over that never reached the model is no attempt";
    mediator.submitStateUpdate(SummaryStartedChange{firstOffers.front().url});
    test::waitUntil([&] { return RecordingFolders::readTranscriptRecord(folder)->summaryAttempts == 1; });

    // The summary engine could not make it, in a way trying again would not
    // mend: final, and the transcript stays.
    mediator.submitStateUpdate(SummaryFailedChange{firstOffers.front().url, false});
    test::waitUntil([&] { return !QFileInfo::exists(folder); });
    EXPECT_EQ(transcripts(), QStringList{QStringLiteral("Weekly sync.txt")});
    EXPECT_EQ(log.countStartingWith(QString::fromLatin1(MeetingsTexts::kGivingUpMeetingSummary)), 1);

    // What other runs may have left: a transcript that went missing, one
    // claimed and never written, and one handed over as often as it may be.
    const QString pieces = QDir(Utilities::meetingsDirectory()).filePath(QStringLiteral("meetings-MISSING"));
    const QString claimed = QDir(Utilities::meetingsDirectory()).filePath(QStringLiteral("meetings-CLAIMED"));
    const QString spent = QDir(Utilities::meetingsDirectory()).filePath(QStringLiteral("meetings-SPENT"));
    const QList<SummarySourcePiece> source{{0, QStringLiteral("You"), QStringLiteral("Hello")}};
    const QString retro =
        test::writeFile(QDir(Utilities::transcriptsDirectory()).filePath(QStringLiteral("Retro.txt")), {});
    for (const QString& leftover : {pieces, claimed, spent}) {
        ASSERT_TRUE(QDir().mkpath(leftover));
        RecordingFolders::markConfirmed(leftover);
    }
    RecordingFolders::writeTranscriptRecord(
        pieces, {QDir(Utilities::transcriptsDirectory()).filePath(QStringLiteral("Standup.txt")), source, 1});
    RecordingFolders::writeTranscriptRecord(claimed, {retro, source, 1});
    RecordingFolders::writeTranscriptRecord(
        spent, {QDir(Utilities::transcriptsDirectory()).filePath(QStringLiteral("Weekly sync.txt")), source,
                MeetingsEngine::kMaxSummaryAttempts});
    IrisManager panel;
    Mediator thirdRun(panel);
    auto states = std::make_shared<StateRecorder>();
    std::shared_ptr<MeetingsEngine> third = newEngine(panel);
    thirdRun.registerObject(third);
    thirdRun.registerObject(states);
    third->start();
    third->recoverInterruptedMeetings();
    test::waitUntil([&] { return states->summariesAvailable().size() >= 2 && third->isIdle(); });
    QStringList handed;
    for (const SummaryAvailableChange& offer : states->summariesAvailable()) {
        handed.append(offer.url.fileName());
        EXPECT_FALSE(offer.summaryID.isEmpty()) << "an older record gets an identifier too";
    }
    handed.sort();
    ASSERT_EQ(handed, (QStringList{QStringLiteral("Retro.txt"), QStringLiteral("Standup.txt")}));
    for (const char* name : {"Standup.txt", "Retro.txt"}) {
        QFile rewritten(QDir(Utilities::transcriptsDirectory()).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(rewritten.open(QIODevice::ReadOnly));
        EXPECT_EQ(rewritten.readAll(), "Hello") << name;
    }
    EXPECT_FALSE(
        QFileInfo::exists(QDir(Utilities::transcriptsDirectory()).filePath(QStringLiteral("Retro 2.txt"))));
    test::waitUntil([&] { return !QFileInfo::exists(spent); });
    EXPECT_TRUE(
        log.contains(QString::fromLatin1(MeetingsTexts::kGivingUpMeetingSummary) +
                     QDir(Utilities::transcriptsDirectory()).filePath(QStringLiteral("Weekly sync.txt"))));
    EXPECT_TRUE(QFileInfo::exists(pieces)) << "until its summary is stored";
}

} // namespace
} // namespace kavro
