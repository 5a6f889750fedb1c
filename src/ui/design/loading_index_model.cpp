#include "ui/design/loading_index_model.h"

#include <algorithm>

namespace kavro {

LoadingIndexModel::LoadingIndexModel(QObject* parent)
    : QObject(parent) {}

LoadingIndexModel::~LoadingIndexModel() = default;

void LoadingIndexModel::tick() {
    const int previous = m_index;
    m_index = m_index + 1 >= kCycleLength ? 0 : m_index + 1;
    emit indexChanged(previous, m_index);
}

void LoadingIndexModel::reset() {
    if (m_index == -1)
        return;
    const int previous = m_index;
    m_index = -1;
    emit indexChanged(previous, m_index);
}

PhasePulse::PhasePulse(Animation step)
    : m_step(std::move(step)) {}

void PhasePulse::trigger(Milliseconds now) {
    if (m_runStart && now - *m_runStart < m_step.logicalDuration())
        return; // still on its way to the active look
    m_from = std::max(0.0, value(now));
    m_runStart = now;
}

void PhasePulse::reset() {
    m_runStart.reset();
    m_from = 0.0;
}

qreal PhasePulse::value(Milliseconds now) const {
    if (!m_runStart)
        return 0.0;
    const auto elapsed = static_cast<qreal>((now - *m_runStart).count());
    const auto logical = static_cast<qreal>(m_step.logicalDuration().count());
    const auto duration = static_cast<qreal>(m_step.duration().count());
    const auto progress = [&](qreal ms) {
        return m_step.valueForProgress(duration > 0 ? ms / duration : 1.0);
    };
    if (elapsed < 0)
        return m_from;
    if (elapsed < logical)
        return m_from + (1.0 - m_from) * progress(elapsed);
    // Back to rest from wherever the first step was cut off.
    const qreal peak = m_from + (1.0 - m_from) * progress(logical);
    return peak * (1.0 - progress(elapsed - logical));
}

bool PhasePulse::isRunning(Milliseconds now) const {
    return m_runStart && now - *m_runStart < 2 * m_step.logicalDuration();
}

bool PhasePulse::isMoving(Milliseconds now) const {
    return m_runStart && now - *m_runStart < m_step.logicalDuration() + m_step.duration();
}

} // namespace kavro
