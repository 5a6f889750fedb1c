#include "ui/design/loading_indicators.h"

#include "ui/design/repeating_timer.h"

#include <QAbstractAnimation>
#include <QPainter>
#include <QPauseAnimation>
#include <QSequentialAnimationGroup>
#include <QVariantAnimation>

#include <cmath>
#include <numbers>

namespace kavro {

// Animation time for the dots, running while the indicator is visible; every
// frame repaints it.
class LoadingIndicator::Clock final : public QAbstractAnimation {
public:
    explicit Clock(QWidget* view)
        : QAbstractAnimation(view)
        , m_view(view) {}

    [[nodiscard]] int duration() const override { return -1; }

protected:
    void updateCurrentTime(int) override { m_view->update(); }

private:
    QWidget* m_view;
};

LoadingIndicator::LoadingIndicator(int dotCount, const Animation& step, QWidget* parent)
    : QWidget(parent)
    , m_pulses(static_cast<std::size_t>(dotCount), PhasePulse(step))
    , m_clock(new Clock(this))
    , m_timer(new RepeatingTimer(kLoadingIndicatorPeriod, *this)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(m_timer, &RepeatingTimer::fired, &m_model, &LoadingIndexModel::tick);
    connect(&m_model, &LoadingIndexModel::indexChanged, this, &LoadingIndicator::onIndexChanged);
}

LoadingIndicator::~LoadingIndicator() = default;

std::chrono::milliseconds LoadingIndicator::now() const {
    return std::chrono::milliseconds(m_clock->state() == QAbstractAnimation::Running ? m_clock->currentTime()
                                                                                     : 0);
}

qreal LoadingIndicator::dotValue(int index) const {
    if (index < 0 || index >= dotCount())
        return 0.0;
    return m_pulses.at(static_cast<std::size_t>(index)).value(now());
}

void LoadingIndicator::setDotColor(const StyleColor& color) {
    m_color = color;
    update();
}

QColor LoadingIndicator::dotColor() const {
    return m_color.resolve(*this);
}

void LoadingIndicator::onIndexChanged(int previous, int current) {
    if (current < 0) {
        for (PhasePulse& pulse : m_pulses)
            pulse.reset();
        update();
        return;
    }
    const auto t = now();
    for (int dot : {previous, current}) {
        if (dot >= 0 && dot < dotCount())
            m_pulses.at(static_cast<std::size_t>(dot)).trigger(t);
    }
    update();
}

void LoadingIndicator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_model.reset();
    m_clock->start();
}

void LoadingIndicator::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_clock->stop();
    m_model.reset();
}

BouncingBubbles::BouncingBubbles(QWidget* parent, const BouncingBubblesStyle& style)
    : LoadingIndicator(3, style.step, parent)
    , m_style(style) {
    const qreal width = dotCount() * m_style.dotDiameter + (dotCount() - 1) * m_style.spacing;
    setFixedSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(m_style.frameHeight)));
}

BouncingBubbles::~BouncingBubbles() = default;

void BouncingBubbles::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dotColor());
    const qreal d = m_style.dotDiameter;
    for (int i = 0; i < dotCount(); ++i) {
        const qreal x = i * (d + m_style.spacing);
        const qreal y = m_style.frameHeight / 2.0 - d / 2.0 - m_style.hop * dotValue(i);
        painter.drawEllipse(QRectF(x, y, d, d));
    }
}

BubbleLoading::BubbleLoading(qreal radius, QWidget* parent, const BubbleLoadingStyle& style)
    : LoadingIndicator(LoadingIndexModel::kCycleLength, style.step, parent)
    , m_style(style)
    , m_radius(std::max(radius, 0.0))
    , m_fadeIn(new QSequentialAnimationGroup(this))
    , m_opacity(new QVariantAnimation) {
    const int side = static_cast<int>(std::ceil(3.0 * m_radius));
    setFixedSize(side, side);
    m_fadeIn->addAnimation(new QPauseAnimation(static_cast<int>(m_style.fadeInDelay.count())));
    m_opacity->setStartValue(0.0);
    m_opacity->setEndValue(1.0);
    m_style.fadeIn.applyTo(*m_opacity);
    connect(m_opacity, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_viewOpacity = value.toReal();
        update();
    });
    m_fadeIn->addAnimation(m_opacity);
}

BubbleLoading::~BubbleLoading() = default;

void BubbleLoading::showEvent(QShowEvent* event) {
    LoadingIndicator::showEvent(event);
    m_viewOpacity = 0.0;
    m_fadeIn->stop();
    m_fadeIn->start();
}

void BubbleLoading::hideEvent(QHideEvent* event) {
    LoadingIndicator::hideEvent(event);
    // A fade cut short leaves the ring fully shown, as a finished one would.
    m_fadeIn->stop();
    m_viewOpacity = 1.0;
}

void BubbleLoading::paintEvent(QPaintEvent*) {
    const qreal opacity = m_viewOpacity;
    if (m_radius <= 0.0 || opacity <= 0.0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dotColor());
    const QPointF centre(width() / 2.0, height() / 2.0);
    for (int i = 0; i < dotCount(); ++i) {
        // Clockwise on screen from the right, 45 degrees apart; a resting dot has no size.
        const qreal angle = i * std::numbers::pi / 4.0;
        const QPointF dot = centre + QPointF(std::cos(angle), std::sin(angle)) * m_radius;
        const qreal side = m_radius * std::max(0.0, dotValue(i));
        painter.drawEllipse(dot, side / 2.0, side / 2.0);
    }
}

} // namespace kavro
