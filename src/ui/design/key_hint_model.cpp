#include "ui/design/key_hint_model.h"

#include "foundation/interval_timer.h"

#include <algorithm>

namespace kavro {

KeyHintModel::KeyHintModel(std::unique_ptr<IntervalTimer> timer, QObject* parent)
    : QObject(parent)
    , m_timer(timer ? std::move(timer) : std::make_unique<QtIntervalTimer>()) {}

KeyHintModel::~KeyHintModel() = default;

void KeyHintModel::pointerEntered() {
    if (m_hovering)
        return;
    m_hold = true;
    m_timer->start(kKeyHintDelay, [this] { delayEnded(); });
}

void KeyHintModel::pointerLeft() {
    m_timer->stop();
    m_hold = false;
    setHovering(false);
}

void KeyHintModel::delayEnded() {
    m_timer->stop();
    if (!m_hold)
        return;
    m_hold = false;
    setHovering(true);
}

void KeyHintModel::setHovering(bool hovering) {
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    emit hoveringChanged(hovering);
}

bool KeyHintModel::opensToLeft(const QRectF& control, const QRectF& window) {
    return control.right() > window.center().x();
}

QPointF KeyHintModel::bubbleOrigin(const QSizeF& control, bool toLeft) {
    const qreal d = control.width() * kKeyHintOffsetPercentage;
    const qreal y = control.height() - d;
    // On the left the bubble keeps the same distance d, measured from the control's width back.
    return toLeft ? QPointF(-(control.width() + d), y) : QPointF(control.width() - d, y);
}

QPointF KeyHintModel::keptInside(const QRectF& bubble, const QSizeF& window) {
    const qreal x = std::max<qreal>(0, std::min(bubble.left(), window.width() - bubble.width()));
    const qreal y = std::max<qreal>(0, std::min(bubble.top(), window.height() - bubble.height()));
    return {x, y};
}

} // namespace kavro
