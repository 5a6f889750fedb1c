#include "ui/symbols/symbol_button.h"

#include <QFontInfo>
#include <QPainter>

namespace kavro {
namespace {

// Opacity of the image while the button is held down.
constexpr qreal kPressedOpacity = 0.5;
// Room around the image for the pointer to land.
constexpr int kPadding = 4;

QString spokenName(const SFSymbol& symbol) {
    QString name = symbol.rawValue();
    if (!symbol.isCustom())
        name.replace(QLatin1Char('.'), QLatin1Char(' '));
    return name;
}

} // namespace

SymbolButton::SymbolButton(const SFSymbol& symbol, QWidget* parent)
    : SymbolButton(symbol, std::nullopt, {}, parent) {}

SymbolButton::SymbolButton(const SFSymbol& symbol, std::function<void()> action, QWidget* parent)
    : SymbolButton(symbol, std::nullopt, std::move(action), parent) {}

SymbolButton::SymbolButton(const SFSymbol& symbol, std::optional<ButtonRole> role,
                           std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_role(role) {
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(spokenName(symbol));
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

void SymbolButton::setWeight(SymbolWeight weight) {
    m_weight = weight;
    update();
}

QSize SymbolButton::sizeHint() const {
    const int side = QFontInfo(font()).pixelSize() + 2 * kPadding;
    return {side, side};
}

void SymbolButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor color = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
    if (isDown())
        color.setAlphaF(color.alphaF() * static_cast<float>(kPressedOpacity));
    const qreal side = std::min<qreal>(QFontInfo(font()).pixelSize(), std::min(width(), height()));
    const QRectF box(width() / 2.0 - side / 2, height() / 2.0 - side / 2, side, side);
    paintSymbol(painter, box, m_symbol, color, m_weight);
}

} // namespace kavro
