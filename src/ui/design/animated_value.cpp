#include "ui/design/animated_value.h"

#include <QAbstractAnimation>

#include <algorithm>

namespace kavro {

// Ticks with Qt's animation timer for as long as a move runs.
class AnimatedValue::Driver final : public QAbstractAnimation {
public:
    explicit Driver(AnimatedValue* owner)
        : QAbstractAnimation(owner)
        , m_owner(owner) {}

    [[nodiscard]] int duration() const override { return -1; }

protected:
    void updateCurrentTime(int ms) override { m_owner->step(ms); }

private:
    AnimatedValue* m_owner;
};

qreal AnimatedValue::Course::valueAt(int ms) const {
    if (!animation)
        return to;
    const auto duration = static_cast<qreal>(animation->duration().count());
    const qreal progress = duration > 0 ? (ms - startMs) / duration : 1.0;
    return from + (to - from) * animation->valueForProgress(progress);
}

bool AnimatedValue::Course::doneAt(int ms) const {
    return !animation || ms - startMs >= animation->duration().count();
}

AnimatedValue::AnimatedValue(qreal value, QObject* parent)
    : QObject(parent)
    , m_driver(new Driver(this))
    , m_value(value) {
    m_current.from = value;
    m_current.to = value;
}

AnimatedValue::~AnimatedValue() = default;

bool AnimatedValue::isAnimating() const {
    return m_driver->state() == QAbstractAnimation::Running;
}

int AnimatedValue::now() const {
    return isAnimating() ? m_driver->currentTime() : 0;
}

void AnimatedValue::animateTo(qreal target, const Animation& animation) {
    const bool running = isAnimating();
    if (!running && target == m_value)
        return;
    const int start = now();
    const qreal current = running ? valueAt(start) : m_value;
    const int blend = static_cast<int>(animation.blendDuration().count());
    if (running && blend > 0) {
        m_previous = m_current;
        m_blendStartMs = start;
        m_blendMs = blend;
    } else {
        m_previous.reset();
    }
    m_current = Course{current, target, start, animation};
    if (!running)
        m_driver->start();
}

void AnimatedValue::jumpTo(qreal value) {
    m_driver->stop();
    m_previous.reset();
    m_current = Course{value, value, 0, std::nullopt};
    if (value != m_value) {
        m_value = value;
        emit valueChanged(m_value);
    }
}

qreal AnimatedValue::valueAt(int ms) const {
    const qreal current = m_current.valueAt(ms);
    if (!m_previous || m_blendMs <= 0)
        return current;
    const qreal t = std::clamp(static_cast<qreal>(ms - m_blendStartMs) / m_blendMs, 0.0, 1.0);
    // Smoothstep: zero slope at both ends, so the hand-over adds no jolt.
    const qreal weight = t * t * (3.0 - 2.0 * t);
    return weight * current + (1.0 - weight) * m_previous->valueAt(ms);
}

void AnimatedValue::step(int ms) {
    if (m_previous && ms - m_blendStartMs >= m_blendMs)
        m_previous.reset();
    const bool done = !m_previous && m_current.doneAt(ms);
    const qreal value = done ? m_current.to : valueAt(ms);
    if (value != m_value) {
        m_value = value;
        emit valueChanged(m_value);
    }
    if (done) {
        m_driver->stop();
        emit finished();
    }
}

} // namespace kavro
