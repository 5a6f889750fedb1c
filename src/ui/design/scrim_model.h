#pragma once

// When a ScrimScrollView shows its edge fades (scrims), without a window.
//
// The content fades out towards an edge while there is more of it beyond
// that edge:
// - top: once the content has been scrolled up by more than 20 points
//   (offset > 20); never at rest or when pulled down past its top;
// - bottom: while more than 20 points of content lie below the visible area
//   (content height − viewport height − 20 > offset).
// The measures are vertical whatever the scroll axes. Both rules are applied
// again whenever the offset, the content's height or the viewport's height
// changes, and an edge shows its scrim only if the view enables it.

#include <QFlags>
#include <QObject>

namespace kavro {

enum class ScrimEdge {
    top = 0x1,
    bottom = 0x2,
};
Q_DECLARE_FLAGS(ScrimEdges, ScrimEdge)
Q_DECLARE_OPERATORS_FOR_FLAGS(ScrimEdges)

// How much content must lie beyond an edge before its scrim shows, points.
inline constexpr qreal kScrimSafeArea = 20.0;
// How deep the fade reaches into the view, points.
inline constexpr qreal kScrimHeight = 50.0;

class ScrimModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScrimModel)

public:
    explicit ScrimModel(ScrimEdges enabled, QObject* parent = nullptr);
    ~ScrimModel() override;

    // How far the content has been scrolled up, points (negative when pulled down past its top).
    void setOffset(qreal offset);
    void setContentHeight(qreal height);
    void setViewportHeight(qreal height);

    // What the scroll position asks for, whether or not the edge is enabled.
    [[nodiscard]] bool isTopMaskVisible() const { return m_topVisible; }
    // What the view shows: asked for and enabled.
    [[nodiscard]] bool showsTopScrim() const { return m_topVisible && m_enabled.testFlag(ScrimEdge::top); }
    [[nodiscard]] bool showsBottomScrim() const {
        return m_bottomVisible && m_enabled.testFlag(ScrimEdge::bottom);
    }

signals:
    // One of the scrims the view shows appeared or disappeared.
    void scrimsChanged();

private:
    void recompute();

    ScrimEdges m_enabled;
    qreal m_offset = 0.0;
    qreal m_contentHeight = 0.0;
    qreal m_viewportHeight = 0.0;
    // Both start asked for, so an enabled scrim is drawn until the first measurement says otherwise.
    bool m_topVisible = true;
    bool m_bottomVisible = true;
};

} // namespace kavro
