#include "ui/design/styled_button.h"

#include "ui/design/focus_ring.h"
#include "ui/design/layer_effect.h"
#include "ui/design/shapes.h"
#include "ui/design/text_style.h"

#include <QEnterEvent>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kavro {
namespace {

QColor mix(const QColor& from, const QColor& to, qreal progress) {
    const qreal t = std::clamp(progress, 0.0, 1.0);
    // In premultiplied terms, so fading in from clear keeps the target's hue.
    const auto channel = [&](qreal a, qreal aAlpha, qreal b, qreal bAlpha) {
        return a * aAlpha * (1.0 - t) + b * bAlpha * t;
    };
    const qreal alpha = from.alphaF() * (1.0 - t) + to.alphaF() * t;
    if (alpha <= 0.0)
        return Qt::transparent;
    return QColor::fromRgbF(
        static_cast<float>(channel(from.redF(), from.alphaF(), to.redF(), to.alphaF()) / alpha),
        static_cast<float>(channel(from.greenF(), from.alphaF(), to.greenF(), to.alphaF()) / alpha),
        static_cast<float>(channel(from.blueF(), from.alphaF(), to.blueF(), to.alphaF()) / alpha),
        static_cast<float>(alpha));
}

bool borderReachesOutside(const ButtonBorder& border) {
    return border.inset < border.width / 2.0;
}

} // namespace

StyledButton::StyledButton(const ButtonStyle& style, QWidget* parent)
    : StyledButton(style, ButtonLabel{}, parent) {}

StyledButton::StyledButton(const ButtonStyle& style, const ButtonLabel& label, QWidget* parent)
    : QAbstractButton(parent) {
    setFocusPolicy(Qt::TabFocus);
    connect(&m_hover, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::pressed, this, &StyledButton::applyLayer);
    connect(this, &QAbstractButton::released, this, &StyledButton::applyLayer);
    setLabel(label);
    setButtonStyle(style);
}

StyledButton::~StyledButton() = default;

void StyledButton::setButtonStyle(const ButtonStyle& style) {
    m_style = style;
    switch (m_style.sizing) {
    case ButtonSizing::fixed: {
        const QSize size(static_cast<int>(std::lround(m_style.fixedSize.width())),
                         static_cast<int>(std::lround(m_style.fixedSize.height())));
        setMinimumSize(size);
        setMaximumSize(size);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        break;
    }
    case ButtonSizing::fullWidth:
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        break;
    case ButtonSizing::fitLabel:
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        break;
    }
    if (!m_style.hoverBackground)
        m_hover.jumpTo(0.0);
    setFocusRingRadius(*this, m_style.cornerRadius);
    applyLayer();
    layoutLabelWidget();
    updateGeometry();
    update();
}

void StyledButton::setLabel(const ButtonLabel& label) {
    setText(label.text);
    setSymbol(label.symbol);
}

void StyledButton::setSymbol(std::optional<SFSymbol> symbol) {
    m_symbol = std::move(symbol);
    if (m_symbol && text().isEmpty() && accessibleName().isEmpty())
        setAccessibleName(m_symbol->rawValue());
    updateGeometry();
    update();
}

void StyledButton::setLabelWidget(std::unique_ptr<QWidget> widget) {
    m_labelWidget = std::move(widget);
    if (m_labelWidget) {
        m_labelWidget->setParent(this);
        m_labelWidget->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_labelWidget->show();
    }
    layoutLabelWidget();
    updateGeometry();
    update();
}

void StyledButton::setLabelColor(std::optional<StyleColor> color) {
    m_labelColor = color;
    update();
}

QFont StyledButton::labelFont() const {
    if (!m_style.font)
        return font();
    QFont f = m_style.font->textFace ? textFont(TextStyle::body, TextSize::small) : font();
    f.setPixelSize(m_style.font->pixelSize);
    f.setWeight(m_style.font->weight);
    return f;
}

qreal StyledButton::symbolSide() const {
    return m_style.symbolSize.value_or(static_cast<qreal>(QFontInfo(labelFont()).pixelSize()));
}

QSizeF StyledButton::labelSize() const {
    if (m_labelWidget)
        return m_labelWidget->sizeHint();
    const QFontMetricsF metrics(labelFont());
    QSizeF size;
    if (!text().isEmpty())
        size = {metrics.horizontalAdvance(text()), metrics.height()};
    if (m_symbol) {
        const qreal side = symbolSide();
        const qreal spacing = text().isEmpty() ? 0.0 : m_style.labelSpacing;
        size = {side + spacing + size.width(), std::max(side, size.height())};
    }
    return size;
}

QSize StyledButton::sizeHint() const {
    if (m_style.sizing == ButtonSizing::fixed)
        return minimumSize();
    const QSizeF label = labelSize();
    const QMarginsF& p = m_style.padding;
    return {static_cast<int>(std::ceil(label.width() + p.left() + p.right())),
            static_cast<int>(std::ceil(label.height() + p.top() + p.bottom()))};
}

QSize StyledButton::minimumSizeHint() const {
    if (m_style.sizing == ButtonSizing::fullWidth)
        return {0, sizeHint().height()};
    return sizeHint();
}

QRectF StyledButton::contentRect() const {
    return QRectF(rect()).marginsRemoved(m_style.padding);
}

QRectF StyledButton::labelRect(const QRectF& content) const {
    const QSizeF size = labelSize();
    // A full-width button keeps its label at the top centre; the others centre it.
    const qreal x = content.center().x() - size.width() / 2.0;
    const qreal y = m_style.sizing == ButtonSizing::fullWidth ? content.top()
                                                              : content.center().y() - size.height() / 2.0;
    return {QPointF(x, y), size};
}

QColor StyledButton::labelColor() const {
    QColor color = m_labelColor         ? m_labelColor->resolve(*this)
                   : m_style.foreground ? m_style.foreground->resolve(*this)
                                        : palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                                          QPalette::ButtonText);
    if (isDown())
        color.setAlphaF(color.alphaF() * static_cast<float>(m_style.pressedLabelOpacity));
    return color;
}

void StyledButton::paintLabel(QPainter& painter, const QRectF& content) const {
    const QRectF label = labelRect(content);
    const QColor color = labelColor();
    qreal x = label.left();
    if (m_symbol) {
        const qreal side = symbolSide();
        const QRectF box(x, label.center().y() - side / 2.0, side, side);
        // A symbol given a frame is a resizable image filling it; otherwise it sits in the text's type box.
        paintSymbol(painter, box, *m_symbol, color, m_style.symbolWeight,
                    m_style.symbolSize ? SymbolSizing::stretch : SymbolSizing::fit);
        x += side + m_style.labelSpacing;
    }
    if (!text().isEmpty()) {
        const QFont font = labelFont();
        const QRectF textBox(x, label.top(), label.right() - x, label.height());
        // Text that cannot fit the padded area is cut short with an ellipsis.
        const qreal room = std::min(textBox.width(), content.right() - x);
        const QString shown = QFontMetricsF(font).elidedText(text(), Qt::ElideRight, std::max(room, 0.0));
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
}

void StyledButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    const QPainterPath shape = continuousRoundedRect(box, m_style.cornerRadius);

    QColor fill = m_style.background.resolve(*this);
    if (m_style.hoverBackground && m_hover.value() > 0.0)
        fill = mix(fill, m_style.hoverBackground->resolve(*this), m_hover.value());
    if (fill.alpha() > 0)
        painter.fillPath(shape, fill);

    if (!m_labelWidget && (m_symbol || !text().isEmpty())) {
        painter.save();
        painter.setClipPath(shape);
        const QRectF content = contentRect();
        if (m_style.labelShadows.empty()) {
            paintLabel(painter, content);
        } else {
            const qreal dpr = devicePixelRatioF();
            QImage label((QSizeF(size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
            label.setDevicePixelRatio(dpr);
            label.fill(Qt::transparent);
            {
                QPainter labelPainter(&label);
                labelPainter.setRenderHint(QPainter::Antialiasing);
                paintLabel(labelPainter, content);
            }
            const ShadowedImage shadowed = castShadows(label, resolveShadows(m_style.labelShadows, *this));
            painter.drawImage(QPointF(-shadowed.margins.left(), -shadowed.margins.top()), shadowed.image);
        }
        painter.restore();
    }

    if (m_style.border && !borderReachesOutside(*m_style.border)) {
        const ButtonBorder& border = *m_style.border;
        const QRectF path = box.adjusted(border.inset, border.inset, -border.inset, -border.inset);
        painter.setPen(
            QPen(border.color.resolve(*this), border.width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(continuousRoundedRect(path, std::max(0.0, m_style.cornerRadius - border.inset)));
    }
}

void StyledButton::applyLayer() {
    const bool outsideBorder = m_style.border && borderReachesOutside(*m_style.border);
    const bool needed = !m_style.shadows.empty() || m_style.pressedScale != 1.0 || outsideBorder ||
                        m_style.disabledOpacity.has_value();
    auto* existing = qobject_cast<LayerEffect*>(graphicsEffect());
    if (!needed && existing == nullptr)
        return;
    LayerEffect& layer = existing != nullptr ? *existing : layerEffect(*this);
    layer.setShadows(m_style.shadows);
    if (outsideBorder) {
        const ButtonBorder& border = *m_style.border;
        layer.setOutline(
            LayerOutline{border.color, border.width, border.inset, m_style.cornerRadius, true, false});
    } else {
        layer.setOutline(std::nullopt);
    }
    layer.setScale(isDown() ? m_style.pressedScale : 1.0);
    // Only a style that dims says what the layer's opacity is: others leave it to their callers' fades.
    if (m_style.disabledOpacity)
        layer.setOpacity(isEnabled() ? 1.0 : *m_style.disabledOpacity);
}

void StyledButton::layoutLabelWidget() {
    if (!m_labelWidget)
        return;
    const QRectF content = contentRect();
    QRectF label = labelRect(content);
    // A label widget takes the width it is offered in a full-width button.
    if (m_style.sizing == ButtonSizing::fullWidth)
        label = QRectF(content.left(), label.top(), content.width(), label.height());
    m_labelWidget->setGeometry(label.toAlignedRect());
}

void StyledButton::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    layoutLabelWidget();
}

void StyledButton::setHovering(bool hovering) {
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    if (!m_style.hoverBackground)
        return;
    if (m_style.hoverAnimates)
        m_hover.animateTo(hovering ? 1.0 : 0.0, Animation::standardSpring());
    else
        m_hover.jumpTo(hovering ? 1.0 : 0.0);
}

void StyledButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    setHovering(true);
}

void StyledButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    setHovering(false);
}

bool StyledButton::event(QEvent* event) {
    // A label widget whose size hint changed asks its parent for a new layout.
    if (event->type() == QEvent::LayoutRequest) {
        layoutLabelWidget();
        updateGeometry();
    }
    return QAbstractButton::event(event);
}

void StyledButton::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && m_style.disabledOpacity)
        applyLayer();
    if (event->type() == QEvent::FontChange) {
        layoutLabelWidget();
        updateGeometry();
    }
}

} // namespace kavro
