#include "ui/cards/theme_icon.h"

#include "ui/cards/cards_texts.h"

#include "ui/design/appearance.h"
#include "ui/design/focus_ring.h"
#include "ui/design/layer_effect.h"
#include "ui/design/shadow.h"
#include "ui/design/shapes.h"
#include "ui/design/theme_scope.h"
#include "ui/symbols/sf_symbol.h"
#include "ui/symbols/symbol_painter.h"

#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

namespace kavro {

namespace {

constexpr qreal kCornerRadius = 7;
constexpr qreal kShadowRadius = 7.5;
constexpr double kShadowOpacity = 0.5;
constexpr double kSelectedOutlineOpacity = 0.3;
constexpr double kOutlineOpacity = 0.1;
// The symbol sits in the swatch as text would, a little inside its edge.
constexpr qreal kSymbolInset = 5;

} // namespace

ThemeIcon::ThemeIcon(bool selected, QWidget* parent)
    : QAbstractButton(parent)
    , m_selected(selected) {
    setFixedSize(kSide, kSide);
    // Reached by Tab while the picker is open (enabled), pressed with Space.
    setFocusPolicy(Qt::TabFocus);
    setFocusRingRadius(*this, kCornerRadius);
    setAccessibleName(CardsTexts::themeColorName);
    updateShadow();
}

ThemeIcon::~ThemeIcon() = default;

void ThemeIcon::setSelected(bool selected) {
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

QColor ThemeIcon::outlineColor() const {
    if (m_selected) {
        QColor accent = palette().color(QPalette::Highlight);
        accent.setAlphaF(kSelectedOutlineOpacity);
        return accent;
    }
    return StyleColor::role(ThemeRole::juice, kOutlineOpacity).resolve(*this);
}

bool ThemeIcon::event(QEvent* event) {
    if (event->type() == themeChangeEventType() || event->type() == QEvent::ParentChange)
        updateShadow();
    return QAbstractButton::event(event);
}

namespace {

ShadowLayers swatchShadow() {
    return {{StyleColor::role(ThemeRole::juice, kShadowOpacity), kShadowRadius, {0, 0}}};
}

} // namespace

int ThemeIcon::shadowReach() {
    const QMarginsF reach = shadowMargins(swatchShadow());
    return static_cast<int>(std::ceil(std::max({reach.left(), reach.top(), reach.right(), reach.bottom()})));
}

void ThemeIcon::updateShadow() {
    layerEffect(*this).setShadows(swatchShadow());
}

void ThemeIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ThemeFile theme = themeFile(*this);
    const QRectF bounds(0, 0, kSide, kSide);
    const QColor ice = theme.ice().resolve(palette());
    painter.fillPath(continuousRoundedRect(bounds, kCornerRadius), ice);
    // The foreground where it reads on the pale ice; a dark palette's white
    // foreground takes the nearest shade that does.
    paintSymbol(painter, bounds.adjusted(kSymbolInset, kSymbolInset, -kSymbolInset, -kSymbolInset),
                SFSymbol::textformat,
                shadedInk(palette().color(QPalette::WindowText), ice, kLargeTextContrast + 0.1));
    QPen pen(outlineColor(), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(continuousRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius - 0.5));
}

} // namespace kavro
