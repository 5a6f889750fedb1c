#include "meetings/recognizer_worker.h"

#include "foundation/detached_work.h"
#include "foundation/log.h"
#include "foundation/thread_priority.h"
#include "foundation/worker_call.h"
#include "meetings/meetings_errors.h"
#include "meetings/meetings_texts.h"

#include <QCoro/QCoroFuture>
#include <QPointer>

#include <condition_variable>
#include <mutex>

#include <malloc.h>

namespace kavro {

struct RecognizerWorker::Session {
    std::shared_ptr<SpeechRecognizer> recognizer; // worker threads, in a turn
};

struct RecognizerWorker::State {
    MakeRecognizer makeRecognizer;
    RecognizerIdentity identity; // none: the choice never changes
    ReadProcessorTimes processorTimes = threadProcessorTimes;
    std::stop_source stopAll;

    std::mutex mutex; // guards the members below
    std::condition_variable turnEnded;
    std::shared_ptr<SpeechRecognizer> recognizer;
    QString recognizerIdentity; // of `recognizer`
    std::exception_ptr failure;
    bool loading = false; // a load was asked for and has not ended
    bool busy = false;    // a job holds the recogniser (its turn)
    bool backgroundStarved = false;
    int normalWaiting = 0;
    // Asks the background recognition that holds the turn, if any, to yield.
    std::stop_source* yieldBackground = nullptr;

    // The recogniser for one job at a time (worker threads): a normal job
    // goes before every background one that waits, and asks one that holds
    // the recogniser to yield through `yield`.
    class Turn {
    public:
        Turn(State& state, RecognitionPriority priority, std::stop_source* yield = nullptr)
            : m_state(state) {
            std::unique_lock lock(state.mutex);
            if (priority == RecognitionPriority::normal) {
                ++state.normalWaiting;
                if (state.yieldBackground != nullptr)
                    state.yieldBackground->request_stop();
                state.turnEnded.wait(lock, [&state] { return !state.busy; });
                --state.normalWaiting;
            } else {
                state.turnEnded.wait(lock, [&state] { return !state.busy && state.normalWaiting == 0; });
                state.yieldBackground = yield;
            }
            state.busy = true;
        }
        ~Turn() {
            {
                const std::lock_guard lock(m_state.mutex);
                m_state.busy = false;
                m_state.yieldBackground = nullptr;
            }
            m_state.turnEnded.notify_all();
        }
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

    private:
        State& m_state;
    };

    [[nodiscard]] QString wanted() const { return identity ? identity() : QString(); }

    // Measures a background job on its thread, from its start to its end
    // (however it ends: a starved pass is the one stopped for falling behind).
    class BackgroundJob {
    public:
        explicit BackgroundJob(State& state)
            : m_state(state)
            , m_start(state.processorTimes()) {
            lowerToBackgroundPriority();
        }
        ~BackgroundJob() {
            const std::optional<ProcessorTimes> end = m_state.processorTimes();
            if (!m_start || !end)
                return;
            using std::chrono::duration_cast;
            using std::chrono::milliseconds;
            KLOG(LogLevel::kDetail, MeetingsTexts::kBackgroundWork,
                 duration_cast<milliseconds>(end->ran - m_start->ran).count(),
                 duration_cast<milliseconds>(end->waited - m_start->waited).count());
            // Work too short to tell (the recogniser already loaded, a pass of silence) keeps the verdict.
            if (const std::optional<bool> starved = wasStarved(*m_start, *end)) {
                const std::lock_guard lock(m_state.mutex);
                m_state.backgroundStarved = *starved;
            }
        }
        BackgroundJob(const BackgroundJob&) = delete;
        BackgroundJob& operator=(const BackgroundJob&) = delete;

    private:
        State& m_state;
        std::optional<ProcessorTimes> m_start;
    };

    // The recogniser, loaded now when it is not yet, or when the choice
    // changed since (worker thread, in its turn).
    std::shared_ptr<SpeechRecognizer> loaded() {
        const QString wantedNow = wanted();
        std::shared_ptr<SpeechRecognizer> replaced;
        {
            const std::lock_guard lock(mutex);
            if (recognizer && recognizerIdentity == wantedNow)
                return recognizer;
            replaced = std::move(recognizer);
        }
        if (replaced) {
            // Sessions that began with it keep it until they end.
            KLOG(LogLevel::kLifecycle, MeetingsTexts::kRecognizerChanged, replaced->name());
            replaced.reset();
            ::malloc_trim(0);
        }
        if (stopAll.stop_requested())
            throw SpeechRecognizerError(SpeechRecognizerErrorCase::stopped);
        try {
            std::shared_ptr<SpeechRecognizer> made = makeRecognizer();
            if (!made)
                throw SpeechRecognizerError(SpeechRecognizerErrorCase::unavailable,
                                            QString::fromLatin1(MeetingsTexts::kNoRecognizer));
            KLOG(LogLevel::kLifecycle, MeetingsTexts::kUsingRecognizer, made->name());
            const std::lock_guard lock(mutex);
            recognizer = std::move(made);
            recognizerIdentity = wantedNow;
            failure = nullptr;
            loading = false;
            return recognizer;
        } catch (...) {
            const std::lock_guard lock(mutex);
            failure = std::current_exception();
            loading = false;
            throw;
        }
    }

    // The segments of `samples`, in the turn of `priority`, with the
    // recogniser of `session` (its first recognition takes the one of the
    // moment) or, without one, the one of the moment (worker thread).
    std::vector<RecognizedSegment> recognize(const std::vector<qint16>& samples, const std::stop_token& stop,
                                             const std::stop_token& abandon, Session* session,
                                             RecognitionPriority priority) {
        // What runs stopped early had heard whole: the segments of the first `from` samples.
        std::vector<RecognizedSegment> kept;
        size_t from = 0;
        const auto keep = [&kept, &from](const std::vector<RecognizedSegment>& heard, size_t heardSamples) {
            const auto offset = static_cast<qint64>(from) * 100 / 16000;
            for (RecognizedSegment segment : heard) {
                segment.startTime += offset;
                segment.endTime += offset;
                kept.push_back(std::move(segment));
            }
            from += heardSamples;
        };
        for (;;) {
            std::stop_source yield;
            const Turn turn(*this, priority, &yield);
            std::shared_ptr<SpeechRecognizer> made = session ? session->recognizer : nullptr;
            if (!made) {
                made = loaded();
                if (session)
                    session->recognizer = made;
            }
            // The caller's stop, or a normal recognition asking this
            // background one to yield, hands the rest on; the caller's
            // abandon or the worker's stop (the application quits) ends it
            // at the recogniser's next check.
            std::stop_source handOn;
            std::stop_source abandoned;
            const std::stop_callback own(stop, [&handOn] { handOn.request_stop(); });
            const std::stop_callback yielding(yield.get_token(), [&handOn] { handOn.request_stop(); });
            const std::stop_callback dropped(abandon, [&abandoned] { abandoned.request_stop(); });
            const std::stop_callback all(stopAll.get_token(), [&abandoned] { abandoned.request_stop(); });
            const auto yielded = [&] {
                return yield.stop_requested() && !stop.stop_requested() && !abandoned.stop_requested();
            };
            if (!yielded()) {
                try {
                    if (handOn.stop_requested() || abandoned.stop_requested())
                        throw SpeechRecognizerError(SpeechRecognizerErrorCase::stopped);
                    if (from == 0)
                        return made->recognize(samples, handOn.get_token(), abandoned.get_token());
                    keep(made->recognize({samples.begin() + static_cast<std::ptrdiff_t>(from), samples.end()},
                                         handOn.get_token(), abandoned.get_token()),
                         samples.size() - from);
                    return kept;
                } catch (const RecognitionStopped& stopped) {
                    keep(stopped.heard(), stopped.heardSamples());
                    if (!yielded())
                        throw RecognitionStopped(std::move(kept), from);
                } catch (const SpeechRecognizerError& error) {
                    const bool stopped = error.errorCase() == SpeechRecognizerErrorCase::stopped;
                    if (stopped && !yielded() && from > 0)
                        throw RecognitionStopped(std::move(kept), from);
                    if (!stopped || !yielded())
                        throw;
                }
            }
            // Heard on from what it had heard whole once the normal one has had its turn.
            KLOG(LogLevel::kDetail, MeetingsTexts::kRecognitionYielded);
        }
    }

    // Drops the recogniser and gives its memory back (worker thread).
    void release() {
        std::shared_ptr<SpeechRecognizer> dropped;
        {
            const Turn turn(*this, RecognitionPriority::background);
            const std::lock_guard lock(mutex);
            dropped = std::move(recognizer);
            backgroundStarved = false;
        }
        if (!dropped)
            return;
        dropped.reset();
        KLOG(LogLevel::kLifecycle, MeetingsTexts::kReleasedRecognizer);
        ::malloc_trim(0);
    }
};

RecognizerWorker::RecognizerWorker(MakeRecognizer makeRecognizer, std::chrono::milliseconds keepIdle,
                                   QObject* parent)
    : RecognizerWorker(std::move(makeRecognizer), RecognizerIdentity(), keepIdle, parent) {}

RecognizerWorker::RecognizerWorker(MakeRecognizer makeRecognizer, RecognizerIdentity identity,
                                   std::chrono::milliseconds keepIdle, QObject* parent)
    : QObject(parent)
    , m_state(std::make_shared<State>()) {
    m_state->makeRecognizer = std::move(makeRecognizer);
    m_state->identity = std::move(identity);
    m_whisperQueue.setMaxThreadCount(1);
    m_whisperQueue.setObjectName(QStringLiteral("whisper_queue"));
    m_normalQueue.setMaxThreadCount(1);
    m_normalQueue.setObjectName(QStringLiteral("whisper_queue_normal"));
    m_idle.setSingleShot(true);
    m_idle.setInterval(keepIdle);
    connect(&m_idle, &QTimer::timeout, this, [this] {
        // Queued after whatever runs: a recognition asked for meanwhile loads it again.
        if (m_jobs == 0)
            runOnWorker(&m_whisperQueue, [state = m_state] {
                lowerToBackgroundPriority();
                state->release();
            });
    });
}

std::shared_ptr<RecognizerWorker> RecognizerWorker::forThisMachine() {
    return std::make_shared<RecognizerWorker>([] { return makeSpeechRecognizer(chooseSpeechRecognizer()); },
                                              [] { return chooseSpeechRecognizer().identity; });
}

RecognizerWorker::~RecognizerWorker() {
    stopAll();
    m_whisperQueue.clear();
    m_normalQueue.clear();
    m_whisperQueue.waitForDone();
    m_normalQueue.waitForDone();
}

void RecognizerWorker::jobAsked() {
    ++m_jobs;
    m_idle.stop();
}

void RecognizerWorker::jobEnded() {
    if (--m_jobs == 0)
        m_idle.start();
}

void RecognizerWorker::preload() {
    {
        const std::lock_guard lock(m_state->mutex);
        if (m_state->recognizer || m_state->loading)
            return;
        m_state->loading = true;
        m_state->failure = nullptr;
    }
    startDetached(preloadFor(this), "Failed to load the speech recogniser:");
}

QCoro::Task<void> RecognizerWorker::preloadFor(QPointer<RecognizerWorker> self) {
    try {
        if (self)
            co_await self->load();
    } catch (...) {
        // Kept in failure() for whoever asks next.
    }
}

QCoro::Task<void> RecognizerWorker::load() {
    QPointer<RecognizerWorker> self(this);
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->loading = m_state->loading || !m_state->recognizer;
        m_state->failure = nullptr;
    }
    jobAsked();
    auto future = startOnWorker(&m_whisperQueue, [state = m_state] {
        const State::BackgroundJob job(*state);
        const State::Turn turn(*state, RecognitionPriority::background);
        (void)state->loaded();
    });
    const Outcome<void> outcome = co_await future;
    if (self)
        jobEnded();
    unwrap(outcome);
}

std::exception_ptr RecognizerWorker::failure() const {
    const std::lock_guard lock(m_state->mutex);
    return m_state->failure;
}

bool RecognizerWorker::isLoaded() const {
    const QString wanted = m_state->wanted();
    const std::lock_guard lock(m_state->mutex);
    return m_state->recognizer != nullptr && m_state->recognizerIdentity == wanted;
}

bool RecognizerWorker::backgroundStarved() const {
    const std::lock_guard lock(m_state->mutex);
    return m_state->backgroundStarved;
}

void RecognizerWorker::setProcessorTimes(ReadProcessorTimes read) {
    m_state->processorTimes = std::move(read);
}

std::shared_ptr<RecognizerWorker::Session> RecognizerWorker::beginSession() {
    return std::make_shared<Session>();
}

void RecognizerWorker::endSession(std::shared_ptr<Session> session) {
    if (!session)
        return;
    // Its recogniser is let go where it was made, after the session's last recognition.
    runOnWorker(&m_whisperQueue, [state = m_state, session = std::move(session)] {
        std::shared_ptr<SpeechRecognizer> held;
        bool kept = false;
        {
            const State::Turn turn(*state, RecognitionPriority::background);
            held = std::move(session->recognizer);
            const std::lock_guard lock(state->mutex);
            kept = held == state->recognizer;
        }
        if (held && !kept && held.use_count() == 1) {
            held.reset();
            ::malloc_trim(0);
        }
    });
}

QCoro::Task<std::vector<RecognizedSegment>>
RecognizerWorker::recognize(std::vector<qint16> samples, std::stop_token stop, RecognitionPriority priority) {
    return recognize(std::move(samples), std::move(stop), nullptr, priority);
}

QCoro::Task<std::vector<RecognizedSegment>> RecognizerWorker::recognize(std::vector<qint16> samples,
                                                                        std::stop_token stop,
                                                                        std::shared_ptr<Session> session,
                                                                        RecognitionPriority priority,
                                                                        std::stop_token abandon) {
    QPointer<RecognizerWorker> self(this);
    jobAsked();
    const bool background = priority == RecognitionPriority::background;
    auto future = startOnWorker(background ? &m_whisperQueue : &m_normalQueue,
                                [state = m_state, samples = std::move(samples), stop, abandon,
                                 session = std::move(session), priority, background] {
                                    // Live speech is heard well ahead of when its summary is needed: the
                                    // window comes first.
                                    std::optional<State::BackgroundJob> job;
                                    if (background)
                                        job.emplace(*state);
                                    return state->recognize(samples, stop, abandon, session.get(), priority);
                                });
    Outcome<std::vector<RecognizedSegment>> outcome = co_await future;
    if (self)
        jobEnded();
    co_return unwrap(std::move(outcome));
}

void RecognizerWorker::stopAll() {
    m_state->stopAll.request_stop();
}

} // namespace kavro
