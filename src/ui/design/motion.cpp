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

namespace {

// The first millisecond after which `spring` stays within `tolerance` of its target.
milliseconds timeWithin(const Spring& spring, double tolerance) {
    // Step back from far out to the last millisecond still outside the tolerance.
    constexpr int kLimitMs = 10'000;
    for (int ms = kLimitMs; ms > 0; --ms) {
        if (std::abs(spring.position(ms / 1000.0) - 1.0) > tolerance)
            return milliseconds(ms + 1);
    }
    return milliseconds(1);
}

} // namespace

std::chrono::milliseconds Spring::settlingTime() const {
    return timeWithin(*this, kSpringSettleTolerance);
}

std::chrono::milliseconds Spring::logicalCompletionTime() const {
    return timeWithin(*this, kSpringLogicalTolerance);
}

Animation::Animation(QEasingCurve curve, milliseconds duration, milliseconds blend, milliseconds logical)
    : m_curve(std::move(curve))
    , m_duration(duration)
    , m_blend(blend)
    , m_logical(logical) {}

Animation Animation::standardSpring() {
    QEasingCurve curve;
    curve.setCustomType(&standardSpringEasing);
    static const milliseconds logical = kStandardSpring.logicalCompletionTime();
    return {curve, standardSpringDuration(),
            milliseconds(static_cast<int>(std::lround(kStandardSpring.blendDuration * 1000))), logical};
}

Animation Animation::quickEaseOut() {
    return {bezier(QPointF(0.0, 0.0), QPointF(0.58, 1.0)), milliseconds(200), milliseconds(0),
            milliseconds(200)};
}

Animation Animation::defaultAnimation() {
    return easeInOut(milliseconds(350));
}

Animation Animation::easeInOut(milliseconds duration) {
    return {bezier(QPointF(0.42, 0.0), QPointF(0.58, 1.0)), duration, milliseconds(0), duration};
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
