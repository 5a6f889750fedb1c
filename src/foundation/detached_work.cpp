#include "foundation/detached_work.h"

#include "foundation/log.h"

#include <utility>

namespace kavro {
namespace {

// Awaits the run to its end; nothing else holds it.
QCoro::Task<void> runToEnd(QCoro::Task<void> task, const char* failureLog, std::shared_ptr<int> running) {
    try {
        co_await std::move(task);
    } catch (...) {
        KLOG(LogLevel::kFailure, failureLog, std::current_exception());
    }
    if (running)
        --*running;
}

} // namespace

void startDetached(QCoro::Task<void> task, const char* failureLog) {
    // The wrapper task is dropped at once: QCoro keeps its frame until it finishes.
    [[maybe_unused]] auto running = runToEnd(std::move(task), failureLog, nullptr);
}

void DetachedWork::start(QCoro::Task<void> task, const char* failureLog) {
    ++*m_running;
    [[maybe_unused]] auto running = runToEnd(std::move(task), failureLog, m_running);
}

} // namespace kavro
