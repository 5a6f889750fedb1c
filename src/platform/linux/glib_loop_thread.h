#pragma once

// A thread that runs a GLib main loop on a main context of its own.
//
// AT-SPI's client library is not thread-safe and dispatches its D-Bus traffic
// through a GLib main context; this thread is the one place where it runs, so
// the Qt main thread never waits for another application. Work reaches the
// thread in two ways: invoke() runs a function there and waits for its result,
// post() queues one and returns at once.
//
// A function run on the loop thread may itself call invoke(): it then runs in
// place, so nothing deadlocks on its own thread.

#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <thread>

using GMainContext = struct _GMainContext;
using GMainLoop = struct _GMainLoop;

namespace kavro::platform::linux_desktop {

class GLibLoopThread final {
public:
    // Starts the thread; `setUp` runs on it first, before any posted work.
    explicit GLibLoopThread(std::function<void()> setUp = {});
    // Runs the work already queued, then stops the loop and joins the thread.
    ~GLibLoopThread();
    GLibLoopThread(const GLibLoopThread&) = delete;
    GLibLoopThread& operator=(const GLibLoopThread&) = delete;

    [[nodiscard]] bool isLoopThread() const;
    // The loop's own context (sources attached here run on the loop thread).
    [[nodiscard]] GMainContext* context() const { return m_context; }

    // Queues `work` on the loop thread and returns at once.
    void post(std::function<void()> work);

    // Runs `work` on the loop thread and returns its result (or rethrows).
    template <typename Work>
    auto invoke(Work work) -> decltype(work()) {
        using Result = decltype(work());
        if (isLoopThread())
            return work();
        auto task = std::make_shared<std::packaged_task<Result()>>(std::move(work));
        auto future = task->get_future();
        post([task] { (*task)(); });
        return future.get();
    }

private:
    void run(std::function<void()> setUp);

    GMainContext* m_context = nullptr;
    GMainLoop* m_loop = nullptr;
    std::thread m_thread;
    std::thread::id m_threadId;
};

} // namespace kavro::platform::linux_desktop
