#include "ui/symbols/symbol_view.h"

#include <QEvent>
#include <QFontInfo>
#include <QPainter>

namespace kavro {

SymbolView::SymbolView(SFSymbol symbol, QWidget* parent)
    : QWidget(parent)
    , m_symbol(std::move(symbol)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolView::setSymbol(SFSymbol symbol) {
    m_symbol = std::move(symbol);
    update();
}

void SymbolView::setColor(std::optional<QColor> color) {
    m_color = color;
    update();
}

QColor SymbolView::effectiveColor() const {
    if (m_color)
        return *m_color;
    return palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
}

void SymbolView::setWeight(SymbolWeight weight) {
    m_weight = weight;
    update();
}

void SymbolView::setResizable(bool resizable) {
    m_resizable = resizable;
    setSizePolicy(resizable ? QSizePolicy::Preferred : QSizePolicy::Fixed,
                  resizable ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    updateGeometry();
    update();
}

int SymbolView::symbolSize() const {
    return QFontInfo(font()).pixelSize();
}

QSize SymbolView::sizeHint() const {
    const int side = symbolSize();
    return {side, side};
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QRectF box = rect();
    if (!m_resizable) {
        const qreal side = std::min<qreal>(symbolSize(), std::min(width(), height()));
        box = QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    }
    paintSymbol(painter, box, m_symbol, effectiveColor(), m_weight);
}

void SymbolView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        update();
    }
    QWidget::changeEvent(event);
}

} // namespace kavro
