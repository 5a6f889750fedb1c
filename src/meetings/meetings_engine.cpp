#include "meetings/meetings_engine.h"

#include "foundation/app_notifications.h"
#include "foundation/clock.h"
#include "foundation/failure_cases.h"
#include "foundation/interval_timer.h"
#include "foundation/log.h"
#include "foundation/user_defaults.h"
#include "foundation/utilities.h"
#include "foundation/view_appropriate_error.h"
#include "llm/language_model.h"
#include "llm/language_model_factory.h"
#include "llm/text_chunker.h"
#include "mediator/iris_manager.h"
#include "mediator/iris_view_state.h"
#include "mediator/mediator.h"
#include "meetings/audio_recording_engine.h"
#include "meetings/meeting_transcript.h"
#include "meetings/meetings_errors.h"
#include "meetings/meetings_texts.h"
#include "meetings/microphone_watcher.h"
#include "meetings/realtime_whisper.h"
#include "meetings/recognizer_worker.h"
#include "meetings/recording_claim.h"
#include "meetings/speech_recognizer.h"
#include "summarization/summary_pipeline.h"

#include <QCoro/QCoroFuture>

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace kavro {

namespace {

QString text(const char* constant) {
    return QString::fromLatin1(constant);
}

void removeFolder(const QString& path) {
    if (QFileInfo::exists(path) && !QDir(path).removeRecursively())
        throw FileSystemError(QStringLiteral("Could not remove the folder %1").arg(path), EIO);
}

// Removes a finished meeting's folder; a failure is only logged (nothing is
// lost, and the next start deals with what is left).
void removeFolderQuietly(const QString& path) {
    try {
        removeFolder(path);
    } catch (const std::exception& error) {
        KLOG(LogLevel::kRecoverable, MeetingsTexts::kCouldNotRemoveMeetingFiles, error);
    }
}

// Whether `path` names a file directly inside `folder`.
bool isDirectlyInside(const QString& path, const QString& folder) {
    return QFileInfo(path).absolutePath() == QFileInfo(folder).absoluteFilePath();
}

} // namespace

MeetingsEngine::MeetingsEngine(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_delegateLifetime(std::make_shared<int>(0)) {
    // The machine's own recogniser is chosen again for each meeting: a model
    // downloaded meanwhile transcribes the next one.
    m_recognizerWorker = m_environment.makeRecognizer
                             ? std::make_shared<RecognizerWorker>(m_environment.makeRecognizer)
                             : RecognizerWorker::forThisMachine();
    m_files.setMaxThreadCount(1);
}

void MeetingsEngine::start() {
    if (m_microphoneWatcher)
        return;
    // What the last run left: recordings nobody kept go now; kept ones (the
    // process ended mid-meeting, or their stop failed) wait for recovery.
    // Claimed off the main thread (deleting recordings takes the disk's
    // time), and before the first recording folder is made, which waits for
    // the "meetings" folder the claim locks.
    m_claim = startOnWorker(&m_files, [] {
        std::vector<RecordingFolders::Leftover> leftovers;
        try {
            const QString meetings = Utilities::meetingsDirectory();
            Utilities::makeFolder(meetings);
            leftovers = RecordingFolders::claimLeftovers(meetings);
            for (const RecordingFolders::Leftover& leftover : leftovers)
                KLOG_WITH(LogOptions{.separator = QString()}, LogLevel::kLifecycle,
                          MeetingsTexts::kFoundInterruptedMeeting, leftover.folder);
        } catch (const std::exception&) {
            // No application-support folder: nothing to claim.
        }
        return leftovers;
    });

    m_microphoneWatcher = std::make_unique<MicrophoneWatcher>(m_environment.microphoneUse);
    m_microphoneWatcher->subscribe(this, [this](bool active) { onMicrophoneChanged(active); });
    m_detached.start(initializeFor(this), MeetingsTexts::kFailedToStartRecording);
}

MeetingsEngine::~MeetingsEngine() {
    m_delegateLifetime.reset();
    // No transcription outlives the engine: what it would have heard is in the files.
    m_recognizerWorker->stopAll();
    if (m_recordingEngine)
        m_recordingEngine->invalidate();
}

QStringList MeetingsEngine::foldersAwaitingSummary() const {
    QStringList folders;
    for (const AwaitingSummary& awaiting : m_awaitingSummaries)
        folders.append(awaiting.folder.folder);
    return folders;
}

QStringList MeetingsEngine::foldersAwaitingAnswer() const {
    QStringList folders;
    for (const RecordingFolders::Leftover& meeting : m_unanswered)
        folders.append(meeting.folder);
    return folders;
}

QString MeetingsEngine::managedID() const {
    return kManagedID;
}

QCoro::Task<bool> MeetingsEngine::respondToStateChange(MediatorStateChange state) {
    // Heard, never handled: the embedding engine takes the finished summary.
    if (const auto* started = std::get_if<SummaryStartedChange>(&state))
        summaryAsked(started->url);
    else if (const auto* finished = std::get_if<SummaryFinishedChange>(&state))
        summaryStored(finished->summary.url());
    else if (const auto* failed = std::get_if<SummaryFailedChange>(&state))
        co_await summaryFailed(failed->url, failed->transient);
    co_return false;
}

void MeetingsEngine::summaryAsked(const QUrl& url) {
    const auto found = std::find_if(m_awaitingSummaries.begin(), m_awaitingSummaries.end(),
                                    [&url](const AwaitingSummary& awaiting) { return awaiting.url == url; });
    if (found == m_awaitingSummaries.end())
        return;
    // Counted before the model answers: a run the model's answer ends (a
    // crash) counts too, so a transcript that crashes every run is given up.
    (void)startOnWorker(&m_files, [folder = found->folder.folder] {
        std::optional<RecordingFolders::TranscriptRecord> record =
            RecordingFolders::readTranscriptRecord(folder);
        if (!record)
            return;
        ++record->summaryAttempts;
        try {
            RecordingFolders::writeTranscriptRecord(folder, *record);
        } catch (const std::exception& error) {
            KLOG(LogLevel::kRecoverable, MeetingsTexts::kCouldNotCountAttempt, error);
        }
    });
}

void MeetingsEngine::removeLater(RecordingFolders::Leftover leftover) {
    // The folder stays locked, ours, until it is gone.
    (void)startOnWorker(&m_files, [leftover = std::move(leftover)] { removeFolderQuietly(leftover.folder); });
}

void MeetingsEngine::summaryStored(const QUrl& url) {
    const auto found = std::find_if(m_awaitingSummaries.begin(), m_awaitingSummaries.end(),
                                    [&url](const AwaitingSummary& awaiting) { return awaiting.url == url; });
    if (found == m_awaitingSummaries.end())
        return;
    const AwaitingSummary ended = std::move(*found);
    m_awaitingSummaries.erase(found);
    KLOG_WITH(LogOptions{.separator = QString()}, LogLevel::kLifecycle, MeetingsTexts::kMeetingSummaryStored,
              ended.folder.folder);
    removeLater(ended.folder);
    emit meetingSummarized(url.toLocalFile());
}

QCoro::Task<void> MeetingsEngine::summaryFailed(QUrl url, bool transient) {
    QPointer<MeetingsEngine> self(this);
    const auto awaiting = [this, &url] {
        return std::find_if(m_awaitingSummaries.begin(), m_awaitingSummaries.end(),
                            [&url](const AwaitingSummary& awaiting) { return awaiting.url == url; });
    };
    if (awaiting() == m_awaitingSummaries.end())
        co_return;
    // Read after every attempt counted so far.
    auto reading = startOnWorker(&m_files, [folder = awaiting()->folder.folder] {
        return RecordingFolders::readTranscriptRecord(folder);
    });
    std::optional<RecordingFolders::TranscriptRecord> record = unwrap(co_await reading);
    if (!self)
        co_return;
    const auto found = awaiting();
    if (found == m_awaitingSummaries.end())
        co_return;
    if (record && transient && record->summaryAttempts < kMaxSummaryAttempts) {
        // The model server failed or was out of reach: the meeting waits and is tried again.
        const auto grown = kFirstRetryDelay * (1LL << (2 * std::min(found->transientFailures, 8)));
        const std::chrono::seconds delay = std::min<std::chrono::seconds>(grown, kLongestRetryDelay);
        ++found->transientFailures;
        KLOG_WITH(LogOptions{.separator = QString()}, LogLevel::kRecoverable,
                  MeetingsTexts::kTryingSummaryAgainIn, static_cast<qint64>(delay.count()),
                  MeetingsTexts::kSecondsFor, url.toLocalFile());
        if (!found->retry)
            found->retry = m_environment.makeRetryTimer ? m_environment.makeRetryTimer()
                                                        : std::make_unique<QtIntervalTimer>();
        QPointer<MeetingsEngine> self(this);
        found->retry->start(delay, [self, url] {
            if (self)
                self->retryHandOver(url);
        });
        co_return;
    }
    AwaitingSummary ended = std::move(*found);
    m_awaitingSummaries.erase(found);
    if (!record) {
        removeLater(std::move(ended.folder));
        emit meetingSummarized(url.toLocalFile());
        co_return;
    }
    m_detached.start(giveUpFor(this, std::move(ended.folder), std::move(*record)),
                     MeetingsTexts::kCouldNotKeepWithoutSummary);
}

void MeetingsEngine::retryHandOver(const QUrl& url) {
    const auto found = std::find_if(m_awaitingSummaries.begin(), m_awaitingSummaries.end(),
                                    [&url](const AwaitingSummary& awaiting) { return awaiting.url == url; });
    if (found == m_awaitingSummaries.end())
        return;
    found->retry->stop();
    std::optional<RecordingFolders::TranscriptRecord> record =
        RecordingFolders::readTranscriptRecord(found->folder.folder);
    Mediator* mediator = this->mediator();
    if (!record || mediator == nullptr)
        return; // the folder waits for the next start
    KLOG_WITH(LogOptions{.separator = QString()}, LogLevel::kLifecycle,
              MeetingsTexts::kHandingTranscriptOverAgain, record->transcriptPath);
    mediator->submitStateUpdate(SummaryAvailableChange{url, record->source, record->summaryID});
}

QCoro::Task<void> MeetingsEngine::giveUp(RecordingFolders::Leftover leftover,
                                         RecordingFolders::TranscriptRecord record) {
    QPointer<MeetingsEngine> self(this);
    KLOG_WITH(LogOptions{.separator = QString()}, LogLevel::kFailure, MeetingsTexts::kGivingUpMeetingSummary,
              record.transcriptPath);
    if (const std::shared_ptr<const SummaryPipeline> summaries = m_environment.summaries) {
        // Not an orphan file: the meeting is listed with its transcript, and
        // summarising it later replaces it.
        SummaryPipeline::Finished unsummarised{
            QUrl::fromLocalFile(record.transcriptPath),
            DownloadedContent{QFileInfo(record.transcriptPath).completeBaseName(),
                              MeetingTranscript::transcriptText(record.source), SummaryType::meeting},
            {},
            record.source,
            record.summaryID.isEmpty() ? newSummaryIdentifier() : record.summaryID};
        std::exception_ptr failure;
        try {
            co_await summaries->storeWithoutSummary(std::move(unsummarised));
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (failure) {
            // The folder stays: the next start gives it up again.
            KLOG(LogLevel::kFailure, MeetingsTexts::kCouldNotKeepWithoutSummary, failure);
            co_return;
        }
        KLOG_WITH(LogOptions{.separator = QString()}, LogLevel::kLifecycle,
                  MeetingsTexts::kKeptWithoutSummary, record.transcriptPath);
    }
    removeLater(std::move(leftover));
    emit meetingSummarized(record.transcriptPath);
}

void MeetingsEngine::onMicrophoneChanged(bool active) {
    if (!m_firstChange) {
        m_firstChange = true;
        if (!active) {
            KLOG(LogLevel::kLifecycle, MeetingsTexts::kMicrophoneNotActiveFirst);
            return;
        }
        KLOG(LogLevel::kLifecycle, MeetingsTexts::kMicrophoneAlreadyActive);
    } else if (!active) {
        deActivateMicrophone();
        return;
    }
    // A recording still starting is caught up with once it has started.
    if (mediator() == nullptr || m_isRecording || m_recordingStarting)
        return;
    m_detached.start(activateFor(this), MeetingsTexts::kFailedToActivateMicrophone);
}

QCoro::Task<void> MeetingsEngine::initializeRecordingEngine() {
    if (auto previous = std::exchange(m_recordingEngine, nullptr))
        previous->invalidate();
    // The transcriber reads the previous engine's files: it goes with it.
    m_realtimeWhisper.reset();
    m_finishingEngine = nullptr;
    m_meetingConfirmed = false;
    m_meetingDeclined = false;
    KLOG(LogLevel::kLifecycle, MeetingsTexts::kInitializingRecordingEngine);
    try {
        const QString folder = AudioRecordingEngine::newRecordingDirectory(Utilities::meetingsDirectory());
        auto engine = std::make_shared<AudioRecordingEngine>(folder, m_environment.audioCapture);
        engine->setDelegate(std::shared_ptr<RecordingCallbackDelegate>(m_delegateLifetime, this));
        RealtimeWhisper::Environment whisperEnvironment{
            .fileProvider = engine.get(),
            .recognizer = m_recognizerWorker,
            .timer = m_environment.makeTimer ? m_environment.makeTimer() : nullptr,
        };
        m_realtimeWhisper = std::make_shared<RealtimeWhisper>(std::move(whisperEnvironment));
        m_recordingEngine = std::move(engine);
    } catch (...) {
        KLOG(LogLevel::kFailure, MeetingsTexts::kFailedToStartRecording, std::current_exception());
    }
    co_return;
}

QCoro::Task<void> MeetingsEngine::activateMicrophone() {
    QPointer<MeetingsEngine> self(this);
    KLOG(LogLevel::kLifecycle, MeetingsTexts::kMicrophoneActivated);
    // Another Kavro of this user records it: one recording, one summary.
    if (const auto& claim = m_environment.recordingClaim; claim && !claim->tryTake()) {
        KLOG(LogLevel::kLifecycle, MeetingsTexts::kAnotherInstanceRecords);
        co_return;
    }

    std::exception_ptr failure;
    try {
        co_await startRecording();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        m_isRecording = false;
        releaseClaimUnlessRecording();
        if (failureHasCase<WhisperError>(failure, WhisperErrorCase::couldNotInitializeContext)) {
            KLOG(LogLevel::kLifecycle, MeetingsTexts::kWhisperNotDownloaded);
            m_environment.notifications.post(QString::fromLatin1(AppNotificationName::whisperNotInstalled));
        } else {
            KLOG(LogLevel::kFailure, MeetingsTexts::kFailedToActivateMicrophone, failure);
            co_await showError(failure);
        }
        co_return;
    }

    const bool automatic = m_environment.defaults.enabledAutomaticMeetingRecordings();
    Mediator* mediator = this->mediator();
    // A finished summary on screen yields the lock: the meeting takes the panel from it.
    if (mediator == nullptr || !mediator->gainTaskLock(*this)) {
        KLOG(LogLevel::kRecoverable, MeetingsTexts::kUnableToGainTaskLock);
        if (automatic) {
            keepMeeting(); // the setting is the user's yes
            co_return;
        }
        // A task in progress keeps the panel: the meeting goes on being
        // recorded, and the user is asked once the panel frees.
        KLOG(LogLevel::kRecoverable, MeetingsTexts::kAskingWhenPanelFrees);
        askWhenPanelFrees();
        co_return;
    }
    if (automatic) {
        KLOG(LogLevel::kLifecycle, MeetingsTexts::kSkippingUserPrompt);
        keepMeeting();
        m_promptShown = true;
        co_await updateIris(IrisViewState::recordingMeeting());
    } else {
        KLOG(LogLevel::kLifecycle, MeetingsTexts::kAskingUser);
        m_promptShown = true;
        co_await updateIris(IrisViewState::meetingStarted());
    }
}

QCoro::Task<void> MeetingsEngine::startRecording() {
    QPointer<MeetingsEngine> self(this);
    KLOG(LogLevel::kLifecycle, MeetingsTexts::kStartRecording);
    if (m_isRecording) {
        KLOG(LogLevel::kLifecycle, MeetingsTexts::kNotInitializingWhileRecording);
        co_return;
    }
    m_isRecording = true;
    m_meetingConfirmed = false;
    // A meeting under way at the start waits for the first recording engine.
    co_await firstRecordingEngine();
    if (!self)
        co_return;
    const auto engine = m_recordingEngine;
    const auto whisper = m_realtimeWhisper;
    if (engine) {
        m_recordingStarting = true;
        try {
            co_await engine->record();
        } catch (...) {
            if (self)
                m_recordingStarting = false;
            KLOG_WITH(LogOptions{.separator = QString()}, LogLevel::kFailure,
                      MeetingsTexts::kFailedToStartRecordingColon, std::current_exception());
            throw;
        }
        if (!self)
            co_return;
        m_recordingStarting = false;
    }
    if (whisper) {
        try {
            whisper->start();
        } catch (...) {
            KLOG_WITH(LogOptions{.separator = QString()}, LogLevel::kFailure,
                      MeetingsTexts::kFailedToStartRecordingColon, std::current_exception());
            throw;
        }
        // The meeting goes on while the recogniser loads; a load that fails
        // is reported as a failed start would be.
        if (!m_recognizerWorker->isLoaded())
            m_detached.start(watchRecognizerFor(self), MeetingsTexts::kFailedToStartRecording);
    }
}

QCoro::Task<void> MeetingsEngine::watchRecognizerLoad() {
    QPointer<MeetingsEngine> self(this);
    const std::shared_ptr<RecognizerWorker> worker = m_recognizerWorker;
    std::exception_ptr failure;
    try {
        co_await worker->load();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && failure)
        reportRecognizerFailure(failure);
}

void MeetingsEngine::reportRecognizerFailure(const std::exception_ptr& failure) {
    if (failureHasCase<SpeechRecognizerError>(failure, SpeechRecognizerErrorCase::stopped))
        return; // the application quits
    KLOG_WITH(LogOptions{.separator = QString()}, LogLevel::kFailure,
              MeetingsTexts::kFailedToStartRecordingColon, failure);
    if (failureHasCase<WhisperError>(failure, WhisperErrorCase::couldNotInitializeContext)) {
        KLOG(LogLevel::kLifecycle, MeetingsTexts::kWhisperNotDownloaded);
        m_environment.notifications.post(QString::fromLatin1(AppNotificationName::whisperNotInstalled));
    }
}

QCoro::Task<void> MeetingsEngine::confirmRecording() {
    QPointer<MeetingsEngine> self(this);
    KLOG(LogLevel::kLifecycle, MeetingsTexts::kConfirmRecording);
    if (isRecordingUnanswered())
        keepMeeting();
    m_offerWhenLockFrees = false;
    // The yes covers the meetings that ended before it.
    std::vector<RecordingFolders::Leftover> ended = std::exchange(m_unanswered, {});
    co_await endPrompt();
    if (!self || ended.empty())
        co_return;
    m_detached.start(keepEndedFor(this, std::move(ended)), MeetingsTexts::kFailedToRecoverMeeting);
}

bool MeetingsEngine::isRecordingUnanswered() const {
    return m_recordingEngine && m_recordingEngine->isRecording() && !m_meetingConfirmed && !m_meetingDeclined;
}

QCoro::Task<void> MeetingsEngine::keepEndedMeetings(std::vector<RecordingFolders::Leftover> meetings) {
    QPointer<MeetingsEngine> self(this);
    for (RecordingFolders::Leftover& meeting : meetings) {
        // Marked first: a run that ends from here on leaves it to the next start's recovery.
        auto marking =
            startOnWorker(&m_files, [folder = meeting.folder] { RecordingFolders::markConfirmed(folder); });
        std::exception_ptr failure;
        bool submitted = false;
        try {
            unwrap(co_await marking);
            if (!self)
                co_return;
            submitted = co_await recoverMeeting(meeting);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (failure) {
            KLOG(LogLevel::kFailure, MeetingsTexts::kFailedToRecoverMeeting, meeting.folder, failure);
            continue;
        }
        if (!submitted)
            removeLater(meeting);
    }
}

QCoro::Task<void> MeetingsEngine::keepEndedFor(QPointer<MeetingsEngine> self,
                                               std::vector<RecordingFolders::Leftover> meetings) {
    if (self)
        co_await self->keepEndedMeetings(std::move(meetings));
}

void MeetingsEngine::keepMeeting() {
    if (m_meetingConfirmed)
        return;
    m_meetingConfirmed = true;
    if (!m_recordingEngine)
        return;
    try {
        RecordingFolders::markConfirmed(m_recordingEngine->outputDirectory());
    } catch (const std::exception& error) {
        // The meeting is still kept in this run; only a crash would lose it.
        KLOG(LogLevel::kFailure, MeetingsTexts::kCouldNotMarkKept, error);
    }
}

void MeetingsEngine::askWhenPanelFrees() {
    Mediator* mediator = this->mediator();
    if (mediator == nullptr)
        return;
    m_offerWhenLockFrees = true;
    const auto connection = static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::UniqueConnection);
    connect(mediator, &Mediator::taskLockReleased, this, &MeetingsEngine::offerWaitingMeeting, connection);
    connect(mediator, &Mediator::taskLockYielded, this, &MeetingsEngine::offerWaitingMeeting, connection);
    // The lock may have freed, or been yielded, meanwhile.
    offerWaitingMeeting();
}

void MeetingsEngine::offerWaitingMeeting() {
    if (!m_offerWhenLockFrees)
        return;
    Mediator* mediator = this->mediator();
    if (mediator == nullptr || !mediator->gainTaskLock(*this))
        return; // taken again at once: wait for the next release
    m_offerWhenLockFrees = false;
    if (!hasUnanswered()) {
        // Answered (or declined) meanwhile: nothing left to ask.
        mediator->releaseTaskLock(*this);
        return;
    }
    KLOG(LogLevel::kLifecycle, MeetingsTexts::kOfferingWaitingMeeting);
    m_promptShown = true;
    m_detached.start(updateIris(IrisViewState::meetingStarted()), MeetingsTexts::kFailedToActivateMicrophone);
}

void MeetingsEngine::catchUpWithTheMicrophone() {
    if (!std::exchange(m_wentQuietWhileStarting, false) || !m_recordingEngine ||
        !m_recordingEngine->isRecording() || m_finishingEngine == m_recordingEngine.get())
        return;
    if (m_microphoneWatcher && m_microphoneWatcher->isMicrophoneActive()) {
        m_isRecording = true; // in use again: the meeting goes on
        return;
    }
    deActivateMicrophone();
}

void MeetingsEngine::deActivateMicrophone() {
    KLOG(LogLevel::kLifecycle, MeetingsTexts::kDeactivateSent);
    if (m_recordingStarting)
        m_wentQuietWhileStarting = true;
    m_isRecording = false;
    // A question still open keeps the panel until it is answered.
    if (!hasUnanswered()) {
        m_offerWhenLockFrees = false;
        if (Mediator* mediator = this->mediator())
            mediator->releaseTaskLock(*this);
    }
    m_detached.start(stopFor(this, MeetingsTexts::kFailedToStopMeeting, false),
                     MeetingsTexts::kFailedToStopMeeting);
}

QCoro::Task<void> MeetingsEngine::stopRecording() {
    QPointer<MeetingsEngine> self(this);
    KLOG(LogLevel::kLifecycle, MeetingsTexts::kStopRecordingCalled);
    // Before the user's yes this is the user's no: the recording goes unheard,
    // and with it every meeting that ended unanswered.
    if (isRecordingUnanswered())
        m_meetingDeclined = true;
    m_offerWhenLockFrees = false;
    for (RecordingFolders::Leftover& declined : std::exchange(m_unanswered, {})) {
        KLOG_WITH(LogOptions{.separator = QString()}, LogLevel::kLifecycle,
                  MeetingsTexts::kDiscardingRecording, declined.folder);
        removeLater(std::move(declined));
    }
    co_await endPrompt();
    if (!self)
        co_return;
    co_await finishMeeting();
    if (self)
        releaseClaimUnlessRecording();
}

QCoro::Task<void> MeetingsEngine::endMeeting() {
    QPointer<MeetingsEngine> self(this);
    KLOG(LogLevel::kLifecycle, MeetingsTexts::kStopRecordingCalled);
    // Only the user's no deletes a meeting: one not answered yet keeps its
    // recording, and the question stays on screen (or waits for the panel).
    if (!hasUnanswered())
        co_await endPrompt();
    if (!self)
        co_return;
    co_await finishMeeting();
    if (self)
        releaseClaimUnlessRecording();
}

void MeetingsEngine::releaseClaimUnlessRecording() {
    if (m_environment.recordingClaim && !m_recordingStarting &&
        !(m_recordingEngine && m_recordingEngine->isRecording()))
        m_environment.recordingClaim->release();
}

bool MeetingsEngine::holdsTaskLock() const {
    const Mediator* mediator = this->mediator();
    if (mediator == nullptr)
        return true; // no other engine's panel to keep
    return mediator->taskLockHolder() == managedID();
}

QCoro::Task<void> MeetingsEngine::endPrompt() {
    QPointer<MeetingsEngine> self(this);
    // Only our own prompt is taken down: while another engine holds the lock,
    // or once it is free again, the panel may show someone else's work.
    if (!holdsTaskLock() && !m_promptShown)
        co_return;
    m_promptShown = false;
    co_await m_environment.irisManager.resetState();
    if (!self)
        co_return;
    if (Mediator* mediator = this->mediator())
        mediator->releaseTaskLock(*this);
}

QCoro::Task<void> MeetingsEngine::finishMeeting() {
    QPointer<MeetingsEngine> self(this);
    const auto engine = m_recordingEngine;
    auto whisper = m_realtimeWhisper;
    if (!engine || !engine->isRecording() || m_finishingEngine == engine.get())
        co_return;
    m_finishingEngine = engine.get();
    const bool keep = m_meetingConfirmed;
    const bool declined = m_meetingDeclined;
    const QString folder = engine->outputDirectory();

    co_await engine->stop();
    if (!self)
        co_return;
    // Recorded: another instance may record the next meeting while this one is finished.
    if (m_environment.recordingClaim)
        m_environment.recordingClaim->release();
    // The next meeting gets its own engine, folder and transcriber at once, so
    // the microphone becoming active again while this one is transcribed and
    // titled starts a recording. This meeting's transcriber and files stay
    // with this call.
    co_await initializeRecordingEngine();
    if (!self)
        co_return;
    if (!keep && !declined) {
        // Nobody answered yet: the recording waits, its folder held, for the
        // answer, and is transcribed whole on a yes.
        KLOG_WITH(LogOptions{.separator = QString()}, LogLevel::kLifecycle,
                  MeetingsTexts::kKeepingUnansweredMeeting, folder);
        whisper.reset();
        m_unanswered.push_back(
            {folder, std::shared_ptr<RecordingFolders::FolderLock>(engine->takeFolderLock())});
        if (!m_promptShown && !m_offerWhenLockFrees)
            askWhenPanelFrees();
        emit meetingFinished();
        co_return;
    }
    if (!keep) {
        KLOG_WITH(LogOptions{.separator = QString()}, LogLevel::kLifecycle,
                  MeetingsTexts::kDiscardingRecording, folder);
        whisper.reset(); // ends its tick without a last pass
        auto removing = startOnWorker(&m_files, [folder] { removeFolder(folder); });
        unwrap(co_await removing);
        if (!self)
            co_return;
        emit meetingFinished();
        co_return;
    }
    std::vector<TranscriptionBlob> blobs;
    if (whisper) {
        blobs = co_await whisper->stop();
        if (!self)
            co_return;
    }
    // The folder stays ours, after its recording engine, until the summary is stored.
    RecordingFolders::Leftover kept{folder,
                                    std::shared_ptr<RecordingFolders::FolderLock>(engine->takeFolderLock())};
    const bool submitted = co_await processTranscriptions(std::move(blobs), std::move(kept));
    if (!self)
        co_return;
    if (!submitted) {
        auto removing = startOnWorker(&m_files, [folder] { removeFolder(folder); });
        unwrap(co_await removing);
        if (!self)
            co_return;
    }
    emit meetingFinished();
}

QCoro::Task<bool> MeetingsEngine::processTranscriptions(std::vector<TranscriptionBlob> transcriptions,
                                                        RecordingFolders::Leftover folder) {
    QPointer<MeetingsEngine> self(this);
    KLOG_WITH(LogOptions{.separator = QString()}, LogLevel::kLifecycle, MeetingsTexts::kAnalyzingRecording,
              static_cast<qint64>(transcriptions.size()), MeetingsTexts::kBlobs);
    const QList<SummarySourcePiece> pieces = MeetingTranscript::sourcePieces(transcriptions);
    KLOG(LogLevel::kCompletion, MeetingsTexts::kFinishedAnalyzingAudio);
    const QString transcript = MeetingTranscript::transcriptText(pieces);
    if (transcript.isEmpty()) {
        KLOG_WITH(LogOptions{.separator = QString()}, LogLevel::kRecoverable, MeetingsTexts::kMeetingIsEmpty,
                  QStringLiteral("[]"));
        co_return false;
    }

    QString title = MeetingTranscript::defaultTitle(m_environment.clock.now());
    try {
        if (const std::optional<QString> generated = co_await generateMeetingName(transcript))
            title = *generated;
    } catch (...) {
        // No title from the model: the dated one will do.
    }
    if (!self)
        co_return false;

    const QString summaryID = newSummaryIdentifier();
    auto writing = startOnWorker(&m_files, [meeting = folder.folder, pieces, summaryID, title, transcript] {
        // Recorded before the file exists: a run that ends from here on leaves
        // the next start this transcript to hand over (writing it again where it
        // is missing or empty), never the recording to transcribe into a second file.
        const auto record = [&meeting, &pieces, &summaryID](const QString& path) {
            if (!meeting.isEmpty())
                RecordingFolders::writeTranscriptRecord(meeting, {path, pieces, 0, summaryID});
        };
        const QString path =
            MeetingTranscript::writeTranscript(Utilities::transcriptsDirectory(), title, transcript, record);
        KLOG_WITH(LogOptions{.separator = QString()}, LogLevel::kLifecycle,
                  MeetingsTexts::kDoneCreatingTranscript, QUrl::fromLocalFile(path));
        if (!meeting.isEmpty()) {
            // The transcript stands for the recording from now on.
            try {
                RecordingFolders::removeRecordings(meeting);
            } catch (const std::exception& error) {
                KLOG(LogLevel::kRecoverable, MeetingsTexts::kCouldNotRemoveMeetingFiles, error);
            }
        }
        return path;
    });
    const QString path = unwrap(co_await writing);
    if (!self)
        co_return false;
    emit transcriptWritten(path);
    submitTranscript(path, pieces, summaryID, std::move(folder));
    co_return true;
}

void MeetingsEngine::submitTranscript(const QString& path, const QList<SummarySourcePiece>& pieces,
                                      const QString& summaryID, RecordingFolders::Leftover folder) {
    const QUrl url = QUrl::fromLocalFile(path);
    Mediator* mediator = this->mediator();
    if (mediator == nullptr) {
        // The folder, if any, waits for the next start.
        KLOG_WITH(LogOptions{.separator = QString()}, LogLevel::kRecoverable,
                  MeetingsTexts::kNoMediatorForTranscript, url);
        return;
    }
    if (!folder.folder.isEmpty())
        m_awaitingSummaries.push_back({url, std::move(folder)});
    mediator->submitStateUpdate(SummaryAvailableChange{url, pieces, summaryID});
}

QCoro::Task<std::optional<QString>> MeetingsEngine::generateMeetingName(QString content) {
    const QString prompt = text(MeetingsTexts::kMeetingTitlePrompt);
    const std::shared_ptr<LanguageModel> model =
        m_environment.languageModelFactory->makeLanguageModel(content, prompt);
    const QStringList chunks = TextChunker::chunk(content, {QStringLiteral("\n")}, model->contextLimit(), 0);
    const QString prompted =
        chunks.isEmpty() ? content.left(MeetingsTexts::kTitleFallbackCharacters) : chunks.first();
    const QString answer = co_await model->generateResponse(prompted, tokenCallback([](QString) {}));
    co_return MeetingTranscript::parseTitle(answer);
}

void MeetingsEngine::applicationWillQuit() {
    m_offerWhenLockFrees = false;
    // The next start hears again whatever a pass under way would have.
    m_recognizerWorker->stopAll();
    if (!m_recordingEngine || !m_recordingEngine->isRecording()) {
        releaseClaimUnlessRecording();
        return;
    }
    KLOG_WITH(LogOptions{.separator = QString()}, LogLevel::kLifecycle,
              MeetingsTexts::kLeavingMeetingForNextStart, m_recordingEngine->outputDirectory());
    // No transcription now: the quit must not wait for it. A kept meeting is
    // recovered at the next start, any other recording deleted then.
    m_recordingEngine->finishNow();
    if (m_environment.recordingClaim)
        m_environment.recordingClaim->release();
}

void MeetingsEngine::recoverInterruptedMeetings() {
    if (m_recoveryStarted)
        return;
    m_recoveryStarted = true;
    m_detached.start(recoverFor(this), MeetingsTexts::kFailedToRecoverMeeting);
}

QCoro::Task<void> MeetingsEngine::recoverLeftovers() {
    QPointer<MeetingsEngine> self(this);
    QFuture<Outcome<std::vector<RecordingFolders::Leftover>>> claim = m_claim;
    if (!claim.isValid()) {
        emit interruptedMeetingsRecovered();
        co_return; // never started: nothing was claimed
    }
    std::vector<RecordingFolders::Leftover> leftovers = unwrap(co_await claim);
    if (!self)
        co_return;
    for (const RecordingFolders::Leftover& leftover : leftovers) {
        std::exception_ptr failure;
        // A transcript already written is handed over as it is: no second transcription.
        auto reading = startOnWorker(
            &m_files, [folder = leftover.folder] { return RecordingFolders::readTranscriptRecord(folder); });
        std::optional<RecordingFolders::TranscriptRecord> record = unwrap(co_await reading);
        if (!self)
            co_return;
        if (record) {
            try {
                co_await resubmitTranscript(leftover, std::move(*record));
            } catch (...) {
                failure = std::current_exception();
            }
            if (!self)
                co_return;
            if (failure)
                KLOG(LogLevel::kFailure, MeetingsTexts::kFailedToRecoverMeeting, leftover.folder, failure);
            continue;
        }
        KLOG_WITH(LogOptions{.separator = QString()}, LogLevel::kLifecycle, MeetingsTexts::kRecoveringMeeting,
                  leftover.folder);
        bool submitted = false;
        try {
            submitted = co_await recoverMeeting(leftover);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (failure) {
            // The recording stays for the next start.
            KLOG(LogLevel::kFailure, MeetingsTexts::kFailedToRecoverMeeting, leftover.folder, failure);
            continue;
        }
        if (!submitted)
            removeLater(leftover);
    }
    emit interruptedMeetingsRecovered();
}

QCoro::Task<bool> MeetingsEngine::recoverMeeting(RecordingFolders::Leftover leftover) {
    QPointer<MeetingsEngine> self(this);
    auto repairing =
        startOnWorker(&m_files, [folder = leftover.folder] { RecordingFolders::repairWaveFiles(folder); });
    unwrap(co_await repairing);
    if (!self)
        co_return false;
    RecordedMeetingFiles files(leftover.folder);
    // The live transcriber's last pass hears a whole recording, in pieces
    // that end in pauses, as it hears the end of a meeting.
    RealtimeWhisper whisper(RealtimeWhisper::Environment{
        .fileProvider = &files,
        .recognizer = m_recognizerWorker,
        .timer = m_environment.makeTimer ? m_environment.makeTimer() : nullptr,
    });
    std::vector<TranscriptionBlob> blobs = co_await whisper.hearRecording();
    if (!self)
        co_return false;
    co_return co_await processTranscriptions(std::move(blobs), std::move(leftover));
}

QCoro::Task<bool> MeetingsEngine::isSummaryStored(QString id) {
    const std::shared_ptr<const SummaryPipeline> summaries = m_environment.summaries;
    if (!summaries || id.isEmpty())
        co_return false;
    // An entry listed while it waited, or kept without a summary, is no summary yet.
    co_return co_await summaries->isSummarized(std::move(id));
}

QCoro::Task<void> MeetingsEngine::resubmitTranscript(RecordingFolders::Leftover leftover,
                                                     RecordingFolders::TranscriptRecord record) {
    QPointer<MeetingsEngine> self(this);
    // The run that handed it over ended after its summary was stored, before
    // the folder went: the meeting is done.
    const bool stored = co_await isSummaryStored(record.summaryID);
    if (!self)
        co_return;
    if (stored) {
        KLOG_WITH(LogOptions{.separator = QString()}, LogLevel::kLifecycle,
                  MeetingsTexts::kMeetingSummaryAlreadyStored, leftover.folder);
        removeLater(std::move(leftover));
        emit meetingSummarized(record.transcriptPath);
        co_return;
    }
    if (record.summaryAttempts >= kMaxSummaryAttempts) {
        // Its model was asked as often as it may be (each time the run ended
        // before it answered, or it failed in a way that may pass).
        co_await giveUp(std::move(leftover), std::move(record));
        co_return;
    }
    KLOG_WITH(LogOptions{.separator = QString()}, LogLevel::kLifecycle,
              MeetingsTexts::kHandingTranscriptOverAgain, record.transcriptPath);
    // Older records name no identifier: from now on the meeting has one.
    if (record.summaryID.isEmpty())
        record.summaryID = newSummaryIdentifier();
    struct Prepared {
        RecordingFolders::TranscriptRecord record;
        bool written = false; // the transcript file was written again
    };
    auto preparing = startOnWorker(&m_files, [folder = leftover.folder, record]() mutable {
        // A transcript that is gone (or was never in our folder) is written
        // again from the meeting's pieces; one the run ended before writing
        // (its file claimed, still empty) is written where it is.
        const QString transcripts = Utilities::transcriptsDirectory();
        const QString text = MeetingTranscript::transcriptText(record.source);
        const QFileInfo file(record.transcriptPath);
        bool written = false;
        if (!isDirectlyInside(record.transcriptPath, transcripts) || !file.isFile()) {
            record.transcriptPath = MeetingTranscript::writeTranscript(
                transcripts, file.completeBaseName(), text, [&folder, &record](const QString& path) {
                    RecordingFolders::TranscriptRecord moved = record;
                    moved.transcriptPath = path;
                    RecordingFolders::writeTranscriptRecord(folder, moved);
                });
            written = true;
        } else if (file.size() == 0 && !text.isEmpty()) {
            MeetingTranscript::writeTranscriptText(record.transcriptPath, text);
            written = true;
        }
        RecordingFolders::writeTranscriptRecord(folder, record);
        return Prepared{std::move(record), written};
    });
    const Prepared prepared = unwrap(co_await preparing);
    if (!self)
        co_return;
    if (prepared.written)
        emit transcriptWritten(prepared.record.transcriptPath);
    submitTranscript(prepared.record.transcriptPath, prepared.record.source, prepared.record.summaryID,
                     std::move(leftover));
}

void MeetingsEngine::userForcedStop() {
    m_detached.start(stopFor(this, MeetingsTexts::kFailedToStopAfterUserForcedStop, true),
                     MeetingsTexts::kFailedToStopAfterUserForcedStop);
}

void MeetingsEngine::errorEncountered(const Error& /*error*/) {
    m_detached.start(stopFor(this, MeetingsTexts::kFailedToStopAfterStreamFailed, true),
                     MeetingsTexts::kFailedToStopAfterStreamFailed);
}

QCoro::Task<void> MeetingsEngine::updateIris(IrisViewState state) {
    co_await m_environment.irisManager.updateState(std::move(state));
}

QCoro::Task<void> MeetingsEngine::showError(std::exception_ptr error) {
    co_await updateIris(IrisViewState::error(
        ViewAppropriateError(ViewAppropriateError::Kind::meetingsFailed, std::move(error))));
}

QCoro::Task<void> MeetingsEngine::initializeFor(QPointer<MeetingsEngine> self) {
    if (!self)
        co_return;
    co_await self->firstRecordingEngine();
}

QCoro::Task<void> MeetingsEngine::firstRecordingEngine() {
    QPointer<MeetingsEngine> self(this);
    QFuture<Outcome<std::vector<RecordingFolders::Leftover>>> claim = m_claim;
    if (claim.isValid() && !claim.isFinished()) {
        co_await claim;
        if (!self)
            co_return;
    }
    // Made by whichever asks first: the start, or a microphone already in use.
    if (!m_recordingEngine && !m_madeFirstEngine) {
        m_madeFirstEngine = true;
        co_await initializeRecordingEngine();
    }
}

QCoro::Task<void> MeetingsEngine::activateFor(QPointer<MeetingsEngine> self) {
    if (!self)
        co_return;
    co_await self->activateMicrophone();
    if (self)
        self->catchUpWithTheMicrophone();
}

QCoro::Task<void> MeetingsEngine::recoverFor(QPointer<MeetingsEngine> self) {
    if (self)
        co_await self->recoverLeftovers();
}

QCoro::Task<void> MeetingsEngine::giveUpFor(QPointer<MeetingsEngine> self,
                                            RecordingFolders::Leftover leftover,
                                            RecordingFolders::TranscriptRecord record) {
    if (self)
        co_await self->giveUp(std::move(leftover), std::move(record));
}

QCoro::Task<void> MeetingsEngine::watchRecognizerFor(QPointer<MeetingsEngine> self) {
    if (self)
        co_await self->watchRecognizerLoad();
}

QCoro::Task<void> MeetingsEngine::stopFor(QPointer<MeetingsEngine> self, const char* failureMessage,
                                          bool errorFirst) {
    std::exception_ptr failure;
    try {
        if (!self)
            co_return;
        if (!errorFirst)
            KLOG(LogLevel::kLifecycle, MeetingsTexts::kMicrophoneDeactivated);
        co_await self->endMeeting();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !self)
        co_return;
    try {
        if (errorFirst) {
            co_await self->showError(failure);
            KLOG(LogLevel::kFailure, failureMessage, failure);
        } else {
            KLOG(LogLevel::kFailure, failureMessage, failure);
            co_await self->showError(failure);
        }
    } catch (...) {
        KLOG(LogLevel::kFailure, failureMessage, std::current_exception());
    }
}

} // namespace kavro
