#pragma once

// What the screenshot program checks on every rendered page, besides writing
// its picture:
//
// - Contrast. Every text element (labels, buttons with text, text fields
//   with their text or placeholder, and anything marked with
//   markTextElement()) and every symbol image is measured on the page drawn
//   at three times its size, so the inside of each glyph stroke is a pixel of
//   the text's own colour: the background is the colour most of the element's
//   area shows, the foreground the pixel that stands out most from it. Text
//   below 18 px needs 4.5:1, larger text and symbols 3:1. Disabled elements
//   and elements faded out completely are not measured.
// - Scroll bars. No platform scroll bar (with its arrow buttons) is on
//   screen: scroll areas show the design's overlay indicator.
//
// A page that paints text itself (not through a label) names its text with
// markTextElement(), so the check measures it too.

#include <QString>

#include <vector>

class QWidget;

namespace kavro::screenshots {

// The smallest ratio text needs, and what large text (≥ 18 px) and symbols need.
inline constexpr double kTextContrast = 4.5;
inline constexpr double kLargeTextContrast = 3.0;
inline constexpr int kLargeTextPixels = 18;

// WCAG's contrast ratio of two opaque colours, 1 ... 21.
[[nodiscard]] double contrastRatio(unsigned int rgbA, unsigned int rgbB);

enum class ElementKind { text, largeText, symbol };
// Has `widget` measured as an element of `kind`; a widget painting text of
// several sizes counts as text.
void markTextElement(QWidget& widget, ElementKind kind = ElementKind::text);

// One problem found on a page, said for a person.
struct PageProblem {
    QString description;
};

[[nodiscard]] std::vector<PageProblem> checkContrast(QWidget& page);
[[nodiscard]] std::vector<PageProblem> checkScrollBars(QWidget& page);

} // namespace kavro::screenshots
