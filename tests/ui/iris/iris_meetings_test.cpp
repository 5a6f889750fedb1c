// The meeting prompt and the recording notice against the real meetings
// engine: fakes of the microphone and the captures (the platform layer), a
// scripted recogniser, real WAVE files in a temporary home, the real mediator
// and Iris manager. What each answer leaves in the engine, the panel, the
// task lock and the files; when the notice confirms; and both views in the
// panel.

#include "foundation/interval_timer.h"
#include "foundation/log.h"
#include "foundation/utilities.h"
#include "iris_test_fixture.h"
#include "meetings/audio_recording_engine.h"
#include "meetings/meetings_engine.h"
#include "meetings/meetings_texts.h"
#include "meetings/microphone_watcher.h"
#include "meetings/recording_folders.h"
#include "meetings_test_support.h"
#include "platform/fake/fake_audio_capture.h"
#include "platform/fake/fake_microphone_use.h"
#include "platform/window_compositing.h"
#include "support/qt_warnings.h"
#include "ui/design/styled_button.h"
#include "ui/iris/corner_shading_view.h"
#include "ui/iris/iris_root_view.h"
#include "ui/iris/meeting_notes_available.h"
#include "ui/iris/meeting_notes_available_view_model.h"
#include "ui/iris/recording_meeting_view.h"
#include "ui/iris/recording_meeting_view_model.h"
#include "ui/iris/summarization_view.h"
#include "ui/iris/summarization_view_model.h"
#include "ui/shell/floating_panel.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QTest>

using namespace kavro;
using namespace kavro::test;
using platform::AudioSource;
using Case = IrisViewState::Case;

namespace {

constexpr qint16 kSpeech = 1000;

// What the meetings engine talks to; a base, so that it outlives the
// mediator, which keeps the engine to the end.
struct MeetingFakes {
    QTemporaryDir home;
    platform::FakeMicrophoneUse microphone;
    platform::FakeAudioCapture capture;
    std::shared_ptr<meetings::ScriptedRecognizer::Shared> recognizer =
        std::make_shared<meetings::ScriptedRecognizer::Shared>();
};

class IrisMeetingsTest : protected MeetingFakes, public IrisFixture {
protected:
    void SetUp() override {
        m_previousHome = qgetenv("HOME");
        useHome(home.path());
        IrisFixture::SetUp();
        std::lock_guard lock(recognizer->mutex);
        recognizer->answers = {[](const std::vector<qint16>& samples) {
            std::vector<RecognizedSegment> segments;
            if (!samples.empty() && samples.front() == kSpeech)
                segments.push_back({0, 40, QStringLiteral("Hello team")});
            return segments;
        }};
    }

    void TearDown() override {
        IrisFixture::TearDown();
        useHome(QString::fromLocal8Bit(m_previousHome));
    }

    void makeEngine(bool automatic) {
        defaults.setEnabledAutomaticMeetingRecordings(automatic);
        meetings = std::make_shared<MeetingsEngine>(MeetingsEngine::Environment{
            .irisManager = iris,
            .defaults = defaults,
            .notifications = notifications,
            .microphoneUse = microphone,
            .audioCapture = capture,
            .languageModelFactory =
                std::make_shared<ScriptedModelFactory>(titleScript ? titleScript : script),
            .clock = clock,
            .makeRecognizer = [this]() -> std::unique_ptr<SpeechRecognizer> {
                return std::make_unique<meetings::ScriptedRecognizer>(recognizer);
            },
            .makeTimer = [] { return std::make_unique<ManualIntervalTimer>(); },
        });
        mediator.registerObject(meetings);
        meetings->start();
        waitUntil([&] { return meetings->microphoneWatcher()->isWatching() && meetings->recordingEngine(); });
    }

    [[nodiscard]] IrisEnvironment meetingEnvironment() {
        IrisEnvironment result = environment();
        result.meetingsEngine = meetings.get();
        result.makeTimer = [this] {
            auto timer = std::make_unique<ManualIntervalTimer>();
            confirmation = timer.get();
            return timer;
        };
        return result;
    }

    // Another application starts recording; the engine asks or shows its notice.
    void microphoneOn(Case expected) {
        microphone.setRecordingOwner(QStringLiteral("zoom"));
        waitUntil([&] { return irisCase() == expected; });
    }
    void speak() {
        const QByteArray samples = meetings::pcmBytes(std::vector<qint16>(8000, kSpeech));
        ASSERT_TRUE(capture.feed(AudioSource::microphone, samples));
        ASSERT_TRUE(capture.feed(AudioSource::systemAudio, samples));
    }
    // The other application stops; the engine finishes what it recorded.
    void microphoneOffAndFinish() {
        int finished = 0;
        const auto connection =
            QObject::connect(meetings.get(), &MeetingsEngine::meetingFinished, [&] { ++finished; });
        microphone.setRecordingOwner({});
        waitUntil([&] { return finished > 0 || !meetings->isRecording(); });
        processEventsFor(50ms);
        QObject::disconnect(connection);
    }
    [[nodiscard]] QStringList transcripts() const {
        return QDir(Utilities::transcriptsDirectory()).entryList(QDir::Files);
    }
    [[nodiscard]] int confirmations() const {
        return log.count(QString::fromLatin1(MeetingsTexts::kConfirmRecording));
    }

    QByteArray m_previousHome;
    // The model that titles the meetings; none: the summaries' model.
    std::shared_ptr<ModelScript> titleScript;
    std::shared_ptr<MeetingsEngine> meetings;
    ManualIntervalTimer* confirmation = nullptr; // the notice's, owned by its view-model
    LogCapture log;
};

} // namespace

TEST_F(IrisMeetingsTest, RecordAudioKeepsTheMeeting) {
    makeEngine(false);
    microphoneOn(Case::meetingStarted);
    MeetingNotesAvailableViewModel prompt(*meetings);
    prompt.recordAudio();
    waitUntil([&] { return irisCase() == Case::none; });
    EXPECT_FALSE(mediator.isTaskLocked());
    EXPECT_TRUE(meetings->recordingEngine()->isRecording()) << "the recording goes on";
    speak();
    microphoneOffAndFinish();
    waitUntil([&] { return !transcripts().isEmpty(); });
}

TEST_F(IrisMeetingsTest, DontRecordAudioDeletesTheRecordingUnheard) {
    makeEngine(false);
    microphoneOn(Case::meetingStarted);
    speak();
    const QString folder = meetings->recordingEngine()->outputDirectory();
    ASSERT_TRUE(QFileInfo::exists(folder));

    MeetingNotesAvailableViewModel prompt(*meetings);
    prompt.dontRecordAudio();
    waitUntil([&] { return irisCase() == Case::none && !QFileInfo::exists(folder); });
    EXPECT_FALSE(mediator.isTaskLocked());
    microphoneOffAndFinish();
    EXPECT_TRUE(transcripts().isEmpty());
    std::lock_guard lock(recognizer->mutex);
    EXPECT_TRUE(recognizer->calls.empty()) << "nothing of a declined meeting is transcribed";
}

// The notice confirms three seconds after it shows, only while it still
// shows: hiding it cancels, and a state that replaced it is left alone.
TEST_F(IrisMeetingsTest, TheNoticeConfirmsOnlyWhileItShows) {
    makeEngine(true);
    microphoneOn(Case::recordingMeeting);
    ASSERT_TRUE(mediator.isTaskLocked());

    struct Row {
        const char* what;
        std::function<void(RecordingMeetingViewModel&)> meanwhile;
        bool confirms;
    };
    const Row rows[] = {
        {"hidden before the delay", [](RecordingMeetingViewModel& notice) { notice.disappeared(); }, false},
        {"replaced by a failure",
         [this](RecordingMeetingViewModel&) {
             await(iris.updateState(IrisViewState::error(
                 ViewAppropriateError(ViewAppropriateError::Kind::meetingsFailed,
                                      std::make_exception_ptr(std::runtime_error("x"))))));
         },
         false},
        {"still shown", [](RecordingMeetingViewModel&) {}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        await(iris.updateState(IrisViewState::recordingMeeting()));
        const int before = confirmations();
        RecordingMeetingViewModel notice(meetingEnvironment(), *meetings);
        notice.appeared();
        ASSERT_NE(confirmation, nullptr);
        EXPECT_TRUE(notice.isConfirmationPending());
        EXPECT_EQ(confirmation->interval(), std::chrono::milliseconds(3000));
        row.meanwhile(notice);
        const Case kept = irisCase();
        confirmation->fire();
        processEventsFor(30ms);
        EXPECT_FALSE(notice.isConfirmationPending()) << "one confirmation per appearance";
        EXPECT_EQ(confirmations() - before, row.confirms ? 1 : 0);
        EXPECT_EQ(irisCase(), row.confirms ? Case::none : kept);
    }
    EXPECT_FALSE(mediator.isTaskLocked());
    EXPECT_TRUE(meetings->recordingEngine()->isRecording()) << "the recording goes on after the notice";
}

TEST_F(IrisMeetingsTest, PanelShowsThePromptAndTheNotice) {
    // The pages fade in and out around a glowing button; every frame is painted.
    const QtWarnings warnings;
    makeEngine(false);
    IrisRootView root(meetingEnvironment());
    root.show();
    microphoneOn(Case::meetingStarted);
    QApplication::processEvents();
    auto* prompt = qobject_cast<MeetingNotesAvailable*>(root.pageView());
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->width(), 300);
    EXPECT_EQ(prompt->titleLabel()->text(), QStringLiteral("Record meeting notes?"));
    EXPECT_EQ(prompt->lineLabel()->text(), QStringLiteral("Kavro will record and transcribe your audio"));
    EXPECT_EQ(prompt->recordButton()->text(), QStringLiteral("Record Audio"));
    EXPECT_EQ(prompt->dontRecordButton()->text(), QStringLiteral("Don't Record Audio"));
    const int smallTitle = prompt->titleLabel()->font().pixelSize();
    appearance.setTextSize(TextSize::large);
    QApplication::processEvents();
    EXPECT_GT(prompt->titleLabel()->font().pixelSize(), smallTitle);
    EXPECT_EQ(prompt->width(), 300);
    EXPECT_LE(prompt->dontRecordButton()->mapTo(prompt, QPoint(0, prompt->dontRecordButton()->height())).y(),
              prompt->height());

    const QString folder = meetings->recordingEngine()->outputDirectory();
    QTest::mouseClick(prompt->dontRecordButton(), Qt::LeftButton);
    waitUntil([&] { return irisCase() == Case::none && !QFileInfo::exists(folder); });
    microphoneOffAndFinish();

    defaults.setEnabledAutomaticMeetingRecordings(true);
    microphoneOn(Case::recordingMeeting);
    QApplication::processEvents();
    auto* notice = qobject_cast<RecordingMeetingView*>(root.pageView());
    ASSERT_TRUE(notice);
    const qreal textWidth = QFontMetricsF(notice->textFont()).horizontalAdvance(notice->text());
    EXPECT_EQ(notice->text(), QStringLiteral("Kavro is recording meeting notes"));
    EXPECT_EQ(notice->height(), 32);
    EXPECT_EQ(notice->width(), static_cast<int>(std::ceil(16 + 5 + 8 + textWidth + 16)));
    EXPECT_EQ(notice->textFont().pixelSize(), 12) << "the notice keeps its size at any text size";
    EXPECT_TRUE(root.cornerShading());
    ASSERT_NE(confirmation, nullptr);
    EXPECT_TRUE(confirmation->isActive()) << "showing the notice starts its confirmation";

    confirmation->fire();
    waitUntil([&] { return irisCase() == Case::none; });
    EXPECT_EQ(confirmations(), 1);
    EXPECT_FALSE(mediator.isTaskLocked());
    // The fades end. A page that goes before its fade-in has begun is deleted
    // later straight from the test's own call, where only a running event loop
    // (not processEvents) would delete it: delete it as that loop would.
    waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return root.findChildren<QGraphicsOpacityEffect*>().isEmpty();
    });
    EXPECT_EQ(QtWarnings::countStartingWith(QStringLiteral("QPainter::begin")), 0)
        << "no view starts a second painter on a device";
}

// Back-to-back meetings with each summary left open on screen. The panel
// starts unmapped (nothing to show), maps for each summary and each meeting.
class IrisMeetingSummaryTest : public IrisMeetingsTest {
protected:
    void begin() {
        makeEngine(automatic());
        // The transcripts are the pages the summary engine downloads.
        QObject::connect(meetings.get(), &MeetingsEngine::transcriptWritten, [this](const QString& path) {
            source->pages.insert(QUrl::fromLocalFile(path),
                                 DownloadedContent{QFileInfo(path).completeBaseName(),
                                                   QStringLiteral("Hello team"), SummaryType::meeting});
        });
    }
    [[nodiscard]] virtual bool automatic() const = 0;

    // A meeting is recorded from its start and kept (the notice confirms, or
    // the user answers "Record Audio"), then ends.
    void meeting() {
        microphoneOn(automatic() ? Case::recordingMeeting : Case::meetingStarted);
        EXPECT_EQ(mediator.taskLockHolder(), QStringLiteral("MeetingsEngine"));
        speak();
        await(meetings->confirmRecording());
        microphoneOffAndFinish();
    }
    // The id of the finished summary on screen, once it is none of `seen`.
    QString nextCard(const QStringList& seen) {
        QString id;
        waitUntil([&] {
            const auto* shown =
                dynamic_cast<const ViewableStoredSummary*>(iris.irisViewState().summary().get());
            if (irisCase() != Case::finishedSummary || shown == nullptr || seen.contains(shown->id()))
                return false;
            id = shown->id();
            return true;
        });
        return id;
    }
    [[nodiscard]] QList<Summary> storedSummaries() {
        QList<Summary> rows = await(database.appData()).summaries.values();
        std::sort(rows.begin(), rows.end(),
                  [](const Summary& a, const Summary& b) { return a.date() < b.date(); });
        return rows;
    }

    // Three meetings in a row, no summary ever closed: each meeting takes the
    // panel from the last summary, and each is summarised: three summaries,
    // nothing deleted.
    void threeMeetingsWithTheirSummariesLeftOpen() {
        begin();
        const FixedWindowCompositing compositing(false);
        FloatingPanel panel(
            [this](QWidget* parent) { return new IrisRootView(meetingEnvironment(), parent); },
            QRect(QPoint(0, 0), constants.panelSize().toSize()), compositing);
        panel.show();
        QStringList cards;
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            meeting();
            cards.append(nextCard(cards));
            waitUntil([&] { return panel.isVisible(); });
            EXPECT_EQ(mediator.taskLockHolder(), QStringLiteral("SummaryEngine"));
        }
        const QList<Summary> rows = storedSummaries();
        ASSERT_EQ(rows.size(), 3);
        for (const Summary& row : rows) {
            EXPECT_FALSE(row.isWithoutSummary()) << row.title().toStdString();
            EXPECT_TRUE(cards.contains(row.id()));
        }
        EXPECT_EQ(transcripts().size(), 3);
        EXPECT_EQ(log.countStartingWith(QString::fromLatin1(MeetingsTexts::kDiscardingRecording)), 0)
            << "nothing deleted unasked";
        EXPECT_EQ(log.count(QString::fromLatin1(MeetingsTexts::kUnableToGainTaskLock)), 0)
            << "no meeting waited for a summary on screen";
    }

    // The next meeting ends while the last one's summary is still written:
    // it waits its turn listed as waiting, then is summarised behind the
    // finished card, which its own card replaces without a Close.
    void aMeetingEndedWhileTheLastIsWrittenIsSummarisedBehindItsCard() {
        // Titles come at once while the summaries' model is held.
        titleScript = std::make_shared<ModelScript>();
        begin();
        script->hold = true;
        meeting();
        waitUntil([&] { return script->running > 0; });
        meeting();
        // Listed as waiting where the summaries are.
        waitUntil([&] {
            const QList<Summary> rows = storedSummaries();
            return rows.size() == 1 && rows[0].isWithoutSummary() && engine->isSummarizing(rows[0].id());
        });
        const QString waiting = storedSummaries().at(0).id();
        script->hold = false;
        const QString first = nextCard({});
        const QString second = nextCard({first});
        EXPECT_EQ(second, waiting) << "stored under the entry it waited as";
        const QList<Summary> rows = storedSummaries();
        ASSERT_EQ(rows.size(), 2);
        EXPECT_FALSE(rows[0].isWithoutSummary());
        EXPECT_FALSE(rows[1].isWithoutSummary());
    }

    // A start with two meetings an earlier run left to summarise: the first
    // summary's card, left open, holds back neither the second summary nor
    // the meeting that begins after it.
    void twoRecoveredMeetingsAndANewOneWithoutAClose() {
        QStringList folders;
        for (const QString& title : {QStringLiteral("Budget"), QStringLiteral("Roadmap")}) {
            const QString folder =
                QDir(Utilities::meetingsDirectory()).filePath(QStringLiteral("meetings-") + title);
            folders.append(folder);
            const QString transcript =
                writeFile(QDir(Utilities::transcriptsDirectory()).filePath(title + QStringLiteral(".txt")),
                          "Hello team");
            source->pages.insert(
                QUrl::fromLocalFile(transcript),
                DownloadedContent{title, QStringLiteral("Hello team"), SummaryType::meeting});
            ASSERT_TRUE(QDir().mkpath(folder));
            RecordingFolders::markConfirmed(folder);
            RecordingFolders::writeTranscriptRecord(
                folder, {transcript, {{0, QStringLiteral("You"), QStringLiteral("Hello team")}}, 0});
        }
        begin(); // the start claims what the earlier run left
        meetings->recoverInterruptedMeetings();
        const QString first = nextCard({});
        const QString second = nextCard({first});
        EXPECT_EQ(storedSummaries().size(), 2);
        meeting();
        nextCard({first, second});
        const QList<Summary> rows = storedSummaries();
        ASSERT_EQ(rows.size(), 3);
        for (const Summary& row : rows)
            EXPECT_FALSE(row.isWithoutSummary()) << row.title().toStdString();
        for (const QString& folder : folders)
            waitUntil([&] { return !QFileInfo::exists(folder); }); // it goes once its summary is stored
    }
};

class IrisAskedMeetingSummaryTest : public IrisMeetingSummaryTest {
protected:
    [[nodiscard]] bool automatic() const override { return false; }
};

class IrisAutomaticMeetingSummaryTest : public IrisMeetingSummaryTest {
protected:
    [[nodiscard]] bool automatic() const override { return true; }
};

TEST_F(IrisAskedMeetingSummaryTest, ThreeMeetingsWithTheirSummariesLeftOpen) {
    threeMeetingsWithTheirSummariesLeftOpen();
}

TEST_F(IrisAutomaticMeetingSummaryTest, ThreeMeetingsWithTheirSummariesLeftOpen) {
    threeMeetingsWithTheirSummariesLeftOpen();
}

TEST_F(IrisAskedMeetingSummaryTest, AMeetingEndedWhileTheLastIsWrittenIsSummarisedBehindItsCard) {
    aMeetingEndedWhileTheLastIsWrittenIsSummarisedBehindItsCard();
}

TEST_F(IrisAutomaticMeetingSummaryTest, AMeetingEndedWhileTheLastIsWrittenIsSummarisedBehindItsCard) {
    aMeetingEndedWhileTheLastIsWrittenIsSummarisedBehindItsCard();
}

TEST_F(IrisAskedMeetingSummaryTest, TwoRecoveredMeetingsAndANewOneAreSummarisedWithoutAClose) {
    twoRecoveredMeetingsAndANewOneWithoutAClose();
}

TEST_F(IrisAutomaticMeetingSummaryTest, TwoRecoveredMeetingsAndANewOneAreSummarisedWithoutAClose) {
    twoRecoveredMeetingsAndANewOneWithoutAClose();
}
