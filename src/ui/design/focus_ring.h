#pragma once

// The keyboard focus ring: where it goes around a control and when it shows.
//
// The control that holds the keyboard focus wears a ring in the accent
// colour, as a desktop's styles draw one: 2 points wide, round the
// control's own shape (a rounded rectangle of its corner radius, a circle
// for a round control) and edged on both sides by two points of the colour
// the control lies on (the window's, a card's), the inner edge between it
// and the control. On a plain ground that edge does not show; over a
// picture or a gradient it keeps the ring standing out whatever lies
// there. The accent is shaded as little as keeps it clear of that ground.
// It shows while the window shows the focus, as GTK and Qt's styles do:
// from the moment a key is pressed in the window (Tab, Shift+Tab, a
// shortcut, the arrows) until the mouse is pressed in it, so a click never
// leaves a ring behind. A text field wears it whenever it holds the focus,
// as a desktop's fields do, however it got it.
//
// Each control says its shape where it is made; one that says nothing has
// its rectangle with square corners, one whose shape is empty wears no ring
// (a container that holds the focus only to hear its shortcuts):
//
//   setFocusRingRadius(*button, style.cornerRadius);
//   setFocusRingShape(*option, [option] { return FocusRingShape{option->labelRect(), 8}; });
//   setFocusRingAround(*field, *fieldFrame, 12);   // the ring round the box the field sits in
//
// The ring is drawn by one FocusRings object of the application
// (focus_rings.h), which places it with placeFocusRing(): outside the
// control, in the nearest widget holding it that has room for the ring (so
// no parent cuts it), but never beyond the scroll view that shows the
// control nor out of a layer that scales or fades it; where even that has
// no room around a control shown whole, the ring goes just inside its edge.
//
// Main thread.

#include <QColor>
#include <QPainterPath>
#include <QRectF>

#include <functional>
#include <optional>

class QWidget;

namespace kavro {

struct FocusRingShape {
    // In the control's coordinates; it may reach beyond the control (a
    // field's ring goes round the box it sits in).
    QRectF rect;
    qreal cornerRadius = 0.0;
    // The design's continuous corners, or circular arcs (a platform's box).
    bool continuousCorners = true;
};

// The accent's stroke.
inline constexpr qreal kFocusRingWidth = 2.0;
// The ground's edge on each side of it, wide enough to show whole along
// the ring's curves; the inner one lies between the control's shape and
// the accent.
inline constexpr qreal kFocusRingEdge = 2.0;
// How far beyond the control's shape the ring reaches.
inline constexpr qreal kFocusRingReach = kFocusRingWidth + 2 * kFocusRingEdge;
// What the ring needs against what lies beside it, as a control's edge does.
inline constexpr double kFocusRingContrast = 3.0;
// The ring's colours over `ground`, the colour its control lies on: the
// accent, as little darker (on a light ground) or lighter (on a dark one)
// as keeps 3.5:1 against it, a margin over the 3:1 it needs for the pixels
// its curves blend; and that ground for its edges, which then do not show.
struct FocusRingColors {
    QColor ring;
    QColor edge;
};
[[nodiscard]] FocusRingColors focusRingColors(const QColor& ground);

// Gives `control` its ring's shape, asked each time the ring is placed.
void setFocusRingShape(QWidget& control, std::function<FocusRingShape()> shape);
// The control's own rectangle with corners of `radius`.
void setFocusRingRadius(QWidget& control, qreal radius, bool continuousCorners = true);
// The ring round `frame` (the box a field sits in, an ancestor or a
// sibling of it), with corners of `radius`, while `control` holds the focus.
void setFocusRingAround(QWidget& control, QWidget& frame, qreal radius, bool continuousCorners = true);

[[nodiscard]] FocusRingShape focusRingShape(const QWidget& control);

// Whether `widget` is a field the user types into (its ring shows however
// it got the focus).
[[nodiscard]] bool isTextField(const QWidget& widget);

// Whether `window` shows the keyboard focus: a key was pressed in it since
// the mouse was last pressed in it. FocusRings keeps this up to date.
[[nodiscard]] bool showsKeyboardFocus(const QWidget& window);
void setShowsKeyboardFocus(QWidget& window, bool shows);

// Whether `control` wears the ring now: it holds the keyboard focus, Tab
// reaches it, it has a shape, and its window shows the focus (or it is a
// text field).
[[nodiscard]] bool showsFocusRing(const QWidget& control);

// Where the ring of `control` is drawn.
struct FocusRingPlacement {
    QWidget* host = nullptr;
    // The middle of the ring's accent stroke, in the host's coordinates.
    QPainterPath ring;
    // Just inside the control's edge: no room around it.
    bool inside = false;
};
// None when the control has no shape or no parent.
[[nodiscard]] std::optional<FocusRingPlacement> placeFocusRing(const QWidget& control);

} // namespace kavro
