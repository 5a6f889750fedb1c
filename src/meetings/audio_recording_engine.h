#pragma once

// Records one meeting into two WAVE files in one folder: what the machine
// plays into "system.wav" and the microphone into "external.wav", both 16 kHz
// mono signed 16-bit with the canonical 44-byte header.
//
//   AudioRecordingEngine engine(folder, capture);      // creates the folder
//   engine.setDelegate(delegate);                       // told when a capture ends on its own
//   co_await engine.record();
//   ...                                                 // the live transcriber reads the files
//   if (engine.isRecording()) co_await engine.stop();   // patches the headers
//   engine.invalidate();                                // before the next engine is made
//
// An engine records once; the owner makes a new engine (and folder) for the
// next meeting. The files exist only once both captures run: a record() that
// fails leaves no file behind and may be tried again. For as long as the
// engine lives (or whoever takes its lock keeps it) its folder is locked as in
// use (RecordingFolders), so that another instance of the application leaves
// it alone.
//
// Threads: the engine lives on the main thread and its operations are awaited
// there. Capture set-up and tear-down block on the sound server, so they run
// on the engine's worker thread; samples are written from the capture threads
// as they arrive. Delegate calls arrive on the main thread.

#include "meetings/realtime_whisper_file_provider.h"
#include "platform/platform_errors.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace kavro {

class AsyncSemaphore;
class RecordingCallbackDelegate;
class WaveFileWriter;

namespace RecordingFolders {
class FolderLock;
} // namespace RecordingFolders

namespace platform {
class AudioCapture;
class AudioCaptureStream;
} // namespace platform

class AudioRecordingEngine final : public QObject, public RealtimeWhisperFileProvider {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AudioRecordingEngine)

public:
    // Creates `outputDirectory` (with its parents) when missing; throws the
    // file system's error when it cannot. `capture` must outlive the engine.
    AudioRecordingEngine(QString outputDirectory, platform::AudioCapture& capture, QObject* parent = nullptr);
    ~AudioRecordingEngine() override;

    // Held weakly: a delegate that is gone is simply not told.
    void setDelegate(std::weak_ptr<RecordingCallbackDelegate> delegate);

    // Starts system-audio and microphone capture, then both files. Throws
    // AudioEngineError (alreadyRecording, failedToStartWriting) or the
    // capture's AudioCaptureError.
    [[nodiscard]] QCoro::Task<void> record();
    // Stops both captures and finishes both files. Throws AudioEngineError
    // (notRecording, failedToFinishWriting). Overlapping calls run one after
    // the other.
    [[nodiscard]] QCoro::Task<void> stop();
    // Releases the captures; nothing more is written or reported.
    void invalidate();
    // Stops both captures and finishes both files at once, blocking for the
    // sound server (milliseconds): for an owner that cannot wait, such as an
    // application that quits. The files stay where they are.
    void finishNow();

    // True while either file is being written.
    [[nodiscard]] bool isRecording() const;
    // Hands the lock on the folder to an owner that keeps the folder after
    // the engine is gone (a meeting waiting for its summary); none after the
    // first call.
    [[nodiscard]] std::unique_ptr<RecordingFolders::FolderLock> takeFolderLock();

    [[nodiscard]] const QString& outputDirectory() const { return m_outputDirectory; }
    [[nodiscard]] QString systemOutput() const override { return m_systemOutput; }
    [[nodiscard]] QString externalOutput() const override { return m_externalOutput; }

    // "meetings-" + a new upper-case UUID, inside `meetingsDirectory`.
    [[nodiscard]] static QString newRecordingDirectory(const QString& meetingsDirectory);

private:
    struct Captures;

    [[nodiscard]] bool writersNotStarted() const;
    [[nodiscard]] bool eitherWriting() const;
    void logWriterStatuses(const char* firstItem) const;
    void onCaptureEnded(const AudioCaptureError& reason);
    [[nodiscard]] std::unique_ptr<Captures> takeCaptures();
    static void stopLater(QThreadPool& pool, std::shared_ptr<Captures> captures);

    std::unique_ptr<RecordingFolders::FolderLock> m_folderLock; // made with the folder
    const QString m_outputDirectory;
    const QString m_systemOutput;
    const QString m_externalOutput;
    platform::AudioCapture& m_capture;
    std::shared_ptr<WaveFileWriter> m_systemWriter;
    std::shared_ptr<WaveFileWriter> m_microphoneWriter;
    std::unique_ptr<AsyncSemaphore> m_stopSemaphore;
    std::weak_ptr<RecordingCallbackDelegate> m_delegate;
    std::mutex m_capturesMutex;
    std::unique_ptr<Captures> m_captures;
    bool m_hasStopped = false;                   // a stop reason was reported (main thread)
    bool m_starting = false;                     // record() opens the files and starts the captures
    std::optional<AudioCaptureError> m_earlyEnd; // a capture ended while record() started
    QThreadPool m_recordingEngineQueue;
};

} // namespace kavro
