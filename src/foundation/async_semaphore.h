#pragma once

// A counting semaphore that coroutines await.
//
//   co_await semaphore.wait();   // takes a permit, suspending while none is left
//   semaphore.signal();          // gives one back, waking the oldest waiter
//
// `count` goes negative while callers wait; waiters resume oldest first, each
// exactly once, on the thread (event loop) they waited from. Every operation is
// serialised by the semaphore's own lock, so any thread may call it.

#include <QPointer>
#include <QObject>

#include <coroutine>
#include <cstdint>
#include <deque>
#include <mutex>

namespace kavro {

class AsyncSemaphore final {
public:
    explicit AsyncSemaphore(std::int64_t count);
    AsyncSemaphore(const AsyncSemaphore&) = delete;
    AsyncSemaphore& operator=(const AsyncSemaphore&) = delete;

    class WaitOperation {
    public:
        explicit WaitOperation(AsyncSemaphore& semaphore)
            : m_semaphore(semaphore) {}
        bool await_ready();
        bool await_suspend(std::coroutine_handle<> handle);
        void await_resume() const noexcept {}

    private:
        AsyncSemaphore& m_semaphore;
    };

    // Awaitable: `co_await semaphore.wait();`.
    [[nodiscard]] WaitOperation wait() { return WaitOperation(*this); }
    // Gives `count` (>= 0) permits back and resumes up to that many waiters.
    void signal(std::int64_t count = 1);

    [[nodiscard]] std::int64_t count() const;

private:
    struct Waiter {
        std::coroutine_handle<> handle;
        QPointer<QObject> context; // the waiting thread's event dispatcher, if any
    };

    mutable std::mutex m_mutex;
    std::int64_t m_count;
    std::deque<Waiter> m_waiters;
};

} // namespace kavro
