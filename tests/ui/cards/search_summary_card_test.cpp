// The search result card and row: the theme a summary is shown in, the
// source text, the card's frame, what the card and the row draw, the row's
// snapshot of the full card, its highlight and its selection test.

#include "support/window_waits.h"
#include "ui/cards/search_summary_card.h"
#include "ui/cards/search_summary_row.h"
#include "ui/cards/summary_card.h"
#include "ui/design/text_style.h"
#include "ui/design/theme_scope.h"

#include "cards_test_support.h"

#include <QApplication>
#include <QEnterEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace kavro;
using kavro::test::cardSummary;

namespace {

QImage paintCard(const Summary& summary, TextSize size) {
    QImage image(212, 152, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    SearchSummaryCardPainter::paint(painter, QRectF(0, 0, 212, 152), summary, summaryTheme(summary),
                                    QApplication::palette(), size);
    return image;
}

QImage paintRow(const Summary& summary, const QImage& capture, qreal highlight) {
    QImage image(480, 96, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    SearchSummaryRowPainter::paint(painter, QRectF(0, 0, 480, 96), {summary, capture, highlight},
                                   QApplication::palette(), TextSize::small);
    return image;
}

// Whether any pixel of `rect` differs between the two images.
bool differsIn(const QImage& a, const QImage& b, const QRect& rect) {
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return true;
    return false;
}

bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
           std::abs(a.blue() - b.blue()) <= 3;
}

} // namespace

TEST(SearchSummaryCard, ThemeIsTheStoredColourModuloTheThemes) {
    const auto themes = ThemeFactory::selectableThemes();
    const struct {
        qint64 themeColor;
        std::size_t index;
    } cases[] = {{0, 0}, {1, 1}, {4, 4}, {5, 0}, {6, 1}, {12, 2}};
    for (const auto& c : cases) {
        Summary summary = cardSummary();
        summary.setThemeColor(c.themeColor);
        EXPECT_EQ(summaryTheme(summary).id(), themes.at(c.index).id()) << c.themeColor;
    }
    Summary negative = cardSummary();
    negative.setThemeColor(-1);
    const QString id = summaryTheme(negative).id(); // some theme, never out of range
    EXPECT_TRUE(std::any_of(themes.begin(), themes.end(), [&](const ThemeFile& t) { return t.id() == id; }));
}

TEST(SearchSummaryCard, SourceIsTheHostOrTheFileNameInUpperCase) {
    EXPECT_EQ(searchSourceText(cardSummary(SummaryType::article)), QStringLiteral("NEWS.EXAMPLE.COM"));
    EXPECT_EQ(searchSourceText(cardSummary(SummaryType::pdf)), QStringLiteral("REPORT.PDF"));
}

TEST(SearchSummaryCard, FrameKeepsItsProportionWithinItsMaximumAndIsCentred) {
    const struct {
        QRectF offered;
        QRectF card;
    } cases[] = {
        {{0, 0, 212, 152}, {0, 0, 212, 152}},
        {{0, 0, 700, 400}, {244, 124, 212, 152}},
        {{10, 0, 106, 300}, {10, 112, 106, 76}},
        {{0, 0, 400, 76}, {147, 0, 106, 76}},
    };
    for (const auto& c : cases) {
        const QRectF card = SearchSummaryCardPainter::cardRect(c.offered);
        EXPECT_NEAR(card.x(), c.card.x(), 0.01) << c.offered.width();
        EXPECT_NEAR(card.y(), c.card.y(), 0.01) << c.offered.width();
        EXPECT_NEAR(card.width(), c.card.width(), 0.01) << c.offered.width();
        EXPECT_NEAR(card.height(), c.card.height(), 0.01) << c.offered.width();
    }
    // The text size changes the texts, never the card.
    SearchSummaryCard card(cardSummary());
    for (TextSize size : kAllTextSizes) {
        setTextSize(card, size);
        EXPECT_EQ(card.sizeHint(), QSize(212, 152));
    }
}

TEST(SearchSummaryCard, ALineBreakInTheTextEndsItsLine) {
    QFont font;
    font.setPixelSize(12);
    struct Case {
        const char* what;
        QString text;
        QStringList lines;
    };
    const Case cases[] = {
        {"line feed",
         QStringLiteral("Painted white.\nFerries leave."),
         {QStringLiteral("Painted white."), QStringLiteral("Ferries leave.")}},
        {"carriage return and line feed",
         QStringLiteral("Painted white.\r\nFerries leave."),
         {QStringLiteral("Painted white."), QStringLiteral("Ferries leave.")}},
        {"no break",
         QStringLiteral("Painted white. Ferries leave."),
         {QStringLiteral("Painted white. Ferries leave.")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SearchSummaryCardPainter::wrapLines(c.text, font, 1000, 1000), c.lines) << c.what;
    // Only as many lines as fit; the last one says the text goes on.
    const QStringList one =
        SearchSummaryCardPainter::wrapLines(QStringLiteral("Painted white.\nFerries leave."), font, 1000, 1);
    ASSERT_EQ(one.size(), 1);
    EXPECT_TRUE(one.first().endsWith(QChar(0x2026)));
    EXPECT_FALSE(one.first().contains(QStringLiteral("Ferries")));
}

TEST(SearchSummaryCard, DrawsOnTheThemesIceAndShowsContentOnlyWhenThereIsSome) {
    const Summary bare = cardSummary(SummaryType::article, {}, QStringLiteral("Tides"));
    const Summary full =
        cardSummary(SummaryType::article,
                    {{QStringLiteral("Notes"), QStringLiteral("The ferry leaves at dawn from the "
                                                              "eastern pier every day.")}},
                    QStringLiteral("Tides"));
    for (TextSize size : kAllTextSizes) {
        const QImage withoutContent = paintCard(bare, size);
        const QImage withContent = paintCard(full, size);
        // The ground inside the rounded corner is the theme's ice.
        EXPECT_TRUE(near(withoutContent.pixelColor(106, 148),
                         summaryTheme(bare).ice().resolve(QApplication::palette())));
        EXPECT_EQ(withoutContent.pixelColor(0, 0).alpha(), 0) << "outside the rounded corner";
        // Same title and source; the piece adds text below them.
        EXPECT_TRUE(differsIn(withoutContent, withContent, QRect(12, 12, 188, 128)));
    }
}

TEST(SearchSummaryRow, SelectedByIdAndModificationDateOnly) {
    const Summary summary = cardSummary();
    Summary renamed = summary;
    renamed.setTitle(QStringLiteral("Another title"));
    Summary modified = summary;
    modified.setUserModificationDate(summary.userModificationDate().addSecs(5));
    EXPECT_TRUE(SearchSummaryRowPainter::isSelected(summary, renamed));
    EXPECT_FALSE(SearchSummaryRowPainter::isSelected(summary, modified));
    EXPECT_FALSE(SearchSummaryRowPainter::isSelected(summary, std::nullopt));
    EXPECT_FALSE(SearchSummaryRowPainter::isSelected(summary, cardSummary()));
}

TEST(SearchSummaryRow, ALineBreakInTheContentEndsItsLineAsOnTheCard) {
    const Summary summary = cardSummary(
        SummaryType::article, {{QStringLiteral("Notes"),
                                QStringLiteral("Painted crimson and white.\nFerries leave twice daily.")}});
    for (TextSize size : kAllTextSizes) {
        const QStringList lines =
            SearchSummaryRowPainter::contentLines(QRectF(0, 0, 900, 96), summary, false, size);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.first(), QStringLiteral("Painted crimson and white."));
        for (const QString& line : lines)
            EXPECT_FALSE(line.contains(QStringLiteral("white.Ferries"))) << line.toStdString();
    }
}

TEST(SearchSummaryRow, SnapshotIsTheFullCardInItsOwnTheme) {
    Summary summary = cardSummary(SummaryType::article, kavro::test::manyPieces(2));
    summary.setThemeColor(3);
    const QImage capture = SearchSummaryRowPainter::renderCardCapture(summary, QApplication::palette());
    ASSERT_FALSE(capture.isNull());
    EXPECT_EQ(capture.size(), QSize(445, 507));
    EXPECT_DOUBLE_EQ(capture.devicePixelRatio(), 1.0);
    EXPECT_TRUE(
        near(capture.pixelColor(222, 4), summaryTheme(summary).ice().resolve(QApplication::palette())));

    // With a snapshot the picture sits at the leading edge; without one the texts take its place.
    const QImage with = paintRow(summary, capture, 0);
    const QImage without = paintRow(summary, QImage(), 0);
    EXPECT_TRUE(differsIn(with, without, QRect(20, 40, 56, 16)));
    // The highlight is a ground behind the whole row.
    EXPECT_NE(paintRow(summary, QImage(), 1).pixel(8, 48), without.pixel(8, 48));
}

// The snapshot is drawn with no widget (off the GUI thread), yet it must be
// the dashboard's full card pixel for pixel: the card widget drawn outside
// any window in the summary's theme, in the light and a dark palette.
TEST(SearchSummaryRow, SnapshotIsTheCardWidgetsOwnDrawing) {
    QPalette dark = QApplication::palette();
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base})
        dark.setColor(role, QColor(30, 30, 32));
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text})
        dark.setColor(role, QColor(235, 235, 240));
    struct Case {
        const char* name;
        Summary summary;
    };
    Summary themed = cardSummary(SummaryType::pdf, kavro::test::manyPieces(6));
    themed.setThemeColor(4);
    const Case cases[] = {
        {"several sections", cardSummary(SummaryType::article, kavro::test::manyPieces(3))},
        {"no content", cardSummary(SummaryType::video)},
        {"a title scaled down to fit",
         cardSummary(SummaryType::article, kavro::test::manyPieces(1),
                     QStringLiteral("A very long title about the harbour, its ferries, its tides and "
                                    "the master who kept them for forty years"))},
        {"another theme", themed},
    };
    const QPalette light = QApplication::palette();
    for (const QPalette& palette : {light, dark}) {
        QApplication::setPalette(palette);
        for (const Case& c : cases) {
            SummaryCard card(c.summary, /*condensed=*/false);
            card.setAttribute(Qt::WA_DontShowOnScreen);
            setThemeFile(card, summaryTheme(c.summary));
            card.resize(SearchSummaryRowPainter::kCaptureSize);
            QImage widget(SearchSummaryRowPainter::kCaptureSize, QImage::Format_ARGB32_Premultiplied);
            widget.fill(Qt::transparent);
            card.render(&widget, QPoint(), QRegion(), QWidget::DrawChildren);
            const QImage capture = SearchSummaryRowPainter::renderCardCapture(c.summary, palette);
            EXPECT_EQ(capture, widget) << c.name;
        }
    }
    QApplication::setPalette(light);
}

TEST(SearchSummaryRow, LightsUpWhileHoveredOrSelectedAndReportsClicks) {
    const Summary summary = cardSummary();
    SearchSummaryRow row(summary);
    row.resize(480, 96);
    EXPECT_TRUE(row.cardCapture().isNull());
    row.show();
    ASSERT_TRUE(kavro::test::waitForExposed(&row));
    EXPECT_EQ(row.cardCapture().size(), QSize(445, 507)) << "drawn when it comes on screen";

    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), row.mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(&row, &enter);
    EXPECT_TRUE(row.isHovering());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&row, &leave);
    EXPECT_FALSE(row.isHovering());

    row.setSelectedSummary(summary);
    EXPECT_TRUE(row.isSelected());
    row.setSelectedSummary(std::nullopt);
    EXPECT_FALSE(row.isSelected());

    QSignalSpy clicked(&row, &SearchSummaryRow::clicked);
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(200, 48));
    EXPECT_EQ(clicked.count(), 1);
}
