#pragma once

// The one thread the meetings' speech recognition runs on, and the recogniser
// it keeps. Loading a recogniser reads its model, which takes seconds on a
// busy machine: the worker loads it there, once, on first need or when
// preload() asks, and keeps it for every later meeting and recovery. So no
// meeting waits for the model, and the main thread never does.
//
//   auto worker = std::make_shared<RecognizerWorker>([] { return makeSpeechRecognizer(); });
//   worker->preload();                                   // returns at once
//   std::stop_source stop;
//   auto segments = co_await worker->recognize(samples, stop.get_token());
//   worker->stopAll();                                   // the application quits
//
// A load that fails is reported to every recognition that waited for it and
// tried again by the next one (the model may be installed meanwhile);
// failure() tells the last one until a load is asked for again. Recognitions
// run one at a time, in the order they were asked for. A recognition whose
// stop is requested, or any after stopAll(), ends at the recogniser's next
// check (a quarter of a second of audio for PocketSphinx) with
// SpeechRecognizerError (stopped), and nothing more is loaded.
//
// Threads: the recogniser is made and used on the worker's thread
// ("whisper_queue") only. Call the worker from the main thread; stopAll()
// from any. Destroying it stops everything and waits for the thread, which a
// load in progress holds until the model is read.

#include "meetings/speech_recognizer.h"

#include <QCoro/QCoroTask>
#include <QThreadPool>

#include <exception>
#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

namespace kavro {

class RecognizerWorker final {
public:
    using MakeRecognizer = std::function<std::unique_ptr<SpeechRecognizer>()>;

    // `makeRecognizer` loads the recogniser; it runs on the worker's thread.
    explicit RecognizerWorker(MakeRecognizer makeRecognizer);
    ~RecognizerWorker();
    RecognizerWorker(const RecognizerWorker&) = delete;
    RecognizerWorker& operator=(const RecognizerWorker&) = delete;

    // Starts loading the recogniser unless it is loaded or being loaded.
    void preload();
    // Waits for the recogniser to be loaded, loading it when needed. Throws
    // the load's error (WhisperError, SpeechRecognizerError).
    [[nodiscard]] QCoro::Task<void> load();
    // The error of the last load when it failed and no load was asked for
    // since; none otherwise.
    [[nodiscard]] std::exception_ptr failure() const;
    [[nodiscard]] bool isLoaded() const;

    // The recogniser's segments of `samples`, loading it first when needed.
    // Throws the load's or the recogniser's error.
    [[nodiscard]] QCoro::Task<std::vector<RecognizedSegment>> recognize(std::vector<qint16> samples,
                                                                        std::stop_token stop);

    // Ends every recognition under way at its next check, and every later one
    // at once (the application quits).
    void stopAll();

private:
    struct State;

    std::shared_ptr<State> m_state;
    QThreadPool m_whisperQueue;
};

} // namespace kavro
