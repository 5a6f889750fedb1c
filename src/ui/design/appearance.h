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

// Dark when the palette's window colour has a lightness below one half.
[[nodiscard]] ColorScheme colorScheme(const QPalette& palette);
[[nodiscard]] ColorScheme colorScheme(const QWidget& widget);

} // namespace kavro
