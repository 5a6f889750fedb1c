#include "effect_view.h"

#include <QPainter>

namespace kavro {

QColor effectColor(VisualEffectMaterial material) {
    switch (material) {
    case VisualEffectMaterial::hudWindow:
        return QColor(30, 30, 32, 214);
    case VisualEffectMaterial::contentBackground:
        return QColor(250, 250, 252, 235);
    }
    return QColor(128, 128, 128, 214);
}

void paintEffect(QPainter& painter, const QPainterPath& shape, VisualEffectMaterial material) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(effectColor(material));
    painter.drawPath(shape);
    painter.restore();
}

EffectView::EffectView(VisualEffectMaterial material, QWidget* parent)
    : QWidget(parent)
    , material_(material) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

void EffectView::setShape(const QPainterPath& shape) {
    shape_ = shape;
    update();
}

void EffectView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QPainterPath shape = shape_;
    if (shape.isEmpty())
        shape.addRect(QRectF(rect()));
    paintEffect(painter, shape, material_);
}

} // namespace kavro
