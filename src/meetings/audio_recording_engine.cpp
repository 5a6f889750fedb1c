#include "meetings/audio_recording_engine.h"

#include "foundation/async_semaphore.h"
#include "foundation/log.h"
#include "foundation/posted_call.h"
#include "foundation/worker_call.h"
#include "meetings/meetings_errors.h"
#include "meetings/meetings_texts.h"
#include "meetings/recording_callback_delegate.h"
#include "meetings/recording_folders.h"
#include "meetings/wave_file_writer.h"
#include "platform/audio_capture.h"
#include "platform/platform_errors.h"

#include <QCoro/QCoroFuture>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QUuid>

#include <cerrno>
#include <cstring>

namespace kavro {

using platform::AudioCaptureStream;
using platform::AudioSource;

RealtimeWhisperFileProvider::~RealtimeWhisperFileProvider() = default;
RecordingCallbackDelegate::~RecordingCallbackDelegate() = default;

// The two running captures of a recording; destroying them stops both.
struct AudioRecordingEngine::Captures {
    std::unique_ptr<AudioCaptureStream> system;
    std::unique_ptr<AudioCaptureStream> microphone;

    void stopAll() {
        if (system)
            system->stop();
        if (microphone)
            microphone->stop();
    }
};

namespace {

std::unique_ptr<RecordingFolders::FolderLock> makeFolder(const QString& path) {
    KLOG(LogLevel::kLifecycle, MeetingsTexts::kInitializingDirectory + path);
    return RecordingFolders::makeLocked(path);
}

QString timeText(qint64 bytes) {
    return QStringLiteral("%1 s").arg(
        static_cast<double>(bytes) /
            (platform::AudioCaptureFormat::kSampleRate * platform::AudioCaptureFormat::kBytesPerSample),
        0, 'f', 3);
}

QString describe(const WaveFileWriter& writer) {
    const QString error = writer.errorString();
    return error.isEmpty() ? QString::fromLatin1(MeetingsTexts::kNoError) : error;
}

} // namespace

AudioRecordingEngine::AudioRecordingEngine(QString outputDirectory, platform::AudioCapture& capture,
                                           QObject* parent)
    : QObject(parent)
    , m_folderLock(makeFolder(outputDirectory))
    , m_outputDirectory(outputDirectory)
    , m_systemOutput(QDir(m_outputDirectory).filePath(QString::fromLatin1(MeetingsTexts::kSystemFileName)))
    , m_externalOutput(
          QDir(m_outputDirectory).filePath(QString::fromLatin1(MeetingsTexts::kExternalFileName)))
    , m_capture(capture)
    , m_systemWriter(std::make_shared<WaveFileWriter>(m_systemOutput))
    , m_microphoneWriter(std::make_shared<WaveFileWriter>(m_externalOutput))
    , m_stopSemaphore(std::make_unique<AsyncSemaphore>(1)) {
    m_recordingEngineQueue.setMaxThreadCount(1);
    m_recordingEngineQueue.setObjectName(QStringLiteral("recording_engine_queue"));
}

AudioRecordingEngine::~AudioRecordingEngine() {
    // A meeting dropped without stop() still leaves playable files.
    finishNow();
}

void AudioRecordingEngine::finishNow() {
    m_hasStopped = true; // the captures' ends from now on are our own doing
    m_recordingEngineQueue.waitForDone();
    if (auto captures = takeCaptures())
        captures->stopAll(); // no handler runs after this
    if (m_systemWriter->status() == WaveFileWriter::Status::writing)
        m_systemWriter->finishWriting();
    if (m_microphoneWriter->status() == WaveFileWriter::Status::writing)
        m_microphoneWriter->finishWriting();
}

std::unique_ptr<RecordingFolders::FolderLock> AudioRecordingEngine::takeFolderLock() {
    return std::move(m_folderLock);
}

QString AudioRecordingEngine::newRecordingDirectory(const QString& meetingsDirectory) {
    return QDir(meetingsDirectory)
        .filePath(QString::fromLatin1(MeetingsTexts::kMeetingFolderPrefix) +
                  QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
}

void AudioRecordingEngine::setDelegate(std::weak_ptr<RecordingCallbackDelegate> delegate) {
    m_delegate = std::move(delegate);
}

bool AudioRecordingEngine::writersNotStarted() const {
    return m_systemWriter->status() == WaveFileWriter::Status::unknown &&
           m_microphoneWriter->status() == WaveFileWriter::Status::unknown;
}

bool AudioRecordingEngine::eitherWriting() const {
    return m_systemWriter->status() == WaveFileWriter::Status::writing ||
           m_microphoneWriter->status() == WaveFileWriter::Status::writing;
}

bool AudioRecordingEngine::isRecording() const {
    return !m_starting && eitherWriting();
}

void AudioRecordingEngine::logWriterStatuses(const char* firstItem) const {
    KLOG(LogLevel::kLifecycle, firstItem, static_cast<int>(m_systemWriter->status()),
         MeetingsTexts::kMicrophoneWriterStatus, static_cast<int>(m_microphoneWriter->status()));
}

std::unique_ptr<AudioRecordingEngine::Captures> AudioRecordingEngine::takeCaptures() {
    std::lock_guard lock(m_capturesMutex);
    return std::move(m_captures);
}

// Captures that are no longer wanted stop on the worker thread, where
// blocking on the sound server harms no one.
void AudioRecordingEngine::stopLater(QThreadPool& pool, std::shared_ptr<Captures> captures) {
    if (captures)
        runOnWorker(&pool, [captures = std::move(captures)] { captures->stopAll(); });
}

QCoro::Task<void> AudioRecordingEngine::record() {
    if (m_starting || !writersNotStarted()) {
        logWriterStatuses(MeetingsTexts::kAlreadyRecordingSystem);
        throw AudioEngineError(AudioEngineErrorCase::alreadyRecording, QStringLiteral("already recording"));
    }
    KLOG(LogLevel::kLifecycle, MeetingsTexts::kPreparingForRecording);

    QPointer<AudioRecordingEngine> self(this);
    platform::AudioCapture* capture = &m_capture;
    std::shared_ptr<WaveFileWriter> systemWriter = m_systemWriter;
    std::shared_ptr<WaveFileWriter> microphoneWriter = m_microphoneWriter;
    // Runs on the capture threads: hands a capture's end to the main thread,
    // through the application object, which outlives every engine.
    auto onEnded = [self](const platform::AudioCaptureError& reason) {
        postTo(QCoreApplication::instance(), [self, reason] {
            if (self)
                self->onCaptureEnded(reason);
        });
    };
    // The files are open before either capture starts, so the first words
    // said once the microphone is live reach them: a capture's first buffers
    // come on its own thread, however long the main thread takes to resume.
    m_starting = true;
    auto future = startOnWorker(&m_recordingEngineQueue, [capture, systemWriter, microphoneWriter, onEnded] {
        if (!systemWriter->startWriting()) {
            const QString reason = describe(*systemWriter);
            KLOG(LogLevel::kLifecycle, MeetingsTexts::kFailedToStartSystemWriter, reason);
            throw AudioEngineError(AudioEngineErrorCase::failedToStartWriting, reason);
        }
        if (!microphoneWriter->startWriting()) {
            const QString reason = describe(*microphoneWriter);
            KLOG(LogLevel::kLifecycle, MeetingsTexts::kFailedToStartMicrophoneWriter, reason);
            // Half a meeting (system audio only) would later pass for a whole one.
            systemWriter->cancelWriting();
            throw AudioEngineError(AudioEngineErrorCase::failedToStartWriting, reason);
        }
        auto captures = std::make_shared<Captures>();
        try {
            KLOG(LogLevel::kLifecycle, MeetingsTexts::kInitializingSystemCapture);
            captures->system = capture->start(
                AudioSource::systemAudio, [systemWriter](QByteArrayView pcm) { systemWriter->append(pcm); },
                onEnded);
            KLOG(LogLevel::kLifecycle, MeetingsTexts::kFinishedInitializingSystemCapture);
            KLOG(LogLevel::kLifecycle, MeetingsTexts::kInitializingMicrophone);
            auto heard = std::make_shared<qint64>(0); // only the capture thread touches it
            captures->microphone = capture->start(
                AudioSource::microphone,
                [microphoneWriter, heard](QByteArrayView pcm) {
                    if (!microphoneWriter->append(pcm))
                        KLOG(LogLevel::kLifecycle, MeetingsTexts::kFailedToWriteBuffer + timeText(*heard));
                    *heard += pcm.size();
                },
                onEnded);
            KLOG(LogLevel::kLifecycle, MeetingsTexts::kFinishedInitializingMicrophone);
        } catch (...) {
            captures->stopAll();
            systemWriter->cancelWriting();
            microphoneWriter->cancelWriting();
            throw;
        }
        return captures;
    });
    std::shared_ptr<Captures> captures;
    try {
        captures = unwrap(co_await future);
    } catch (...) {
        if (self) {
            m_starting = false;
            // The failed start left no file: a retry begins afresh.
            m_systemWriter = std::make_shared<WaveFileWriter>(m_systemOutput);
            m_microphoneWriter = std::make_shared<WaveFileWriter>(m_externalOutput);
        }
        throw;
    }
    if (!self) {
        captures->stopAll();
        systemWriter->cancelWriting();
        microphoneWriter->cancelWriting();
        co_return;
    }
    m_starting = false;
    if (m_hasStopped) {
        // Finished or invalidated while the captures started: they go at once.
        stopLater(m_recordingEngineQueue, captures);
        co_return;
    }

    KLOG(LogLevel::kLifecycle, MeetingsTexts::kStartingRecording + m_outputDirectory);
    {
        std::lock_guard lock(m_capturesMutex);
        m_captures = std::make_unique<Captures>(std::move(*captures));
    }
    // A capture that ended while the files were being opened is reported now.
    if (m_earlyEnd) {
        const platform::AudioCaptureError reason = *m_earlyEnd;
        m_earlyEnd.reset();
        onCaptureEnded(reason);
    }
}

QCoro::Task<void> AudioRecordingEngine::stop() {
    if (!isRecording()) {
        logWriterStatuses(MeetingsTexts::kNotRecordingSystem);
        throw AudioEngineError(AudioEngineErrorCase::notRecording, QStringLiteral("not recording"));
    }
    m_hasStopped = true; // a capture that ends from now on is our own doing
    QPointer<AudioRecordingEngine> self(this);
    co_await m_stopSemaphore->wait();
    if (!self)
        co_return;
    KLOG(LogLevel::kLifecycle, MeetingsTexts::kStoppingRecording + m_outputDirectory);

    if (std::shared_ptr<Captures> captures = takeCaptures()) {
        auto future = startOnWorker(&m_recordingEngineQueue, [captures] { captures->stopAll(); });
        try {
            unwrap(co_await future);
        } catch (const std::exception& error) {
            KLOG(LogLevel::kFailure, MeetingsTexts::kUnableToStopStream, error.what());
        }
        if (!self)
            co_return;
    }

    for (const auto& writer : {m_systemWriter, m_microphoneWriter}) {
        if (writer->status() == WaveFileWriter::Status::writing && !writer->finishWriting()) {
            m_stopSemaphore->signal();
            KLOG(LogLevel::kFailure, MeetingsTexts::kFailedToStopRecording + m_outputDirectory);
            throw AudioEngineError(AudioEngineErrorCase::failedToFinishWriting, describe(*writer));
        }
    }
    m_stopSemaphore->signal();
}

void AudioRecordingEngine::invalidate() {
    KLOG(LogLevel::kLifecycle, MeetingsTexts::kInvalidating);
    m_hasStopped = true;
    KLOG(LogLevel::kLifecycle, MeetingsTexts::kDeInitMicrophone);
    KLOG(LogLevel::kLifecycle, MeetingsTexts::kDeInitSystemCapture);
    KLOG(LogLevel::kLifecycle, MeetingsTexts::kRemovingScreenOutput);
    KLOG(LogLevel::kCompletion, MeetingsTexts::kRemovedScreenOutput);
    KLOG(LogLevel::kLifecycle, MeetingsTexts::kRemovingAudioOutput);
    stopLater(m_recordingEngineQueue, takeCaptures());
    KLOG(LogLevel::kCompletion, MeetingsTexts::kRemovedAudioOutput);
    KLOG(LogLevel::kLifecycle, MeetingsTexts::kDoneInvalidating);
}

void AudioRecordingEngine::onCaptureEnded(const platform::AudioCaptureError& reason) {
    if (m_hasStopped)
        return;
    if (!isRecording()) {
        if ((m_starting || writersNotStarted()) && !m_earlyEnd)
            m_earlyEnd = reason;
        return;
    }
    m_hasStopped = true;
    KLOG(LogLevel::kFailure, MeetingsTexts::kCaptureEnded, reason.message());
    const std::shared_ptr<RecordingCallbackDelegate> delegate = m_delegate.lock();
    if (!delegate)
        return;
    if (reason.errorCase() == AudioCaptureErrorCase::stoppedByUser)
        delegate->userForcedStop();
    else
        delegate->errorEncountered(reason);
}

} // namespace kavro
