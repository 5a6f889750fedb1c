#pragma once

// A row that scrolls only sideways (the Today panel's cards, the bug
// report's pictures) answers as a user of a desktop expects of one, with
// one call on its scroll area:
//
//   scrollSideways(*cardsScroll);
//
// - The vertical wheel, and the vertical wheel with Shift, move it sideways,
//   as a horizontal wheel or a touchpad does; Shift steps as the wheel alone
//   does (not a page). At either end, or where the content fits, the wheel
//   goes on to what holds the row. An area that also scrolls up and down
//   keeps the wheel for that.
// - An item of the row (a child of its content) that takes the keyboard
//   focus, or whose control does, is scrolled into view whole, the least
//   that shows it with the row's padding beside it where there is room; a
//   click, which goes to what is already seen, moves nothing.
// - An item wholly outside the view is offscreen on the accessibility tree,
//   so assistive technology does not report it as showing. Qt's own
//   interfaces (a button inside an item) say only what Qt knows; an item's
//   own interface can ask isOutsideSidewaysView().
//
// Main thread only.

class QScrollArea;
class QWidget;

namespace kavro {

// Calling it again on the same area changes nothing.
void scrollSideways(QScrollArea& area);

// Whether `widget` lies wholly outside the view of the sideways row it is
// in; false outside any.
[[nodiscard]] bool isOutsideSidewaysView(const QWidget& widget);

} // namespace kavro
