#pragma once

// SummaryContentView: the body of one summary, painted as one widget. Its
// summary page shows the content pieces as sections under thin dividers;
// with a transcript available it also offers the transcript page (time
// stamp, speaker and text of each source piece) and a page switch above
// both. It has no scrolling area of its own: callers place it in theirs (it
// reports its height for a width) or clip it, and only the sections inside
// the exposed area are painted, so a long transcript costs little per frame.
//
//   auto* content = new SummaryContentView(parent);
//   content->setContent(summary.content(), summary.source());
//   content->setTranscriptAvailable(summary.summaryType() == SummaryType::meeting);
//   content->setSeparatorPadding(32);
//   content->setTextSelectable(true);          // the expanded summary lets the user copy
//
// Colours come from the theme in force (its dried colour; the transcript's
// text takes the foreground, by default the palette's window text, black
// under a dark palette, as the view stands on a theme's pale ground), the
// text size from the text-size scope; both are read when painting and on
// change.
//
// Threads: the GUI thread.

#include "ui/cards/summary_content_layout.h"
#include "ui/design/style_color.h"

#include <QHash>
#include <QWidget>

#include <memory>
#include <optional>

namespace kavro {

class BubbleSwitcher;

class SummaryContentView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SummaryContentView)

public:
    explicit SummaryContentView(QWidget* parent = nullptr);
    ~SummaryContentView() override;

    void setContent(QList<SummaryContentPiece> pieces, QList<SummarySourcePiece> sources);
    // Offers the page switch and the transcript page; without it the summary page shows, whatever is
    // selected.
    void setTranscriptAvailable(bool available);
    [[nodiscard]] bool transcriptAvailable() const { return m_transcriptAvailable; }
    void setSeparatorPadding(qreal padding);
    // The colour of the transcript's text; by default the palette's window text (black under a dark palette).
    void setForeground(const StyleColor& color);
    void setTextSelectable(bool selectable);

    [[nodiscard]] ContentPage selectedPage() const { return m_selectedPage; }
    void setSelectedPage(ContentPage page);
    // The page drawn now: the selected one when a transcript is available, else the summary page.
    [[nodiscard]] ContentPage shownPage() const;

    // The page switch; null while no transcript is available.
    [[nodiscard]] BubbleSwitcher* pageSwitch() const { return m_switch.get(); }
    // The laid-out text of the shown page, at the current width.
    [[nodiscard]] const SummaryContentLayout& contentLayout() const;
    // How many times its text was laid out since the content was set; each pass shapes all of it.
    [[nodiscard]] int layoutPasses() const;
    // Where the laid-out text starts (below the switch).
    [[nodiscard]] qreal contentTop() const;
    [[nodiscard]] QString selectedText() const;

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

signals:
    void selectedPageChanged(kavro::ContentPage page);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void rebuild();
    void relayout();
    void clearSelection();
    [[nodiscard]] SummaryContentLayout::Input layoutInput() const;
    [[nodiscard]] std::optional<TextPosition> positionAt(const QPoint& point) const;

    QList<SummaryContentPiece> m_pieces;
    QList<SummarySourcePiece> m_sources;
    bool m_transcriptAvailable = false;
    qreal m_separatorPadding = 16;
    std::optional<StyleColor> m_foreground;
    bool m_selectable = false;
    ContentPage m_selectedPage = ContentPage::summary;
    std::unique_ptr<BubbleSwitcher> m_switch; // a child while a transcript is available
    mutable SummaryContentLayout m_layout;
    // A second layout, so heightForWidth() of another width leaves the painted one alone.
    mutable SummaryContentLayout m_measure;
    // When each layout was last used, on a count of uses: the older one measures next.
    mutable int m_layoutUsed = 0;
    mutable int m_measureUsed = 0;
    mutable int m_uses = 0;
    mutable QHash<int, int> m_heights; // heightForWidth() by width, for the current content
    std::optional<TextPosition> m_anchor;
    std::optional<TextPosition> m_cursor;
};

} // namespace kavro
