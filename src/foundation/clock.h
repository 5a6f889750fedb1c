#pragma once

// The time source engines read, so tests can drive time by hand.

#include <QDateTime>

#include <chrono>
#include <mutex>

namespace kavro {

class Clock {
public:
    virtual ~Clock() = default;
    // Wall-clock time, for dates that are stored or shown.
    [[nodiscard]] virtual QDateTime now() const = 0;
    // Monotonic time, for throttles and time budgets.
    [[nodiscard]] virtual std::chrono::steady_clock::time_point monotonicNow() const = 0;
};

class SystemClock final : public Clock {
public:
    [[nodiscard]] QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    [[nodiscard]] std::chrono::steady_clock::time_point monotonicNow() const override {
        return std::chrono::steady_clock::now();
    }
};

// A clock that only moves when told to; safe to read from any thread.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC))
        : m_now(std::move(start)) {}
    [[nodiscard]] QDateTime now() const override {
        const std::lock_guard lock(m_mutex);
        return m_now;
    }
    [[nodiscard]] std::chrono::steady_clock::time_point monotonicNow() const override {
        const std::lock_guard lock(m_mutex);
        return m_monotonic;
    }
    void advance(std::chrono::milliseconds step) {
        const std::lock_guard lock(m_mutex);
        m_now = m_now.addMSecs(step.count());
        m_monotonic += step;
    }

private:
    mutable std::mutex m_mutex;
    QDateTime m_now;
    std::chrono::steady_clock::time_point m_monotonic{};
};

} // namespace kavro
