#include "ui/design/focus_ring.h"

#include "ui/design/appearance.h"
#include "ui/design/color.h"
#include "ui/design/shapes.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>

namespace kavro {
namespace {

// A control's shape, kept by the control.
class ShapeOfRing final : public QObject {
public:
    static constexpr const char* kName = "kavroFocusRingShape";

    ShapeOfRing(QWidget& control, std::function<FocusRingShape()> shape)
        : QObject(&control)
        , shape(std::move(shape)) {
        setObjectName(QLatin1String(kName));
    }

    std::function<FocusRingShape()> shape;
};

ShapeOfRing* shapeOf(const QWidget& control) {
    return control.findChild<ShapeOfRing*>(QLatin1String(ShapeOfRing::kName), Qt::FindDirectChildrenOnly);
}

// The part of `widget` that its ancestors up to the window leave in view
// (siblings aside), in its own coordinates.
QRectF visibleRect(const QWidget& widget) {
    QRectF visible(QPointF(), widget.size());
    for (const QWidget* ancestor = widget.parentWidget(); ancestor != nullptr;
         ancestor = ancestor->parentWidget()) {
        visible &= QRectF(-QPointF(widget.mapTo(ancestor, QPoint())), ancestor->size());
        if (ancestor->isWindow())
            break;
    }
    return visible;
}

bool isScrollViewport(const QWidget& widget) {
    const auto* area = qobject_cast<const QAbstractScrollArea*>(widget.parentWidget());
    return area != nullptr && area->viewport() == &widget;
}

// Past this widget the ring is not placed: it is the window, the scroll
// view's viewport that shows the control (what it scrolls away is cut), or
// a layer that scales or fades what it holds, the ring with it (but for a
// layer the ring goes round whole, `shape` in its coordinates: a field's box).
bool endsTheClimb(const QWidget& widget, const QRectF& shape) {
    if (widget.isWindow() || isScrollViewport(widget))
        return true;
    return widget.graphicsEffect() != nullptr && !shape.contains(QRectF(widget.rect()));
}

QPainterPath roundedPath(const QRectF& rect, qreal radius, bool continuous) {
    return continuous ? continuousRoundedRect(rect, radius) : circularRoundedRect(rect, radius);
}

} // namespace

void setFocusRingShape(QWidget& control, std::function<FocusRingShape()> shape) {
    if (ShapeOfRing* existing = shapeOf(control)) {
        existing->shape = std::move(shape);
        return;
    }
    new ShapeOfRing(control, std::move(shape));
}

void setFocusRingRadius(QWidget& control, qreal radius, bool continuousCorners) {
    setFocusRingShape(control, [&control, radius, continuousCorners] {
        return FocusRingShape{QRectF(control.rect()), radius, continuousCorners};
    });
}

void setFocusRingAround(QWidget& control, QWidget& frame, qreal radius, bool continuousCorners) {
    setFocusRingShape(control, [&control, frame = QPointer<QWidget>(&frame), radius, continuousCorners] {
        if (frame == nullptr)
            return FocusRingShape{QRectF(control.rect()), radius, continuousCorners};
        const QPoint at = frame->mapTo(frame->window(), QPoint()) - control.mapTo(control.window(), QPoint());
        return FocusRingShape{QRectF(QPointF(at), frame->size()), radius, continuousCorners};
    });
}

FocusRingShape focusRingShape(const QWidget& control) {
    if (const ShapeOfRing* registered = shapeOf(control); registered != nullptr && registered->shape)
        return registered->shape();
    return FocusRingShape{QRectF(control.rect()), 0.0};
}

FocusRingColors focusRingColors(const QColor& ground) {
    constexpr double kRingContrast = 3.5;
    return {shadedInk(Color::accentBlue.resolve(QPalette()), ground, kRingContrast), ground};
}

bool isTextField(const QWidget& widget) {
    if (const auto* line = qobject_cast<const QLineEdit*>(&widget))
        return !line->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(&widget))
        return !plain->isReadOnly();
    if (const auto* rich = qobject_cast<const QTextEdit*>(&widget))
        return !rich->isReadOnly();
    return qobject_cast<const QAbstractSpinBox*>(&widget) != nullptr;
}

bool showsKeyboardFocus(const QWidget& window) {
    // Qt's own mark of a focus moved by the keyboard, which its styles read too.
    return window.window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void setShowsKeyboardFocus(QWidget& window, bool shows) {
    window.window()->setAttribute(Qt::WA_KeyboardFocusChange, shows);
}

bool showsFocusRing(const QWidget& control) {
    if (QApplication::focusWidget() != &control || !control.isVisible() ||
        (control.focusPolicy() & Qt::TabFocus) == 0 || focusRingShape(control).rect.isEmpty())
        return false;
    return isTextField(control) || showsKeyboardFocus(control);
}

std::optional<FocusRingPlacement> placeFocusRing(const QWidget& control) {
    const FocusRingShape shape = focusRingShape(control);
    if (shape.rect.isEmpty())
        return std::nullopt;
    // From the shape's edge to the middle of the accent, outside or inside.
    const qreal middle = kFocusRingEdge + kFocusRingWidth / 2.0;
    const qreal reach = kFocusRingReach;
    const QRectF around = shape.rect.adjusted(-reach, -reach, reach, reach);
    for (QWidget* host = control.parentWidget(); host != nullptr; host = host->parentWidget()) {
        const QPointF at(control.mapTo(host, QPoint()));
        const QRectF visible = visibleRect(*host);
        bool inside = false;
        if (!visible.contains(around.translated(at))) {
            if (!endsTheClimb(*host, shape.rect.translated(at)))
                continue;
            // No room around a control shown whole: just inside its edge. A
            // control the view has scrolled partly away keeps its ring
            // outside, cut where the control is.
            inside = visible.contains(shape.rect.translated(at));
        }
        const qreal offset = inside ? -middle : middle;
        const QRectF path = shape.rect.adjusted(-offset, -offset, offset, offset);
        const qreal radius = std::max(0.0, shape.cornerRadius + offset);
        return FocusRingPlacement{host, roundedPath(path.translated(at), radius, shape.continuousCorners),
                                  inside};
    }
    return std::nullopt;
}

} // namespace kavro
