#pragma once

// SummaryGrid: the Summaries panel's grid, one painted widget for any
// number of summaries. It lays the panel model's summaries out in as many
// 445-point columns as fit (one narrower column when not even one fits),
// centred, 24 points between rows, inset 20 points, and paints only the cells
// in view (SummaryCellPainter). Its height follows its width, so a scroll area
// around it scrolls the whole list.
//
// A click on a cell goes to the model: outside editing it opens the summary
// (or, on the Retry of an entry without a summary, summarises it again);
// while editing a click on the card or on its checkbox selects the summary or
// takes it out. The pointer over a cell shows an open hand, lifts the card and
// previews the checkbox's tick. The checkboxes fade in and out with the
// standard spring as editing turns on and off, and a click on a checkbox
// changes its look with the default animation (a click on the card at once);
// the selection itself changes at once.
//
// The keyboard reaches every cell: Tab and Shift+Tab go from cell to cell
// (InnerFocus, focus_scope.h) before they leave the grid, and Space or
// Return does what a click on the card does. The cell with the focus is
// lifted as the one under the pointer is, and the grid is announced by its
// summary's title (pressable.h).
//
//   auto* grid = new SummaryGrid(model, appearance.themes(), parent);
//
// Threads: the GUI thread.

#include "storage/summary.h"
#include "ui/design/animated_value.h"
#include "ui/design/focus_scope.h"
#include "ui/design/theme_file.h"

#include <QList>
#include <QTimer>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>

namespace kavro {

class SummariesPanelModel;
class SummaryCellPainter;
struct SummaryCellState;

class SummaryGrid final : public QWidget, public InnerFocus {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SummaryGrid)

public:
    static constexpr qreal kColumnWidth = 445;
    static constexpr qreal kColumnSpacing = 8;
    static constexpr qreal kRowSpacing = 24;
    static constexpr qreal kInset = 20;

    // `themes`: the summary themes a summary's themeColor picks from (modulo their number).
    SummaryGrid(SummariesPanelModel& model, QList<ThemeFile> themes, QWidget* parent = nullptr);
    ~SummaryGrid() override;

    // Where each cell lies at `width`.
    struct Geometry {
        int columns = 1;
        qreal cellWidth = kColumnWidth;
        qreal cellHeight = 0;
        qreal left = kInset;
        [[nodiscard]] QRectF cell(qsizetype index) const;
        [[nodiscard]] qreal height(qsizetype count) const;
    };
    [[nodiscard]] static Geometry geometryFor(int width);

    // The summaries it shows, in the order of their cells.
    [[nodiscard]] const QList<Summary>& summaries() const;
    // The cell of the summary at `index` of the model's list, in this widget.
    [[nodiscard]] QRectF cellRect(qsizetype index) const;
    // The index of the cell under `point`; none between cells.
    [[nodiscard]] std::optional<qsizetype> indexAt(const QPointF& point) const;
    // The theme a summary's cell wears.
    [[nodiscard]] ThemeFile themeFor(const Summary& summary) const;
    // How much of the checkboxes shows (0 not editing, 1 editing, between while they fade).
    [[nodiscard]] qreal checkboxOpacity() const { return m_checkboxes->value(); }
    // Whether a checkbox is fading in or out or changing its look.
    [[nodiscard]] bool isAnimating() const;
    // The index of the cell that has the keyboard focus, while the grid has it.
    [[nodiscard]] std::optional<qsizetype> focusedIndex() const;

    bool stepInnerFocus(bool next) override;
    [[nodiscard]] QRect innerFocusRect() const override;

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void setHovered(std::optional<qsizetype> index);
    // Puts the keyboard's place on the cell at `index`.
    void setFocusedCell(std::optional<qsizetype> index);
    // Space or Return: what a click on the focused card does.
    void activateFocused();
    // The cell the keyboard's place was last on, by its summary; none yet.
    [[nodiscard]] std::optional<qsizetype> focusedCell() const;
    // Queues the rows just outside the visible part, rendered one card per idle turn.
    void schedulePrefetch();
    void prefetchOne();
    void updateCell(std::optional<qsizetype> index);
    [[nodiscard]] SummaryCellState cellState(const Summary& summary, bool hovering) const;
    // Whether `point` lies on the Retry of the cell at `index`.
    [[nodiscard]] bool isOnRetry(qsizetype index, const QPointF& point) const;
    // Repaints the cell of the summary `summaryID`, if shown.
    void updateSummary(const QString& summaryID);
    // The checkbox of `summary` changes its look, from where a running change of it has come.
    void animateCheck(const QString& summaryID);
    void stopCheckChanges();
    // Repaints the visible checkboxes, or only the one of `summaryID`.
    void updateCheckboxes(const std::optional<QString>& summaryID);

    SummariesPanelModel& m_model;
    QList<ThemeFile> m_themes;
    std::unique_ptr<SummaryCellPainter> m_cells;
    std::optional<qsizetype> m_hovered;
    QString m_focusedID; // the summary of the keyboard's cell
    std::optional<qsizetype> m_pressed;
    QTimer m_prefetch;
    QList<qsizetype> m_prefetchQueue;
    AnimatedValue* m_checkboxes; // a child
    // Checkboxes changing their look, by summary identifier; children of this grid.
    std::map<QString, AnimatedValue*> m_checkChanges;
    bool m_activating = false;
};

} // namespace kavro
