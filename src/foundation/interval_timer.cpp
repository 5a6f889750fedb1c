#include "foundation/interval_timer.h"

namespace kavro {

QtIntervalTimer::QtIntervalTimer() {
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
        if (m_onTick)
            m_onTick();
    });
}

QtIntervalTimer::~QtIntervalTimer() = default;

void QtIntervalTimer::start(std::chrono::milliseconds interval, std::function<void()> onTick) {
    m_onTick = std::move(onTick);
    m_timer.start(interval);
}

void QtIntervalTimer::stop() {
    m_timer.stop();
}

void ManualIntervalTimer::start(std::chrono::milliseconds interval, std::function<void()> onTick) {
    m_interval = interval;
    m_onTick = std::move(onTick);
    m_active = true;
}

void ManualIntervalTimer::fire() {
    if (m_active && m_onTick)
        m_onTick();
}

} // namespace kavro
