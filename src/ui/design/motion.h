#pragma once

// Motion: the curves every animated change of the interface uses, so the
// whole application moves the same way.
//
// - Animation::standardSpring(): a spring with a response of 0.4 s, damping
//   fraction 0.8 and blend duration 0.25 s, for most changes (hover
//   highlights, sliding bubbles, menus, pills).
// - Animation::quickEaseOut(): an ease-out of 0.2 s.
// - Animation::defaultAnimation(): the project's choice where a change is
//   animated without a named curve: an ease-in-out of 0.35 s.
//
// A spring has no fixed duration; as a QEasingCurve it runs for its settling
// time (until it stays within 0.1 % of the target) and the curve maps
// progress to the spring's position, ending exactly at 1. Give an Animation
// to a QVariantAnimation / QPropertyAnimation with applyTo(), or drive one
// animated number with AnimatedValue (animated_value.h), which also honours
// the blend duration when a running move is retargeted.
//
// The response is the period of the undamped spring (stiffness (2*pi/response)^2
// for a unit mass), the damping fraction the share of critical damping.

#include <QEasingCurve>

#include <chrono>

class QVariantAnimation;

namespace kavro {

struct Spring {
    double response;        // seconds
    double dampingFraction; // 1 is critically damped; below 1 overshoots
    double blendDuration;   // seconds over which a retargeted move hands over

    // Position at `seconds` of a move from 0 to 1 that starts at rest.
    [[nodiscard]] double position(double seconds) const;
    // When the move stays within kSpringSettleTolerance of its target for good.
    [[nodiscard]] std::chrono::milliseconds settlingTime() const;
    // When the move stays within kSpringLogicalTolerance of its target for good:
    // the change has visibly arrived, though its long tail still runs.
    [[nodiscard]] std::chrono::milliseconds logicalCompletionTime() const;
};

// How close to the target a spring counts as settled.
inline constexpr double kSpringSettleTolerance = 0.001;
// How close to the target a spring counts as logically complete.
inline constexpr double kSpringLogicalTolerance = 0.01;

inline constexpr Spring kStandardSpring{0.4, 0.8, 0.25};

class Animation final {
public:
    [[nodiscard]] static Animation standardSpring();
    [[nodiscard]] static Animation quickEaseOut();
    [[nodiscard]] static Animation defaultAnimation();
    // The classic ease-in-out curve over `duration`.
    [[nodiscard]] static Animation easeInOut(std::chrono::milliseconds duration);

    [[nodiscard]] std::chrono::milliseconds duration() const { return m_duration; }
    // When the change counts as done for what waits on it (a phase that moves
    // on, a delay that starts once the change has settled): the duration for
    // curves, the logical completion for the spring, which cuts its long tail.
    [[nodiscard]] std::chrono::milliseconds logicalDuration() const { return m_logical; }
    // How long a retargeted move blends from its old course into its new one; zero for curves.
    [[nodiscard]] std::chrono::milliseconds blendDuration() const { return m_blend; }
    [[nodiscard]] const QEasingCurve& easingCurve() const { return m_curve; }

    // The eased value (0 at the start, 1 at the end) at `progress` through the duration.
    [[nodiscard]] qreal valueForProgress(qreal progress) const;

    // Sets `animation`'s duration and easing curve.
    void applyTo(QVariantAnimation& animation) const;

private:
    Animation(QEasingCurve curve, std::chrono::milliseconds duration, std::chrono::milliseconds blend,
              std::chrono::milliseconds logical);

    QEasingCurve m_curve;
    std::chrono::milliseconds m_duration;
    std::chrono::milliseconds m_blend;
    std::chrono::milliseconds m_logical;
};

// Periods of the components' repeating timers (repeating_timer.h).
inline constexpr std::chrono::milliseconds kLoadingIndicatorPeriod{100};
inline constexpr std::chrono::milliseconds kNotificationPillPeriod{1000};

} // namespace kavro
