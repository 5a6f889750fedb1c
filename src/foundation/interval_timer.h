#pragma once

// A repeating timer behind an interface, so that engines which tick (the
// 5-second screen scan, ...) can be driven by hand in tests.
//
//   QtIntervalTimer timer;                    // in the app: a QTimer
//   timer.start(5s, [this] { tick(); });
//   ManualIntervalTimer manual;               // in tests: manual.fire()

#include <QTimer>

#include <chrono>
#include <functional>

namespace kavro {

class IntervalTimer {
public:
    virtual ~IntervalTimer() = default;

    // Calls `onTick` every `interval`, on the thread that started the timer,
    // until stopped. Starting again replaces the interval and the callback.
    virtual void start(std::chrono::milliseconds interval, std::function<void()> onTick) = 0;
    virtual void stop() = 0;
    [[nodiscard]] virtual bool isActive() const = 0;
    [[nodiscard]] virtual std::chrono::milliseconds interval() const = 0;
};

class QtIntervalTimer final : public IntervalTimer {
public:
    QtIntervalTimer();
    ~QtIntervalTimer() override;
    QtIntervalTimer(const QtIntervalTimer&) = delete;
    QtIntervalTimer& operator=(const QtIntervalTimer&) = delete;

    void start(std::chrono::milliseconds interval, std::function<void()> onTick) override;
    void stop() override;
    [[nodiscard]] bool isActive() const override { return m_timer.isActive(); }
    [[nodiscard]] std::chrono::milliseconds interval() const override { return m_timer.intervalAsDuration(); }

private:
    QTimer m_timer;
    std::function<void()> m_onTick;
};

// Ticks only when the test calls fire().
class ManualIntervalTimer final : public IntervalTimer {
public:
    void start(std::chrono::milliseconds interval, std::function<void()> onTick) override;
    void stop() override { m_active = false; }
    [[nodiscard]] bool isActive() const override { return m_active; }
    [[nodiscard]] std::chrono::milliseconds interval() const override { return m_interval; }

    // One tick, when started; does nothing when stopped.
    void fire();

private:
    bool m_active = false;
    std::chrono::milliseconds m_interval{0};
    std::function<void()> m_onTick;
};

} // namespace kavro
