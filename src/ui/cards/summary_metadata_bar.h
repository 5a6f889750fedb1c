#pragma once

// SummaryMetaDataBar: the one line above an expanded summary's content: the
// date the summary was made and its source (the page's host, or a file's
// name) as a button that opens it. While the pointer rests on the source, the
// button tints and shows an arrow, and for a web article or a video a link
// preview of the page hangs below it (305 points wide, 35 below the button's
// top) without changing the bar's size; the preview stays while the pointer
// moves onto it.
//
//   auto* bar = new SummaryMetaDataBar(summary.url(), summary.date(), summary.summaryType(), parent);
//
// Opening goes through SourceOpener (summary_source.h): web addresses to the
// browser, PDF and text files to their application, other files shown in
// their folder, anything else refused. Nothing is reported back.
//
// Given less width than its one line needs, the bar grows taller instead:
// the source's name wraps beside the date, or goes below it once the room
// beside the date is narrower than the name's widest word.
//
// The preview is a child of the bar's window, so it may hang over whatever
// lies below the bar.
//
// Threads: the GUI thread.

#include "storage/summary.h"
#include "ui/cards/link_preview_card.h"
#include "ui/cards/summary_source.h"
#include "ui/design/animated_value.h"

#include <QDateTime>
#include <QPointer>
#include <QUrl>
#include <QWidget>

class QAbstractButton;
class QLabel;

namespace kavro {

class SummaryMetaDataBar final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SummaryMetaDataBar)

public:
    // The preview's offset below the source button's top-leading corner.
    static constexpr int kPreviewOffset = 35;

    SummaryMetaDataBar(QUrl url, QDateTime date, SummaryType summaryType, QWidget* parent = nullptr);
    ~SummaryMetaDataBar() override;

    // How the source is opened; tests give one that records instead.
    void setSourceOpener(SourceOpener opener) { m_opener = std::move(opener); }

    [[nodiscard]] QString dateText() const;
    [[nodiscard]] QString sourceText() const;
    // True while the pointer is over the source button or its preview.
    [[nodiscard]] bool shouldPresentURL() const { return m_shouldPresentURL; }
    // Whether this summary's kind has a preview (an article or a video).
    [[nodiscard]] bool offersPreview() const;
    [[nodiscard]] QAbstractButton& sourceButton() const;
    [[nodiscard]] LinkPreviewCard* preview() const { return m_preview; }

    // Sets the pointer's presence over the source, as hovering does.
    void setShouldPresentURL(bool present, bool animated = true);
    // Opens the source, as a click on it does.
    void openSource();

    // The one line; narrower, the bar is taller (heightForWidth).
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    class SourceButton;
    // Where the date and the source go in a bar `width` wide, and its height.
    struct Arrangement {
        QRect date;
        QRect source;
        int height = 0;
    };
    [[nodiscard]] Arrangement arrange(int width) const;
    void placePreview();
    void checkPointer();

    QUrl m_url;
    QDateTime m_date;
    SummaryType m_summaryType;
    SourceOpener m_opener;
    bool m_shouldPresentURL = false;
    AnimatedValue m_present;
    QLabel* m_dateLabel;                 // a child
    SourceButton* m_sourceButton;        // a child
    QPointer<LinkPreviewCard> m_preview; // a child of the window while shown
};

} // namespace kavro
