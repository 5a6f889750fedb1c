#pragma once

// ScrimScrollView: a scroll area whose content fades out towards the top
// edge, the bottom edge or both while there is more content beyond that
// edge. The fade (a scrim) is a mask over the viewport, not a coloured
// overlay, so it works over any background. Which edges may fade is chosen
// per view; whether an enabled edge fades follows the scroll position
// (ScrimModel, scrim_model.h), and a scrim fades in and out with the default
// animation.
//
// The fade is painted over the content rather than applied to it: within a
// band the content is faded out and what lies behind the view (the
// backgrounds its ancestors paint there) is blended back in, so the view stays
// fully opaque outside the bands and opaque children fade like any other.
// An ancestor drawn through a graphics effect lends no backdrop; the band then
// fades to what lies behind that ancestor. Scroll indicators are the design's
// thin overlay bars (OverlayScrollBar), shown while scrolling, or for as long
// as there is anything to scroll (setIndicatorsShownWhileScrollable: where a
// cut a user may not think of scrolling past must show). A view that scrolls
// only sideways answers the wheel and the focus as a row (sideways_row.h).
//
//   auto* scroll = new ScrimScrollView(ScrimEdge::top | ScrimEdge::bottom, Qt::Vertical, true, parent);
//   scroll->setContent(std::move(column));

#include "ui/design/animated_value.h"
#include "ui/design/scrim_model.h"

#include <QPointer>
#include <QScrollArea>

#include <memory>

namespace kavro {

class OverlayScrollBar;

class ScrimScrollView final : public QScrollArea {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScrimScrollView)

public:
    using MaskArea = ScrimEdge;
    using MaskAreas = ScrimEdges;

    // `axes`: the directions the content scrolls in; `showsIndicators`: whether scroll bars show.
    ScrimScrollView(ScrimEdges masks, Qt::Orientations axes, bool showsIndicators, QWidget* parent = nullptr);
    ~ScrimScrollView() override;

    // The scrolled content, which the view owns; it is given at least the viewport's size.
    void setContent(std::unique_ptr<QWidget> content);
    [[nodiscard]] QWidget* content() const { return widget(); }

    [[nodiscard]] const ScrimModel& model() const { return m_model; }
    // How far each scrim has faded in (0...1).
    [[nodiscard]] qreal topScrimStrength() const { return m_top.value(); }
    [[nodiscard]] qreal bottomScrimStrength() const { return m_bottom.value(); }
    // The overlay scroll indicators; none where the axis does not scroll or indicators are off.
    [[nodiscard]] OverlayScrollBar* verticalIndicator() const { return m_verticalBar; }
    [[nodiscard]] OverlayScrollBar* horizontalIndicator() const { return m_horizontalBar; }
    // Keeps the indicators shown while the content is cut (see above).
    void setIndicatorsShownWhileScrollable(bool shown);
    // Scrolls the least that shows `child` (a widget of the content) whole and
    // clear of the bottom fade, once the layouts its showing asked for are
    // done: call it right after showing or moving something. A child hidden
    // or gone by then is left alone; a later call takes the place of one
    // still waiting.
    void bringIntoView(QWidget& child);
    // The same for `part` of `child` (in the child's coordinates): a place of
    // a control painted as one widget.
    void bringIntoView(QWidget& child, const QRect& part);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Fade;

    void showScrims();
    void placeOverlays();
    // Measures the viewport and the content as they are now, before the
    // first frame: that frame shows the scrims the layout gives, and the
    // measurements reported later change nothing (no scrim fades in as the
    // view appears).
    void measureNow();

    ScrimModel m_model;
    AnimatedValue m_top;
    AnimatedValue m_bottom;
    Fade* m_fade;                                // a child over the viewport
    OverlayScrollBar* m_verticalBar = nullptr;   // a child, over the fade
    OverlayScrollBar* m_horizontalBar = nullptr; // a child, over the fade
    bool m_painted = false;                      // until the first frame, scrims switch without animating
    bool m_measuring = false;                    // inside measureNow(), from the first paint
    QPointer<QWidget> m_toBringIntoView;
    QRect m_partToBringIntoView; // in m_toBringIntoView; empty: all of it
};

} // namespace kavro
