#include "meetings/meetings_engine.h"

#include "foundation/app_notifications.h"
#include "foundation/clock.h"
#include "foundation/error_codes.h"
#include "foundation/error_inspection.h"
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
#include "meetings/meetings_texts.h"
#include "meetings/microphone_watcher.h"
#include "meetings/realtime_whisper.h"
#include "meetings/speech_recognizer.h"

#include <QCoreApplication>
#include <QDir>
#include <QUrl>

#include <cerrno>

namespace kavro {

namespace {

QString text(const char* constant) {
    return QString::fromLatin1(constant);
}

void removeFolder(const QString& path) {
    if (QFileInfo::exists(path) && !QDir(path).removeRecursively())
        throw FileSystemError(QStringLiteral("Could not remove the folder %1").arg(path), EIO);
}

} // namespace

MeetingsEngine::MeetingsEngine(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_delegateLifetime(std::make_shared<int>(0)) {
    if (!m_environment.makeRecognizer)
        m_environment.makeRecognizer = [] { return makeSpeechRecognizer(); };

    // What the last run left: recordings nobody kept go now; kept ones (the
    // process ended mid-meeting, or their stop failed) wait for recovery.
    try {
        const QString meetings = Utilities::meetingsDirectory();
        QDir().mkpath(meetings);
        m_leftovers = RecordingFolders::claimLeftovers(meetings);
        for (const RecordingFolders::Leftover& leftover : m_leftovers)
            KLOG_WITH(LogOptions{.separator = QString()}, LogLevel::kLifecycle,
                      MeetingsTexts::kFoundInterruptedMeeting, leftover.folder);
    } catch (const std::exception&) {
        // No application-support folder: nothing to claim.
    }

    m_microphoneWatcher = std::make_unique<MicrophoneWatcher>(m_environment.microphoneUse);
    m_microphoneWatcher->subscribe(this, [this](bool active) { onMicrophoneChanged(active); });
    if (auto* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &MeetingsEngine::applicationWillQuit);
    m_detached.start(initializeFor(this), MeetingsTexts::kFailedToStartRecording);
}

MeetingsEngine::~MeetingsEngine() {
    m_delegateLifetime.reset();
    if (m_recordingEngine)
        m_recordingEngine->invalidate();
}

QString MeetingsEngine::managedID() const {
    return kManagedID;
}

QCoro::Task<bool> MeetingsEngine::respondToStateChange(MediatorStateChange /*state*/) {
    co_return false;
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
        m_offerWhenLockFrees = false;
        deActivateMicrophone();
        return;
    }
    if (mediator() == nullptr || m_isRecording)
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
    KLOG(LogLevel::kLifecycle, MeetingsTexts::kInitializingRecordingEngine);
    try {
        const QString folder = AudioRecordingEngine::newRecordingDirectory(Utilities::meetingsDirectory());
        auto engine = std::make_shared<AudioRecordingEngine>(folder, m_environment.audioCapture);
        engine->setDelegate(std::shared_ptr<RecordingCallbackDelegate>(m_delegateLifetime, this));
        RealtimeWhisper::Environment whisperEnvironment{
            .fileProvider = engine.get(),
            .makeRecognizer = m_environment.makeRecognizer,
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
    if (mediator == nullptr || !mediator->gainTaskLock(*this)) {
        KLOG(LogLevel::kRecoverable, MeetingsTexts::kUnableToGainTaskLock);
        if (automatic) {
            keepMeeting(); // the setting is the user's yes
            co_return;
        }
        // Nobody can be asked, so nothing may be kept; the meeting is offered
        // once the lock frees, if it is still going on then.
        KLOG(LogLevel::kRecoverable, MeetingsTexts::kNotRecordingUnasked);
        co_await finishMeeting();
        if (!self || mediator == nullptr)
            co_return;
        connect(mediator, &Mediator::taskLockReleased, this, &MeetingsEngine::offerWaitingMeeting,
                static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::UniqueConnection));
        m_offerWhenLockFrees = m_isRecording;
        // The lock may have freed while the recording was being deleted.
        if (!mediator->isTaskLocked())
            offerWaitingMeeting();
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
    const auto engine = m_recordingEngine;
    const auto whisper = m_realtimeWhisper;
    if (engine) {
        try {
            co_await engine->record();
        } catch (...) {
            KLOG_WITH(LogOptions{.separator = QString()}, LogLevel::kFailure,
                      MeetingsTexts::kFailedToStartRecordingColon, std::current_exception());
            throw;
        }
        if (!self)
            co_return;
    }
    if (whisper) {
        try {
            whisper->start();
        } catch (...) {
            KLOG_WITH(LogOptions{.separator = QString()}, LogLevel::kFailure,
                      MeetingsTexts::kFailedToStartRecordingColon, std::current_exception());
            throw;
        }
    }
}

QCoro::Task<void> MeetingsEngine::confirmRecording() {
    KLOG(LogLevel::kLifecycle, MeetingsTexts::kConfirmRecording);
    if (m_recordingEngine && m_recordingEngine->isRecording())
        keepMeeting();
    co_await endPrompt();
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

void MeetingsEngine::offerWaitingMeeting() {
    if (!m_offerWhenLockFrees)
        return;
    const Mediator* mediator = this->mediator();
    if (mediator == nullptr || mediator->isTaskLocked())
        return; // taken again at once: wait for the next release
    m_offerWhenLockFrees = false;
    if (!m_microphoneWatcher->isMicrophoneActive())
        return;
    KLOG(LogLevel::kLifecycle, MeetingsTexts::kOfferingWaitingMeeting);
    // The declined-like state of the deleted recording ends here.
    m_isRecording = false;
    m_detached.start(activateFor(this), MeetingsTexts::kFailedToActivateMicrophone);
}

void MeetingsEngine::deActivateMicrophone() {
    KLOG(LogLevel::kLifecycle, MeetingsTexts::kDeactivateSent);
    m_isRecording = false;
    m_offerWhenLockFrees = false;
    if (Mediator* mediator = this->mediator())
        mediator->releaseTaskLock(*this);
    m_detached.start(stopFor(this, MeetingsTexts::kFailedToStopMeeting, false),
                     MeetingsTexts::kFailedToStopMeeting);
}

QCoro::Task<void> MeetingsEngine::stopRecording() {
    QPointer<MeetingsEngine> self(this);
    KLOG(LogLevel::kLifecycle, MeetingsTexts::kStopRecordingCalled);
    co_await endPrompt();
    if (!self)
        co_return;
    co_await finishMeeting();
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
    const QString folder = engine->outputDirectory();

    co_await engine->stop();
    if (!self)
        co_return;
    // The next meeting gets its own engine, folder and transcriber at once, so
    // the microphone becoming active again while this one is transcribed and
    // titled starts a recording. This meeting's transcriber and files stay
    // with this call.
    co_await initializeRecordingEngine();
    if (!self)
        co_return;
    if (!keep) {
        KLOG_WITH(LogOptions{.separator = QString()}, LogLevel::kLifecycle,
                  MeetingsTexts::kDiscardingRecording, folder);
        whisper.reset(); // ends its tick without a last pass
        removeFolder(folder);
        emit meetingFinished();
        co_return;
    }
    std::vector<TranscriptionBlob> blobs;
    if (whisper) {
        blobs = co_await whisper->stop();
        if (!self)
            co_return;
    }
    co_await processTranscriptions(std::move(blobs));
    if (!self)
        co_return;
    removeFolder(folder);
    emit meetingFinished();
}

QCoro::Task<void> MeetingsEngine::processTranscriptions(std::vector<TranscriptionBlob> transcriptions) {
    QPointer<MeetingsEngine> self(this);
    KLOG_WITH(LogOptions{.separator = QString()}, LogLevel::kLifecycle, MeetingsTexts::kAnalyzingRecording,
              static_cast<qint64>(transcriptions.size()), MeetingsTexts::kBlobs);
    const QList<SummarySourcePiece> pieces = MeetingTranscript::sourcePieces(transcriptions);
    KLOG(LogLevel::kCompletion, MeetingsTexts::kFinishedAnalyzingAudio);
    const QString transcript = MeetingTranscript::transcriptText(pieces);
    if (transcript.isEmpty()) {
        KLOG_WITH(LogOptions{.separator = QString()}, LogLevel::kRecoverable, MeetingsTexts::kMeetingIsEmpty,
                  QStringLiteral("[]"));
        co_return;
    }

    QString title = MeetingTranscript::defaultTitle(m_environment.clock.now());
    try {
        if (const std::optional<QString> generated = co_await generateMeetingName(transcript))
            title = *generated;
    } catch (...) {
        // No title from the model: the dated one will do.
    }
    if (!self)
        co_return;

    const QString transcripts =
        QDir(Utilities::applicationSupportDirectory()).filePath(text(MeetingsTexts::kTranscriptsFolder));
    const QString path = MeetingTranscript::writeTranscript(transcripts, title, transcript);
    const QUrl url = QUrl::fromLocalFile(path);
    KLOG_WITH(LogOptions{.separator = QString()}, LogLevel::kLifecycle,
              MeetingsTexts::kDoneCreatingTranscript, url);
    emit transcriptWritten(path);
    if (Mediator* mediator = this->mediator())
        mediator->submitStateUpdate(SummaryAvailableChange{url, pieces});
    else
        KLOG_WITH(LogOptions{.separator = QString()}, LogLevel::kRecoverable,
                  MeetingsTexts::kNoMediatorForTranscript, url);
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
    if (!m_recordingEngine || !m_recordingEngine->isRecording())
        return;
    KLOG_WITH(LogOptions{.separator = QString()}, LogLevel::kLifecycle,
              MeetingsTexts::kLeavingMeetingForNextStart, m_recordingEngine->outputDirectory());
    // No transcription now: the quit must not wait for it. A kept meeting is
    // recovered at the next start, any other recording deleted then.
    m_recordingEngine->finishNow();
}

void MeetingsEngine::recoverInterruptedMeetings() {
    if (m_recoveryStarted)
        return;
    m_recoveryStarted = true;
    m_detached.start(recoverFor(this), MeetingsTexts::kFailedToRecoverMeeting);
}

QCoro::Task<void> MeetingsEngine::recoverLeftovers() {
    QPointer<MeetingsEngine> self(this);
    while (!m_leftovers.empty()) {
        const RecordingFolders::Leftover leftover = m_leftovers.front();
        m_leftovers.erase(m_leftovers.begin());
        KLOG_WITH(LogOptions{.separator = QString()}, LogLevel::kLifecycle, MeetingsTexts::kRecoveringMeeting,
                  leftover.folder);
        std::exception_ptr failure;
        try {
            co_await recoverMeeting(leftover.folder);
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
        try {
            removeFolder(leftover.folder);
        } catch (const std::exception& error) {
            KLOG(LogLevel::kFailure, MeetingsTexts::kFailedToRecoverMeeting, leftover.folder, error);
        }
    }
    emit interruptedMeetingsRecovered();
}

QCoro::Task<void> MeetingsEngine::recoverMeeting(QString folder) {
    QPointer<MeetingsEngine> self(this);
    RecordingFolders::repairWaveFiles(folder);
    RecordedMeetingFiles files(folder);
    // The live transcriber's last pass hears a whole recording, in pieces
    // that end in pauses, as it hears the end of a meeting.
    RealtimeWhisper whisper(RealtimeWhisper::Environment{
        .fileProvider = &files,
        .makeRecognizer = m_environment.makeRecognizer,
        .timer = m_environment.makeTimer ? m_environment.makeTimer() : nullptr,
    });
    whisper.start();
    std::vector<TranscriptionBlob> blobs = co_await whisper.stop();
    if (!self)
        co_return;
    co_await processTranscriptions(std::move(blobs));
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
    if (self)
        co_await self->initializeRecordingEngine();
}

QCoro::Task<void> MeetingsEngine::activateFor(QPointer<MeetingsEngine> self) {
    if (self)
        co_await self->activateMicrophone();
}

QCoro::Task<void> MeetingsEngine::recoverFor(QPointer<MeetingsEngine> self) {
    if (self)
        co_await self->recoverLeftovers();
}

QCoro::Task<void> MeetingsEngine::stopFor(QPointer<MeetingsEngine> self, const char* failureMessage,
                                          bool errorFirst) {
    std::exception_ptr failure;
    try {
        if (!self)
            co_return;
        if (!errorFirst)
            KLOG(LogLevel::kLifecycle, MeetingsTexts::kMicrophoneDeactivated);
        co_await self->stopRecording();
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
