// Known-bad samples, one for each way a check was once fooled: the program
// fails unless its check flags each of them. They are the checks' own tests.

#include "page_checks.h"
#include "screenshot_pages.h"

#include "ui/cards/summary_card.h"
#include "ui/design/button_style.h"
#include "ui/design/focus_ring.h"
#include "ui/design/focus_rings.h"
#include "ui/design/overlay_scroll_bar.h"
#include "ui/design/scrim_scroll_view.h"
#include "ui/design/styled_button.h"
#include "ui/shell/shell_texts.h"
#include "ui/symbols/sf_symbol.h"
#include "ui/symbols/symbol_painter.h"

#include <QDateTime>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kavro::screenshots {
namespace {

// Pale words on white inside a thick dark frame: the frame's pixels contrast
// strongly with the white, the words hardly at all.
class FramedPaleLabel final : public QLabel {
public:
    explicit FramedPaleLabel(QWidget* parent)
        : QLabel(QStringLiteral("Pale words in a dark frame"), parent) {
        setTextFormat(Qt::PlainText);
        setAutoFillBackground(true);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, Qt::white);
        colours.setColor(QPalette::WindowText, QColor(200, 200, 200));
        setPalette(colours);
        setContentsMargins(10, 8, 10, 8);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QLabel::paintEvent(event);
        QPainter painter(this);
        painter.setPen(QPen(QColor(20, 20, 20), 3));
        painter.drawRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
    }
};

// A glyph the widget paints itself, marked nowhere: white on a light tile
// whose rounded corners show a dark card.
class GlyphOnTile final : public QWidget {
public:
    explicit GlyphOnTile(QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("glyphOnTile"));
        setFixedSize(36, 36);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), QColor(32, 32, 32));
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(tile, QColor(216, 216, 216));
        paintSymbol(painter, QRectF(8, 8, 20, 20), SFSymbol::trash, Qt::white);
    }
};

// The ink every sample below draws too faintly: a pale grey on white.
const QColor kPale(205, 205, 205);

// A widget on white that draws something pale of its own with `paint`.
class PaleDrawing final : public QWidget {
public:
    PaleDrawing(const QString& name, QSize size, std::function<void(QPainter&)> paint, QWidget* parent)
        : QWidget(parent)
        , m_paint(std::move(paint)) {
        setObjectName(name);
        setFixedSize(size);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), Qt::white);
        m_paint(painter);
    }

private:
    std::function<void(QPainter&)> m_paint;
};

std::unique_ptr<QWidget> palePage(const QString& title, PaleDrawing* drawing) {
    auto page = makePage(title);
    drawing->setParent(page.get());
    pageLayout(*page)->addWidget(drawing);
    return page;
}

// A caption's arrow drawn as one filled shape, a shaft and a head, as a polygon.
std::unique_ptr<QWidget> filledArrowPage() {
    return palePage(QStringLiteral("Known bad: a caption's arrow filled as one pale shape"),
                    new PaleDrawing(
                        QStringLiteral("filledArrow"), {160, 40},
                        [](QPainter& painter) {
                            painter.setPen(Qt::NoPen);
                            painter.setBrush(kPale);
                            const QPointF arrow[] = {{110, 18}, {136, 18}, {136, 12}, {148, 20},
                                                     {136, 28}, {136, 22}, {110, 22}};
                            painter.drawPolygon(arrow, 7);
                        },
                        nullptr));
}

// A chevron stroked by a widget far wider than a symbol.
std::unique_ptr<QWidget> wideStrokedArrowPage() {
    return palePage(QStringLiteral("Known bad: a pale arrow stroked by a wide widget"),
                    new PaleDrawing(
                        QStringLiteral("wideArrow"), {320, 40},
                        [](QPainter& painter) {
                            painter.setPen(QPen(kPale, 2));
                            const QPointF chevron[] = {{290, 10}, {300, 20}, {290, 30}};
                            painter.drawPolyline(chevron, 3);
                        },
                        nullptr));
}

// A checkbox's ring drawn in a corner of a card-sized widget, as the Summaries grid draws its cells'.
std::unique_ptr<QWidget> wideRingPage() {
    return palePage(QStringLiteral("Known bad: a pale checkbox ring drawn by a card-sized widget"),
                    new PaleDrawing(
                        QStringLiteral("wideRing"), {445, 120},
                        [](QPainter& painter) {
                            painter.setPen(QPen(kPale, 1.5));
                            painter.setBrush(Qt::NoBrush);
                            painter.drawRoundedRect(QRectF(407.75, 18.75, 18.5, 18.5), 5.25, 5.25);
                        },
                        nullptr));
}

// A checkbox's ring in a small widget, 2 px from its left edge and clear of
// the others, in an ink of `contrast` to white: a stroke along one edge is
// not the widget's frame.
std::unique_ptr<QWidget> ringNearOneEdgePage(const QString& name, const QColor& ink) {
    return palePage(QStringLiteral("Known bad: a faint checkbox ring 2 px from one edge of a 28 px widget"),
                    new PaleDrawing(
                        name, {28, 28},
                        [ink](QPainter& painter) {
                            painter.setPen(QPen(ink, 1.5));
                            painter.setBrush(Qt::NoBrush);
                            painter.drawEllipse(QRectF(2.75, 4.75, 18.5, 18.5));
                        },
                        nullptr));
}

// A 10 px dot, filled, as a radio button marks its choice.
std::unique_ptr<QWidget> faintDotPage() {
    return palePage(QStringLiteral("Known bad: a faint filled dot"),
                    new PaleDrawing(
                        QStringLiteral("faintDot"), {28, 28},
                        [](QPainter& painter) {
                            painter.setPen(Qt::NoPen);
                            painter.setBrush(QColor(0xED, 0xED, 0xED)); // 1.17:1 on white
                            painter.drawEllipse(QRectF(9, 9, 10, 10));
                        },
                        nullptr));
}

// Pale words drawn once into a picture, then painted from it.
std::unique_ptr<QWidget> cachedPaleTextPage() {
    auto cache = std::make_shared<QPixmap>();
    return palePage(QStringLiteral("Known bad: pale words painted from a cached picture"),
                    new PaleDrawing(
                        QStringLiteral("cachedText"), {360, 48},
                        [cache](QPainter& painter) {
                            if (cache->isNull()) {
                                *cache = QPixmap(360, 48);
                                cache->fill(Qt::white);
                                QPainter onto(cache.get());
                                QFont font = onto.font();
                                font.setPixelSize(14);
                                onto.setFont(font);
                                onto.setPen(kPale);
                                onto.drawText(QRectF(12, 0, 336, 48), Qt::AlignVCenter,
                                              QStringLiteral("Pale words from a cached picture"));
                            }
                            painter.drawPixmap(0, 0, *cache);
                        },
                        nullptr));
}

// A page that follows the text size but for one label set at a fixed pixel size.
std::unique_ptr<QWidget> oneFixedElementPage() {
    auto page = makePage(QStringLiteral("Known bad: one label keeps 13 pixels while the rest follows"));
    auto* follows = new QLabel(QStringLiteral("This text follows the text size"), page.get());
    applyTextStyle(*follows, TextStyle::body, textSize(*page));
    pageLayout(*page)->addWidget(follows);
    auto* fixed = new QLabel(QStringLiteral("This one stays at 13 pixels"), page.get());
    QFont font = fixed->font();
    font.setPixelSize(13);
    fixed->setFont(font);
    pageLayout(*page)->addWidget(fixed);
    return page;
}

// A page that opens a window of its own, light whatever the desktop.
std::unique_ptr<QWidget> lightWindowPage() {
    auto page = makePage(QStringLiteral("Known bad: a window that keeps a light ground"));
    auto* window = new QWidget(page.get(), Qt::Window);
    window->setObjectName(QStringLiteral("alwaysLight"));
    window->setWindowTitle(QStringLiteral("Always light"));
    QPalette light;
    light.setColor(QPalette::Window, QColor(250, 250, 250));
    light.setColor(QPalette::WindowText, Qt::black);
    window->setPalette(light);
    window->setAutoFillBackground(true);
    auto* text = new QLabel(QStringLiteral("Black on white under a dark desktop"), window);
    text->move(16, 16);
    window->resize(320, 80);
    window->show();
    return page;
}

std::unique_ptr<QWidget> paleTextPage() {
    auto page = makePage(QStringLiteral("Known bad: pale text inside a dark frame"));
    auto* label = new FramedPaleLabel(page.get());
    pageLayout(*page)->addWidget(label);
    return page;
}

std::unique_ptr<QWidget> unmarkedGlyphPage() {
    auto page = makePage(QStringLiteral("Known bad: an unmarked painted glyph on a tile"));
    pageLayout(*page)->addWidget(new GlyphOnTile(page.get()));
    return page;
}

// Everything on it at fixed pixel sizes: the page cannot follow the text size.
std::unique_ptr<QWidget> fixedSizePage() {
    auto page = std::make_unique<QWidget>();
    page->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(page.get());
    auto* label =
        new QLabel(QStringLiteral("Known bad: set at 13 pixels whatever the text size"), page.get());
    QFont font = label->font();
    font.setPixelSize(13);
    label->setFont(font);
    layout->addWidget(label);
    return page;
}

// A field that sets its own ground and leaves the text to the desktop: white
// text on white under a dark desktop.
std::unique_ptr<QWidget> forcedGroundPage() {
    auto page = makePage(QStringLiteral("Known bad: a field with a forced white ground"));
    auto* field = new QPlainTextEdit(page.get());
    field->setObjectName(QStringLiteral("forcedGround"));
    field->setStyleSheet(QStringLiteral("QPlainTextEdit#forcedGround { background: white; }"));
    field->setPlainText(QStringLiteral("Typed on a forced white ground"));
    field->setFixedSize(360, 80);
    pageLayout(*page)->addWidget(field);
    return page;
}

// A transition that ends faint: caught half way it is excused, at its end not.
std::unique_ptr<QWidget> fadesToFaintPage() {
    auto page = makePage(QStringLiteral("Known bad: a label that fades to nearly nothing"));
    auto* label = caption(QStringLiteral("Fades to a shadow of itself"), page.get());
    pageLayout(*page)->addWidget(label);
    auto* fade = new QGraphicsOpacityEffect(label);
    label->setGraphicsEffect(fade);
    run(*page, 10);
    const auto clock = holdAnimationClock(*page);
    auto* animation = new QPropertyAnimation(fade, "opacity", page.get());
    animation->setStartValue(1.0);
    animation->setEndValue(0.15);
    animation->setDuration(300);
    animation->start();
    clock(150);
    return page;
}

// A card of a meeting kept without a summary, too small for what it says:
// the cause cannot be drawn whole.
std::unique_ptr<QWidget> crampedNoticePage() {
    auto page = makePage(QStringLiteral("Known bad: a card too small for why its meeting has no summary"));
    Summary meeting;
    meeting.setTitle(QStringLiteral("Quarterly Budget Review"));
    meeting.setSummaryType(SummaryType::meeting);
    meeting.setDate(QDateTime(QDate(2026, 12, 16), QTime(14, 40)));
    auto* card = new SummaryCard(meeting, /*condensed=*/false, page.get());
    card->setNotice({false, true, QStringLiteral("Kavro could not summarize this meeting."),
                     QString::fromLatin1(ShellTexts::causeUnreachable)});
    card->setFixedSize(SummaryCardSize::size(false, {445, 200}).toSize());
    pageLayout(*page)->addWidget(card);
    return page;
}

// A column in a scroll area that scrolls up and down only, held wider than
// the area by a line that does not wrap: the line's end is cut at the side.
std::unique_ptr<QWidget> pastScrollSidePage() {
    auto page =
        makePage(QStringLiteral("Known bad: a line wider than its scroll area, which scrolls only down"));
    auto* area = new QScrollArea(page.get());
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    useOverlayScrollBars(*area, Qt::Vertical);
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->addWidget(caption(QStringLiteral("This line ends past the side of its scroll area"), column));
    area->setWidget(column);
    area->setFixedSize(160, 60);
    pageLayout(*page)->addWidget(area);
    return page;
}

// A step taller than its window, as on a small screen: the button that
// leads on lies below the scroll view's edge, where nothing says to scroll.
std::unique_ptr<QWidget> controlOutOfReachPage() {
    auto page = makePage(QStringLiteral("Known bad: the way on below the edge of a short window"));
    auto* scroller = new ScrimScrollView(ScrimEdge::bottom, Qt::Vertical, true, page.get());
    auto column = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(column.get());
    layout->addWidget(caption(QStringLiteral("A step that goes on below"), column.get()));
    layout->addSpacing(160);
    auto* button =
        new StyledButton(PlainButtonStyle(), ButtonLabel(QStringLiteral("Continue")), column.get());
    layout->addWidget(button);
    scroller->setContent(std::move(column));
    scroller->setFixedSize(260, 140);
    pageLayout(*page)->addWidget(scroller);
    markControlsToReach(*page, [button] { return std::vector<QWidget*>{button}; });
    return page;
}

// Draws the focus ring it is put on in a pale blue of its own, or not at all.
class RingPainter final : public QObject {
public:
    RingPainter(FocusRingFrame& ring, std::optional<QColor> colour)
        : QObject(&ring)
        , m_colour(colour) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint)
            return false;
        if (m_colour) {
            auto& ring = static_cast<FocusRingFrame&>(*watched);
            QPainter painter(&ring);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.translate(-QPointF(ring.pos()));
            painter.setPen(QPen(*m_colour, kFocusRingWidth));
            painter.drawPath(ring.ring());
        }
        return true;
    }

private:
    std::optional<QColor> m_colour;
};

// A button the keyboard moved the focus to, whose ring is drawn nowhere, or
// in `colour`.
std::unique_ptr<QWidget> focusRingPage(const QString& title, std::optional<QColor> colour) {
    auto page = makePage(title);
    auto* row = new QHBoxLayout;
    row->addWidget(new StyledButton(SettingsPermissionsButtonStyle(false),
                                    ButtonLabel(QStringLiteral("Back")), page.get()));
    auto* next = new StyledButton(SettingsPermissionsButtonStyle(false),
                                  ButtonLabel(QStringLiteral("Continue")), page.get());
    row->addWidget(next);
    row->addStretch();
    pageLayout(*page)->addLayout(row);
    if (tabTo(*next))
        if (auto* ring = page->findChild<FocusRingFrame*>())
            ring->installEventFilter(new RingPainter(*ring, colour));
    return page;
}

bool dark(const Look& look) {
    return look.dark;
}

bool light(const Look& look) {
    return !look.dark;
}

bool medium(const Look& look) {
    return look.textSize == TextSize::medium;
}

} // namespace

std::vector<Page> selfTestPages() {
    std::vector<Page> pages;
    Page pale{QStringLiteral("selftest_pale_text_in_dark_frame"), paleTextPage};
    pale.mustFlag = QStringLiteral("contrast");
    pages.push_back(pale);
    Page glyph{QStringLiteral("selftest_unmarked_glyph_on_tile"), unmarkedGlyphPage};
    glyph.mustFlag = QStringLiteral("of QWidget#glyphOnTile symbol");
    pages.push_back(glyph);
    Page fixed{QStringLiteral("selftest_ignores_text_size"), fixedSizePage};
    fixed.mustFlag = QStringLiteral("does not follow the text size");
    fixed.flaggedIn = medium;
    pages.push_back(fixed);
    Page field{QStringLiteral("selftest_forced_field_ground"), forcedGroundPage};
    field.mustFlag = QStringLiteral("\"Typed on a forced white ground\"");
    field.flaggedIn = dark;
    pages.push_back(field);
    Page faint{QStringLiteral("selftest_transition_ends_faint"), fadesToFaintPage};
    faint.midTransition = true;
    faint.mustFlag = QStringLiteral("at the transition's end");
    pages.push_back(faint);
    Page arrow{QStringLiteral("selftest_filled_caption_arrow"), filledArrowPage};
    arrow.mustFlag = QStringLiteral("of QWidget#filledArrow symbol");
    pages.push_back(arrow);
    Page chevron{QStringLiteral("selftest_stroked_arrow_in_wide_widget"), wideStrokedArrowPage};
    chevron.mustFlag = QStringLiteral("of QWidget#wideArrow figure");
    pages.push_back(chevron);
    Page ring{QStringLiteral("selftest_checkbox_ring_in_wide_widget"), wideRingPage};
    ring.mustFlag = QStringLiteral("of QWidget#wideRing figure");
    pages.push_back(ring);
    // The ring at 1.17, 1.4 and 2.2 to 1: each below what a figure needs.
    for (const auto& [suffix, ink] :
         {std::pair{"117", QColor(0xED, 0xED, 0xED)}, std::pair{"140", QColor(0xDA, 0xDA, 0xDA)},
          std::pair{"220", QColor(0xAF, 0xAF, 0xAF)}}) {
        const QString name = QStringLiteral("ringNearOneEdge") + QLatin1String(suffix);
        Page nearEdge{QStringLiteral("selftest_checkbox_ring_near_one_edge_") + QLatin1String(suffix),
                      [name, ink = ink] { return ringNearOneEdgePage(name, ink); }};
        nearEdge.mustFlag = QStringLiteral("of QWidget#%1 figure").arg(name);
        pages.push_back(nearEdge);
    }
    Page dot{QStringLiteral("selftest_faint_filled_dot"), faintDotPage};
    dot.mustFlag = QStringLiteral("of QWidget#faintDot symbol");
    pages.push_back(dot);
    Page cached{QStringLiteral("selftest_pale_text_from_cached_picture"), cachedPaleTextPage};
    cached.mustFlag = QStringLiteral("of QWidget#cachedText \"picture\"");
    pages.push_back(cached);
    Page oneFixed{QStringLiteral("selftest_one_element_at_a_fixed_size"), oneFixedElementPage};
    oneFixed.mustFlag = QStringLiteral("\"This one stays at 13 pixels\" stays at 13 px");
    oneFixed.flaggedIn = medium;
    pages.push_back(oneFixed);
    Page cramped{QStringLiteral("selftest_notice_cut_on_a_small_card"), crampedNoticePage};
    cramped.mustFlag = QStringLiteral("not drawn whole on the card of \"Quarterly Budget Review\"");
    pages.push_back(cramped);
    Page pastSide{QStringLiteral("selftest_text_past_a_scroll_side"), pastScrollSidePage};
    pastSide.mustFlag = QStringLiteral("past the side of its scroll area");
    pages.push_back(pastSide);
    Page outOfReach{QStringLiteral("selftest_control_out_of_reach"), controlOutOfReachPage};
    outOfReach.mustFlag = QStringLiteral("out of reach (cut at the edge of");
    pages.push_back(outOfReach);
    Page ringTakenOut{
        QStringLiteral("selftest_focus_ring_taken_out"), [] {
            return focusRingPage(
                QStringLiteral("Known bad: the focus moved by Tab to \"Continue\", no ring drawn"),
                std::nullopt);
        }};
    ringTakenOut.mustFlag = QStringLiteral("not drawn whole (0% of it shows) of the focus ring round "
                                           "kavro::StyledButton \"Continue\"");
    pages.push_back(ringTakenOut);
    Page paleRing{QStringLiteral("selftest_focus_ring_pale"), [] {
                      return focusRingPage(
                          QStringLiteral("Known bad: the focus ring of \"Continue\" pale blue"),
                          QColor(0x8F, 0xA9, 0xFF)); // 2.1:1 on a light window
                  }};
    paleRing.mustFlag =
        QStringLiteral("(needs 3.0:1) of the focus ring round kavro::StyledButton \"Continue\"");
    paleRing.flaggedIn = light; // on a dark window the pale blue stands out
    pages.push_back(paleRing);
    Page lightWindow{QStringLiteral("selftest_window_stays_light"), lightWindowPage};
    lightWindow.mustFlag = QStringLiteral("stays light in the dark look: window QWidget#alwaysLight");
    lightWindow.flaggedIn = dark;
    pages.push_back(lightWindow);
    return pages;
}

} // namespace kavro::screenshots
