#pragma once

// The threads the meetings' speech recognition runs on, and the recogniser
// they share. Loading a recogniser reads its model, which takes seconds on a
// busy machine and holds about 90 MB: the worker loads it there, on first
// need or when preload() asks (a meeting begins), and keeps it for every
// recognition that follows, until it has been idle for `keepIdle`. So no
// meeting waits for the model, the main thread never does, and an
// application without meetings does not hold it.
//
//   auto worker = std::make_shared<RecognizerWorker>([] { return makeSpeechRecognizer(); });
//   worker->preload();                                   // returns at once
//   std::stop_source stop;
//   auto segments = co_await worker->recognize(samples, stop.get_token());
//   auto last = co_await worker->recognize(rest, stop.get_token(), RecognitionPriority::normal);
//   worker->stopAll();                                   // the application quits
//
// Two priorities. Live passes hear speech well ahead of when anyone needs
// it, so they run in the background, below the window's priority (a busy
// machine gives them what is left). What someone waits for (a meeting's last
// pass, a recording heard again after a restart) runs at the window's own
// priority, on a thread of its own, so a busy machine cannot starve it for
// minutes. One recognition runs at a time: a normal one goes before every
// background one that waits, and a background one under way when a normal
// one is asked for hands on at its next point where none of its work is lost
// and runs on, from the end of what it had heard whole (RecognitionStopped;
// from its start for a recogniser that keeps nothing), once no normal one
// waits (its caller only waits longer). Recognitions of
// one priority run in the order they were asked for.
//
// In the background a busy machine starves the recogniser, and a starved
// thread pays about twice the processor time for the same work (each turn
// begins with caches the others have filled). The worker tells whether its
// last load or background recognition long enough to tell was starved
// (backgroundStarved(): it waited for a processor longer than it ran), so
// live passes can move to the window's priority before one falls behind;
// releasing the recogniser forgets it, and the next load measures again.
//
// Which recogniser that is can change (its model is downloaded): where the
// worker is told how to recognise the choice (`identity`, a cheap look at
// the files), a load that finds the choice changed makes the new one. A
// meeting keeps the recogniser it began with: its transcriber holds a
// Session, whose first recognition takes the recogniser of the moment and
// whose later ones all use it, while the next meeting gets the new one.
//
// A load that fails is reported to every recognition that waited for it and
// tried again by the next one (the model may be installed meanwhile);
// failure() tells the last one until a load is asked for again. A
// recognition whose stop is requested ends where the recogniser loses none
// of its work (it hands the rest on: SpeechRecognizer::recognize()); one
// abandoned, or any after stopAll(), at the recogniser's next check. Either
// ends with SpeechRecognizerError (stopped), a RecognitionStopped with what
// it had heard whole when it had, and after stopAll() nothing more is loaded.
//
// Threads: the recogniser is made, used and released on the worker's two
// threads ("whisper_queue" in the background, "whisper_queue_normal"), one at
// a time. Call the worker from the main thread; stopAll() from any.
// Destroying it stops everything and waits for the threads, which a load in
// progress holds until the model is read.

#include "foundation/thread_priority.h"
#include "meetings/recognition_priority.h"
#include "meetings/speech_recognizer.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace kavro {

class RecognizerWorker final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecognizerWorker)

public:
    using MakeRecognizer = std::function<std::unique_ptr<SpeechRecognizer>()>;
    // What MakeRecognizer would load now; a change makes the next load anew.
    using RecognizerIdentity = std::function<QString()>;
    // The calling thread's processor times (threadProcessorTimes()).
    using ReadProcessorTimes = std::function<std::optional<ProcessorTimes>()>;

    // One meeting's hold on the recogniser its first recognition used.
    // Touched only on the worker's threads; opaque to everyone else.
    struct Session;

    // How long an unused recogniser is kept, unless told otherwise.
    static constexpr std::chrono::minutes kKeepIdle{5};

    // `makeRecognizer` loads the recogniser; it runs on the worker's thread.
    explicit RecognizerWorker(MakeRecognizer makeRecognizer, std::chrono::milliseconds keepIdle = kKeepIdle,
                              QObject* parent = nullptr);
    RecognizerWorker(MakeRecognizer makeRecognizer, RecognizerIdentity identity,
                     std::chrono::milliseconds keepIdle = kKeepIdle, QObject* parent = nullptr);
    // The worker of this machine's own recogniser (chooseSpeechRecognizer()),
    // chosen again for each meeting.
    [[nodiscard]] static std::shared_ptr<RecognizerWorker> forThisMachine();
    ~RecognizerWorker() override;

    // Starts loading the recogniser, in the background, unless it is loaded
    // or being loaded.
    void preload();
    // Waits for the recogniser to be loaded, loading it in the background
    // when needed. Throws the load's error (WhisperError, SpeechRecognizerError).
    [[nodiscard]] QCoro::Task<void> load();
    // The error of the last load when it failed and no load was asked for
    // since; none otherwise.
    [[nodiscard]] std::exception_ptr failure() const;
    // Whether the recogniser a meeting begun now gets is loaded.
    [[nodiscard]] bool isLoaded() const;
    // Whether the last load or background recognition since the recogniser
    // was last released that was long enough to tell was starved (wasStarved()).
    [[nodiscard]] bool backgroundStarved() const;
    // How the worker's threads read their processor times, in place of
    // threadProcessorTimes(); before any work is asked for.
    void setProcessorTimes(ReadProcessorTimes read);

    // The recogniser's segments of `samples`, loading it first (at the same
    // priority) when needed. Throws the load's or the recogniser's error.
    [[nodiscard]] QCoro::Task<std::vector<RecognizedSegment>>
    recognize(std::vector<qint16> samples, std::stop_token stop,
              RecognitionPriority priority = RecognitionPriority::background);
    // The same within `session`: its first recognition takes the recogniser
    // of the moment, its later ones the same one. `abandon` ends it at the
    // recogniser's next check, where `stop` hands the rest on
    // (SpeechRecognizer::recognize()).
    [[nodiscard]] QCoro::Task<std::vector<RecognizedSegment>>
    recognize(std::vector<qint16> samples, std::stop_token stop, std::shared_ptr<Session> session,
              RecognitionPriority priority = RecognitionPriority::background, std::stop_token abandon = {});
    // A new session, and the end of one: its recogniser goes, on the worker's
    // thread, unless it is the one the worker keeps.
    [[nodiscard]] static std::shared_ptr<Session> beginSession();
    void endSession(std::shared_ptr<Session> session);

    // Ends every recognition under way at its next check, and every later one
    // at once (the application quits).
    void stopAll();

private:
    struct State;

    // A job for the thread was asked for, or has ended (main thread).
    void jobAsked();
    void jobEnded();
    static QCoro::Task<void> preloadFor(QPointer<RecognizerWorker> self);

    std::shared_ptr<State> m_state;
    int m_jobs = 0;             // asked for and not yet ended
    QTimer m_idle;              // releases the recogniser when it fires
    QThreadPool m_whisperQueue; // background
    QThreadPool m_normalQueue;  // never lowered: the main thread's priority
};

} // namespace kavro
