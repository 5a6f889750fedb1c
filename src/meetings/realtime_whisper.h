#pragma once

// Transcribes a meeting while it is recorded. Every 30 seconds it reads what
// each of the two growing WAVE files has gained, has the transcriber turn it
// into timed segments and appends them to that file's list; stop() runs one
// last pass and returns all segments sorted by start time (system audio first
// on a tie).
//
//   RealtimeWhisper whisper({.fileProvider = &engine, .recognizer = worker});
//   whisper.start();                           // the worker loads the model meanwhile
//   ...
//   auto blobs = co_await whisper.stop();
//
// No transcription is given more than one 30-second window of audio, which
// whisper.cpp encodes once: a tick's pass hears the first window of what
// waits, up to its last pause (so no word is split between two
// transcriptions), and leaves the rest to the next pass; stop()'s last pass
// hears everything, window by window (PassWindows).
//
// The live passes run in the background, below the window's priority, as
// long as they keep up: a pass still under way at the next tick hands on,
// where the recogniser loses none of its work (between two spoken phrases,
// or at the end of a whisper.cpp run), keeping what it had heard
// (RecognitionStopped), and that tick's pass hears the rest at the window's
// own priority, as do the meeting's later ones: a machine busy enough to
// starve a pass for a whole interval seldom frees up within the next, and a
// thread that only gets what others leave pays about twice the processor
// time for the same audio (each turn starts with caches the others have
// filled), so going back to the background would cost more, not less. For
// the same reason a pass begins at the window's priority when the recogniser
// says its load or a pass before was starved in the background
// (RecognizerWorker::backgroundStarved()), before any pass falls behind. On a
// quiet machine the priority makes no difference. The last pass,
// which the meeting's transcript waits for, runs at the window's priority
// too, and a live pass under way when the meeting ends hands on to it the
// same way: no audio is heard twice, and no work is thrown away. So on a busy machine the audio the
// transcript waits for stays about two intervals' worth, however long the meeting.
//
// Each file has one time line: a segment's times are offset by the audio of
// that file already transcribed (whole samples consumed, in hundredths of a
// second), so the two files line up with each other and with the clock. A
// pass consumes only whole samples and only once its transcription succeeded:
// a pass that fails leaves its span for the next pass. Passes never overlap;
// a tick that finds one running waits for it. A pass that waits for the
// recogniser to load simply takes longer; one whose recogniser cannot load
// fails, and leaves its span.
//
// Threads: main thread only. Recognition runs on the recogniser worker's
// thread; destroying the RealtimeWhisper ends a pass under way there without
// waiting for it.

#include "meetings/recognition_priority.h"
#include "meetings/transcription_blob.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace kavro {

class AsyncSemaphore;
class IntervalTimer;
class RealtimeWhisperFileProvider;
class RecognizerWorker;
class Transcriber;

class RealtimeWhisper final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RealtimeWhisper)

public:
    struct Environment {
        // Must outlive the RealtimeWhisper.
        RealtimeWhisperFileProvider* fileProvider = nullptr;
        // Loads the recogniser and runs it, for every meeting.
        std::shared_ptr<RecognizerWorker> recognizer;
        // The tick; a QtIntervalTimer unless given.
        std::unique_ptr<IntervalTimer> timer;
        std::chrono::milliseconds interval{30000};
    };

    explicit RealtimeWhisper(Environment environment, QObject* parent = nullptr);
    ~RealtimeWhisper() override;

    // Starts the tick and has the worker load the recogniser, when it has
    // not, on its own thread. Throws at once only the error of a load that
    // has already failed (WhisperError, SpeechRecognizerError), and asks for
    // another: then nothing ticks, and stop() returns no segments.
    void start();
    // Stops the tick (a pass under way ends at the recogniser's next check),
    // runs the last pass over both files and returns every segment, sorted by
    // start time. Throws the last pass's error.
    [[nodiscard]] QCoro::Task<std::vector<TranscriptionBlob>> stop();
    // For a recording that has ended (heard again after a restart), in place
    // of start() and stop(): nothing ticks, and the last pass hears it all,
    // the recogniser loaded for it at the window's priority when it is not
    // yet. Throws the pass's error (a recogniser that cannot load too).
    [[nodiscard]] QCoro::Task<std::vector<TranscriptionBlob>> hearRecording();

    // One tick: both passes; failures are logged, never thrown.
    [[nodiscard]] QCoro::Task<void> realtimeProcessingFire();

    [[nodiscard]] const std::vector<TranscriptionBlob>& systemBlobs() const { return m_systemBlobs; }
    [[nodiscard]] const std::vector<TranscriptionBlob>& externalBlobs() const { return m_externalBlobs; }
    // Bytes of each file consumed so far (header included).
    [[nodiscard]] qint64 lastSystemDataCount() const { return m_lastSystemDataCount; }
    [[nodiscard]] qint64 lastExternalDataCount() const { return m_lastExternalDataCount; }

    // The offset, in hundredths of a second, of the audio after `consumedBytes`
    // bytes of a file (header included).
    [[nodiscard]] static qint64 offsetOf(qint64 consumedBytes);

private:
    struct FilePass;

    [[nodiscard]] QCoro::Task<void> processFile(FilePass pass);
    [[nodiscard]] QCoro::Task<void> processBothFiles(bool final, RecognitionPriority priority);
    [[nodiscard]] QCoro::Task<void> tick();

    Environment m_environment;
    std::unique_ptr<Transcriber> m_transcriber;
    std::unique_ptr<AsyncSemaphore> m_passLock;
    qint64 m_lastSystemDataCount = 0;
    qint64 m_lastExternalDataCount = 0;
    std::vector<TranscriptionBlob> m_systemBlobs;
    std::vector<TranscriptionBlob> m_externalBlobs;
    bool m_stopped = false;
    // Stops the live pass under way (the meeting ended, or it fell behind).
    std::stop_source m_livePasses;
    // The priority of the live pass under way, if one is.
    std::optional<RecognitionPriority> m_livePass;
    // A live pass fell behind, or the background was starved: the meeting's
    // later passes run at the window's priority.
    bool m_atWindowPriority = false;
};

} // namespace kavro
