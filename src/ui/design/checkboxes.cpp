#include "ui/design/checkboxes.h"

#include "ui/design/focus_ring.h"

#include "ui/design/appearance.h"
#include "ui/design/color.h"
#include "ui/design/motion.h"
#include "ui/design/shapes.h"
#include "ui/design/theme_scope.h"
#include "ui/symbols/sf_symbol.h"
#include "ui/symbols/symbol_painter.h"

#include <QPainter>

#include <algorithm>

namespace kavro {
namespace {

constexpr int kAdvancedSide = 20;
constexpr int kSimpleSide = 15;
constexpr int kCircularSide = 20;
constexpr qreal kBorderRadius = 6.0;
constexpr qreal kBorderWidth = 1.5;
constexpr qreal kFillRadius = 7.0;
constexpr qreal kUncheckedOpacity = 0.5;
constexpr QSizeF kAdvancedTick{8, 7};
constexpr QSizeF kSimpleTick{9, 9};
constexpr qreal kSimpleTickOpacity = 0.7;

// A box's border and tick are all that shows of it: drawn at `opacity` over
// the ground (a window, a card), they take the nearest shade of their colour
// that keeps the 3:1 a control's edge needs there (a theme's dark juice
// vanishes on a dark window, a pale one on a light window or card). The
// result is drawn at full opacity.
QColor visibleMark(QColor color, double opacity, const QColor& ground) {
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return shadedInk(color, ground, kLargeTextContrast);
}

QColor visibleMark(const QColor& color, double opacity, const QPalette& palette) {
    return visibleMark(color, opacity, palette.color(QPalette::Window));
}

// The 1.5-point border just inside the square's edge.
void strokeBorder(QPainter& painter, const QRectF& box, const QColor& color) {
    const qreal inset = kBorderWidth / 2.0;
    painter.setPen(QPen(color, kBorderWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(
        continuousRoundedRect(box.adjusted(inset, inset, -inset, -inset), kBorderRadius - inset));
}

// The tick is a resizable image: its ink fills the frame.
void paintTick(QPainter& painter, const QRectF& box, QSizeF size, const QColor& color, SymbolWeight weight) {
    const QRectF tick(box.center() - QPointF(size.width() / 2.0, size.height() / 2.0), size);
    paintSymbol(painter, tick, SFSymbol(SFSymbol::checkmark), color, weight, SymbolSizing::stretch);
}

} // namespace

AdvancedCheckboxLook advancedCheckboxLook(bool selected, bool hovering) {
    const bool previewing = hovering && !selected;
    const ThemeRole accent = previewing ? ThemeRole::dried : ThemeRole::juice;
    using Tick = AdvancedCheckboxLook::Tick;
    return {accent, selected ? std::optional(accent) : std::nullopt,
            selected ? Tick::white : (hovering ? Tick::accent : Tick::none),
            selected ? 1.0 : kUncheckedOpacity};
}

CheckboxBase::CheckboxBase(int side, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , m_side(side)
    , m_action(std::move(action)) {
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(side, side);
    connect(this, &QAbstractButton::toggled, this, [this](bool selected) {
        m_checked.animateTo(selected ? 1.0 : 0.0, Animation::defaultAnimation());
        update();
        emit selectedChanged(selected);
    });
    // clicked() follows the toggle, so the action sees the new state.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    connect(&m_checked, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
}

CheckboxBase::~CheckboxBase() = default;

AdvancedCheckbox::AdvancedCheckbox(std::function<void()> action, QWidget* parent)
    : CheckboxBase(kAdvancedSide, std::move(action), parent) {
    setFocusRingRadius(*this, kFillRadius);
}

AdvancedCheckbox::~AdvancedCheckbox() = default;

void AdvancedCheckbox::setHovering(bool hovering) {
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    update();
}

void AdvancedCheckbox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintAdvancedCheckbox(painter, rect(),
                          {kavro::themeFile(*this), palette(), isSelected(), m_hovering, checkedProgress(),
                           palette().color(QPalette::Window)});
}

void paintAdvancedCheckbox(QPainter& painter, const QRectF& box, const AdvancedCheckboxPaint& paint) {
    const AdvancedCheckboxLook l = advancedCheckboxLook(paint.selected, paint.hovering);
    const QColor accent = paint.theme.color(l.border).resolve(paint.palette);
    const qreal progress = std::clamp(paint.progress, 0.0, 1.0);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The caller's opacity (a box fading in or out) applies to all of it.
    const qreal base = painter.opacity();
    const double opacity = kUncheckedOpacity + (1.0 - kUncheckedOpacity) * progress;
    // The white tick reads on the fill: a theme's pale juice takes the
    // nearest darker shade that keeps 3:1 under it.
    const QColor juice = paint.theme.juice().resolve(paint.palette);
    const QColor fill = shadedInk(juice, Qt::white, kLargeTextContrast);
    if (progress > 0.0) {
        QColor faded = fill;
        faded.setAlphaF(faded.alphaF() * static_cast<float>(progress));
        painter.setOpacity(base * opacity);
        painter.fillPath(continuousRoundedRect(box, kFillRadius), faded);
    }
    painter.setOpacity(base);
    // Around an empty box the border is the box; around a filled one, the
    // fill's edge, which keeps 3:1 against the ground too.
    const QColor mark = visibleMark(accent, opacity, paint.ground);
    strokeBorder(painter, box,
                 progress > 0.0 ? visibleMark(composed(fill, paint.ground), 1.0, paint.ground) : mark);
    using Tick = AdvancedCheckboxLook::Tick;
    if (l.tick != Tick::none) {
        if (l.tick == Tick::white)
            painter.setOpacity(base * opacity);
        paintTick(painter, box, kAdvancedTick, l.tick == Tick::white ? QColor(Qt::white) : mark,
                  SymbolWeight::black);
    }
    painter.restore();
}

SimpleCheckbox::SimpleCheckbox(ThemeFile themeFile, std::function<void()> action, QWidget* parent)
    : CheckboxBase(kSimpleSide, std::move(action), parent)
    , m_theme(std::move(themeFile)) {
    setFocusRingRadius(*this, kFillRadius);
}

SimpleCheckbox::~SimpleCheckbox() = default;

void SimpleCheckbox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    const QColor juice = m_theme.juice().resolve(palette());
    strokeBorder(painter, box, visibleMark(juice, 1.0, palette()));
    if (isSelected())
        paintTick(painter, box, kSimpleTick, visibleMark(juice, kSimpleTickOpacity, palette()),
                  SymbolWeight::bold);
}

CircularCheckbox::CircularCheckbox(std::function<void()> action, QWidget* parent)
    : CheckboxBase(kCircularSide, std::move(action), parent) {
    // The symbol is the box: a circle.
    setFocusRingRadius(*this, kCircularSide / 2.0, false);
}

CircularCheckbox::~CircularCheckbox() = default;

void CircularCheckbox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = isSelected();
    const SFSymbol symbol = selected ? SFSymbol(SFSymbol::checkmark_circle) : SFSymbol(SFSymbol::circle);
    const Color color = selected ? Color::accentBlue : Color::slateGray;
    paintSymbol(painter, rect(), symbol, visibleMark(color.resolve(palette()), 1.0, palette()),
                SymbolWeight::bold, SymbolSizing::stretch);
}

} // namespace kavro
