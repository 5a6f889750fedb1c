// The summary card: its sizes, the date row, the fitted title, the fade, the
// hover effects and the selection.

#include "ui/cards/link_preview_card.h"
#include "ui/cards/summary_card.h"
#include "ui/design/text_style.h"
#include "ui/design/theme_scope.h"
#include "ui/shell/shell_texts.h"

#include "cards_test_support.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

using namespace kavro;
using kavro::test::cardSummary;

namespace {

void hover(QWidget& widget, bool entering) {
    if (entering) {
        QEnterEvent event(QPointF(2, 2), QPointF(2, 2), widget.mapToGlobal(QPointF(2, 2)));
        QApplication::sendEvent(&widget, &event);
    } else {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(&widget, &event);
    }
}

TEST(SummaryCardSize, FillsOrFitsAtTheFramesRatioWithinItsMaximum) {
    const struct {
        bool condensed;
        QSizeF offered;
        QSizeF size;
    } cases[] = {
        {true, {445, 0}, {445, 270}},
        {true, {900, 0}, {445, 270}},
        {true, {222.5, 0}, {222.5, 135}},
        {false, {445, 0}, {445, 507}},
        // Fitting stays inside a short space; filling covers a tall one.
        {false, {445, 253.5}, {222.5, 253.5}},
        {true, {100, 400}, {445, 270}},
        {true, {200, 60}, {200, 200 * 270 / 445.0}},
    };
    for (const auto& c : cases) {
        const QSizeF size = SummaryCardSize::size(c.condensed, c.offered);
        EXPECT_NEAR(size.width(), c.size.width(), 0.01) << c.offered.width() << "x" << c.offered.height();
        EXPECT_NEAR(size.height(), c.size.height(), 0.01) << c.offered.width() << "x" << c.offered.height();
    }
    EXPECT_EQ(SummaryCardSize::padding(true), 24);
    EXPECT_EQ(SummaryCardSize::padding(false), 40);
}

TEST(SummaryCard, TitleShrinksBeforeItIsCutShortAndKeepsToThreeLines) {
    QFont font = titleFont(TextStyle::header, TextSize::small);
    font.setPixelSize(64);
    const FittedTitle fits = fitTitle(QStringLiteral("Short"), font, 365);
    EXPECT_EQ(fits.scale, 1.0);
    EXPECT_EQ(fits.lines, QStringList{QStringLiteral("Short")});

    const QString longer = QStringLiteral("The harbour master retires after forty years of careful watch");
    const FittedTitle shrunk = fitTitle(longer, font, 365);
    EXPECT_LT(shrunk.scale, 1.0);
    EXPECT_GE(shrunk.scale, 0.3);
    EXPECT_LE(shrunk.lines.size(), 3);
    EXPECT_FALSE(shrunk.elided);
    EXPECT_EQ(shrunk.lines.join(QLatin1Char(' ')), longer);

    const FittedTitle cut = fitTitle(longer.repeated(20), font, 365);
    EXPECT_DOUBLE_EQ(cut.scale, 0.3);
    EXPECT_EQ(cut.lines.size(), 3);
    EXPECT_TRUE(cut.elided);
    EXPECT_TRUE(cut.lines.last().endsWith(QChar(0x2026)));
}

// The faces prepared ahead for cards are those their drawing asks for: a
// title of any length, at any card width, comes out in one of them, and the
// date row too. A ladder of sizes apart from fitting's would let the first
// card of a new title load its face in its first frame again.
TEST(SummaryCard, PreparedFacesAreTheOnesCardsDrawIn) {
    const auto pixelSizes = [](const std::vector<QFont>& faces) {
        QList<int> sizes;
        for (const QFont& face : faces)
            sizes.append(face.pixelSize());
        return sizes;
    };
    const QString titles[] = {
        QStringLiteral("Short"),
        QStringLiteral("Ferry timetable for the summer"),
        QStringLiteral("The harbour master retires after forty years at the quay"),
        QStringLiteral("The harbour master retires after forty years at the quay").repeated(6),
        QStringLiteral("Supercalifragilisticexpialidocious"),
    };
    for (const bool condensed : {false, true}) {
        for (const TextSize size : kAllTextSizes) {
            const SummaryCardPainter::Look look{condensed, ThemeFile(), size};
            const std::vector<QFont> faces = SummaryCardPainter::prepareFaces(look);
            const QList<int> sizes = pixelSizes(faces);
            const QRectF dateRow = SummaryCardPainter::dateRowRect(look, 445);
            EXPECT_TRUE(std::any_of(faces.cbegin(), faces.cend(),
                                    [&](const QFont& face) {
                                        return QFontMetricsF(face).height() == dateRow.height() &&
                                               face.weight() == QFont::Medium;
                                    }))
                << "the date row's face, size " << rawValue(size);
            for (const QString& title : titles) {
                Summary summary = cardSummary();
                summary.setTitle(title);
                for (const qreal width : {445.0, 300.0, 180.0}) {
                    const FittedTitle fitted = SummaryCardPainter::title(summary, condensed, width);
                    EXPECT_TRUE(sizes.contains(fitted.font.pixelSize()))
                        << title.left(20).toStdString() << " at " << width << " took "
                        << fitted.font.pixelSize();
                    EXPECT_TRUE(std::any_of(faces.cbegin(), faces.cend(),
                                            [&](const QFont& face) { return face == fitted.font; }));
                }
            }
        }
    }
}

TEST(SummaryCard, DateRowOfBothSizes) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Summary summary = cardSummary(SummaryType::article, kavro::test::manyPieces(1));
    summary.setOriginalWordLength(10);
    SummaryCard condensed(summary, true);
    SummaryCard full(summary, false);
    EXPECT_EQ(condensed.dateText(), QStringLiteral("JAN 5, 2024"));
    EXPECT_EQ(condensed.minutesSavedText(), QString());
    // Very few words still save a minute.
    EXPECT_EQ(full.minutesSavedText(), QStringLiteral("1 MIN SAVED"));
    summary.setOriginalWordLength(2000);
    full.setSummary(summary);
    EXPECT_EQ(full.minutesSavedText(), QStringLiteral("8 MIN SAVED"));
    QLocale::setDefault(QLocale::c());
}

// The content runs past the card's bottom edge and fades into the ground: the
// last row of pixels is the theme's ice, while text shows higher up.
TEST(SummaryCard, LongContentFadesIntoTheGroundAtTheBottomEdge) {
    for (bool condensed : {true, false}) {
        SummaryCard card(cardSummary(SummaryType::pdf, test::manyPieces(30)), condensed);
        setThemeFile(card, ThemeFactory::green());
        const QSizeF size = SummaryCardSize::size(condensed, {445, 0});
        card.resize(size.toSize());
        const QImage image = card.grab().toImage();
        const QColor ice = ThemeFactory::green().ice().resolve(card.palette());
        const int bottom = image.height() - 2;
        int differing = 0;
        for (int x = 30; x < image.width() - 30; ++x)
            differing += image.pixelColor(x, bottom).rgb() != ice.rgb() ? 1 : 0;
        EXPECT_EQ(differing, 0) << condensed;
        // Above the fade, the content's text is drawn.
        const int above = static_cast<int>(size.height() - SummaryCard::kFadeHeight - 4);
        EXPECT_GT(card.contentTop(), 0);
        int inked = 0;
        for (int y = static_cast<int>(card.contentTop()); y < above; ++y)
            for (int x = 0; x < image.width(); ++x)
                inked += image.pixelColor(x, y).rgb() != ice.rgb() ? 1 : 0;
        EXPECT_GT(inked, 0) << condensed;
    }
}

// How much of `rect` (card points) shows something other than the card's ground.
int inkIn(const QImage& image, const QRectF& rect, const QColor& ground) {
    int inked = 0;
    const QRect pixels = rect.toAlignedRect() & image.rect();
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            inked += image.pixelColor(x, y).rgb() != ground.rgb() ? 1 : 0;
    return inked;
}

// An entry kept without a summary says why on a full card whole, however
// long its title, with every cause the panel words and at every text size:
// the title gives way to the notice, shrinking and taking fewer lines. (The
// smallest cards the Today panel gives are the panel's test.)
TEST(SummaryCard, AnEntryWithoutASummarySaysWhyWholeHoweverLongItsTitle) {
    const QString heading = QStringLiteral("Kavro could not summarize this meeting.");
    const QStringList details{
        QStringLiteral("Its transcript is kept. Retry to summarize it."),
        QString::fromLatin1(ShellTexts::causeKeyRefused),
        QString::fromLatin1(ShellTexts::causeUnreachable),
        QString::fromLatin1(ShellTexts::causeTooSlow),
        QString::fromLatin1(ShellTexts::causeEmptyAnswer),
        QString::fromLatin1(ShellTexts::causeTranscriptMissing),
    };
    const QStringList titles{
        QStringLiteral("Sync"),
        // Three lines at full size on the largest card.
        QStringLiteral("Quarterly Budget Review"),
        QStringLiteral("Quarterly budget review of the harbour authority's ferries, piers and lighthouses"),
    };
    const QSizeF largest = SummaryCardSize::maximumSize(false);
    for (const TextSize textSize : {TextSize::small, TextSize::medium, TextSize::large}) {
        for (const QString& title : titles) {
            for (const QString& detail : details) {
                SCOPED_TRACE(QStringLiteral("text size %1, \"%2\", \"%3\"")
                                 .arg(static_cast<int>(textSize))
                                 .arg(title, detail.left(30))
                                 .toStdString());
                SummaryCard shown(cardSummary(SummaryType::meeting, {}, title), false);
                ASSERT_TRUE(shown.summary().isWithoutSummary());
                setThemeFile(shown, ThemeFactory::green());
                setTextSize(shown, textSize);
                shown.setNotice({false, true, heading, detail});
                shown.resize(largest.toSize());
                const SummaryCardPainter::NoticeLayout layout = shown.noticeLayout();
                EXPECT_FALSE(layout.cut);
                EXPECT_EQ(layout.headingLines.join(u' '), heading);
                EXPECT_EQ(layout.detailLines.join(u' '), detail);
                EXPECT_GE(layout.title.lines.size(), 1);
                EXPECT_LE(layout.title.lines.size(), 3);

                // In order down the card, inside it, and clear of its pill.
                const QRectF inside = QRectF(QPointF(0, 0), largest);
                EXPECT_GE(layout.headingRect.top(), layout.dividerY);
                EXPECT_GE(layout.detailRect.top(), layout.headingRect.bottom());
                ASSERT_TRUE(layout.pill.has_value());
                EXPECT_TRUE(inside.contains(*layout.pill));
                EXPECT_TRUE(inside.contains(layout.detailRect));
                EXPECT_FALSE(layout.pill->intersects(layout.headingRect));
                EXPECT_FALSE(layout.pill->intersects(layout.detailRect));

                // Drawn where it is laid out, its Retry button over the pill.
                const QImage image = shown.grab().toImage();
                EXPECT_EQ(shown.retryButton().geometry(), layout.pill->toAlignedRect());
                const QColor ice = ThemeFactory::green().ice().resolve(shown.palette());
                EXPECT_GT(inkIn(image, layout.headingRect, ice), 0);
                EXPECT_GT(inkIn(image, layout.detailRect, ice), 0);
            }
        }
    }
}

// Under the link preview and just above it the card's text gives way to its
// ground: nothing shows through the preview, and no line is cut at its edge.
TEST(SummaryCard, TheLinkPreviewHidesTheTextBeneathIt) {
    SummaryCard card(cardSummary(SummaryType::article, test::manyPieces(30)), false);
    setThemeFile(card, ThemeFactory::green());
    card.resize(SummaryCardSize::size(false, {445, 0}).toSize());
    hover(card, true);
    ASSERT_NE(card.linkPreview(), nullptr);
    QImage image(card.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    card.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground); // the card alone
    const QColor ice = ThemeFactory::green().ice().resolve(card.palette());
    const QRect preview = card.linkPreview()->geometry();
    int differing = 0;
    for (int y = preview.top() - 2; y <= preview.bottom(); ++y)
        for (int x = preview.left() + 20; x < preview.right() - 20; ++x) {
            // The fade's last step may round a unit off the ground; a glyph's edge differs far more.
            const QColor shown = image.pixelColor(x, y);
            differing += std::max({std::abs(shown.red() - ice.red()), std::abs(shown.green() - ice.green()),
                                   std::abs(shown.blue() - ice.blue())}) > 2
                             ? 1
                             : 0;
        }
    EXPECT_EQ(differing, 0);
    hover(card, false);
}

TEST(SummaryCard, HoveringShadowsACondensedCardAndPreviewsTheLinkOfAFullOne) {
    const struct {
        bool condensed;
        SummaryType type;
        bool shadow;
        bool preview;
    } cases[] = {
        {true, SummaryType::article, true, false}, {false, SummaryType::article, false, true},
        {false, SummaryType::video, false, true},  {false, SummaryType::pdf, false, false},
        {false, SummaryType::txt, false, false},   {false, SummaryType::meeting, false, false},
    };
    for (const auto& c : cases) {
        SummaryCard card(cardSummary(c.type), c.condensed);
        card.resize(SummaryCardSize::size(c.condensed, {445, 0}).toSize());
        EXPECT_FALSE(card.castsShadow());
        EXPECT_EQ(card.linkPreview(), nullptr);
        hover(card, true);
        EXPECT_EQ(card.castsShadow(), c.shadow) << static_cast<int>(c.type);
        EXPECT_EQ(card.linkPreview() != nullptr, c.preview) << static_cast<int>(c.type);
        if (card.linkPreview() != nullptr) {
            // At the bottom, 8 inside the card's edges.
            const QRect preview = card.linkPreview()->geometry();
            EXPECT_EQ(preview.left(), 8);
            EXPECT_EQ(preview.width(), card.width() - 16);
            EXPECT_EQ(preview.bottom() + 1, card.height() - 8);
            EXPECT_EQ(card.linkPreview()->url(), card.summary().url());
        }
        hover(card, false);
        EXPECT_FALSE(card.castsShadow());
        EXPECT_EQ(card.linkPreview(), nullptr);
    }
}

TEST(SummaryCard, AClickSelectsItsSummary) {
    const Summary summary = cardSummary();
    SummaryCard card(summary, true);
    card.resize(445, 270);
    QStringList selected;
    QObject::connect(&card, &SummaryCard::summarySelected,
                     [&](const Summary& chosen) { selected.append(chosen.id()); });
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(selected, QStringList{summary.id()});

    // A click on a full card's link preview opens the page and selects nothing.
    SummaryCard full(summary, false);
    full.resize(445, 507);
    QObject::connect(&full, &SummaryCard::summarySelected,
                     [&](const Summary& chosen) { selected.append(chosen.id()); });
    hover(full, true);
    ASSERT_NE(full.linkPreview(), nullptr);
    QList<QUrl> opened;
    full.linkPreview()->setSourceOpener(SourceOpener([&](const QUrl& url) {
        opened.append(url);
        return true;
    }));
    // The margin around the page's preview (the preview itself opens through the window's link previews).
    QTest::mouseClick(full.linkPreview(), Qt::LeftButton, {}, QPoint(6, 6));
    EXPECT_EQ(opened, QList<QUrl>{summary.url()});
    EXPECT_EQ(selected.size(), 1);
}

} // namespace
