#pragma once

// The progress of one download as the settings' download row shows it: bytes
// done of bytes expected, and the throughput of the last window of just over
// a second.
//
//   DownloadProgress progress;
//   progress.record(bytesNow, totalWritten, totalExpected, clock.monotonicNow());
//   row.show(progress.fractionCompleted(), progress.throughput());
//
// The first report closes a window at once (throughput 0) and starts the
// next; a report more than a second after its window began closes that window
// with the bytes counted in it, and its own bytes are counted in none. A value
// confined to one thread.

#include <QtGlobal>

#include <chrono>
#include <optional>

namespace kavro {

class DownloadProgress {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    static constexpr std::chrono::milliseconds kWindow{1000};

    void record(qint64 bytesNow, qint64 totalWritten, qint64 totalExpected, TimePoint now);

    [[nodiscard]] qint64 completedUnitCount() const { return m_completed; }
    // -1 while the size is unknown.
    [[nodiscard]] qint64 totalUnitCount() const { return m_total; }
    // Bytes per second over the last closed window; none before the first report.
    [[nodiscard]] std::optional<qint64> throughput() const { return m_throughput; }
    // 0 to 1; 0 while the size is unknown.
    [[nodiscard]] double fractionCompleted() const;
    // Bytes counted in the window now open.
    [[nodiscard]] qint64 bytesInWindow() const { return m_bytesInWindow; }

private:
    qint64 m_completed = 0;
    qint64 m_total = -1;
    std::optional<qint64> m_throughput;
    std::optional<TimePoint> m_windowStart; // none: the distant past
    qint64 m_bytesInWindow = 0;
};

} // namespace kavro
