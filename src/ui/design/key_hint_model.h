#pragma once

// When a key hint shows and where its bubble goes, without a window.
//
// The bubble shows once the pointer has rested on the control for the hover
// delay (1 s). Every entry starts the delay afresh and leaving stops it, so
// only an uninterrupted rest shows the hint; leaving hides a shown bubble.
//
// The bubble opens towards the middle of the window: to the control's right,
// or to its left when the control's right edge lies past the window's
// middle. The side is decided again each time the bubble shows. With d 30 %
// of the control's width, the bubble's top-left corner lies d short of the
// control's right edge and d above its bottom edge, or, opening to the left,
// the control's width plus d left of the control's left edge.

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <chrono>
#include <memory>

namespace kavro {

class IntervalTimer;

inline constexpr std::chrono::milliseconds kKeyHintDelay{1000};
// The share of the control's width by which the bubble reaches back over it.
inline constexpr qreal kKeyHintOffsetPercentage = 0.3;

class KeyHintModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeyHintModel)

public:
    explicit KeyHintModel(std::unique_ptr<IntervalTimer> timer, QObject* parent = nullptr);
    ~KeyHintModel() override;

    // The bubble is shown.
    [[nodiscard]] bool isHovering() const { return m_hovering; }
    // The pointer rests on the control and the delay runs.
    [[nodiscard]] bool isHoveringHold() const { return m_hold; }

    void pointerEntered();
    void pointerLeft();

    // Whether the bubble opens to the left of a control at `control` in a window at `window` (screen
    // coordinates).
    [[nodiscard]] static bool opensToLeft(const QRectF& control, const QRectF& window);
    // Where the bubble's top-left corner goes, relative to the control's.
    [[nodiscard]] static QPointF bubbleOrigin(const QSizeF& control, bool toLeft);
    // Where a bubble meant for `bubble` goes instead so that it lies inside a
    // window of `window` (same coordinates, the window's top-left at the
    // origin): moved back over the edge it crosses, its top-left corner kept
    // inside when it is larger than the window.
    [[nodiscard]] static QPointF keptInside(const QRectF& bubble, const QSizeF& window);

signals:
    void hoveringChanged(bool shown);

private:
    void delayEnded();
    void setHovering(bool hovering);

    std::unique_ptr<IntervalTimer> m_timer;
    bool m_hovering = false;
    bool m_hold = false;
};

} // namespace kavro
