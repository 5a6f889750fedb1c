#pragma once

// Light or dark appearance. Qt 6.4 has no colour-scheme API, so the scheme is
// read from the palette a widget paints with: a dark window colour means a
// dark appearance. Components that differ between the two (a glow, a fill)
// ask this at paint time, so a palette change restyles them on the next paint.

#include <QColor>

class QPalette;
class QWidget;

namespace kavro {

enum class ColorScheme {
    light,
    dark,
};

// The least opacity secondary text is drawn at, over the window text of its
// palette: black at 0.6 on white and light grey at 0.6 on a dark window both
// keep 4.5:1, which fainter greys (the designs' 0.3 to 0.5) do not.
inline constexpr double kMinimumTextOpacity = 0.6;

// Draws `widget`'s text in the window text of the palette it inherits, at
// `opacity` (never below kMinimumTextOpacity), light or dark; it follows
// palette changes and moves to other parents. For labels whose designed
// colour is black at some opacity, which a dark palette would hide.
void setTextOpacity(QWidget& widget, double opacity);

// The contrast body text needs over its ground, and what text of at least
// kLargeTextPixels and symbols need.
inline constexpr double kTextContrast = 4.5;
inline constexpr double kLargeTextContrast = 3.0;
inline constexpr int kLargeTextPixels = 18;

// `ink` as drawn over the opaque `ground`, its opacity raised as little as
// keeps `contrast` against that ground (fully opaque when even that does not).
// For designed tints (a theme's dark colour at 40 %) on fixed light grounds.
[[nodiscard]] QColor legibleInk(const QColor& ink, const QColor& ground, double contrast = kTextContrast);

// `ink` shaded toward black over a light `ground` (toward white over a dark
// one) as little as keeps `contrast` against it, its opacity kept and counted
// as drawn: the nearest shade of a designed colour that reads there. Black or
// white when no shade does. For designed colours on grounds that a theme or a
// bubble makes too close to them.
[[nodiscard]] QColor shadedInk(const QColor& ink, const QColor& ground, double contrast = kTextContrast);

// The colour `over` shows laid over the opaque `under`.
[[nodiscard]] QColor composed(const QColor& over, const QColor& under);

// Dark when the palette's window colour has a lightness below one half.
[[nodiscard]] ColorScheme colorScheme(const QPalette& palette);
[[nodiscard]] ColorScheme colorScheme(const QWidget& widget);

} // namespace kavro
