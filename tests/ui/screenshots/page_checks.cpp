#include "page_checks.h"

#include "painted_ink.h"

#include "ui/cards/chat_bubble_delegate.h"
#include "ui/cards/chat_message_model.h"
#include "ui/cards/link_preview_card.h"
#include "ui/cards/search_summary_card.h"
#include "ui/cards/search_summary_row.h"
#include "ui/cards/summary_card.h"
#include "ui/cards/summary_content_view.h"
#include "ui/design/cross_fade.h"
#include "ui/design/focus_ring.h"
#include "ui/design/focus_rings.h"
#include "ui/design/layer_effect.h"
#include "ui/design/overlay_scroll_bar.h"
#include "ui/design/scrim_scroll_view.h"
#include "ui/design/styled_button.h"
#include "ui/design/text_style.h"
#include "ui/symbols/symbol_view.h"

#ifdef KAVRO_SCREENSHOTS_SEARCH
#include "ui/search/search_content_view.h"
#endif
#ifdef KAVRO_SCREENSHOTS_DASHBOARD
#include "ui/dashboard/summary_cell.h"
#include "ui/dashboard/summary_grid.h"
#endif

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGraphicsEffect>
#include <QGraphicsOpacityEffect>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace kavro::screenshots {
namespace {

// A page whose picture falls short is drawn again at this many pixels per
// point: strokes of the smallest text are then wide enough to hold pixels of
// the text's own colour.
constexpr int kConfirmScale = 3;
// The properties markInTransition() and markPictureOfMeasured() set.
constexpr const char* kInTransition = "kavroScreenshotInTransition";
constexpr const char* kPictureOfMeasured = "kavroScreenshotPictureOfMeasured";

double channel(int value) {
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(QRgb rgb) {
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

// The text areas a page marked on a widget, kept by the widget.
class MarkedAreas final : public QObject {
public:
    static constexpr const char* kName = "kavroScreenshotTextAreas";

    MarkedAreas(QWidget& widget, std::function<std::vector<TextArea>()> areas)
        : QObject(&widget)
        , areas(std::move(areas)) {
        setObjectName(QLatin1String(kName));
    }

    std::function<std::vector<TextArea>()> areas;
};

// The controls a page named with markControlsToReach(), kept by the page.
class ControlsToReach final : public QObject {
public:
    static constexpr const char* kName = "kavroScreenshotControlsToReach";

    ControlsToReach(QWidget& page, std::function<std::vector<QWidget*>()> controls)
        : QObject(&page)
        , controls(std::move(controls)) {
        setObjectName(QLatin1String(kName));
    }

    std::function<std::vector<QWidget*>()> controls;
};

struct Element {
    QWidget* widget;
    QRect rect; // in the widget
    ElementKind kind;
    QString name;
    // What the widget paints is measured only inside its elements' areas:
    // it paints texts the page knows to be faded out on purpose elsewhere.
    bool confines = false;
};

QString describe(const QWidget& widget, const QString& text) {
    QString name = QString::fromLatin1(widget.metaObject()->className());
    if (!widget.objectName().isEmpty())
        name += QLatin1Char('#') + widget.objectName();
    if (!text.isEmpty()) {
        QString shown = text.simplified();
        if (shown.size() > 40)
            shown = shown.left(37) + QStringLiteral("...");
        name += QStringLiteral(" \"") + shown + QLatin1Char('"');
    }
    return name;
}

int pixelSize(const QFont& font) {
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

ElementKind textKind(const QFont& font) {
    return pixelSize(font) >= kLargeTextPixels ? ElementKind::largeText : ElementKind::text;
}

Element whole(QWidget& widget, ElementKind kind, const QString& text) {
    return {&widget, widget.rect(), kind, describe(widget, text)};
}

QString shortened(const QString& text) {
    QString shown = text.simplified();
    if (shown.size() > 40)
        shown = shown.left(37) + QStringLiteral("...");
    return shown;
}

Element painted(QWidget& widget, const QRectF& rect, ElementKind kind, const QString& text) {
    return {&widget, rect.toAlignedRect() & widget.rect(), kind,
            describe(widget, {}) + QStringLiteral(" \"") + shortened(text) + QLatin1Char('"'), true};
}

// The texts a summary card paints: its date row, its title and, above the
// fade into its ground (or the link preview's top), its content.
std::vector<Element> summaryCardTexts(SummaryCard& card) {
    std::vector<Element> elements;
    const QRectF row = card.dateRowRect();
    elements.push_back(painted(card, row, ElementKind::text, card.dateText()));
    const FittedTitle title = card.title();
    const qreal groundTop = card.linkPreview() != nullptr ? card.linkPreview()->y() : card.height();
    // The fade over the card's bottom edge fades what lies under it on
    // purpose, the last lines of a long title on a condensed card included.
    const qreal fadeTop = groundTop - SummaryCard::kFadeHeight;
    if (!title.lines.isEmpty()) {
        QRectF above = card.titleRect();
        above.setBottom(std::min(above.bottom(), fadeTop));
        if (above.height() > 0)
            elements.push_back(
                painted(card, above, textKind(title.font), title.lines.join(QLatin1Char(' '))));
    }
    if (card.summary().isWithoutSummary()) {
        // What it says in place of a summary, drawn whole without a fade.
        const SummaryCardPainter::NoticeLayout notice = card.noticeLayout();
        const TextSize size = textSize(card);
        if (!notice.headingLines.isEmpty())
            elements.push_back(painted(card, notice.headingRect, textKind(textFont(TextStyle::body, size)),
                                       notice.headingLines.join(QLatin1Char(' '))));
        if (!notice.detailLines.isEmpty())
            elements.push_back(painted(card, notice.detailRect, textKind(textFont(TextStyle::body2, size)),
                                       notice.detailLines.join(QLatin1Char(' '))));
        return elements;
    }
    const QRectF content(row.left(), card.contentTop(), row.width(),
                         groundTop - SummaryCard::kFadeHeight - card.contentTop());
    if (content.height() > 0 && !card.summary().preview().isEmpty())
        elements.push_back(
            painted(card, content, ElementKind::text, card.summary().preview().first().content));
    return elements;
}

// What a card of an entry kept without a summary draws of its notice short
// of the whole of it, found in the texts it paints; none when it draws both
// the heading and the detail whole.
std::optional<QString> noticeShortfall(SummaryCard& card) {
    const UnsummarizedNotice notice = card.notice();
    QStringList drawn;
    for (const InkRun& run : paintedInk(card, 1))
        if (run.kind != ElementKind::symbol && !run.fromPicture)
            drawn.append(run.text);
    const QString shown = drawn.join(QLatin1Char(' ')).simplified();
    for (const QString& said : {notice.heading, notice.detail})
        if (!said.isEmpty() && !shown.contains(said.simplified()))
            return said;
    return std::nullopt;
}

#ifdef KAVRO_SCREENSHOTS_DASHBOARD
// The cells of the Summaries grid in view, which it draws from pictures of
// their cards: per card what a summary card shows above the fade into its
// ground (its date row, its title and its content) and its checkbox.
std::vector<Element> summaryGridTexts(SummaryGrid& grid) {
    std::vector<Element> elements;
    const QRect visible = grid.visibleRegion().boundingRect();
    const TextSize size = textSize(grid);
    const QList<Summary>& summaries = grid.summaries();
    for (qsizetype i = 0; i < summaries.size(); ++i) {
        const QRectF cell = grid.cellRect(i);
        if (!cell.intersects(visible))
            continue;
        const Summary& summary = summaries.at(i);
        const SummaryCardPainter::Look look{true, grid.themeFor(summary), size};
        const qreal fadeTop = cell.height() - SummaryCard::kFadeHeight;
        const QRectF row = SummaryCardPainter::dateRowRect(look, cell.width());
        elements.push_back(painted(grid, row.translated(cell.topLeft()), ElementKind::text,
                                   SummaryCardPainter::dateText(summary)));
        const FittedTitle title = SummaryCardPainter::title(summary, true, cell.width());
        QRectF above = SummaryCardPainter::titleRect(summary, look, cell.width());
        above.setBottom(std::min(above.bottom(), fadeTop));
        if (!title.lines.isEmpty() && above.height() > 0)
            elements.push_back(painted(grid, above.translated(cell.topLeft()), textKind(title.font),
                                       title.lines.join(QLatin1Char(' '))));
        const qreal contentTop = SummaryCardPainter::contentTop(summary, look, cell.width());
        const QRectF content(row.left(), contentTop, row.width(), fadeTop - contentTop);
        if (content.height() > 0 && !summary.preview().isEmpty())
            elements.push_back(painted(grid, content.translated(cell.topLeft()), ElementKind::text,
                                       summary.preview().first().content));
        Element checkbox = painted(grid, SummaryCellPainter::checkboxRect(cell), ElementKind::symbol, {});
        checkbox.name = describe(grid, {}) + QStringLiteral(" checkbox of \"") + shortened(summary.title()) +
                        QLatin1Char('"');
        elements.push_back(std::move(checkbox));
    }
    return elements;
}
#endif

// The bubbles and question buttons of a chat list, each as the text it holds.
std::vector<Element> chatBubbleTexts(QListView& list, ChatBubbleDelegate& delegate, ChatMessageModel& model) {
    std::vector<Element> elements;
    QWidget& viewport = *list.viewport();
    for (int i = 0; i < model.rowCount(); ++i) {
        const ChatMessageModel::Row& row = model.row(i);
        if (row.text.trimmed().isEmpty() || row.kind == ChatMessageModel::RowKind::thinking)
            continue;
        const QRect place = list.visualRect(model.index(i));
        if (!place.intersects(viewport.rect()))
            continue;
        const QRectF bubble = delegate.bubbleRect(row, place.width()).translated(place.topLeft());
        elements.push_back(painted(viewport, bubble, ElementKind::text, row.text));
    }
    return elements;
}

// The texts a search result card paints in `card` (widget points): its source
// line, its title and its content, each in its own colour.
void addSearchCardTexts(std::vector<Element>& elements, QWidget& widget, const QRectF& card,
                        const Summary& summary) {
    const TextSize size = textSize(widget);
    const SearchSummaryCardPainter::TextPlaces places =
        SearchSummaryCardPainter::textPlaces(card, summary, size);
    elements.push_back(painted(widget, places.source, textKind(textFont(TextStyle::caption, size)),
                               searchSourceText(summary)));
    if (!places.title.isEmpty())
        elements.push_back(
            painted(widget, places.title, textKind(titleFont(TextStyle::body, size)), summary.title()));
    // Cards and rows paint the preview the listed summaries keep in place of their sections.
    if (!places.body.isEmpty() && !summary.preview().isEmpty())
        elements.push_back(painted(widget, places.body, textKind(textFont(TextStyle::body3, size)),
                                   summary.preview().first().content));
}

// The texts a search result row paints in `row` (widget points): its title,
// its source badge and its content, each in its own colour.
void addSearchRowTexts(std::vector<Element>& elements, QWidget& widget, const QRectF& row,
                       const Summary& summary, bool hasPicture) {
    const TextSize size = textSize(widget);
    const SearchSummaryRowPainter::TextPlaces places =
        SearchSummaryRowPainter::textPlaces(row, summary, hasPicture, size);
    if (!places.title.isEmpty())
        elements.push_back(
            painted(widget, places.title, textKind(textFont(TextStyle::body, size)), summary.title()));
    if (!places.badge.isEmpty())
        elements.push_back(painted(widget, places.badge, textKind(textFont(TextStyle::caption, size)),
                                   searchSourceText(summary)));
    // Cards and rows paint the preview the listed summaries keep in place of their sections.
    if (!places.body.isEmpty() && !summary.preview().isEmpty())
        elements.push_back(painted(widget, places.body, textKind(textFont(TextStyle::body3, size)),
                                   summary.preview().first().content));
}

#ifdef KAVRO_SCREENSHOTS_SEARCH
// The search body's section titles, suggested questions, result cards and rows.
std::vector<Element> searchContentTexts(SearchContentView& view) {
    std::vector<Element> elements;
    const TextSize size = textSize(view);
    for (const SearchContentItem& item : view.contentLayout().items) {
        switch (item.kind) {
        case SearchContentItem::Kind::sectionTitle:
            elements.push_back(
                painted(view, item.rect, textKind(textFont(TextStyle::header2, size)), item.text));
            break;
        case SearchContentItem::Kind::question:
            elements.push_back(painted(view, item.rect, textKind(textFont(TextStyle::body2, size)),
                                       view.content().suggestions.at(item.index).suggestion));
            break;
        case SearchContentItem::Kind::card:
            addSearchCardTexts(elements, view, SearchSummaryCardPainter::cardRect(item.rect),
                               view.content().topResults.at(item.index));
            break;
        case SearchContentItem::Kind::row: {
            const Summary& summary = view.content().topResults.at(item.index);
            const QString key = summary.id() + summary.userModificationDate().toString(Qt::ISODateWithMs);
            addSearchRowTexts(elements, view, item.rect, summary, !view.cardCaptures().value(key).isNull());
            break;
        }
        default:
            break;
        }
    }
    return elements;
}

#endif

// A summary's laid-out body: per section its time stamp, its header and its
// text, each drawn in its own style and colour.
std::vector<Element> summaryContentTexts(SummaryContentView& view) {
    const TextSize size = textSize(view);
    auto kindOf = [size](SummaryContentLayout::LineRole role) {
        switch (role) {
        case SummaryContentLayout::LineRole::header:
            return textKind(textFont(TextStyle::body, size));
        case SummaryContentLayout::LineRole::timeStamp:
            return textKind(textFont(TextStyle::body3, size));
        case SummaryContentLayout::LineRole::body:
            break;
        }
        return textKind(textFont(TextStyle::body2, size));
    };
    std::vector<Element> elements;
    const SummaryContentLayout& layout = view.contentLayout();
    const qreal top = view.contentTop();
    QRectF block;
    QString text;
    auto flush = [&](SummaryContentLayout::LineRole role) {
        if (!block.isEmpty() && !text.trimmed().isEmpty())
            elements.push_back(painted(view, block.translated(0, top), kindOf(role), text));
        block = QRectF();
        text.clear();
    };
    for (int i = 0; i < layout.lineCount(); ++i) {
        const SummaryContentLayout::Line& line = layout.line(i);
        if (!line.text.isEmpty()) {
            block = block.isEmpty() ? line.rect : block.united(line.rect);
            text += line.text + QLatin1Char(' ');
        }
        const bool last = i + 1 == layout.lineCount();
        if (last || layout.line(i + 1).section != line.section || layout.line(i + 1).role != line.role)
            flush(line.role);
    }
    return elements;
}

// What `widget` shows that the check measures.
std::vector<Element> elementsOf(QWidget& widget) {
    if (auto* card = qobject_cast<SummaryCard*>(&widget))
        return summaryCardTexts(*card);
    if (auto* card = qobject_cast<SearchSummaryCard*>(&widget)) {
        std::vector<Element> elements;
        addSearchCardTexts(elements, *card, SearchSummaryCardPainter::cardRect(card->rect()),
                           card->summary());
        return elements;
    }
    if (auto* row = qobject_cast<SearchSummaryRow*>(&widget)) {
        std::vector<Element> elements;
        addSearchRowTexts(elements, *row, row->rect(), row->summary(), !row->cardCapture().isNull());
        return elements;
    }
#ifdef KAVRO_SCREENSHOTS_SEARCH
    if (auto* search = qobject_cast<SearchContentView*>(&widget))
        return searchContentTexts(*search);
#endif
#ifdef KAVRO_SCREENSHOTS_DASHBOARD
    if (auto* grid = qobject_cast<SummaryGrid*>(&widget))
        return summaryGridTexts(*grid);
#endif
    if (auto* content = qobject_cast<SummaryContentView*>(&widget))
        return summaryContentTexts(*content);
    if (auto* list = qobject_cast<QListView*>(&widget)) {
        auto* delegate = qobject_cast<ChatBubbleDelegate*>(list->itemDelegate());
        auto* model = qobject_cast<ChatMessageModel*>(list->model());
        if (delegate != nullptr && model != nullptr)
            return chatBubbleTexts(*list, *delegate, *model);
    }
    if (const auto* marked =
            widget.findChild<MarkedAreas*>(QLatin1String(MarkedAreas::kName), Qt::FindDirectChildrenOnly)) {
        std::vector<Element> elements;
        for (const TextArea& area : marked->areas())
            elements.push_back({&widget, area.rect & widget.rect(), area.kind,
                                describe(widget, {}) + QStringLiteral(" \"") + area.name + QLatin1Char('"'),
                                true});
        return elements;
    }
    if (auto* label = qobject_cast<QLabel*>(&widget)) {
        if (label->text().trimmed().isEmpty())
            return {};
        return {whole(widget, textKind(label->font()), label->text())};
    }
    if (auto* field = qobject_cast<QLineEdit*>(&widget)) {
        const QString shown = field->text().isEmpty() ? field->placeholderText() : field->text();
        if (shown.isEmpty())
            return {};
        return {whole(widget, textKind(field->font()), shown)};
    }
    if (auto* editor = qobject_cast<QPlainTextEdit*>(&widget)) {
        const QString shown =
            editor->toPlainText().isEmpty() ? editor->placeholderText() : editor->toPlainText();
        if (shown.isEmpty())
            return {};
        return {{editor->viewport(), editor->viewport()->rect(), textKind(editor->font()),
                 describe(widget, shown)}};
    }
    if (auto* editor = qobject_cast<QTextEdit*>(&widget)) {
        const QString shown =
            editor->toPlainText().isEmpty() ? editor->placeholderText() : editor->toPlainText();
        if (shown.isEmpty())
            return {};
        return {{editor->viewport(), editor->viewport()->rect(), textKind(editor->font()),
                 describe(widget, shown)}};
    }
    if (qobject_cast<SymbolView*>(&widget) != nullptr)
        return {whole(widget, ElementKind::symbol, {})};
    if (auto* button = qobject_cast<StyledButton*>(&widget)) {
        if (button->labelWidget() != nullptr)
            return {}; // its label widgets are measured themselves
        if (!button->text().trimmed().isEmpty())
            return {whole(widget, textKind(button->font()), button->text())};
        if (button->symbol())
            return {whole(widget, ElementKind::symbol, {})};
        return {};
    }
    if (auto* button = qobject_cast<QAbstractButton*>(&widget)) {
        if (button->text().trimmed().isEmpty())
            return {};
        return {whole(widget, textKind(button->font()), button->text())};
    }
    return {};
}

// The design system's pictures of a look that is leaving (cross_fade.h).
bool isTransitionStandIn(const QWidget& widget) {
    return qobject_cast<const CrossFadeLayer*>(&widget) != nullptr ||
           qobject_cast<const StillPicture*>(&widget) != nullptr;
}

// Whether the widget is drawn at all: shown, in the page's window, enabled
// (disabled controls need not stand out) and not faded out by an effect.
bool isMeasured(const QWidget& widget, const QWidget& page) {
    // The focus ring is measured as a ring, round its control (focusRingMeasure()).
    if (!widget.isVisible() || widget.window() != page.window() || !widget.isEnabled() ||
        widget.property(kPictureOfMeasured).toBool() ||
        qobject_cast<const FocusRingFrame*>(&widget) != nullptr)
        return false;
    for (const QWidget* w = &widget; w != nullptr && w != page.parentWidget(); w = w->parentWidget()) {
        if (w->property(kInTransition).toBool())
            return false;
        if (const auto* fade = qobject_cast<const QGraphicsOpacityEffect*>(w->graphicsEffect());
            fade != nullptr && fade->isEnabled() && fade->opacity() < 0.05)
            return false;
        if (const auto* layer = qobject_cast<const LayerEffect*>(w->graphicsEffect());
            layer != nullptr && layer->isEnabled() && layer->opacity() < 0.05)
            return false;
        if (w->windowOpacity() < 0.05)
            return false;
    }
    return true;
}

// Whether the area lies in a band where a scroll view fades its content out
// on purpose (a shown scrim of a scrim scroll view, 50 points deep). An edge
// whose scrim is not shown (nothing scrolled past it) fades nothing, and what
// lies there is measured like any other text.
bool isUnderScrim(const QWidget& widget, const QRect& area, const QWidget& page) {
    constexpr int kScrimDepth = 50;
    for (const QWidget* w = widget.parentWidget(); w != nullptr; w = w->parentWidget()) {
        const auto* scroll = qobject_cast<const ScrimScrollView*>(w);
        if (scroll == nullptr)
            continue;
        const QWidget* viewport = scroll->viewport();
        const QRect edge(viewport->mapTo(&page, QPoint()), viewport->size());
        if (scroll->topScrimStrength() > 0.0 && area.top() < edge.top() + kScrimDepth)
            return true;
        if (scroll->bottomScrimStrength() > 0.0 && area.bottom() > edge.bottom() - kScrimDepth)
            return true;
    }
    return false;
}

// What the widgets drawn above an element (later siblings of it and of its
// ancestors) hide or dim of it, found from what each of them draws alone.
class Covers {
public:
    explicit Covers(QWidget& page)
        : m_page(page) {}

    // One flag per pixel of `area` (page points, row by row): hidden or dimmed.
    [[nodiscard]] std::vector<bool> of(QWidget& element, const QRect& area) {
        std::vector<bool> covered(static_cast<std::size_t>(area.width()) *
                                  static_cast<std::size_t>(area.height()));
        // The element's own children are drawn above what it paints itself,
        // then the later siblings of it and of each of its ancestors.
        std::vector<QWidget*> aboveIt;
        for (QObject* child : element.children())
            if (auto* widget = qobject_cast<QWidget*>(child))
                aboveIt.push_back(widget);
        for (QWidget* w = &element; w != &m_page && w->parentWidget() != nullptr; w = w->parentWidget()) {
            const QObjectList& siblings = w->parentWidget()->children();
            for (qsizetype i = siblings.indexOf(w) + 1; i < siblings.size(); ++i)
                if (auto* widget = qobject_cast<QWidget*>(siblings.at(i)))
                    aboveIt.push_back(widget);
        }
        {
            for (QWidget* above : aboveIt) {
                // The focus ring lies above its control's branch and over nothing it measures.
                if (above == nullptr || above->isWindow() || !above->isVisible() ||
                    qobject_cast<const FocusRingFrame*>(above) != nullptr)
                    continue;
                QRect place(above->mapTo(&m_page, QPoint()), above->size());
                // A layer scaled about its centre (a card in front) covers
                // what lies under its drawing, beyond its rectangle too.
                const auto* layer = qobject_cast<const LayerEffect*>(above->graphicsEffect());
                const qreal scale = layer != nullptr && layer->isEnabled() ? layer->scale() : 1.0;
                if (std::abs(scale - 1.0) > 1e-3) {
                    const QSize grown = (QSizeF(above->size()) * scale).toSize();
                    place = QRect(QPoint(), grown);
                    place.moveCenter(QRect(above->mapTo(&m_page, QPoint()), above->size()).center());
                }
                const QRect overlap = place & area;
                if (overlap.isEmpty())
                    continue;
                const QImage& alone = drawnAlone(*above, place.size());
                for (int y = overlap.top(); y <= overlap.bottom(); ++y) {
                    const auto* line = reinterpret_cast<const QRgb*>(alone.constScanLine(y - place.top()));
                    for (int x = overlap.left(); x <= overlap.right(); ++x)
                        if (qAlpha(line[x - place.left()]) >= kCoveringAlpha)
                            covered[static_cast<std::size_t>((y - area.top()) * area.width() + x -
                                                             area.left())] = true;
                }
            }
        }
        return covered;
    }

private:
    // What `widget` draws alone, stretched to `size` where its layer scales it.
    const QImage& drawnAlone(QWidget& widget, QSize size) {
        auto found = m_drawn.find(&widget);
        if (found != m_drawn.end())
            return *found;
        QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QWidget::RenderFlags flags = QWidget::DrawChildren;
        if (widget.autoFillBackground())
            flags |= QWidget::DrawWindowBackground;
        // A widget drawn alone through its own effect draws nothing: it is
        // drawn without it, then stretched as a layer's scale stretches it.
        QGraphicsEffect* effect = widget.graphicsEffect();
        const bool hadEffect = effect != nullptr && effect->isEnabled();
        if (hadEffect)
            effect->setEnabled(false);
        widget.render(&image, QPoint(), QRegion(), flags);
        if (hadEffect) {
            effect->setEnabled(true);
            // What the effect fades covers only as much as it shows.
            qreal opacity = 1.0;
            if (const auto* fade = qobject_cast<const QGraphicsOpacityEffect*>(effect))
                opacity = fade->opacity();
            else if (const auto* layer = qobject_cast<const LayerEffect*>(effect))
                opacity = layer->opacity();
            if (opacity < 1.0) {
                QPainter fader(&image);
                fader.setCompositionMode(QPainter::CompositionMode_DestinationIn);
                fader.fillRect(image.rect(), QColor::fromRgbF(0, 0, 0, static_cast<float>(opacity)));
            }
        }
        if (image.size() != size)
            image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return *m_drawn.insert(&widget, image);
    }

    QWidget& m_page;
    QHash<const QWidget*, QImage> m_drawn;
};

// A measured ink: the contrast of the text's own pixels with its ground.
struct Measure {
    double ratio;
    QRgb background;
    QRgb foreground;
};

// Which of the page's pixels an ink is measured on, and how `image` maps to
// them: the image shows the page from `origin` (page points) on at `scale`
// pixels per point, and the ink's mask lies `shift` image pixels off.
struct InkPlace {
    QPoint origin;
    int scale = 1;
    QPoint shift;
    QRect allowed;                              // page points: where the element shows
    QRect groundArea;                           // page points: the ink's box and a margin around it
    const std::vector<bool>* covered = nullptr; // over groundArea
};

// The share of the ink's most covered pixels whose contrast is taken: a high
// percentile, so that one odd pixel (a neighbour's edge, a caret) neither
// passes nor fails a text, and yet the glyphs' own colour is what counts.
constexpr double kInkPercentile = 0.9;
// The coverage from which a pixel is the glyph's own ink rather than its edge.
constexpr int kCoreCoverage = 191;
constexpr int kEdgeCoverage = 128;

// The ground is the colour most of the pixels around the glyphs (inside the
// element, not drawn over) show; the ink the colour of the pixels the glyphs
// cover, at a high percentile of their contrast with that ground. None when
// nothing of the ink shows.
std::optional<Measure> measureInk(const QImage& image, const InkRun& run, const InkPlace& place) {
    const QRect imageRect(QPoint(), image.size());
    auto pagePoint = [&](int x, int y) {
        return QPoint(place.origin.x() + x / place.scale, place.origin.y() + y / place.scale);
    };
    auto excluded = [&](int x, int y) {
        const QPoint point = pagePoint(x, y);
        if (!place.allowed.contains(point) || !place.groundArea.contains(point))
            return true;
        const auto index =
            static_cast<std::size_t>((point.y() - place.groundArea.top()) * place.groundArea.width() +
                                     point.x() - place.groundArea.left());
        return place.covered != nullptr && (*place.covered)[index];
    };
    const QRect groundPixels = QRect((place.groundArea.topLeft() - place.origin) * place.scale,
                                     place.groundArea.size() * place.scale) &
                               imageRect;
    QHash<QRgb, int> counts;
    for (int y = groundPixels.top(); y <= groundPixels.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = groundPixels.left(); x <= groundPixels.right(); ++x)
            if (run.coverage(x - place.shift.x(), y - place.shift.y()) == 0 && !excluded(x, y))
                ++counts[line[x] | 0xff000000u];
    }
    if (counts.isEmpty())
        return std::nullopt;
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    const QRect inkPixels = run.rect.translated(place.shift) & imageRect;
    for (const int least : {kCoreCoverage, kEdgeCoverage}) {
        std::vector<std::pair<double, QRgb>> ink;
        for (int y = inkPixels.top(); y <= inkPixels.bottom(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = inkPixels.left(); x <= inkPixels.right(); ++x)
                if (run.coverage(x - place.shift.x(), y - place.shift.y()) >= least && !excluded(x, y))
                    ink.emplace_back(contrastRatio(line[x] | 0xff000000u, background), line[x] | 0xff000000u);
        }
        if (ink.size() < 3 && least == kCoreCoverage)
            continue;
        if (ink.empty())
            return std::nullopt;
        std::sort(ink.begin(), ink.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        const auto& [ratio, colour] =
            ink[static_cast<std::size_t>(kInkPercentile * static_cast<double>(ink.size() - 1))];
        return Measure{ratio, background, colour};
    }
    return std::nullopt;
}

QString hex(QRgb rgb) {
    return QColor(rgb).name();
}

struct Measured {
    QWidget* widget;
    std::size_t run; // the index of its ink among what the widget paints
    QString text;
    QString name;
    QRect area;       // in the page: the ink's box where the element shows
    QRect groundArea; // in the page
    QRect allowed;    // in the page
    std::vector<bool> covered;
    double needed;
    Measure measured; // on the page's picture
};

// How much `widget`'s own effect fades it.

double effectOpacity(const QWidget& widget) {
    if (const auto* fade = qobject_cast<const QGraphicsOpacityEffect*>(widget.graphicsEffect());
        fade != nullptr && fade->isEnabled())
        return fade->opacity();
    if (const auto* layer = qobject_cast<const LayerEffect*>(widget.graphicsEffect());
        layer != nullptr && layer->isEnabled())
        return layer->opacity();
    return 1.0;
}

// How much `widget` shows through its own effect and its ancestors' up to the page.
double shownOpacity(const QWidget& widget, const QWidget& page) {
    double opacity = 1.0;
    for (const QWidget* w = &widget; w != nullptr && w != page.parentWidget(); w = w->parentWidget())
        opacity *= effectOpacity(*w);
    return opacity;
}

// Whether an ancestor of `widget` up to the page scrolls its content, which
// may then lie partly outside the visible part on purpose.
bool isScrolled(const QWidget& widget, const QWidget& page) {
    for (const QWidget* w = widget.parentWidget(); w != nullptr && w != &page; w = w->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(w->parentWidget()) != nullptr)
            return true;
    return false;
}

// Where `widget`'s own rectangle is visible through its ancestors up to the page, in the page.
QRect visibleThroughAncestors(const QWidget& widget, const QWidget& page) {
    QRect visible(widget.mapTo(&page, QPoint()), widget.size());
    for (const QWidget* w = widget.parentWidget(); w != nullptr; w = w->parentWidget()) {
        visible &= QRect(w->mapTo(&page, QPoint()), w->size());
        if (w == &page)
            break;
    }
    return visible;
}

// What a label's text needs of it, beyond what it has; none when it fits.
std::optional<QString> labelShortfall(const QLabel& label, const QWidget& page) {
    if (label.text().trimmed().isEmpty() || !label.isVisible() || label.window() != page.window())
        return std::nullopt;
    QSize needed = label.sizeHint();
    if (label.wordWrap()) {
        const int room = label.contentsRect().width() - 2 * label.margin();
        const QRect text = label.fontMetrics().boundingRect(
            QRect(0, 0, std::max(room, 1), 100000), Qt::TextWordWrap | static_cast<int>(label.alignment()),
            label.textFormat() == Qt::PlainText ? label.text() : QString());
        needed = QSize(label.textFormat() == Qt::PlainText ? text.width() + label.width() - room : 0,
                       label.heightForWidth(label.width()));
    }
    if (needed.width() > label.width() + 1 || needed.height() > label.height() + 1)
        return QStringLiteral("needs %1 × %2, has %3 × %4")
            .arg(needed.width())
            .arg(needed.height())
            .arg(label.width())
            .arg(label.height());
    if (isScrolled(label, page))
        return std::nullopt;
    // The text's own box, placed in the label as it aligns it.
    const QRect box = QStyle::alignedRect(label.layoutDirection(), label.alignment(),
                                          needed.boundedTo(label.size()), label.rect());
    const QRect inPage(label.mapTo(&page, box.topLeft()), box.size());
    const QRect visible = visibleThroughAncestors(label, page);
    if (visible.isEmpty() || visible.contains(inPage))
        return std::nullopt;
    return QStringLiteral("only %1 × %2 of its %3 × %4 show")
        .arg((visible & inPage).width())
        .arg((visible & inPage).height())
        .arg(inPage.width())
        .arg(inPage.height());
}

// The scroll area whose viewport holds `widget`, nearest first; null outside any.
const QAbstractScrollArea* enclosingScrollArea(const QWidget& widget, const QWidget& page) {
    for (const QWidget* w = widget.parentWidget(); w != nullptr && w != &page; w = w->parentWidget())
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(w->parentWidget());
            area != nullptr && area->viewport() == w)
            return area;
    return nullptr;
}

// Whether `area` is made to scroll only up and down: it shows the design's
// vertical indicator, and neither a platform bar nor an indicator sideways.
// (A row that scrolls sideways without an indicator, as Today's cards do,
// has none at all.)
bool scrollsOnlyUpAndDown(const QAbstractScrollArea& area) {
    if (area.horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        return false;
    bool vertical = false;
    for (const OverlayScrollBar* bar : area.findChildren<OverlayScrollBar*>(Qt::FindDirectChildrenOnly)) {
        if (bar->orientation() == Qt::Horizontal)
            return false;
        vertical = true;
    }
    return vertical;
}

// The texts `widget` draws past a side of the scroll area it lies in when
// that area scrolls only up and down: no scrolling brings them into view.
// Above or below the area they are only scrolled away.
std::vector<PageProblem> textsPastScrollSides(QWidget& widget, const QWidget& page) {
    const QAbstractScrollArea* area = enclosingScrollArea(widget, page);
    if (area == nullptr || !widget.isVisible() || widget.window() != page.window() ||
        !scrollsOnlyUpAndDown(*area))
        return {};
    const QWidget& viewport = *area->viewport();
    const int left = viewport.mapTo(&page, QPoint()).x();
    const int right = left + viewport.width();
    std::vector<PageProblem> problems;
    for (const InkRun& run : paintedInk(widget, 1)) {
        if (run.kind == ElementKind::symbol)
            continue;
        const int from = widget.mapTo(&page, run.rect.topLeft()).x();
        const int to = from + run.rect.width();
        // A pixel of a glyph's antialiasing may reach over.
        if (from >= left - 1 && to <= right + 1)
            continue;
        problems.push_back(
            {QStringLiteral("text drawn past the side of its scroll area (x %1 to %2, the area "
                            "shows %3 to %4) of %5")
                 .arg(from)
                 .arg(to)
                 .arg(left)
                 .arg(right)
                 .arg(describe(widget, run.text))});
    }
    return problems;
}

// What `widget` paints that is measured: its own texts, glyphs and figures;
// a symbol view that draws its picture as shapes (a vector image) counts
// with all it draws.
std::vector<InkRun> inkOf(QWidget& widget, int scale) {
    std::vector<InkRun> runs = paintedInk(widget, scale);
    // A menu's disabled entries need not stand out, as disabled widgets need not.
    if (const auto* menu = qobject_cast<const QMenu*>(&widget)) {
        for (QAction* action : menu->actions()) {
            if (action->isEnabled() || action->isSeparator())
                continue;
            const QRect entry = menu->actionGeometry(action);
            const QRect drawn(entry.topLeft() * scale, entry.size() * scale);
            std::erase_if(runs, [&drawn](const InkRun& run) { return drawn.contains(run.rect.center()); });
        }
    }
    if (!runs.empty() || qobject_cast<SymbolView*>(&widget) == nullptr || widget.size().isEmpty())
        return runs;
    QImage drawn(widget.size() * scale, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    {
        QPainter painter(&drawn);
        painter.scale(scale, scale);
        widget.render(&painter, QPoint(), QRegion(), {});
    }
    InkRun run{ElementKind::symbol, QStringLiteral("symbol"), QRect(QPoint(), drawn.size()),
               drawn.convertToFormat(QImage::Format_Alpha8)};
    return {std::move(run)};
}

QString inkName(const QWidget& widget, const InkRun& run) {
    if (run.kind == ElementKind::symbol)
        return describe(widget, {}) + QStringLiteral(" ") + run.text;
    return describe(widget, run.text);
}

} // namespace

double contrastRatio(unsigned int rgbA, unsigned int rgbB) {
    const double a = luminance(rgbA);
    const double b = luminance(rgbB);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

std::vector<MeasuredElement>*& measuredElements() {
    static std::vector<MeasuredElement>* list = nullptr;
    return list;
}

void markPictureOfMeasured(QWidget& widget) {
    widget.setProperty(kPictureOfMeasured, true);
}

void markInTransition(QWidget& widget) {
    widget.setProperty(kInTransition, true);
}

void clearTransitionMarks(QWidget& page) {
    page.setProperty(kInTransition, QVariant());
    for (QWidget* widget : page.findChildren<QWidget*>())
        widget->setProperty(kInTransition, QVariant());
}

void markTextAreas(QWidget& widget, std::function<std::vector<TextArea>()> areas) {
    delete widget.findChild<MarkedAreas*>(QLatin1String(MarkedAreas::kName), Qt::FindDirectChildrenOnly);
    new MarkedAreas(widget, std::move(areas)); // owned by the widget
}

void markControlsToReach(QWidget& page, std::function<std::vector<QWidget*>()> controls) {
    delete page.findChild<ControlsToReach*>(QLatin1String(ControlsToReach::kName),
                                            Qt::FindDirectChildrenOnly);
    new ControlsToReach(page, std::move(controls)); // owned by the page
}

namespace {

// How `widget`'s coordinates map to the page's picture: through the places
// of it and the widgets holding it, each moved and scaled as its layer
// (layer_effect.h) draws it.
QTransform drawnTransform(const QWidget& widget, const QWidget& page) {
    QTransform transform;
    for (const QWidget* w = &widget; w != nullptr && w != &page; w = w->parentWidget()) {
        if (const auto* layer = qobject_cast<const LayerEffect*>(w->graphicsEffect());
            layer != nullptr && layer->isEnabled()) {
            const QPointF centre = QRectF(w->rect()).center();
            transform =
                transform * QTransform::fromTranslate(-centre.x(), -centre.y()) *
                QTransform::fromScale(layer->scale(), layer->scale()) *
                QTransform::fromTranslate(centre.x() + layer->offset().x(), centre.y() + layer->offset().y());
        }
        transform = transform * QTransform::fromTranslate(w->x(), w->y());
        if (w->isWindow())
            break;
    }
    return transform;
}

// The ring's own colour is what its pixels show at this percentile of
// their contrast, as a glyph's is: a ring drawn scaled (a card in front)
// blends some of its pixels with what lies beside it.
constexpr double kRingInkPercentile = 0.9;
// The coverage from which a pixel is the ring's own: along its curves the
// others blend it with what lies beside it.
constexpr int kRingCoverage = 230;
// A pixel of the ring stands out from what lies beside it from this ratio
// on; where it does not the ring is not there (cut, not drawn).
constexpr double kRingShowsRatio = 2.0;
// The share of its pixels a ring must show: all of it, but for a few blended ones.
constexpr double kRingWhole = 0.9;

struct RingMeasure {
    MeasuredElement element;
    double shown = 0; // the share of its pixels that stand out
    QString colours;  // "#ring on #ground" of its worse side
};

// The focus ring of the control that holds the keyboard focus in the page's
// window, where the design system places it, measured on the page's
// picture: its pixels (those nothing drawn above it hides) against the
// colour most of the pixels along each of its sides show (the ground
// around it, the ground between it and its control), the worse side. None
// while no control there shows a ring, or while what lies above hides it.
std::optional<RingMeasure> focusRingMeasure(QWidget& page, const QImage& picture, Covers& covers) {
    QWidget* control = QApplication::focusWidget();
    if (control == nullptr || control->window() != page.window() || !showsFocusRing(*control) ||
        !isMeasured(*control, page))
        return std::nullopt;
    const std::optional<FocusRingPlacement> placement = placeFocusRing(*control);
    const auto* button = qobject_cast<const QAbstractButton*>(control);
    RingMeasure measure{
        {QStringLiteral("the focus ring round ") +
             describe(*control, button != nullptr && !button->text().isEmpty() ? button->text()
                                                                               : control->accessibleName()),
         0.0, kFocusRingContrast}};
    if (!placement)
        return measure;
    // Where the ring shows: moved and scaled with the layers that hold it.
    const QTransform drawn = drawnTransform(*placement->host, page);
    const QPainterPath ring = drawn.map(placement->ring);
    const qreal scale = std::sqrt(std::abs(drawn.determinant()));
    const QRect box = ring.boundingRect().adjusted(-4, -4, 4, 4).toAlignedRect() & picture.rect();
    if (box.isEmpty())
        return measure;
    // How much of each pixel the ring's stroke, the band of one pixel along
    // each of its sides and the inside of the ring cover.
    auto mask = [&box](const std::function<void(QPainter&)>& draw) {
        QImage image(box.size(), QImage::Format_Grayscale8);
        image.fill(0);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(-QPointF(box.topLeft()));
        draw(painter);
        return image;
    };
    const auto stroke = [&ring, scale](qreal width) {
        return [&ring, width = width * scale](QPainter& painter) {
            painter.strokePath(ring, QPen(Qt::white, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        };
    };
    const QImage ink = mask(stroke(kFocusRingWidth));
    const QImage band = mask(stroke(kFocusRingWidth + 2));
    const QImage inside = mask([&ring](QPainter& painter) { painter.fillPath(ring, Qt::white); });
    const std::vector<bool> hidden = covers.of(*control, box);
    QHash<QRgb, int> sides[2];
    std::vector<QRgb> ringPixels;
    std::size_t ringCount = 0;
    for (int y = 0; y < box.height(); ++y) {
        const auto* shown = reinterpret_cast<const QRgb*>(picture.constScanLine(y + box.top())) + box.left();
        for (int x = 0; x < box.width(); ++x) {
            const int covered = ink.constScanLine(y)[x];
            const bool under = hidden[static_cast<std::size_t>(y * box.width() + x)];
            if (covered >= kRingCoverage) {
                ++ringCount;
                if (!under)
                    ringPixels.push_back(shown[x] | 0xff000000u);
            } else if (covered == 0 && !under && band.constScanLine(y)[x] >= kCoreCoverage) {
                ++sides[inside.constScanLine(y)[x] >= 128 ? 1 : 0][shown[x] | 0xff000000u];
            }
        }
    }
    if (ringCount == 0)
        return measure;
    // Under a picture of the look that leaves, a scrim, a window's layer above it.
    if (static_cast<double>(ringPixels.size()) < (1.0 - kRingWhole) * static_cast<double>(ringCount))
        return std::nullopt;
    measure.element.ratio = 21.0;
    measure.shown = 1.0;
    for (const QHash<QRgb, int>& side : sides) {
        if (side.isEmpty())
            continue;
        QRgb ground = 0;
        int most = -1;
        for (auto it = side.cbegin(); it != side.cend(); ++it)
            if (it.value() > most) {
                most = it.value();
                ground = it.key();
            }
        std::vector<std::pair<double, QRgb>> ratios;
        ratios.reserve(ringPixels.size());
        for (const QRgb pixel : ringPixels)
            ratios.emplace_back(contrastRatio(pixel, ground), pixel);
        std::sort(ratios.begin(), ratios.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        const auto& [ratio, colour] =
            ratios[static_cast<std::size_t>(kRingInkPercentile * static_cast<double>(ratios.size() - 1))];
        const auto standing = std::count_if(ratios.begin(), ratios.end(),
                                            [](const auto& r) { return r.first >= kRingShowsRatio; });
        measure.shown =
            std::min(measure.shown, static_cast<double>(standing) / static_cast<double>(ringPixels.size()));
        if (ratio < measure.element.ratio) {
            measure.element.ratio = ratio;
            measure.colours = hex(colour) + QStringLiteral(" on ") + hex(ground);
        }
    }
    return measure;
}

} // namespace

std::vector<PageProblem> checkContrast(QWidget& page, const QImage& shown) {
    const QImage picture = shown.convertToFormat(QImage::Format_RGB32);
    Covers covers(page);
    QList<QWidget*> widgets = page.findChildren<QWidget*>();
    widgets.prepend(&page);
    QHash<const QWidget*, std::vector<Element>> known;
    for (QWidget* widget : widgets)
        for (Element& element : elementsOf(*widget))
            known[element.widget].push_back(std::move(element));

    std::vector<Measured> shortOnes;
    for (QWidget* widget : widgets) {
        if (!isMeasured(*widget, page))
            continue;
        const QRect visible = widget->visibleRegion().boundingRect();
        if (visible.isEmpty())
            continue;
        const QPoint offset = widget->mapTo(&page, QPoint());
        const std::vector<Element> elements = known.value(widget);
        const bool confined =
            std::any_of(elements.begin(), elements.end(), [](const Element& e) { return e.confines; });
        const std::vector<InkRun> runs = inkOf(*widget, 1);
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const InkRun& run = runs[i];
            // A transition's stand-in (the old look fading out, a body
            // sliding away) shows a picture of widgets measured live at rest.
            if (run.fromPicture && isTransitionStandIn(*widget))
                continue;
            QRect allowed = visible;
            QString name = inkName(*widget, run);
            ElementKind kind = run.kind;
            if (confined) {
                const Element* holder = nullptr;
                int most = 0;
                for (const Element& element : elements) {
                    const QRect overlap = element.rect & run.rect;
                    if (overlap.width() * overlap.height() > most) {
                        most = overlap.width() * overlap.height();
                        holder = &element;
                    }
                }
                if (holder == nullptr)
                    continue;
                allowed &= holder->rect;
                name = holder->name;
                // Marks found in a picture are what the element there shows.
                if (run.fromPicture)
                    kind = holder->kind;
            } else if (run.fromPicture && !elements.empty()) {
                kind = elements.front().kind; // a picture shown whole, as a symbol view shows one
            }
            const QRect area = (run.rect & allowed).translated(offset);
            if (area.isEmpty() || isUnderScrim(*widget, area, page))
                continue;
            const QRect groundArea = area.adjusted(-2, -2, 2, 2) & allowed.translated(offset);
            std::vector<bool> covered = covers.of(*widget, groundArea);
            const InkPlace place{QPoint(), 1, offset, allowed.translated(offset), groundArea, &covered};
            const std::optional<Measure> measured = measureInk(picture, run, place);
            const double needed = kind == ElementKind::text ? kTextContrast : kLargeTextContrast;
            if (measuredElements() != nullptr)
                measuredElements()->push_back({name, measured ? measured->ratio : 0.0, needed});
            if (measured && measured->ratio + 1e-9 < needed)
                shortOnes.push_back({widget, i, run.text, name, area, groundArea, allowed.translated(offset),
                                     std::move(covered), needed, *measured});
        }
    }

    // A shortfall on the page's picture is measured again with the widget
    // drawn alone at three times the size over the ground it was measured
    // on, faded as it shows: thin strokes then hold pixels of the ink's own
    // colour. Only a shortfall there counts.
    QHash<QString, std::pair<double, QString>> worst;
    QHash<const QWidget*, std::vector<InkRun>> large;
    for (const Measured& item : shortOnes) {
        QWidget& widget = *item.widget;
        const QPoint offset = widget.mapTo(&page, QPoint());
        if (!large.contains(&widget))
            large.insert(&widget, inkOf(widget, kConfirmScale));
        const std::vector<InkRun>& runs = large[&widget];
        Measure measured = item.measured;
        if (item.run < runs.size() && runs[item.run].text == item.text) {
            QImage image(item.groundArea.size() * kConfirmScale, QImage::Format_RGB32);
            image.setDevicePixelRatio(kConfirmScale);
            image.fill(item.measured.background);
            {
                QPainter painter(&image);
                painter.setOpacity(shownOpacity(widget, page));
                const QRect inWidget(item.groundArea.topLeft() - offset, item.groundArea.size());
                QWidget::RenderFlags flags;
                if (widget.autoFillBackground())
                    flags |= QWidget::DrawWindowBackground;
                QGraphicsEffect* effect = widget.graphicsEffect();
                const bool hadEffect = effect != nullptr && effect->isEnabled();
                if (hadEffect)
                    effect->setEnabled(false);
                widget.render(&painter, QPoint(), QRegion(inWidget), flags);
                if (hadEffect)
                    effect->setEnabled(true);
            }
            image.setDevicePixelRatio(1);
            const InkPlace place{item.groundArea.topLeft(),
                                 kConfirmScale,
                                 (offset - item.groundArea.topLeft()) * kConfirmScale,
                                 item.allowed,
                                 item.groundArea,
                                 &item.covered};
            const std::optional<Measure> again = measureInk(image, runs[item.run], place);
            if (!again)
                continue;
            measured = *again;
        }
        if (measured.ratio + 1e-9 >= item.needed)
            continue;
        const QString description = QStringLiteral("contrast %1:1 (needs %2:1) of %3, %4 on %5")
                                        .arg(measured.ratio, 0, 'f', 2)
                                        .arg(item.needed, 0, 'f', 1)
                                        .arg(item.name, hex(measured.foreground), hex(measured.background));
        auto found = worst.find(item.name);
        if (found == worst.end() || measured.ratio < found->first)
            worst.insert(item.name, {measured.ratio, description});
    }
    std::vector<PageProblem> problems;
    for (auto it = worst.cbegin(); it != worst.cend(); ++it)
        problems.push_back({it->second});
    if (const std::optional<RingMeasure> ring = focusRingMeasure(page, picture, covers)) {
        if (measuredElements() != nullptr)
            measuredElements()->push_back(ring->element);
        if (ring->shown < kRingWhole)
            problems.push_back({QStringLiteral("not drawn whole (%1% of it shows) of %2")
                                    .arg(qRound(ring->shown * 100))
                                    .arg(ring->element.name)});
        else if (ring->element.ratio + 1e-9 < ring->element.needed)
            problems.push_back({QStringLiteral("contrast %1:1 (needs %2:1) of %3, %4")
                                    .arg(ring->element.ratio, 0, 'f', 2)
                                    .arg(ring->element.needed, 0, 'f', 1)
                                    .arg(ring->element.name, ring->colours)});
    }
    std::sort(problems.begin(), problems.end(),
              [](const PageProblem& a, const PageProblem& b) { return a.description < b.description; });
    return problems;
}

std::vector<PageProblem> checkClipping(QWidget& page) {
    std::vector<PageProblem> problems;
    for (SummaryCard* card : page.findChildren<SummaryCard*>()) {
        if (!card->isVisible() || card->window() != page.window() || !card->summary().isWithoutSummary())
            continue;
        if (const std::optional<QString> missing = noticeShortfall(*card))
            problems.push_back({QStringLiteral("text cut (not drawn whole on the card of \"%1\") of %2")
                                    .arg(shortened(card->summary().title()), describe(*card, *missing))});
    }
    for (QWidget* widget : page.findChildren<QWidget*>())
        for (PageProblem& problem : textsPastScrollSides(*widget, page))
            problems.push_back(std::move(problem));
    for (QLabel* label : page.findChildren<QLabel*>())
        if (const std::optional<QString> shortfall = labelShortfall(*label, page))
            problems.push_back(
                {QStringLiteral("text cut (%1) of %2").arg(*shortfall, describe(*label, label->text()))});
    for (StyledButton* button : page.findChildren<StyledButton*>()) {
        if (!button->isVisible() || button->window() != page.window() || button->labelWidget() != nullptr ||
            button->text().trimmed().isEmpty())
            continue;
        const int needed = button->sizeHint().width();
        if (needed > button->width() + 1)
            problems.push_back({QStringLiteral("text cut short (needs %1, has %2) of %3")
                                    .arg(needed)
                                    .arg(button->width())
                                    .arg(describe(*button, button->text()))});
    }
    return problems;
}

namespace {

// Where `control` is cut on its way up to `page`: at the edge of a widget
// that holds it (the window's own included) or under a scroll view's fade.
std::optional<QString> whereCut(const QWidget& control, const QWidget& page) {
    for (const QWidget* holder = control.parentWidget(); holder != nullptr; holder = holder->parentWidget()) {
        const QRect place(control.mapTo(holder, QPoint()), control.size());
        if (!holder->rect().contains(place))
            return QStringLiteral("cut at the edge of %1, %2 x %3, where it lies at %4,%5 %6 x %7")
                .arg(describe(*holder, {}))
                .arg(holder->width())
                .arg(holder->height())
                .arg(place.x())
                .arg(place.y())
                .arg(place.width())
                .arg(place.height());
        if (const auto* scroll = qobject_cast<const ScrimScrollView*>(holder)) {
            const QRect inView(control.mapTo(scroll->viewport(), QPoint()), control.size());
            const int band = qRound(kScrimHeight);
            if ((scroll->bottomScrimStrength() > 0.0 &&
                 inView.bottom() >= scroll->viewport()->height() - band) ||
                (scroll->topScrimStrength() > 0.0 && inView.top() < band))
                return QStringLiteral("under the fade at the edge of its scroll view");
        }
        if (holder == &page)
            return std::nullopt;
    }
    return QStringLiteral("not on the page");
}

} // namespace

std::vector<PageProblem> checkReach(QWidget& page) {
    std::vector<PageProblem> problems;
    QList<ControlsToReach*> marks =
        page.findChildren<ControlsToReach*>(QLatin1String(ControlsToReach::kName));
    for (const ControlsToReach* mark : marks) {
        for (const QWidget* control : mark->controls()) {
            if (control == nullptr) {
                problems.push_back({QStringLiteral("out of reach (not there) of a control the page names")});
                continue;
            }
            const auto* button = qobject_cast<const QAbstractButton*>(control);
            const QString name = describe(*control, button != nullptr && !button->text().isEmpty()
                                                        ? button->text()
                                                        : control->accessibleName());
            if (!control->isVisible()) {
                problems.push_back({QStringLiteral("out of reach (hidden) of ") + name});
                continue;
            }
            if (const std::optional<QString> cut = whereCut(*control, page))
                problems.push_back({QStringLiteral("out of reach (%1) of %2").arg(*cut, name)});
        }
    }
    return problems;
}

namespace {

// The property markFixedTextSize() sets.
constexpr const char* kFixedTextSize = "kavroScreenshotFixedTextSize";

// Where `widget` sits in `page`: the classes from the page down, each with
// its place among its parent's children of that class.
QString placeIn(const QWidget& widget, const QWidget& page) {
    QStringList steps;
    for (const QWidget* w = &widget; w != nullptr && w != &page; w = w->parentWidget()) {
        int index = 0;
        if (const QWidget* parent = w->parentWidget()) {
            for (const QObject* sibling : parent->children()) {
                if (sibling == w)
                    break;
                index += sibling->metaObject() == w->metaObject() ? 1 : 0;
            }
        }
        steps.prepend(QStringLiteral("%1[%2]").arg(QLatin1String(w->metaObject()->className())).arg(index));
    }
    return steps.join(QLatin1Char('/'));
}

QString sizesText(const QList<double>& sizes) {
    QStringList parts;
    for (const double size : sizes)
        parts.append(QString::number(size));
    return parts.join(QStringLiteral(", "));
}

} // namespace

DrawnTextSizes drawnTextSizes(QWidget& page) {
    DrawnTextSizes drawn;
    QList<QWidget*> widgets = page.findChildren<QWidget*>();
    widgets.prepend(&page);
    for (QWidget* widget : widgets) {
        if (!isMeasured(*widget, page) || widget->property(kFixedTextSize).toBool() ||
            widget->visibleRegion().isEmpty())
            continue;
        DrawnTexts texts;
        for (const InkRun& run : paintedInk(*widget, 1)) {
            if (run.kind == ElementKind::symbol || run.pointSize <= 0)
                continue;
            const double size = std::round(run.pointSize * 10) / 10;
            if (!texts.sizes.contains(size))
                texts.sizes.append(size);
            if (texts.name.isEmpty())
                texts.name = describe(*widget, run.text);
        }
        if (texts.sizes.isEmpty())
            continue;
        std::sort(texts.sizes.begin(), texts.sizes.end());
        drawn.insert(placeIn(*widget, page), texts);
    }
    return drawn;
}

std::vector<PageProblem> checkTextSizes(const DrawnTextSizes& medium, const DrawnTextSizes& small) {
    std::vector<PageProblem> problems;
    for (auto it = medium.cbegin(); it != medium.cend(); ++it) {
        // Nothing it draws grew: a widget that draws several sizes, one of
        // them a title fitted to its box, grows in the others.
        const auto found = small.constFind(it.key());
        if (found == small.cend() || found->sizes != it->sizes)
            continue;
        problems.push_back({QStringLiteral("does not follow the text size: %1 stays at %2 px")
                                .arg(it->name, sizesText(it->sizes))});
    }
    std::sort(problems.begin(), problems.end(),
              [](const PageProblem& a, const PageProblem& b) { return a.description < b.description; });
    return problems;
}

void markFixedTextSize(QWidget& widget) {
    widget.setProperty(kFixedTextSize, true);
}

std::vector<PageProblem> checkDarkWindows(const std::vector<QWidget*>& windows) {
    // A window's ground shows along its edges, what it holds (a light card
    // on a dark window) inside them.
    constexpr int kEdge = 3;
    std::vector<PageProblem> problems;
    for (QWidget* window : windows) {
        const QImage shown = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QHash<QRgb, int> counts;
        for (int y = 0; y < shown.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
            const bool edgeRow = y < kEdge || y >= shown.height() - kEdge;
            for (int x = 0; x < shown.width(); ++x)
                if (edgeRow || x < kEdge || x >= shown.width() - kEdge)
                    ++counts[line[x]];
        }
        QRgb ground = 0;
        int most = -1;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > most) {
                most = it.value();
                ground = it.key();
            }
        if (QColor(ground).lightnessF() >= 0.5)
            problems.push_back({QStringLiteral("stays light in the dark look: window %1 shows %2")
                                    .arg(describe(*window, window->windowTitle()), hex(ground))});
    }
    return problems;
}

std::vector<PageProblem> checkScrollBars(QWidget& page) {
    std::vector<PageProblem> problems;
    for (QScrollBar* bar : page.findChildren<QScrollBar*>()) {
        if (!bar->isVisible() || bar->window() != page.window())
            continue;
        // The bar sits in the scroll area's container for bars.
        QWidget* area = bar->parentWidget();
        if (area != nullptr && area->parentWidget() != nullptr)
            area = area->parentWidget();
        problems.push_back({QStringLiteral("a platform scroll bar is shown in ") +
                            describe(area != nullptr ? *area : *bar, {})});
    }
    return problems;
}

} // namespace kavro::screenshots
