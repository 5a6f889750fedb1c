#pragma once

// Light or dark appearance. Qt 6.4 has no colour-scheme API, so the scheme is
// read from the palette a widget paints with: a dark window colour means a
// dark appearance. Components that differ between the two (a glow, a fill)
// ask this at paint time, so a palette change restyles them on the next paint.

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

// Dark when the palette's window colour has a lightness below one half.
[[nodiscard]] ColorScheme colorScheme(const QPalette& palette);
[[nodiscard]] ColorScheme colorScheme(const QWidget& widget);

} // namespace kavro
