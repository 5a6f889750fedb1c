#pragma once

// What the screenshot program checks on every rendered page, besides writing
// its picture:
//
// - Contrast. Every text element (labels, buttons with text, text fields
//   with their text or placeholder, the texts that summary cards, search
//   result cards and rows, the search body, a summary's content view and a chat
//   list's bubbles paint themselves, and the text areas a page marks with
//   markTextAreas()) and every symbol image is measured where it shows: the
//   background is the colour most of the element's area shows, the
//   foreground the pixel that stands out most from it. Text below 18 px
//   needs 4.5:1, larger text and symbols 3:1. Disabled elements, elements
//   faded out completely and the parts of an element that something drawn
//   above it hides or dims (a card in front, an overlay, a fade) are not
//   measured. The page is measured on its picture; an element that falls
//   short there is measured again drawn alone at three times its size, over
//   the background it was measured on and faded as it shows, where the inside
//   of every glyph stroke is a pixel of the text's own colour; only a
//   shortfall there counts.
// - Clipping. No label shows less of its text than it needs (a line cut at
//   the label's or an enclosing widget's edge, a wrapped paragraph taller
//   than its label) and no button cuts its text short with an ellipsis.
// - Scroll bars. No platform scroll bar (with its arrow buttons) is on
//   screen: scroll areas show the design's overlay indicator.

#include <QRect>
#include <QString>

#include <functional>
#include <vector>

class QImage;
class QWidget;

namespace kavro::screenshots {

// The smallest ratio text needs, and what large text (≥ 18 px) and symbols need.
inline constexpr double kTextContrast = 4.5;
inline constexpr double kLargeTextContrast = 3.0;
inline constexpr int kLargeTextPixels = 18;

// WCAG's contrast ratio of two opaque colours, 1 ... 21.
[[nodiscard]] double contrastRatio(unsigned int rgbA, unsigned int rgbB);

enum class ElementKind { text, largeText, symbol };

// Text a widget paints itself (not through a label): where it lies in the
// widget, what kind it is and a name for reports.
struct TextArea {
    QRect rect;
    ElementKind kind = ElementKind::text;
    QString name;
};

// Has the check measure the areas `areas` gives, asked when the page is
// checked (after its layout has settled), as elements of their own.
void markTextAreas(QWidget& widget, std::function<std::vector<TextArea>()> areas);

// Leaves `widget` out of the contrast check: it is caught midway through an
// animation that fades it in or out, so its colours are those the animation
// passes through, not those anyone reads. The page shows the same element at
// rest too, and that one is measured.
void markInTransition(QWidget& widget);

// Takes every markInTransition() mark off `page` and what it holds: the
// page is built at a transition's end, where nothing is half faded.
void clearTransitionMarks(QWidget& page);

// One problem found on a page, said for a person.
struct PageProblem {
    QString description;
};

// `shown` is the page's picture (QWidget::grab()).
[[nodiscard]] std::vector<PageProblem> checkContrast(QWidget& page, const QImage& shown);
[[nodiscard]] std::vector<PageProblem> checkClipping(QWidget& page);
[[nodiscard]] std::vector<PageProblem> checkScrollBars(QWidget& page);

} // namespace kavro::screenshots
