#pragma once

// When a pinnable child of a PinnableScrollView stays at the container's top
// edge, without a window.
//
// d is how far the child's natural top lies above the container's top edge
// (container top − child top, positive once it has scrolled past). The child
// is pinned while its natural top lies outside the visible band: d ≥ 0 (on
// the top edge or above it) or d ≤ −height (on the bottom edge or below
// it). Pinned, it is drawn d lower than its natural place, so its top sits on
// the container's top edge; otherwise (strictly inside the band) it is drawn
// in place.
//
// Each change of side is reported once: the first check always reports the
// side the child starts on, and scrolling on while pinned reports nothing.

#include <QtGlobal>

#include <optional>

namespace kavro {

class PinModel final {
public:
    enum class Report { pinned, unpinned };

    // Applies the rule to `d` in a container `height` high; returns the report due, if any.
    std::optional<Report> check(qreal d, qreal height);

    [[nodiscard]] bool isPinned() const { return m_pinned.value_or(false); }
    // The vertical shift to draw the child with.
    [[nodiscard]] qreal offset() const { return m_offset; }

private:
    std::optional<bool> m_pinned; // none before the first check
    qreal m_offset = 0.0;
};

} // namespace kavro
