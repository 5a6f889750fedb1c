#pragma once

// PinnableScrollView: a vertical scroll view with the edge scrims of
// ScrimScrollView that keeps chosen children at its top edge: a child marked
// with pinnable() stays at the top of the visible area once its own place has
// scrolled up past that edge, and slides back into its place when the user
// scrolls it back down. The view reports each pin and unpin.
//
//   ViewList content;
//   auto header = std::make_unique<SummariesHeader>();
//   pinnable(*header, QStringLiteral("header"));
//   content.append(std::move(header));
//   content.append(std::move(list));
//   auto* scroll = new PinnableScrollView(ScrimEdge::bottom, false, std::move(content), parent);
//   connect(scroll, &PinnableScrollView::pinned, this, [this] { setHeaderPinned(true); });
//   connect(scroll, &PinnableScrollView::unpinned, this, [this] { setHeaderPinned(false); });
//
// The content's children are stacked top to bottom. A pinned child is
// drawn (and clicked) at the top edge above its siblings, while its own
// place in the stack stays reserved. When to pin is PinModel's rule
// (pin_model.h). Only the content's own children are looked at; a mark on a
// widget nested deeper does nothing.

#include "ui/design/scrim_model.h"
#include "ui/design/view_list.h"

#include <QVariant>
#include <QWidget>

#include <vector>

namespace kavro {

class ScrimScrollView;

// Marks `child` to be kept at the top of the PinnableScrollView it is handed to; `id` names it.
void pinnable(QWidget& child, const QVariant& id);
[[nodiscard]] bool isPinnable(const QWidget& child);

class PinnableScrollView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PinnableScrollView)

public:
    using MaskArea = ScrimEdge;

    PinnableScrollView(ScrimEdges masks, bool showsIndicators, ViewList content, QWidget* parent = nullptr);
    ~PinnableScrollView() override;

    [[nodiscard]] ScrimScrollView& scrollView() const { return *m_scroll; }
    // Whether `child` (one of the content's pinnable children) is pinned now, and its shift.
    [[nodiscard]] bool isPinned(const QWidget& child) const;

signals:
    // A pinnable child reached the top edge and stays there.
    void pinned();
    // A pinnable child is back in its own place.
    void unpinned();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Slot;

    void checkPins();
    [[nodiscard]] const Slot* slotOf(const QWidget& child) const;

    ScrimScrollView* m_scroll;  // a child
    std::vector<Slot*> m_slots; // in the content
};

} // namespace kavro
