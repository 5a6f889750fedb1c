#include "meetings/recognizer_worker.h"

#include "foundation/error_codes.h"
#include "foundation/log.h"
#include "foundation/worker_call.h"
#include "meetings/meetings_texts.h"

#include <QCoro/QCoroFuture>

#include <mutex>

namespace kavro {

struct RecognizerWorker::State {
    MakeRecognizer makeRecognizer;
    std::stop_source stopAll;

    std::mutex mutex; // guards the three below
    std::shared_ptr<SpeechRecognizer> recognizer;
    std::exception_ptr failure;
    bool loadAsked = false; // a load is queued or running

    // The recogniser, loaded now when it is not yet (worker thread only).
    std::shared_ptr<SpeechRecognizer> loaded() {
        {
            const std::lock_guard lock(mutex);
            if (recognizer)
                return recognizer;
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
            failure = nullptr;
            loadAsked = false;
            return recognizer;
        } catch (...) {
            const std::lock_guard lock(mutex);
            failure = std::current_exception();
            loadAsked = false;
            throw;
        }
    }
};

RecognizerWorker::RecognizerWorker(MakeRecognizer makeRecognizer)
    : m_state(std::make_shared<State>()) {
    m_state->makeRecognizer = std::move(makeRecognizer);
    m_whisperQueue.setMaxThreadCount(1);
    m_whisperQueue.setObjectName(QStringLiteral("whisper_queue"));
}

RecognizerWorker::~RecognizerWorker() {
    stopAll();
    m_whisperQueue.clear();
    m_whisperQueue.waitForDone();
}

void RecognizerWorker::preload() {
    {
        const std::lock_guard lock(m_state->mutex);
        if (m_state->recognizer || m_state->loadAsked)
            return;
        m_state->loadAsked = true;
        m_state->failure = nullptr;
    }
    m_whisperQueue.start([state = m_state] {
        try {
            (void)state->loaded();
        } catch (...) {
            // Kept in failure() for whoever asks next.
        }
    });
}

QCoro::Task<void> RecognizerWorker::load() {
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->loadAsked = m_state->loadAsked || !m_state->recognizer;
        m_state->failure = nullptr;
    }
    auto future = startOnWorker(&m_whisperQueue, [state = m_state] { (void)state->loaded(); });
    unwrap(co_await future);
}

std::exception_ptr RecognizerWorker::failure() const {
    const std::lock_guard lock(m_state->mutex);
    return m_state->failure;
}

bool RecognizerWorker::isLoaded() const {
    const std::lock_guard lock(m_state->mutex);
    return m_state->recognizer != nullptr;
}

QCoro::Task<std::vector<RecognizedSegment>> RecognizerWorker::recognize(std::vector<qint16> samples,
                                                                        std::stop_token stop) {
    auto future = startOnWorker(&m_whisperQueue, [state = m_state, samples = std::move(samples), stop] {
        const std::shared_ptr<SpeechRecognizer> recognizer = state->loaded();
        // Either stop ends the run: the caller's own, or the worker's.
        std::stop_source either;
        const std::stop_callback own(stop, [&either] { either.request_stop(); });
        const std::stop_callback all(state->stopAll.get_token(), [&either] { either.request_stop(); });
        return recognizer->recognize(samples, either.get_token());
    });
    co_return unwrap(co_await future);
}

void RecognizerWorker::stopAll() {
    m_state->stopAll.request_stop();
}

} // namespace kavro
