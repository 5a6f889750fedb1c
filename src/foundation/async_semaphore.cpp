#include "foundation/async_semaphore.h"
#include "foundation/posted_call.h"

#include <QAbstractEventDispatcher>

#include <cassert>
#include <vector>

namespace kavro {

AsyncSemaphore::AsyncSemaphore(std::int64_t count)
    : m_count(count) {}

bool AsyncSemaphore::WaitOperation::await_ready() {
    // Decrement and suspend happen under one lock in await_suspend; nothing to do here.
    return false;
}

bool AsyncSemaphore::WaitOperation::await_suspend(std::coroutine_handle<> handle) {
    const std::lock_guard lock(m_semaphore.m_mutex);
    --m_semaphore.m_count;
    if (m_semaphore.m_count >= 0)
        return false; // a permit was free: continue without suspending
    m_semaphore.m_waiters.push_back(Waiter{handle, QAbstractEventDispatcher::instance()});
    return true;
}

void AsyncSemaphore::signal(std::int64_t count) {
    assert(count >= 0);
    std::vector<Waiter> toResume;
    {
        const std::lock_guard lock(m_mutex);
        m_count += count;
        for (std::int64_t i = 0; i < count && !m_waiters.empty(); ++i) {
            toResume.push_back(m_waiters.front());
            m_waiters.pop_front();
        }
    }
    for (const Waiter& waiter : toResume) {
        // Resume through the waiter's own event loop: it continues on its thread,
        // after the signalling code has returned.
        if (waiter.context) {
            postTo(waiter.context, [handle = waiter.handle] { handle.resume(); });
        } else {
            waiter.handle.resume();
        }
    }
}

std::int64_t AsyncSemaphore::count() const {
    const std::lock_guard lock(m_mutex);
    return m_count;
}

} // namespace kavro
