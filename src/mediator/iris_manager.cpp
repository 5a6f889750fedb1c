#include "mediator/iris_manager.h"

#include "foundation/posted_call.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <coroutine>

namespace kavro {

namespace {

bool onMainThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    return application == nullptr || QThread::currentThread() == application->thread();
}

} // namespace

// Awaiting it publishes a state on the main thread: inline when already there,
// otherwise posted there, with the awaiting coroutine resumed afterwards on its
// own thread's event loop (or on the main thread when its thread has none).
class IrisManager::MainThreadPublication {
public:
    MainThreadPublication(IrisManager* manager, IrisViewState state, quint64 sequence)
        : m_manager(manager)
        , m_state(std::move(state))
        , m_sequence(sequence) {}

    bool await_ready() {
        if (!onMainThread())
            return false;
        if (m_manager)
            m_manager->publish(std::move(m_state), m_sequence);
        return true;
    }

    void await_suspend(std::coroutine_handle<> handle) {
        const QPointer<QObject> callerLoop = QAbstractEventDispatcher::instance();
        // Posted through the application object rather than the manager, so the
        // caller still resumes when the manager is destroyed before the post runs.
        postTo(QCoreApplication::instance(), [manager = m_manager, state = std::move(m_state),
                                              sequence = m_sequence, handle, callerLoop]() mutable {
            if (manager)
                manager->publish(std::move(state), sequence);
            if (callerLoop)
                postTo(callerLoop, [handle] { handle.resume(); });
            else
                handle.resume();
        });
    }

    void await_resume() const noexcept {}

private:
    QPointer<IrisManager> m_manager;
    IrisViewState m_state;
    quint64 m_sequence;
};

IrisManager::IrisManager(QObject* parent)
    : QObject(parent) {
    Q_ASSERT(onMainThread());
}

IrisManager::~IrisManager() = default;

QCoro::Task<void> IrisManager::updateState(IrisViewState state) {
    quint64 sequence = 0;
    {
        const std::lock_guard lock(m_mutex);
        if (state == m_syncIrisViewState)
            co_return;
        m_syncIrisViewState = state;
        sequence = ++m_lastAccepted;
    }
    MainThreadPublication publication(this, std::move(state), sequence);
    co_await publication;
}

QCoro::Task<void> IrisManager::resetState() {
    return updateState(IrisViewState::none());
}

void IrisManager::publish(IrisViewState state, quint64 sequence) {
    if (sequence <= m_lastPublished)
        return;
    m_lastPublished = sequence;
    m_irisViewState = std::move(state);
    emit irisViewStateChanged(m_irisViewState);
}

} // namespace kavro
