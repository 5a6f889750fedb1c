// The body of a summary: paragraphs, time stamps, the two pages and their
// layout at every text size.

#include "ui/cards/summary_content_layout.h"
#include "ui/cards/summary_content_view.h"
#include "ui/design/switchers.h"

#include "cards_test_support.h"

#include <QFontMetricsF>
#include <QScrollArea>

#include <gtest/gtest.h>

using namespace kavro;

namespace {

TEST(SummaryContent, ParagraphLinesKeepEveryLineEmptyOnesIncluded) {
    const struct {
        QString text;
        QStringList lines;
    } cases[] = {
        {QStringLiteral("one"), {QStringLiteral("one")}},
        {QStringLiteral("a\nb"), {QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral("a\n\nb"), {QStringLiteral("a"), QString(), QStringLiteral("b")}},
        {QStringLiteral("a\nb\n"), {QStringLiteral("a"), QStringLiteral("b"), QString()}},
        {QStringLiteral("a\r\nb"), {QStringLiteral("a"), QString(), QStringLiteral("b")}},
        {QStringLiteral("a\u2028b\u2029c"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {QStringLiteral("x\ny\nx"), {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("x")}},
        {QString(), {QString()}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(paragraphLines(c.text), c.lines) << c.text.toStdString();
}

TEST(SummaryContent, TimeStampsOfHundredthsOfASecond) {
    const struct {
        qint64 location;
        const char* text;
    } cases[] = {
        {6550, "(1.5)"},     {0, "(0.0)"},  {360000, "(1:0.0)"},
        {366100, "(1:1.1)"}, {99, "(0.0)"}, {359999, "(59.59)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(transcriptTimeStamp(c.location), QLatin1String(c.text)) << c.location;
}

TEST(SummaryContent, PageRawValues) {
    EXPECT_EQ(contentPageFromRawValue(0), ContentPage::summary);
    EXPECT_EQ(contentPageFromRawValue(1), ContentPage::transcript);
    EXPECT_FALSE(contentPageFromRawValue(2).has_value());
    EXPECT_EQ(contentPageLabel(ContentPage::summary), QLatin1String("Summary"));
    EXPECT_EQ(contentPageLabel(ContentPage::transcript), QLatin1String("Transcript"));
}

// The blank line between two lines of a paragraph is the 12-point separator's
// line at every text size, so the gap does not grow with the text.
TEST(SummaryContent, TheGapBetweenLinesIsTheSeparatorsAtEveryTextSize) {
    const qreal gap = QFontMetricsF(paragraphSeparatorFont()).lineSpacing();
    for (TextSize size : kAllTextSizes) {
        SummaryContentLayout layout({{{QStringLiteral("Header"), QStringLiteral("first\nsecond")}},
                                     {},
                                     ContentPage::summary,
                                     size,
                                     32});
        layout.layout(400);
        ASSERT_EQ(layout.lineCount(), 3); // header, two body lines
        EXPECT_DOUBLE_EQ(layout.line(2).rect.top() - layout.line(1).rect.bottom(), gap) << rawValue(size);
        EXPECT_TRUE(layout.line(1).separatorAfter);
        EXPECT_FALSE(layout.line(2).separatorAfter);
    }
}

TEST(SummaryContent, SectionsOfTheSummaryAndTheTranscriptPages) {
    const QList<SummaryContentPiece> pieces{{QStringLiteral("A"), QStringLiteral("x")},
                                            {QStringLiteral("B"), QStringLiteral("y\n")}};
    const QList<SummarySourcePiece> sources{
        {6550, QStringLiteral("Speaker 1"), QStringLiteral("Hello there")}};
    SummaryContentLayout summary({pieces, sources, ContentPage::summary, TextSize::medium, 32});
    summary.layout(300);
    ASSERT_EQ(summary.sectionCount(), 2);
    // Each section: a divider, the padding, the header, 12, the text, the padding.
    EXPECT_DOUBLE_EQ(summary.sectionRect(1).top(), summary.sectionRect(0).bottom());
    EXPECT_DOUBLE_EQ(summary.line(0).rect.top(), summary.dividerY(0) + 1 + 32);
    EXPECT_DOUBLE_EQ(summary.line(1).rect.top(), summary.line(0).rect.bottom() + 12);
    EXPECT_DOUBLE_EQ(summary.sectionRect(0).bottom(), summary.line(1).rect.bottom() + 32);
    // "y\n": the text ends with the separator after its line, and an empty last line.
    EXPECT_EQ(summary.line(summary.lineCount() - 1).text, QString());
    EXPECT_TRUE(summary.line(summary.lineCount() - 2).separatorAfter);
    EXPECT_EQ(summary.text({0, 0}, summary.endPosition()), QStringLiteral("A\nx\n\nB\ny\n"));

    SummaryContentLayout transcript({pieces, sources, ContentPage::transcript, TextSize::medium, 32});
    transcript.layout(300);
    ASSERT_EQ(transcript.sectionCount(), 1);
    EXPECT_EQ(transcript.line(0).text, QStringLiteral("(1.5)"));
    EXPECT_EQ(transcript.line(0).role, SummaryContentLayout::LineRole::timeStamp);
    // Half the padding below the transcript's divider, and no space between stamp and speaker.
    EXPECT_DOUBLE_EQ(transcript.line(0).rect.top(), 1 + 16);
    EXPECT_DOUBLE_EQ(transcript.line(1).rect.top(), transcript.line(0).rect.bottom());
    EXPECT_EQ(transcript.line(1).text, QStringLiteral("Speaker 1"));
}

TEST(SummaryContent, AnEmptyPageShowsNothingNotEvenADivider) {
    SummaryContentLayout layout({{}, {}, ContentPage::summary, TextSize::small, 16});
    EXPECT_EQ(layout.layout(300), 0);
    EXPECT_EQ(layout.sectionCount(), 0);
    EXPECT_FALSE(layout.positionAt({10, 10}).has_value());

    SummaryContentView view;
    view.resize(300, 100);
    view.setTranscriptAvailable(true);
    ASSERT_NE(view.pageSwitch(), nullptr);
    // Only the switch remains.
    EXPECT_EQ(view.heightForWidth(300), static_cast<int>(std::ceil(view.contentTop())));
    EXPECT_GT(view.contentTop(), 0);
}

TEST(SummaryContent, TheTranscriptPageIsOfferedOnlyWithATranscript) {
    SummaryContentView view;
    view.resize(320, 200);
    view.setContent({{QStringLiteral("A"), QStringLiteral("x")}},
                    {{0, QStringLiteral("Speaker"), QStringLiteral("y")}});
    view.setSelectedPage(ContentPage::transcript);
    EXPECT_EQ(view.pageSwitch(), nullptr);
    EXPECT_EQ(view.shownPage(), ContentPage::summary);
    EXPECT_EQ(view.contentLayout().line(0).text, QStringLiteral("A"));

    view.setTranscriptAvailable(true);
    ASSERT_NE(view.pageSwitch(), nullptr);
    EXPECT_EQ(view.shownPage(), ContentPage::transcript);
    EXPECT_EQ(view.contentLayout().line(0).text, QStringLiteral("(0.0)"));
    // The switch picks the page.
    view.pageSwitch()->setSelection(QVariant::fromValue(0));
    EXPECT_EQ(view.selectedPage(), ContentPage::summary);
    EXPECT_EQ(view.contentLayout().line(0).text, QStringLiteral("A"));
}

TEST(SummaryContent, TextSizeChangesTheHeightAndSelectionCopiesText) {
    SummaryContentView view;
    view.setContent(test::manyPieces(3), {});
    view.resize(300, 10);
    setTextSize(view, TextSize::small);
    const int small = view.heightForWidth(300);
    setTextSize(view, TextSize::large);
    EXPECT_GT(view.heightForWidth(300), small);

    view.setTextSelectable(true);
    const auto& layout = view.contentLayout();
    EXPECT_EQ(layout.text({0, 0}, {0, 7}), QStringLiteral("Section"));
    EXPECT_EQ(layout.text({1, 4}, {0, 0}), QStringLiteral("Section 0\nThe "));
}

// The finished Iris summary and the expanded summary build their column first
// and hand it to a scroll area under the window's text size: no event tells
// the content view, which must not stay at the size it was built with.
TEST(SummaryContent, TakesTheTextSizeOfWhereItsColumnIsMoved) {
    QWidget window;
    setTextSize(window, TextSize::large);
    auto* scroll = new QScrollArea(&window);
    auto column = std::make_unique<QWidget>();
    auto* view = new SummaryContentView(column.get());
    view->setContent(test::manyPieces(2), {});
    EXPECT_EQ(view->contentLayout().input().textSize, TextSize::small);
    scroll->setWidget(column.release());
    window.show();
    EXPECT_EQ(view->contentLayout().input().textSize, TextSize::large);
}

// A scroll area measures its column at widths it never shows (the preferred
// one, the one beside a scroll bar) between asks for the one it does; each
// pass over the text shapes all of it, which was most of an opened summary's
// first frame. The width shown is laid out once, and paints as it measured.
TEST(SummaryContent, AWidthMeasuredBetweenOthersIsNotLaidOutAgain) {
    const auto makeView = [] {
        auto view = std::make_unique<SummaryContentView>();
        view->setContent(test::manyPieces(4), {});
        return view;
    };
    // Before the view has its width, as a scroll area opens the column: the
    // preferred width, the one it will show, one beside it; then painting.
    const std::unique_ptr<SummaryContentView> opened = makeView();
    for (const int width : {400, 650, 526, 650})
        EXPECT_GT(opened->heightForWidth(width), 0);
    EXPECT_EQ(opened->layoutPasses(), 3);
    opened->resize(650, opened->heightForWidth(650));
    const QImage painted = opened->grab().toImage();
    EXPECT_EQ(opened->layoutPasses(), 3) << "painted at the width measured";

    // Once shown, widths measured beside it leave the painted layout alone.
    for (const int width : {300, 420, 300, 420})
        EXPECT_GT(opened->heightForWidth(width), 0);
    EXPECT_EQ(opened->grab().toImage(), painted);
    EXPECT_EQ(opened->layoutPasses(), 5);
    EXPECT_EQ(opened->contentLayout().width(), 650);

    // And what it paints is what a view laid out at that width alone paints.
    const std::unique_ptr<SummaryContentView> plain = makeView();
    plain->resize(650, plain->heightForWidth(650));
    EXPECT_EQ(plain->grab().toImage(), painted);
}

} // namespace
