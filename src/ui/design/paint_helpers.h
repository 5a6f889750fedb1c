#pragma once

// Small adjustments the painted views make to a font or a colour before
// drawing with it.
//
//   painter.setFont(medium(textFont(TextStyle::body, size)));
//   painter.setPen(faded(theme.dried, 0.6));

#include <QColor>
#include <QFont>

namespace kavro {

// `font` at medium weight.
[[nodiscard]] inline QFont medium(QFont font) {
    font.setWeight(QFont::Medium);
    return font;
}

// `color` with its opacity multiplied by `opacity` (0 to 1).
[[nodiscard]] inline QColor faded(QColor color, double opacity) {
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

} // namespace kavro
