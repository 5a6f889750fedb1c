#pragma once

// Work that is started and left to run to its end on its own: a coroutine
// nobody awaits. QCoro keeps the frame of a task nobody holds until it
// finishes, so the caller returns at once; a failure is logged and goes no
// further. Such work must not capture its starter or anything that dies with
// it: hold a QPointer (or a weak_ptr) and check it after every co_await.
//
//   startDetached(refresh(QPointer(this)), "Failed to read the summarized URLs");
//
// DetachedWork counts the runs one owner started, so that whoever has to wait
// them out (a shutdown, a test's teardown) waits on `isIdle` instead of a
// pause. Both are used on one thread, the one the tasks resume on.

#include <QCoro/QCoroTask>

#include <memory>

namespace kavro {

// Logged when a detached run fails, followed by the error.
inline constexpr const char* kDetachedActionFailedLog = "Button action failed:";

// Lets `task` run to its end on its own. A failure is logged under
// `failureLog`, nothing more.
void startDetached(QCoro::Task<void> task, const char* failureLog = kDetachedActionFailedLog);

class DetachedWork {
public:
    DetachedWork() = default;
    DetachedWork(const DetachedWork&) = delete;
    DetachedWork& operator=(const DetachedWork&) = delete;

    // Starts `task` as startDetached does and counts it until it ends, even
    // when this counter is gone by then.
    void start(QCoro::Task<void> task, const char* failureLog = kDetachedActionFailedLog);
    // Whether every run started here has ended.
    [[nodiscard]] bool isIdle() const { return *m_running == 0; }

private:
    std::shared_ptr<int> m_running = std::make_shared<int>(0);
};

} // namespace kavro
