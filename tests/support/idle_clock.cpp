#include "support/idle_clock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace kavro::test {

namespace {

// The text of a small /proc file; nothing when it cannot be read (a thread or
// process that ended meanwhile).
std::optional<std::string> readSmallFile(const std::string& path) {
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return std::nullopt;
    std::string text;
    char buffer[4096];
    for (ssize_t got = 0; (got = ::read(file, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(got));
    ::close(file);
    return text;
}

std::vector<long> numberedEntries(const std::string& folder) {
    std::vector<long> numbers;
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr)
        return numbers;
    while (const dirent* entry = ::readdir(directory)) {
        char* end = nullptr;
        const long number = std::strtol(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0')
            numbers.push_back(number);
    }
    ::closedir(directory);
    return numbers;
}

long long nanoseconds(const timeval& time) {
    return (static_cast<long long>(time.tv_sec) * 1'000'000 + time.tv_usec) * 1000;
}

long long processorTime(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    return nanoseconds(usage.ru_utime) + nanoseconds(usage.ru_stime);
}

// The fields of a /proc stat line after the command's name (which may hold spaces).
std::vector<std::string> statFields(const std::string& line) {
    std::vector<std::string> fields;
    const size_t nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos)
        return fields;
    size_t at = nameEnd + 1;
    while (at < line.size()) {
        while (at < line.size() && line[at] == ' ')
            ++at;
        const size_t end = std::min(line.find(' ', at), line.size());
        if (end > at)
            fields.push_back(line.substr(at, end - at));
        at = end;
    }
    return fields;
}

// What a reading learns of one thread.
struct ThreadReading {
    long long ran = 0;    // nanoseconds on a processor
    long long waited = 0; // nanoseconds waiting for one
    // The kernel's letter for what it does now: R running or waiting for a
    // processor, D waiting for the disk (or another wait it may not be woken
    // from), S asleep, ...
    char state = '?';
};

// One thread's times and state; without the kernel's scheduling statistics,
// what it ran alone.
std::optional<ThreadReading> readThread(long process, long thread) {
    const std::string folder = "/proc/" + std::to_string(process) + "/task/" + std::to_string(thread);
    const auto stat = readSmallFile(folder + "/stat");
    if (!stat)
        return std::nullopt;
    // After the name: state (0), ppid (1), ... utime (11), stime (12), in clock ticks.
    const std::vector<std::string> fields = statFields(*stat);
    if (fields.size() < 13 || fields[0].empty())
        return std::nullopt;
    ThreadReading reading;
    reading.state = fields[0][0];
    if (const auto schedstat = readSmallFile(folder + "/schedstat")) {
        char* end = nullptr;
        reading.ran = std::strtoll(schedstat->c_str(), &end, 10);
        reading.waited = std::strtoll(end, nullptr, 10);
    } else {
        static const long long tick = 1'000'000'000LL / std::max(1L, ::sysconf(_SC_CLK_TCK));
        reading.ran = (std::atoll(fields[11].c_str()) + std::atoll(fields[12].c_str())) * tick;
    }
    return reading;
}

// A count that grows whenever `process` (its ended threads and the children
// it reaped included) reads from the disk: the pages a fault had read in (its
// major faults) plus the bytes it read from the storage. Only its growth
// means anything.
long long diskReads(long process) {
    const std::string folder = "/proc/" + std::to_string(process);
    long long reads = 0;
    if (const auto stat = readSmallFile(folder + "/stat")) {
        // majflt (9) and cmajflt (10) after the name.
        const std::vector<std::string> fields = statFields(*stat);
        if (fields.size() > 10)
            reads += std::atoll(fields[9].c_str()) + std::atoll(fields[10].c_str());
    }
    if (const auto io = readSmallFile(folder + "/io")) {
        const size_t at = io->find("read_bytes:");
        if (at != std::string::npos)
            reads += std::atoll(io->c_str() + at + std::strlen("read_bytes:"));
    }
    return reads;
}

// The processes `process` started, and theirs in turn.
void addDescendants(long process, std::vector<long>& found) {
    for (const long thread : numberedEntries("/proc/" + std::to_string(process) + "/task")) {
        const auto children = readSmallFile("/proc/" + std::to_string(process) + "/task/" +
                                            std::to_string(thread) + "/children");
        if (!children)
            continue;
        const char* at = children->c_str();
        for (char* end = nullptr;; at = end) {
            const long child = std::strtol(at, &end, 10);
            if (end == at)
                break;
            found.push_back(child);
            addDescendants(child, found);
        }
    }
}

// The same, from every process's parent, where the kernel lists no children.
std::vector<long> descendantsByParent(long process) {
    std::vector<std::pair<long, long>> parents; // (process, its parent)
    for (const long candidate : numberedEntries("/proc")) {
        if (const auto stat = readSmallFile("/proc/" + std::to_string(candidate) + "/stat")) {
            const std::vector<std::string> fields = statFields(*stat);
            if (fields.size() > 1)
                parents.emplace_back(candidate, std::atol(fields[1].c_str()));
        }
    }
    std::vector<long> found{process};
    for (size_t next = 0; next < found.size(); ++next) {
        for (const auto& [candidate, parent] : parents) {
            if (parent == found[next])
                found.push_back(candidate);
        }
    }
    found.erase(found.begin());
    return found;
}

std::vector<long> descendants(long process) {
    const long self = ::getpid();
    static const bool childrenListed =
        ::access(("/proc/" + std::to_string(self) + "/task/" + std::to_string(self) + "/children").c_str(),
                 R_OK) == 0;
    if (!childrenListed)
        return descendantsByParent(process);
    std::vector<long> found;
    addDescendants(process, found);
    return found;
}

// The process ids a space-separated list names.
std::vector<long> processList(const char* text) {
    std::vector<long> processes;
    for (const char* at = text != nullptr ? text : ""; *at != '\0';) {
        char* end = nullptr;
        const long process = std::strtol(at, &end, 10);
        if (end == at)
            break;
        if (process > 0)
            processes.push_back(process);
        at = end;
    }
    return processes;
}

} // namespace

IdleClock::IdleClock()
    : m_lastReading(std::chrono::steady_clock::now())
    , m_desktopProcesses(processList(std::getenv(kDesktopProcessesVariable))) {
    (void)activitySinceLastReading();
}

std::chrono::milliseconds IdleClock::idle() {
    const auto now = std::chrono::steady_clock::now();
    const Activity activity = activitySinceLastReading();
    std::chrono::nanoseconds gap = now - m_lastReading - std::chrono::nanoseconds(activity.time);
    if (activity.throughout)
        gap = std::min(gap, std::chrono::nanoseconds(0));
    m_lastReading = now;
    // The kernel brings a running thread's times up to date only now and
    // then (at its clock's tick): a reading may miss some of the time just
    // used, which the next one brings. What a reading has over its wall time
    // makes up for what the last ones missed, rather than leaving that
    // counted as idle.
    if (gap < std::chrono::nanoseconds(0)) {
        m_credit = std::min<std::chrono::nanoseconds>(m_credit - gap, kMostCredit);
    } else {
        const std::chrono::nanoseconds madeUp = std::min(gap, m_credit);
        m_credit -= madeUp;
        m_idle += gap - madeUp;
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(m_idle);
}

IdleClock::Activity IdleClock::activitySinceLastReading() {
    Activity activity;
    // Processor time from the process's own account, which keeps that of its
    // ended threads and of the children it has reaped (a reaped child's time
    // is then counted twice, which only makes the clock slower).
    const long long own = processorTime(RUSAGE_SELF);
    const long long reaped = processorTime(RUSAGE_CHILDREN);
    activity.time += own - m_ownProcessorTime + reaped - m_reapedProcessorTime;
    m_ownProcessorTime = own;
    m_reapedProcessorTime = reaped;

    const long self = ::getpid();
    const long reader = ::gettid();
    std::vector<long> processes = descendants(self);
    processes.insert(processes.begin(), self);
    // The desktop session's processes and theirs (an X server compiling its keymap).
    for (const long desktop : m_desktopProcesses) {
        if (std::find(processes.begin(), processes.end(), desktop) != processes.end())
            continue;
        processes.push_back(desktop);
        for (const long process : descendants(desktop)) {
            if (std::find(processes.begin(), processes.end(), process) == processes.end())
                processes.push_back(process);
        }
    }
    Threads threads;
    Processes reads;
    for (const long process : processes) {
        // A process new since the last reading counts its reads from its start.
        const long long read = diskReads(process);
        const auto lastRead = m_reads.find(process);
        activity.throughout |= read > (lastRead != m_reads.end() ? lastRead->second : 0LL);
        reads[process] = read;

        for (const long thread : numberedEntries("/proc/" + std::to_string(process) + "/task")) {
            const auto reading = readThread(process, thread);
            if (!reading)
                continue;
            // Each thread's share since the last reading; a thread new since
            // then counts from its start, one that ended is left out. This
            // process's threads have their running in its account already.
            const long long total = reading->waited + (process == self ? 0 : reading->ran);
            const auto last = m_threads.find(thread);
            activity.time += std::max(0LL, total - (last != m_threads.end() ? last->second.counted : 0LL));
            const bool blocked = reading->state == 'D';
            activity.throughout |= (reading->state == 'R' && thread != reader) || blocked ||
                                   (last != m_threads.end() && last->second.blocked);
            threads[thread] = {total, blocked};
        }
    }
    m_threads = std::move(threads);
    m_reads = std::move(reads);
    return activity;
}

} // namespace kavro::test
