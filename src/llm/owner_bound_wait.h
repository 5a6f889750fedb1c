#pragma once

// A wait of a coroutine that works for an owner (the server process handler):
// it ends when a signal comes, when a time limit passes, or when the owner is
// destroyed, whichever is first.
//
//   const WaitEnd end = co_await OwnerBoundWait(self.data(), reply, &QNetworkReply::finished);
//   if (!self)            // the owner went: unwind without touching it
//       co_return;
//
// The signal and the time limit resume the coroutine through the owner's
// event queue, as QCoro's own waits do, so nothing resumes inside the emitting
// object's code. The owner's destruction resumes it at once, from the owner's
// destroyed(), by which time a QPointer to the owner reads null: a coroutine
// suspended when its owner goes unwinds there and then. Left to the event
// loop, it would wait for ever once the loop is no longer run (an application
// that quits destroys its services after leaving the loop), and its frame and
// everything it holds would never be freed.
//
// Used on the owner's thread only.

#include <QObject>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <utility>

namespace kavro {

enum class WaitEnd { signalled, timedOut, ownerGone };

class OwnerBoundWait {
public:
    // Waits `limit` (or until the owner goes).
    OwnerBoundWait(const QObject* owner, std::chrono::milliseconds limit)
        : m_owner(owner)
        , m_limit(limit)
        , m_state(std::make_shared<State>()) {}

    // Waits until `source` emits `signal`, at most `limit` when that is not negative.
    template <typename Source, typename Signal>
    OwnerBoundWait(const QObject* owner, Source* source, Signal signal,
                   std::chrono::milliseconds limit = std::chrono::milliseconds(-1))
        : OwnerBoundWait(owner, limit) {
        m_connectSource = [source, signal](const QObject* context, std::function<void()> fire) {
            return QObject::connect(source, signal, context, std::move(fire), Qt::QueuedConnection);
        };
    }

    // Moved only before it is awaited (the compiler may move it into the frame).
    OwnerBoundWait(OwnerBoundWait&&) noexcept = default;
    OwnerBoundWait& operator=(OwnerBoundWait&&) = delete;

    // A frame destroyed while it waits is never resumed.
    ~OwnerBoundWait() {
        if (!m_state)
            return;
        m_state->handle = {};
        m_state->disconnect();
    }

    [[nodiscard]] bool await_ready() const noexcept { return m_owner == nullptr; }

    void await_suspend(std::coroutine_handle<> handle) {
        // The connections hold the state, not this awaiter: a queued call
        // that arrives after the wait ended finds it ended and does nothing.
        const std::shared_ptr<State> state = m_state;
        state->handle = handle;
        state->ownerGone =
            QObject::connect(m_owner, &QObject::destroyed, [state] { state->finish(WaitEnd::ownerGone); });
        if (m_connectSource)
            state->source = m_connectSource(m_owner, [state] { state->finish(WaitEnd::signalled); });
        if (m_limit.count() >= 0) {
            state->timer.setSingleShot(true);
            state->timeout = QObject::connect(
                &state->timer, &QTimer::timeout, m_owner, [state] { state->finish(WaitEnd::timedOut); },
                Qt::QueuedConnection);
            state->timer.start(m_limit);
        }
    }

    [[nodiscard]] WaitEnd await_resume() const noexcept { return m_state->end; }

private:
    struct State {
        std::coroutine_handle<> handle;
        WaitEnd end = WaitEnd::ownerGone;
        QTimer timer;
        QMetaObject::Connection ownerGone;
        QMetaObject::Connection source;
        QMetaObject::Connection timeout;

        void disconnect() {
            QObject::disconnect(ownerGone);
            QObject::disconnect(source);
            QObject::disconnect(timeout);
            timer.stop();
        }

        // Called from a connection's functor, which holds this state while it runs.
        void finish(WaitEnd how) {
            if (!handle)
                return;
            disconnect();
            end = how;
            std::exchange(handle, {}).resume();
        }
    };

    const QObject* m_owner;
    std::chrono::milliseconds m_limit;
    std::shared_ptr<State> m_state;
    std::function<QMetaObject::Connection(const QObject*, std::function<void()>)> m_connectSource;
};

} // namespace kavro
