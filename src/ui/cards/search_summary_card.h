#pragma once

// SearchSummaryCard: one summary among the search popup's results as a small
// card in the summary's theme: the source (host or file name) in upper case
// after a three-line mark, the title, and the text of the first content
// piece, on the theme's ice ground with rounded corners. A pure display: it
// has no state and no action; the popup attaches the click.
//
// The drawing lives in SearchSummaryCardPainter so that a grid of results can
// be one painted widget; SearchSummaryCard is the thin widget around it for
// places that want a widget of their own.
//
//   const QRectF card = SearchSummaryCardPainter::cardRect(cell);        // 212 × 152 in a 212-wide column
//   SearchSummaryCardPainter::paint(painter, card, summary, summaryTheme(summary), palette, textSize);
//
//   auto* card = new SearchSummaryCard(summary, grid);
//   connect(card, &SearchSummaryCard::clicked, popup, [=] { popup->open(summary); });
//
// Threads: the GUI thread.

#include "storage/summary.h"
#include "ui/design/text_style.h"
#include "ui/design/theme_file.h"

#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QStringList>
#include <QWidget>

class QPainter;
class QPalette;

namespace kavro {

// The theme a summary is shown in: the selectable theme at its themeColor
// modulo the number of themes (a negative themeColor wraps the same way).
[[nodiscard]] ThemeFile summaryTheme(const Summary& summary);

// The source text of a summary's views: the URL's host as it holds it, or the
// last path component when it has none, upper-cased for display.
[[nodiscard]] QString searchSourceText(const Summary& summary);

class SearchSummaryCardPainter final {
public:
    // The largest card and its padding, points.
    static constexpr QSizeF kMaximumSize{212, 152};
    static constexpr qreal kPadding = 12;
    static constexpr qreal kCornerRadius = 16;
    static constexpr double kSourceOpacity = 0.4;

    // The card inside `offered`: as large as fits, at most 212 × 152, at the
    // proportion 212 : 152, centred.
    [[nodiscard]] static QRectF cardRect(const QRectF& offered);
    // Lines of `text` wrapped at `width`, as many as fit in `height` (at
    // least one), the last one elided when the text goes on. A line break in
    // the text ends its line.
    [[nodiscard]] static QStringList wrapLines(const QString& text, const QFont& font, qreal width,
                                               qreal height);
    // Where the card filling `card` sets its texts: the source line (with its
    // mark), the title's lines and the content's lines (empty when none fit).
    struct TextPlaces {
        QRectF source;
        QRectF title;
        QRectF body;
    };
    [[nodiscard]] static TextPlaces textPlaces(const QRectF& card, const Summary& summary, TextSize textSize);
    // Draws the card of `summary` filling `card`.
    static void paint(QPainter& painter, const QRectF& card, const Summary& summary, const ThemeFile& theme,
                      const QPalette& palette, TextSize textSize);
};

class SearchSummaryCard final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SearchSummaryCard)

public:
    explicit SearchSummaryCard(Summary summary, QWidget* parent = nullptr);
    ~SearchSummaryCard() override;

    [[nodiscard]] const Summary& summary() const { return m_summary; }
    void setSummary(Summary summary);

    [[nodiscard]] QSize sizeHint() const override;

signals:
    // A click on the card.
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Summary m_summary;
};

} // namespace kavro
