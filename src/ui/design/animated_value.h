#pragma once

// One animated number, the only moving state a component needs (a pill's
// position, a toggle's progress, a bubble's offset): paint reads value(),
// changes call animateTo() or, for reduced motion and first layout, jumpTo().
//
// It runs on Qt's animation timer (a QAbstractAnimation underneath), so tests
// can step it with a QAnimationDriver. Retargeting a running move does not
// jump: the old course and the new one (from the current value to the new
// target) are cross-faded over the animation's blend duration, which keeps
// both position and speed continuous; curves without a blend duration switch
// course at once, from the current value.

#include "ui/design/motion.h"

#include <QObject>

#include <optional>

namespace kavro {

class AnimatedValue final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AnimatedValue)

public:
    explicit AnimatedValue(qreal value = 0.0, QObject* parent = nullptr);
    ~AnimatedValue() override;

    [[nodiscard]] qreal value() const { return m_value; }
    // Where the value is heading (its value when at rest).
    [[nodiscard]] qreal target() const { return m_current.to; }
    [[nodiscard]] bool isAnimating() const;

    void animateTo(qreal target, const Animation& animation = Animation::standardSpring());
    // Sets the value at once and stops any move.
    void jumpTo(qreal value);

signals:
    void valueChanged(qreal value);
    // The value reached its target.
    void finished();

private:
    class Driver;
    struct Course {
        qreal from = 0.0;
        qreal to = 0.0;
        int startMs = 0;
        std::optional<Animation> animation;

        [[nodiscard]] qreal valueAt(int ms) const;
        [[nodiscard]] bool doneAt(int ms) const;
    };

    void step(int ms);
    [[nodiscard]] qreal valueAt(int ms) const;
    [[nodiscard]] int now() const;

    Driver* m_driver; // owned as a child
    qreal m_value;
    Course m_current;
    std::optional<Course> m_previous; // the course being blended out
    int m_blendStartMs = 0;
    int m_blendMs = 0;
};

} // namespace kavro
