#include "ui/design/scrim_painting.h"

#include <QGraphicsEffect>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QWidget>

#include <vector>

namespace kavro {
namespace {

bool& drawingBackdrop() {
    static bool drawing = false; // the GUI thread's alone
    return drawing;
}

// A gradient across `rect` from `atEdge` (alpha) at the faded edge to `inside` at the inner side.
QLinearGradient ramp(const QRectF& rect, bool topEdge, qreal atEdge, qreal inside) {
    QLinearGradient gradient(0.0, topEdge ? rect.top() : rect.bottom(), 0.0,
                             topEdge ? rect.bottom() : rect.top());
    QColor edge(Qt::black);
    edge.setAlphaF(static_cast<float>(atEdge));
    QColor inner(Qt::black);
    inner.setAlphaF(static_cast<float>(inside));
    gradient.setColorAt(0.0, edge);
    gradient.setColorAt(1.0, inner);
    return gradient;
}

// What `from` and its ancestors paint under `area` (in `overlay`'s coordinates), without any of their
// children.
QImage renderBackdrop(QWidget& overlay, QWidget& from, const QRect& area) {
    const qreal ratio = overlay.devicePixelRatioF();
    QImage image((QSizeF(area.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);

    std::vector<QWidget*> chain;
    for (QWidget* widget = &from; widget != nullptr; widget = widget->parentWidget()) {
        // Drawing an ancestor through its graphics effect would draw its
        // children too, the faded content among them.
        if (widget->graphicsEffect() != nullptr && widget->graphicsEffect()->isEnabled())
            break;
        chain.push_back(widget);
        if (widget->isWindow())
            break;
    }
    drawingBackdrop() = true;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        QWidget* widget = *it;
        const bool paintsBackground = widget->isWindow()
                                          ? !widget->testAttribute(Qt::WA_TranslucentBackground) &&
                                                !widget->testAttribute(Qt::WA_NoSystemBackground)
                                          : widget->autoFillBackground();
        const QRect source(overlay.mapTo(widget, area.topLeft()), area.size());
        widget->render(&image, QPoint(0, 0), QRegion(source),
                       paintsBackground ? QWidget::DrawWindowBackground : QWidget::RenderFlags());
    }
    drawingBackdrop() = false;
    return image;
}

} // namespace

bool isDrawingScrimBackdrop() {
    return drawingBackdrop();
}

void fadeScrimBand(QPainter& painter, QWidget& overlay, QWidget& backdropFrom, const QRectF& band,
                   qreal strength, bool topEdge) {
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.fillRect(band, ramp(band, topEdge, 1.0 - strength, 1.0));

    const QRect area = band.toAlignedRect();
    QImage backdrop = renderBackdrop(overlay, backdropFrom, area);
    {
        QPainter weight(&backdrop);
        weight.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        const QRectF local(QPointF(0.0, 0.0), band.size());
        weight.fillRect(local, ramp(local, topEdge, strength, 0.0));
    }
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    painter.drawImage(area.topLeft(), backdrop);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

} // namespace kavro
