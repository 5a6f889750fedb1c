#pragma once

// Turns a microphone that another application starts using into a recorded,
// transcribed and titled meeting, handed to the summary engine. Registered
// with the mediator as "MeetingsEngine", third of the four engines.
//
//   auto engine = std::make_shared<MeetingsEngine>(MeetingsEngine::Environment{
//       iris, defaults, notifications, microphoneUse, audioCapture, factory, clock});
//   mediator.registerObject(engine);
//   engine->start();                        // once the application goes on launching
//   ...                                     // the Iris panel's buttons:
//   co_await engine->confirmRecording();    // "Record Audio"
//   co_await engine->stopRecording();       // "Don't Record Audio"
//
// When the microphone watcher reports use, the engine starts the recording
// engine (system audio and microphone into two WAVE files in a fresh
// "meetings-<UUID>" folder) and the live transcriber, takes the task lock and
// asks the user through the Iris panel ("meetingStarted"), or shows
// "recordingMeeting" when automatic recording is on. When the microphone goes
// quiet (or the capture stops, or the user declines) the recording stops.
// A meeting the user kept (or that automatic recording keeps) is cleaned,
// titled by the language model, written to "transcripts" and submitted as
// `summaryAvailable`; any other recording is deleted unheard. The meeting's
// WAVE folder is removed either way.
//
// Safety rules beyond the happy path: a recording is kept only with the
// user's yes or the automatic-recording setting, and deleted only with the
// user's no ("Don't Record Audio"); overlapping stops finish a meeting once;
// the Iris panel is reset only while this engine holds the task lock, so
// another engine's panel is never wiped. A finished summary on screen gives
// the panel up to a meeting (the summary engine yields the lock). While a
// task in progress holds the panel, the meeting is recorded all the same and
// the user is asked once the panel frees (or yields); a meeting that ends
// unanswered, asked or not, waits, its recording kept, for the answer, which
// covers every meeting not answered yet. Only one Kavro of the user records a
// meeting (the recording claim, when given), however many are open.
//
// A kept meeting is never lost with the process: its folder is marked
// ("confirmed"), and when the application quits mid-meeting its files are
// finished and left, without waiting for a transcription under way. Once its
// transcript is written, the folder records it and loses its recordings; it
// goes only when the summary engine reports the meeting's summary stored
// (`summaryFinished`) or failed for good (`summaryFailed`); a failure that
// may pass (the model server failed or was out of reach) keeps the meeting
// and hands it over again after a wait. The record names the identifier the
// summary is stored under, so a meeting is never summarised twice. At the
// next start the engine claims what the previous run left in "meetings"
// (RecordingFolders): unkept recordings are deleted, kept ones wait for
// recoverInterruptedMeetings(), which hands a recorded transcript over again
// as it is (or lets it go when its summary is stored already), and repairs,
// transcribes and titles a recording like a finished meeting. Only the times
// the summary's model was asked count, over all runs: after
// kMaxSummaryAttempts, or a failure trying again would not mend, the meeting
// is given up: kept without a summary, with its transcript, where the stored
// summaries are listed, and its folder goes.
//
// The speech recogniser is loaded on the recogniser worker's thread when a
// meeting begins (or a recovery needs it) and kept while meetings follow; a
// meeting starts and is offered without waiting for it.
//
// Threads: main thread only. Every operation is started and awaited there;
// microphone reports and capture callbacks arrive there.

#include "foundation/detached_work.h"
#include "foundation/interval_timer.h"
#include "foundation/worker_call.h"
#include "mediator/managed_object.h"
#include "meetings/recording_callback_delegate.h"
#include "meetings/recording_folders.h"
#include "meetings/transcription_blob.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QLatin1String>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QThreadPool>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kavro {

class AppNotifications;
class AudioRecordingEngine;
class Clock;
class SummaryPipeline;
class IrisManager;
class IrisViewState;
class LanguageModelFactory;
class MicrophoneWatcher;
class RealtimeWhisper;
class RecognizerWorker;
class RecordingClaim;
class SpeechRecognizer;
class UserDefaults;

namespace platform {
class AudioCapture;
class MicrophoneUse;
} // namespace platform

class MeetingsEngine final : public QObject, public ManagedObject, public RecordingCallbackDelegate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingsEngine)

public:
    static constexpr QLatin1String kManagedID{"MeetingsEngine"};
    // Times a meeting's summary model is asked, at most, over all runs.
    static constexpr int kMaxSummaryAttempts = 3;
    // The wait before a hand-over is tried again after a failure that may
    // pass, growing fourfold with each such failure in a run, up to the longest.
    static constexpr std::chrono::seconds kFirstRetryDelay{30};
    static constexpr std::chrono::seconds kLongestRetryDelay{30 * 60};

    struct Environment {
        IrisManager& irisManager;
        // "enabledAutomaticMeetingRecordings", read at each activation.
        const UserDefaults& defaults;
        // Where "whisper_not_installed" is posted.
        AppNotifications& notifications;
        // Which other applications record; must outlive the engine.
        platform::MicrophoneUse& microphoneUse;
        // The recording engines' captures; must outlive the engine.
        platform::AudioCapture& audioCapture;
        // Chooses the model that titles each meeting.
        std::shared_ptr<const LanguageModelFactory> languageModelFactory;
        // The default title's date.
        const Clock& clock;
        // Loads the speech recogniser, on the recogniser worker's thread; none:
        // this machine's, chosen again for each meeting (RecognizerWorker::forThisMachine()).
        std::function<std::unique_ptr<SpeechRecognizer>()> makeRecognizer;
        // The live transcriber's tick; none: a Qt timer.
        std::function<std::unique_ptr<IntervalTimer>()> makeTimer;
        // The stored summaries: a transcript handed over again whose summary
        // is stored already (the run ended before its folder went) is not
        // summarised twice, and a meeting given up is kept there without a
        // summary. None: neither.
        std::shared_ptr<const SummaryPipeline> summaries = {};
        // A hand-over's wait before it is tried again; none: a Qt timer.
        std::function<std::unique_ptr<IntervalTimer>()> makeRetryTimer = {};
        // Held while this engine records a meeting, so that another Kavro of
        // the user, seeing the same microphone in use, leaves the meeting to
        // it. None: every engine records.
        std::shared_ptr<RecordingClaim> recordingClaim = {};
    };

    // Starts nothing: no file, watch, recording or recogniser until start().
    explicit MeetingsEngine(Environment environment, QObject* parent = nullptr);
    ~MeetingsEngine() override;

    // Claims what an earlier run left in the "meetings" folder (deleting
    // recordings nobody kept), subscribes to the microphone watcher and starts
    // making the first recording engine; returns at once. Only the first call
    // does anything.
    void start();
    [[nodiscard]] bool isStarted() const { return m_microphoneWatcher != nullptr; }

    // "MeetingsEngine".
    [[nodiscard]] QString managedID() const override;
    // Handles no state: always false. Learns from `summaryStarted` that a
    // meeting's model is asked (an attempt, counted in its record), from
    // `summaryFinished` that its summary is stored, and from `summaryFailed`
    // that it failed: a failure that may pass is tried again later (while
    // attempts are left), any other gives the meeting up, kept without a summary.
    [[nodiscard]] QCoro::Task<bool> respondToStateChange(MediatorStateChange state) override;

    // Starts a recording and asks the user (or confirms it at once).
    [[nodiscard]] QCoro::Task<void> activateMicrophone();
    // Starts the recording engine and the live transcriber. Throws the
    // recording engine's or the recogniser's error.
    [[nodiscard]] QCoro::Task<void> startRecording();
    // "Record Audio": the meeting is kept, and so are those that ended
    // unanswered (each transcribed from its recording); the panel empties and
    // the lock is freed.
    [[nodiscard]] QCoro::Task<void> confirmRecording();
    // "Don't Record Audio": ends the recording; a kept meeting becomes a
    // transcript and a `summaryAvailable`, a meeting not kept yet is deleted,
    // with those that ended unanswered. Calls that overlap finish the meeting
    // once. Throws the failing step's error.
    [[nodiscard]] QCoro::Task<void> stopRecording();
    // The microphone went quiet: frees the lock and stops in a task of its own.
    void deActivateMicrophone();
    // The microphone went quiet while the recording started: the stop it
    // asked for comes now, unless it is in use again.
    void catchUpWithTheMicrophone();
    // Replaces the recording engine and the live transcriber with fresh ones.
    [[nodiscard]] QCoro::Task<void> initializeRecordingEngine();

    // The meeting's segments become its pieces, transcript file, title and
    // `summaryAvailable`; with the meeting's `folder`, the transcript (where it
    // goes, its pieces and the identifier its summary will be stored under) is
    // recorded there before its file is made, the recordings are deleted once
    // it is written, and the folder waits for the summary. Nothing happens for
    // a meeting without speech (false). Throws when the transcript or its
    // record cannot be written.
    [[nodiscard]] QCoro::Task<bool> processTranscriptions(std::vector<TranscriptionBlob> transcriptions,
                                                          RecordingFolders::Leftover folder = {});
    // The model's title for `content`; none when its answer holds no
    // "Title:". Throws the model's error.
    [[nodiscard]] QCoro::Task<std::optional<QString>> generateMeetingName(QString content);

    // RecordingCallbackDelegate: the capture stopped; each stops in a task.
    void userForcedStop() override;
    void errorEncountered(const Error& error) override;

    // Turns the kept meetings an earlier run did not finish into transcripts
    // and `summaryAvailable`s, one after the other, in a task of its own;
    // returns at once. Call it once the summary engine can take them. A
    // meeting whose recording cannot be transcribed yet (no recogniser) stays
    // for the next start. Only the first call does anything.
    void recoverInterruptedMeetings();
    // The application quits: a recording in progress is finished at once and
    // left for the next start (only a kept one is recovered then), and every
    // transcription under way ends at the recogniser's next check, its work
    // left to the next start too. The application calls it as the process
    // ends normally, whatever ended it (a quit, a quit signal, the display
    // gone), before the end comes.
    void applicationWillQuit();

    // State, for the panel and tests.
    [[nodiscard]] bool isRecording() const { return m_isRecording; }
    // Whether the work the engine started on its own (starting the recording
    // engine, answering the microphone, recovering meetings) has ended.
    [[nodiscard]] bool isIdle() const { return m_detached.isIdle(); }
    // None before start().
    [[nodiscard]] MicrophoneWatcher* microphoneWatcher() const { return m_microphoneWatcher.get(); }
    [[nodiscard]] RecognizerWorker& recognizerWorker() const { return *m_recognizerWorker; }
    // Folders of meetings whose transcript waits for its summary.
    [[nodiscard]] QStringList foldersAwaitingSummary() const;
    // Folders of meetings that ended before the user answered whether to keep them.
    [[nodiscard]] QStringList foldersAwaitingAnswer() const;
    [[nodiscard]] AudioRecordingEngine* recordingEngine() const { return m_recordingEngine.get(); }
    [[nodiscard]] RealtimeWhisper* realtimeWhisper() const { return m_realtimeWhisper.get(); }

signals:
    // A kept meeting's transcript was written and submitted.
    void transcriptWritten(const QString& path);
    // A meeting ended: its recording is gone (kept or not), and the
    // transcript of a kept one waits for its summary.
    void meetingFinished();
    // A meeting's summary was stored (or failed) and its folder is gone.
    void meetingSummarized(const QString& transcriptPath);
    // recoverInterruptedMeetings() has dealt with every leftover meeting.
    void interruptedMeetingsRecovered();

private:
    void onMicrophoneChanged(bool active);
    // The meeting being recorded is one to keep; marks its folder.
    void keepMeeting();
    // The meeting being recorded waits for the user's answer: neither kept nor declined.
    [[nodiscard]] bool isRecordingUnanswered() const;
    [[nodiscard]] bool hasUnanswered() const { return isRecordingUnanswered() || !m_unanswered.empty(); }
    // Asks about the unanswered meetings once the task lock frees or is yielded.
    void askWhenPanelFrees();
    // Offers the meetings that the task lock kept from being offered.
    void offerWaitingMeeting();
    // The microphone went quiet or the capture stopped: a kept meeting is
    // finished, an unanswered one keeps its recording for the answer.
    [[nodiscard]] QCoro::Task<void> endMeeting();
    // Transcribes and hands over the meetings that ended unanswered, now kept.
    [[nodiscard]] QCoro::Task<void> keepEndedMeetings(std::vector<RecordingFolders::Leftover> meetings);
    // Lets another instance record, unless this one is recording.
    void releaseClaimUnlessRecording();
    [[nodiscard]] QCoro::Task<void> recoverLeftovers();
    // True when a transcript was submitted.
    [[nodiscard]] QCoro::Task<bool> recoverMeeting(RecordingFolders::Leftover leftover);
    // Hands the recorded transcript of `leftover` to the summary engine again
    // (or gives it up, or lets it go when its summary is stored already); its
    // folder then waits for the summary.
    [[nodiscard]] QCoro::Task<void> resubmitTranscript(RecordingFolders::Leftover leftover,
                                                       RecordingFolders::TranscriptRecord record);
    // Whether a summary (not an entry without one) is stored under `id`; false without a database.
    [[nodiscard]] QCoro::Task<bool> isSummaryStored(QString id);
    // Submits `summaryAvailable` for the transcript at `path`, to be stored
    // under `summaryID`; its folder, if any, waits for the summary.
    void submitTranscript(const QString& path, const QList<SummarySourcePiece>& pieces,
                          const QString& summaryID, RecordingFolders::Leftover folder);
    // The summary engine's word on the transcript at `url`.
    void summaryAsked(const QUrl& url);
    void summaryStored(const QUrl& url);
    [[nodiscard]] QCoro::Task<void> summaryFailed(QUrl url, bool transient);
    // Removes a finished meeting's folder off the main thread, keeping it
    // locked until it is gone; a failure is only logged.
    void removeLater(RecordingFolders::Leftover leftover);
    // Hands the transcript at `url` over again, after its wait.
    void retryHandOver(const QUrl& url);
    // Keeps the meeting of `leftover` without a summary (where the stored
    // summaries are listed), then lets its folder go.
    [[nodiscard]] QCoro::Task<void> giveUp(RecordingFolders::Leftover leftover,
                                           RecordingFolders::TranscriptRecord record);
    // A new recogniser load failed while a meeting went on.
    [[nodiscard]] QCoro::Task<void> watchRecognizerLoad();
    void reportRecognizerFailure(const std::exception_ptr& failure);
    [[nodiscard]] bool holdsTaskLock() const;
    [[nodiscard]] QCoro::Task<void> endPrompt();
    [[nodiscard]] QCoro::Task<void> finishMeeting();
    [[nodiscard]] QCoro::Task<void> updateIris(IrisViewState state);
    [[nodiscard]] QCoro::Task<void> showError(std::exception_ptr error);

    // Once what an earlier run left is claimed, makes the first recording
    // engine, unless it is made already.
    [[nodiscard]] QCoro::Task<void> firstRecordingEngine();
    static QCoro::Task<void> initializeFor(QPointer<MeetingsEngine> self);
    static QCoro::Task<void> activateFor(QPointer<MeetingsEngine> self);
    static QCoro::Task<void> recoverFor(QPointer<MeetingsEngine> self);
    static QCoro::Task<void> watchRecognizerFor(QPointer<MeetingsEngine> self);
    static QCoro::Task<void> giveUpFor(QPointer<MeetingsEngine> self, RecordingFolders::Leftover leftover,
                                       RecordingFolders::TranscriptRecord record);
    static QCoro::Task<void> keepEndedFor(QPointer<MeetingsEngine> self,
                                          std::vector<RecordingFolders::Leftover> meetings);
    // Stops the recording; a failure shows in the panel and is logged under
    // `failureMessage`, in the order `errorFirst` says.
    static QCoro::Task<void> stopFor(QPointer<MeetingsEngine> self, const char* failureMessage,
                                     bool errorFirst);

    Environment m_environment;
    DetachedWork m_detached;
    std::shared_ptr<RecognizerWorker> m_recognizerWorker;
    std::unique_ptr<MicrophoneWatcher> m_microphoneWatcher;
    std::shared_ptr<AudioRecordingEngine> m_recordingEngine;
    std::shared_ptr<RealtimeWhisper> m_realtimeWhisper;
    bool m_firstChange = false;
    bool m_madeFirstEngine = false;
    bool m_isRecording = false;
    // The recording engine opens its files and starts its captures: a stop
    // asked for meanwhile finds nothing to stop yet.
    bool m_recordingStarting = false;
    bool m_wentQuietWhileStarting = false;
    // The current recording may be kept: the user said yes, or recordings are automatic.
    bool m_meetingConfirmed = false;
    // The user said no to the current recording: its stop deletes it.
    bool m_meetingDeclined = false;
    // Our prompt or notice is in the Iris panel. The microphone going quiet
    // frees the lock just before its stop takes the prompt down.
    bool m_promptShown = false;
    // The recording engine whose meeting a stop is finishing.
    const AudioRecordingEngine* m_finishingEngine = nullptr;
    // A meeting could not be offered while another task held the lock: it is
    // offered when the lock frees or is yielded.
    bool m_offerWhenLockFrees = false;
    // Meetings that ended before the user answered, their folders held, oldest first.
    std::vector<RecordingFolders::Leftover> m_unanswered;
    // The meetings' file work (claiming what an earlier run left, records,
    // transcripts, removing folders), one step at a time, off the main
    // thread: a disk that takes its time never stalls the window.
    QThreadPool m_files;
    // Kept meetings an earlier run left, once claimed; held until recovered.
    QFuture<Outcome<std::vector<RecordingFolders::Leftover>>> m_claim;
    bool m_recoveryStarted = false;
    // Meetings whose transcript the summary engine has, and their folders.
    struct AwaitingSummary {
        QUrl url;
        RecordingFolders::Leftover folder;
        // Failures that may pass, in this run; the next wait grows with them.
        int transientFailures = 0;
        // Runs while the hand-over waits to be tried again.
        std::unique_ptr<IntervalTimer> retry = {};
    };
    std::vector<AwaitingSummary> m_awaitingSummaries;
    // Lends this engine to the recording engines as a weakly held delegate.
    std::shared_ptr<int> m_delegateLifetime;
};

} // namespace kavro
