#pragma once

// SummaryCard: one stored summary as a rounded card in its theme: the date
// (and, at full size, the minutes saved) in upper case, the title in the
// display face, and the start of the content, which fades into the card's
// ground over its last 100 points. Two sizes: condensed (the dashboard's
// grid, the settings' text-size preview) and full (the dashboard's today
// view, the search results' pictures). Pointing at a condensed card lifts it
// with a shadow of the theme's colour; pointing at a full card of a web
// article or video shows a preview of the linked page at its bottom. A click
// selects the card's summary: the card reports it, the caller decides what
// a selection opens. The card is a button for the keyboard as well: Tab
// reaches it, Space or Return selects it (pressable.h).
//
// An entry kept without a summary (a meeting whose summary could not be
// made) says so in place of the content, as unsummarized_notice.h words it,
// with why where it is known and, at the card's bottom, a "Retry" pill (a
// quiet "Summarizing..." one while its summary is written); a full card's
// date row says "NO SUMMARY" in place of the minutes it saved, none. A click
// on the pill asks for the Retry (retryRequested()), anywhere else it
// selects the card. The pill is a button too (retryButton(), lying over the
// painted one): it takes the keyboard focus and presses with Space or
// Return, and assistive technology finds it, with the card's notice as the
// card's accessible description.
//
//   auto* card = new SummaryCard(summary, /*condensed=*/true, grid);
//   setThemeFile(*card, appearance.theme(summary.themeColor()));
//   connect(card, &SummaryCard::summarySelected, dashboard, &Dashboard::select);
//
// The card is painted as one widget (its content preview included), by
// SummaryCardPainter; only the link preview is a child, made while it shows. Its height follows its width
// at the size's aspect ratio, at most 445 points wide (SummaryCardSize).
//
// Threads: SummaryCard the GUI thread; SummaryCardPainter any thread, into an image.

#include "storage/summary.h"
#include "ui/cards/summary_content_layout.h"
#include "ui/cards/unsummarized_notice.h"
#include "ui/design/animated_value.h"
#include "ui/design/text_style.h"
#include "ui/design/theme_file.h"

#include <QFont>
#include <QSizeF>
#include <QStringList>
#include <QWidget>

#include <limits>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;

namespace kavro {

class LinkPreviewCard;

// The sizing of a card: padding on every side, a maximum frame, and that
// frame's aspect ratio (a condensed card fills the space it is offered at
// that ratio, a full one fits inside it).
struct SummaryCardSize {
    [[nodiscard]] static qreal padding(bool condensed) { return condensed ? 24 : 40; }
    [[nodiscard]] static QSizeF maximumSize(bool condensed) {
        return condensed ? QSizeF(445, 270) : QSizeF(445, 507);
    }
    // The card's size in `offered` space (a non-positive height: unbounded).
    [[nodiscard]] static QSizeF size(bool condensed, const QSizeF& offered);
};

// A title fitted to at most `maxLines` lines of `width`, and at most
// `maxHeight` high: the largest scale of the font, down to `minimumScale`, at
// which it fits, and its lines at that scale (when it still does not fit, as
// many as fit, one at least, the last one elided).
struct FittedTitle {
    QFont font;
    qreal scale = 1.0;
    QStringList lines;
    bool elided = false;
};
[[nodiscard]] FittedTitle fitTitle(const QString& title, const QFont& font, qreal width, int maxLines = 3,
                                   qreal minimumScale = 0.3,
                                   qreal maxHeight = std::numeric_limits<qreal>::infinity());
// The faces fitTitle() may choose for `font` down to `minimumScale`, largest first.
[[nodiscard]] std::vector<QFont> fittingFaces(const QFont& font, qreal minimumScale = 0.3);

// The card's drawing, apart from any widget: the card itself and the search
// results' pictures of it (drawn into an image off the GUI thread, where no
// widget may live) are one drawing. Sizes are in points, from the card's
// top-left corner; `width` is the card's.
class SummaryCardPainter final {
public:
    struct Look {
        bool condensed = false;
        ThemeFile theme;
        TextSize textSize = TextSize::small;
    };

    // The card's ground: its theme's ice.
    [[nodiscard]] static QColor groundColor(const ThemeFile& theme, const QPalette& palette);
    [[nodiscard]] static QString dateText(const Summary& summary);
    [[nodiscard]] static QString minutesSavedText(const Summary& summary, bool condensed);
    [[nodiscard]] static FittedTitle title(const Summary& summary, bool condensed, qreal width);
    [[nodiscard]] static QRectF dateRowRect(const Look& look, qreal width);
    [[nodiscard]] static QRectF titleRect(const Summary& summary, const Look& look, qreal width);
    [[nodiscard]] static qreal contentTop(const Summary& summary, const Look& look, qreal width);
    // The faces a card of `look` draws its date row and title in, the title's
    // at every size fitting may choose, each loaded. While the caller holds
    // them, the font cache keeps them (it lets go of faces no font holds), so
    // the first card with a title of a new length loads no face in its first frame.
    [[nodiscard]] static std::vector<QFont> prepareFaces(const Look& look);
    // Draws the card filling `size`. `content` keeps the preview's layout
    // between paints of one card; `exposed` is the part to draw; the content
    // fades into the ground just above `groundTop` (the card's bottom, or
    // the top of the link preview shown over it). An entry without a summary
    // shows `notice` (none: what unsummarizedNotice() says without an engine).
    static void paint(QPainter& painter, const QSizeF& size, const Summary& summary, const Look& look,
                      const QPalette& palette, SummaryContentLayout& content, const QRectF& exposed,
                      qreal groundTop, const std::optional<UnsummarizedNotice>& notice = std::nullopt);
    // Where a card of `size` draws the pill of `notice` (its Retry, or its
    // busy state); none for a summary, or a notice that offers neither.
    [[nodiscard]] static std::optional<QRectF>
    retryRect(const Summary& summary, const Look& look, const UnsummarizedNotice& notice, const QSizeF& size);

    // How a card of an entry without a summary lays out at `size`. The
    // notice's texts keep the room they need first: the title shrinks (to
    // its smallest scale, then to fewer lines) into what is left above them,
    // so a long title never takes the place of what the card says. A card
    // too short for them even then, or whose title they leave one line cut
    // short, lays them out tighter (its gaps, then its margins, those of a
    // condensed card, then its pill at the date row's end) while that gives
    // the title two lines; the shortest leaves the title out; only one too
    // short for that too cuts the notice short, its last line elided.
    struct NoticeLayout {
        QRectF dateRow;
        // Whether the date row ends in "NO SUMMARY" (else the pill is there).
        bool showsTag = true;
        FittedTitle title;
        QRectF titleRect;
        qreal dividerY = 0; // the thin line between the title and the notice
        QStringList headingLines;
        QRectF headingRect; // empty when no line of it fits
        QStringList detailLines;
        QRectF detailRect;
        bool cut = false; // some of the heading or the detail did not fit
        std::optional<QRectF> pill;
    };
    [[nodiscard]] static NoticeLayout noticeLayout(const Summary& summary, const Look& look,
                                                   const UnsummarizedNotice& notice, const QSizeF& size);
};

class SummaryCard final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SummaryCard)

public:
    SummaryCard(Summary summary, bool condensed, QWidget* parent = nullptr);
    ~SummaryCard() override;

    [[nodiscard]] const Summary& summary() const { return m_summary; }
    void setSummary(Summary summary);
    // What an entry without a summary says; until set, what it says without an engine.
    [[nodiscard]] UnsummarizedNotice notice() const;
    void setNotice(UnsummarizedNotice notice);
    // Where the notice's pill lies in the card; none when there is none.
    [[nodiscard]] std::optional<QRectF> retryRect() const;
    // The pill as a button: shown where it lies, enabled while a Retry is offered.
    [[nodiscard]] QAbstractButton& retryButton() const { return *m_retry; }

    // The date row's texts as shown: upper case; the minutes are empty on a condensed card.
    [[nodiscard]] QString dateText() const;
    [[nodiscard]] QString minutesSavedText() const;
    // The title as laid out at the current size.
    [[nodiscard]] FittedTitle title() const;
    // Where the content preview starts, in the card.
    [[nodiscard]] qreal contentTop() const;
    // Where the date row's and the title's texts lie, in the card.
    [[nodiscard]] QRectF dateRowRect() const;
    [[nodiscard]] QRectF titleRect() const;
    // How an entry without a summary lays out at the current size.
    [[nodiscard]] SummaryCardPainter::NoticeLayout noticeLayout() const;
    // Whether the pointer is over the card.
    [[nodiscard]] bool isHovering() const { return m_hovering; }
    // Whether this card shows the link preview while pointed at: full size, an article or a video.
    [[nodiscard]] bool offersLinkPreview() const;
    // The link preview while shown; null otherwise.
    [[nodiscard]] LinkPreviewCard* linkPreview() const { return m_linkPreview.get(); }
    // Whether a shadow is cast now.
    [[nodiscard]] bool castsShadow() const;

    // Height of the fade at the bottom edge, points.
    static constexpr qreal kFadeHeight = 100;
    // Radius of the card's corners, points.
    static constexpr qreal kCornerRadius = 16;

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

signals:
    // A click on the card.
    void summarySelected(const kavro::Summary& summary);
    // A click on the Retry of an entry without a summary.
    void retryRequested(const kavro::Summary& summary);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // Whether `point` is on a Retry the card offers now.
    [[nodiscard]] bool isOnRetry(const QPointF& point) const;
    void setHovering(bool hovering);
    void updateShadow();
    void updateLinkPreview();
    void placeLinkPreview();
    [[nodiscard]] SummaryCardPainter::Look look() const;
    // Places the pill's button and tells assistive technology what the card says.
    void updateNoticeAccess();

    Summary m_summary;
    std::optional<UnsummarizedNotice> m_notice;
    bool m_condensed;
    bool m_hovering = false;
    bool m_pressed = false;
    AnimatedValue m_hover; // 0 at rest, 1 while pointed at
    mutable SummaryContentLayout m_content;
    // The notice's layout at a size and text size, kept until either or what it lays out changes.
    struct LaidOutNotice {
        QSize size;
        TextSize textSize;
        SummaryCardPainter::NoticeLayout layout;
    };
    mutable std::optional<LaidOutNotice> m_laidOutNotice;
    std::unique_ptr<LinkPreviewCard> m_linkPreview; // a child while shown
    QAbstractButton* m_retry;                       // a child
};

} // namespace kavro
