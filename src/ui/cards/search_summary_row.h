#pragma once

// SearchSummaryRow: one summary in the search popup's result list, 96 points
// high: a small picture of the summary's full dashboard card, the title, the
// source (host or file name) as a tinted badge at the trailing edge, and up
// to two lines of the first content piece. The row lights up (a soft grey
// rounded ground) while the pointer is over it and while its summary is the
// popup's selected one. It has no action of its own; the popup attaches the
// click.
//
// The picture is a snapshot: renderCardCapture() draws the summary's full
// card (445 × 507, its own theme, the small text size; SummaryCardPainter)
// into an image, which the row shows stretched to 64 × 72. The row takes a new
// snapshot each time it comes on screen; when none can be drawn it shows its
// texts without a picture.
//
// The drawing lives in SearchSummaryRowPainter so that a list of results can
// be one painted widget (or a delegate); SearchSummaryRow is the thin widget
// around it.
//
//   const QImage picture = SearchSummaryRowPainter::renderCardCapture(summary, QApplication::palette());
//   SearchSummaryRowPainter::paint(painter, rowRect, {summary, picture, hoverProgress}, palette, textSize);
//
//   auto* row = new SearchSummaryRow(summary, list);
//   row->setSelectedSummary(popup.selectedSummary());
//   connect(row, &SearchSummaryRow::clicked, popup, [=] { popup->open(summary); });
//
// Threads: the GUI thread; renderCardCapture() any thread.

#include "storage/summary.h"
#include "ui/design/animated_value.h"
#include "ui/design/text_style.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <optional>

class QPainter;
class QPalette;

namespace kavro {

class SearchSummaryRowPainter final {
public:
    static constexpr qreal kHeight = 96;
    static constexpr qreal kPadding = 16;
    static constexpr qreal kSpacing = 10;
    static constexpr QSizeF kPictureSize{64, 72};
    static constexpr qreal kPictureRadius = 5;
    static constexpr qreal kHighlightRadius = 12;
    static constexpr double kHighlightOpacity = 0.16;
    static constexpr double kFadedOpacity = 0.4;
    static constexpr double kBadgeTintOpacity = 0.24;
    static constexpr int kContentLines = 2;
    // The card the snapshot draws, in pixels (one per point).
    static constexpr QSize kCaptureSize{445, 507};

    struct Row {
        const Summary& summary;
        // The card's snapshot; a null image: no picture.
        const QImage& capture;
        // 0 at rest, 1 while pointed at or selected; the ground fades in between.
        qreal highlight = 0;
    };

    // Where a row filling `rect` sets its texts: the title, the source badge's
    // text (empty without a source) and the content's lines (empty without).
    struct TextPlaces {
        QRectF title;
        QRectF badge;
        QRectF body;
    };
    [[nodiscard]] static TextPlaces textPlaces(const QRectF& rect, const Summary& summary, bool hasPicture,
                                               TextSize textSize);
    // The lines of the content the row shows, as drawn.
    [[nodiscard]] static QStringList contentLines(const QRectF& rect, const Summary& summary, bool hasPicture,
                                                  TextSize textSize);
    // Draws `row` filling `rect` (its height should be kHeight).
    static void paint(QPainter& painter, const QRectF& rect, const Row& row, const QPalette& palette,
                      TextSize textSize);
    // The summary's full card drawn into an image, 445 × 507 at scale 1, in
    // its theme at the small text size and in `palette` (the application's:
    // the card stands in no window); a null image when it cannot be drawn.
    // It builds no widget, so any thread may draw it.
    [[nodiscard]] static QImage renderCardCapture(const Summary& summary, const QPalette& palette);
    // Whether `selected` selects `summary` (same id and modification date).
    [[nodiscard]] static bool isSelected(const Summary& summary, const std::optional<Summary>& selected);
};

class SearchSummaryRow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SearchSummaryRow)

public:
    explicit SearchSummaryRow(Summary summary, QWidget* parent = nullptr);
    ~SearchSummaryRow() override;

    [[nodiscard]] const Summary& summary() const { return m_summary; }
    // The caller's selected summary; the row only reads it.
    void setSelectedSummary(std::optional<Summary> selected);
    [[nodiscard]] bool isSelected() const;
    [[nodiscard]] bool isHovering() const { return m_hovering; }
    // The snapshot shown; null until the row has been on screen.
    [[nodiscard]] const QImage& cardCapture() const { return m_cardCapture; }
    // Draws the snapshot again (what coming on screen does).
    void renderCardCapture();

    [[nodiscard]] QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void updateHighlight();

    Summary m_summary;
    std::optional<Summary> m_selected;
    QImage m_cardCapture;
    bool m_hovering = false;
    AnimatedValue m_highlight;
};

} // namespace kavro
