#pragma once

// What the screenshot program checks on every rendered page, besides writing
// its picture:
//
// - Contrast. Every text, symbol glyph, small filled shape (an arrow, a
//   mark, however it is filled), single-colour picture, small stroked figure
//   (a checkbox's ring, a chevron) that a widget paints itself, wherever in
//   the widget and however large the widget, and every line of text in a
//   picture it paints from a cache (a card rendered once) is measured, marked
//   or not: each widget is drawn alone into a recording paint device
//   (painted_ink.h), which keeps every such ink with the exact pixels it
//   covers. The ink is measured on the pixels its glyphs cover (at a high
//   percentile of their contrast, never the one pixel that stands out most),
//   the ground on the colour most of the pixels around them show. Text below
//   18 px needs 4.5:1, larger text and symbols 3:1. Widgets the page knows to
//   paint texts faded on purpose (summary cards, the Summaries grid, search
//   result cards and rows, the search body, a summary's content view, chat
//   bubbles and the text areas a page marks with markTextAreas()) are
//   measured only inside those texts' areas. Disabled widgets (and a menu's
//   disabled entries), widgets faded
//   out completely, pictures of what is measured live elsewhere and the
//   parts of an ink that something drawn above it hides or dims (its own
//   children, a card in front, an overlay, a fade, a scrim the widget itself
//   fills over it) are not measured. A shortfall on the page's picture is
//   measured again with the widget drawn alone at three times its size over
//   the ground it was measured on, faded as it shows; only a shortfall there
//   counts.
// - Clipping. No label shows less of its text than it needs (a line cut at
//   the label's or an enclosing widget's edge, a wrapped paragraph taller
//   than its label), no button cuts its text short with an ellipsis, no
//   text inside a scroll area made to scroll only up and down (the design's
//   vertical indicator alone) is drawn past the area's sides, where no
//   scrolling brings it into view, and a
//   summary card of an entry kept without a summary draws the whole of what
//   it says (found in the texts it paints).
// - Reach. Each control a page names as one the user must reach (a step's
//   way on, the "Cancel" of what waits) is shown whole: inside every widget
//   that holds it up to the page's window, and clear of a scroll view's
//   fade, where nobody thinks of scrolling for it.
// - Scroll bars. No platform scroll bar (with its arrow buttons) is on
//   screen: scroll areas show the design's overlay indicator.
// - Text size, element by element: each widget that draws text draws some
//   of it larger at the medium text size than at the small one, but for the
//   texts whose design fixes their size (fixed_text_sizes.txt).
// - The dark look, window by window: under a dark desktop every window
//   shows a dark ground along its edges.
//
// main.cpp adds: a page stopped half way through a transition is measured at
// each end of it; a page that follows the text size must look different at
// small and medium, and so must each of its texts; the windows a page opens
// are checked as the page is; a page that says what it is built to show
// (Page::shows) shows it; and known-bad samples (self_test_pages.cpp, and
// beside the pages they mirror) must each be flagged by the check they test.

#include <QHash>
#include <QList>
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
// Something drawn over an ink (by its own widget or another) hides or dims it from this opacity on.
inline constexpr int kCoveringAlpha = 26;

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

// Names the controls on `page` the user must reach, asked when the page is
// checked (after its layout has settled): checkReach() fails each one that
// is hidden or cut.
void markControlsToReach(QWidget& page, std::function<std::vector<QWidget*>()> controls);

// Leaves `widget` out of the contrast check for good: it shows a picture of
// what the program measures elsewhere, live (a photograph of a long column,
// an enlargement of part of the page).
void markPictureOfMeasured(QWidget& widget);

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

// Each element checkContrast() measures, with the ratio it measured on the
// page's picture (0 when nothing of it showed): what the program prints with
// --measured, so a person can see what was measured and how it stood.
struct MeasuredElement {
    QString name;
    double ratio = 0;
    double needed = 0;
};
// Where checkContrast() lists what it measures; none (the default): nowhere.
[[nodiscard]] std::vector<MeasuredElement>*& measuredElements();

// `shown` is the page's picture (QWidget::grab()).
[[nodiscard]] std::vector<PageProblem> checkContrast(QWidget& page, const QImage& shown);
[[nodiscard]] std::vector<PageProblem> checkClipping(QWidget& page);
[[nodiscard]] std::vector<PageProblem> checkScrollBars(QWidget& page);
[[nodiscard]] std::vector<PageProblem> checkReach(QWidget& page);

// Text size, element by element: the sizes of what each widget of a page
// draws as text (widgets marked with markFixedTextSize() left out), by the
// widget's place in the page, so that the same page built at two text
// sizes compares widget by widget.
struct DrawnTexts {
    QString name;
    QList<double> sizes; // distinct, ascending, in points
};
using DrawnTextSizes = QHash<QString, DrawnTexts>;
[[nodiscard]] DrawnTextSizes drawnTextSizes(QWidget& page);
// Each widget that draws text at the medium size must draw some of it larger than at the small.
[[nodiscard]] std::vector<PageProblem> checkTextSizes(const DrawnTextSizes& atMedium,
                                                      const DrawnTextSizes& atSmall);
// Says that `widget` sets its text at a fixed size on purpose (the
// program's own titles and captions, a component its Part fixes).
void markFixedTextSize(QWidget& widget);

// The dark look, window by window: each window `windows` holds (the page
// and any window it opened) shows a dark ground under a dark desktop. A
// window's ground is the colour most of the pixels along its edges show.
[[nodiscard]] std::vector<PageProblem> checkDarkWindows(const std::vector<QWidget*>& windows);

} // namespace kavro::screenshots
