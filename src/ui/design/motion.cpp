#include "ui/design/motion.h"

#include <QPointF>
#include <QVariantAnimation>

#include <cmath>
#include <numbers>

namespace kavro {
namespace {

using std::chrono::milliseconds;

// The cubic Béziers of the classic ease curves.
QEasingCurve bezier(QPointF c1, QPointF c2) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(c1, c2, QPointF(1.0, 1.0));
    return curve;
}

milliseconds standardSpringDuration() {
    static const milliseconds duration = kStandardSpring.settlingTime();
    return duration;
}

// QEasingCurve takes a plain function, so the standard spring gets one of its own.
qreal standardSpringEasing(qreal progress) {
    if (progress <= 0.0)
        return 0.0;
    if (progress >= 1.0)
        return 1.0;
    const double seconds = progress * static_cast<double>(standardSpringDuration().count()) / 1000.0;
    return kStandardSpring.position(seconds);
}

} // namespace

double Spring::position(double seconds) const {
    if (seconds <= 0.0)
        return 0.0;
    const double omega = 2.0 * std::numbers::pi / response;
    const double zeta = dampingFraction;
    const double t = seconds;
    if (zeta < 1.0) {
        const double omegaD = omega * std::sqrt(1.0 - zeta * zeta);
        const double decay = std::exp(-zeta * omega * t);
        return 1.0 - decay * (std::cos(omegaD * t) + (zeta * omega / omegaD) * std::sin(omegaD * t));
    }
    if (zeta == 1.0)
        return 1.0 - std::exp(-omega * t) * (1.0 + omega * t);
    const double root = omega * std::sqrt(zeta * zeta - 1.0);
    const double r1 = -zeta * omega + root;
    const double r2 = -zeta * omega - root;
    return 1.0 - (r2 * std::exp(r1 * t) - r1 * std::exp(r2 * t)) / (r2 - r1);
}

std::chrono::milliseconds Spring::settlingTime() const {
    // Step back from far out to the last millisecond still outside the tolerance.
    constexpr int kLimitMs = 10'000;
    for (int ms = kLimitMs; ms > 0; --ms) {
        if (std::abs(position(ms / 1000.0) - 1.0) > kSpringSettleTolerance)
            return milliseconds(ms + 1);
    }
    return milliseconds(1);
}

Animation::Animation(QEasingCurve curve, milliseconds duration, milliseconds blend)
    : m_curve(std::move(curve))
    , m_duration(duration)
    , m_blend(blend) {}

Animation Animation::standardSpring() {
    QEasingCurve curve;
    curve.setCustomType(&standardSpringEasing);
    return {curve, standardSpringDuration(),
            milliseconds(static_cast<int>(std::lround(kStandardSpring.blendDuration * 1000)))};
}

Animation Animation::quickEaseOut() {
    return {bezier(QPointF(0.0, 0.0), QPointF(0.58, 1.0)), milliseconds(200), milliseconds(0)};
}

Animation Animation::defaultAnimation() {
    return {bezier(QPointF(0.42, 0.0), QPointF(0.58, 1.0)), milliseconds(350), milliseconds(0)};
}

qreal Animation::valueForProgress(qreal progress) const {
    if (progress <= 0.0)
        return 0.0;
    if (progress >= 1.0)
        return 1.0;
    return m_curve.valueForProgress(progress);
}

void Animation::applyTo(QVariantAnimation& animation) const {
    animation.setDuration(static_cast<int>(m_duration.count()));
    animation.setEasingCurve(m_curve);
}

} // namespace kavro
