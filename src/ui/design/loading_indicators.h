#pragma once

// The two loading indicators. Both advance a LoadingIndexModel every 0.1 s
// while they are visible (a RepeatingTimer) and animate each dot with a
// PhasePulse (loading_index_model.h) when the index reaches it and leaves it;
// a view shown again starts anew from index -1. The dots take the colour of
// the text around them (the palette's window text) unless one is set.
//
// - BouncingBubbles: three dots in a row that hop one after the other, a
//   typing indicator; always 22 × 12.
// - BubbleLoading(radius): eight dots on a ring that grow and shrink in turn
//   round it, once round every 0.8 s; 3 × radius square. It shows nothing for
//   0.2 s after it appears, then fades in.
//
// Animation time is Qt's animation clock, so tests can step it with a
// QAnimationDriver.

#include "ui/design/loading_index_model.h"
#include "ui/design/motion.h"
#include "ui/design/style_color.h"

#include <QWidget>

#include <chrono>
#include <vector>

class QSequentialAnimationGroup;
class QVariantAnimation;

namespace kavro {

class RepeatingTimer;

struct BouncingBubblesStyle {
    qreal dotDiameter = 4.0;
    qreal spacing = 5.0;
    qreal frameHeight = 12.0;
    qreal hop = 3.0; // how far an active dot rises
    Animation step = Animation::standardSpring();
};

struct BubbleLoadingStyle {
    Animation step = Animation::easeInOut(std::chrono::milliseconds(500));
    std::chrono::milliseconds fadeInDelay{200};
    Animation fadeIn = Animation::defaultAnimation();
};

// What the two indicators share: the index, the dots' pulses, the clock, the colour.
class LoadingIndicator : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoadingIndicator)

public:
    ~LoadingIndicator() override;

    [[nodiscard]] LoadingIndexModel& model() { return m_model; }
    [[nodiscard]] const LoadingIndexModel& model() const { return m_model; }
    [[nodiscard]] int dotCount() const { return static_cast<int>(m_pulses.size()); }
    // The look of dot `index` now: 0 at rest, 1 fully active.
    [[nodiscard]] qreal dotValue(int index) const;

    // The dots' colour; by default the palette's window text.
    void setDotColor(const StyleColor& color);

protected:
    LoadingIndicator(int dotCount, const Animation& step, QWidget* parent);

    [[nodiscard]] QColor dotColor() const;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    class Clock;
    [[nodiscard]] std::chrono::milliseconds now() const;
    void onIndexChanged(int previous, int current);

    LoadingIndexModel m_model;
    std::vector<PhasePulse> m_pulses;
    StyleColor m_color = Color::primary();
    Clock* m_clock;          // a child
    RepeatingTimer* m_timer; // a child
};

class BouncingBubbles final : public LoadingIndicator {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BouncingBubbles)

public:
    explicit BouncingBubbles(QWidget* parent = nullptr, const BouncingBubblesStyle& style = {});
    ~BouncingBubbles() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BouncingBubblesStyle m_style;
};

class BubbleLoading final : public LoadingIndicator {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BubbleLoading)

public:
    // `radius`: each dot's diameter and the ring's radius, points; the view is 3 × radius square.
    explicit BubbleLoading(qreal radius, QWidget* parent = nullptr, const BubbleLoadingStyle& style = {});
    ~BubbleLoading() override;

    [[nodiscard]] qreal radius() const { return m_radius; }
    // The whole ring's opacity: 0 on appearing, 1 once faded in.
    [[nodiscard]] qreal viewOpacity() const { return m_viewOpacity; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    BubbleLoadingStyle m_style;
    qreal m_radius;
    QSequentialAnimationGroup* m_fadeIn; // a child
    QVariantAnimation* m_opacity;        // owned by m_fadeIn
    qreal m_viewOpacity = 0.0;
};

} // namespace kavro
