#include "foundation/thread_priority.h"

#include <QFile>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace kavro {

namespace {

constexpr int kLowestPriority = 19;

// The nice value of thread `id`, if it can be read (-1 is a nice value: errno tells a failure).
std::optional<int> niceOf(pid_t id) {
    errno = 0;
    const int value = getpriority(PRIO_PROCESS, static_cast<id_t>(id));
    if (errno != 0)
        return std::nullopt;
    return value;
}

} // namespace

bool lowerToBackgroundPriority() {
    const pid_t self = gettid();
    // The main thread (its id is the process's) keeps its priority.
    if (self == getpid())
        return false;
    const std::optional<int> main = niceOf(getpid());
    const std::optional<int> current = niceOf(self);
    if (!main || !current)
        return false;
    const int target = std::min(kLowestPriority, *main + kBackgroundNiceSteps);
    if (*current >= target)
        return true;
    return setpriority(PRIO_PROCESS, static_cast<id_t>(self), target) == 0;
}

std::optional<ProcessorTimes> threadProcessorTimes() {
    // "ran waited slices", in nanoseconds; /proc/thread-self names the calling thread.
    QFile file(QStringLiteral("/proc/thread-self/schedstat"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> fields = file.readAll().simplified().split(' ');
    if (fields.size() < 2)
        return std::nullopt;
    bool ranRead = false;
    bool waitedRead = false;
    const qint64 ran = fields[0].toLongLong(&ranRead);
    const qint64 waited = fields[1].toLongLong(&waitedRead);
    if (!ranRead || !waitedRead)
        return std::nullopt;
    return ProcessorTimes{std::chrono::nanoseconds(ran), std::chrono::nanoseconds(waited)};
}

std::optional<bool> wasStarved(const ProcessorTimes& before, const ProcessorTimes& after) {
    const auto ran = after.ran - before.ran;
    const auto waited = after.waited - before.waited;
    if (ran < kStarvedWait && waited < kStarvedWait)
        return std::nullopt;
    return waited > ran;
}

} // namespace kavro
