// Words stay whole on their way from a page to the model and the vector
// store: the text of a page, a caption document or a PDF keeps every word
// apart, the embedding chunks keep them apart and whole, and the windows sent
// to the model start and end at words, a short text in one window.

#include "data_pages.h"
#include "llm/grapheme_boundaries.h"
#include "llm/llm.h"
#include "llm/text_chunker.h"
#include "page_fixtures.h"
#include "pdf_fixture.h"
#include "summarization/html_text_extractor.h"
#include "summarization/pdf_text_extractor.h"
#include "summarization/timed_text_parser.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace kavro {
namespace {

using test::kCaptionFixtures;
using test::kPageFixtures;
using test::TextFixture;

QStringList wordsOf(const QString& text) {
    static const QRegularExpression whitespace(QStringLiteral("\\s+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    return text.split(whitespace, Qt::SkipEmptyParts);
}

QString textOfPage(const TextFixture& fixture) {
    return HTMLTextExtractor::extract(QByteArray(fixture.source)).text;
}

QString textOfCaptions(const TextFixture& fixture) {
    return TimedTextParser::parse(QByteArray(fixture.source));
}

// Every fixture's text as the downloader makes it.
std::vector<std::pair<std::string, QString>> fixtureTexts() {
    std::vector<std::pair<std::string, QString>> texts;
    for (const TextFixture& page : kPageFixtures)
        texts.emplace_back(page.name, textOfPage(page));
    for (const TextFixture& captions : kCaptionFixtures)
        texts.emplace_back(captions.name, textOfCaptions(captions));
    for (const test::DataPage& page : test::dataPages())
        texts.emplace_back(page.name, HTMLTextExtractor::extract(page.source).text);
    return texts;
}

// Where `run` stands in `words` as a whole, contiguous run, at `from` or
// later; -1 when nowhere.
qsizetype positionOf(const QStringList& run, const QStringList& words, qsizetype from) {
    for (qsizetype start = from; start + run.size() <= words.size(); ++start) {
        if (words.mid(start, run.size()) == run)
            return start;
    }
    return -1;
}

TEST(TextBoundaries, PagesGiveTheWordsAReaderSees) {
    for (const TextFixture& page : kPageFixtures)
        EXPECT_EQ(wordsOf(textOfPage(page)), wordsOf(QString::fromUtf8(page.words)))
            << page.name << "\n"
            << textOfPage(page).toStdString();
}

// Pages read whole, forms and all: a control's words never run into its
// neighbours', and what only shows without scripts is not read.
TEST(TextBoundaries, FormsKeepTheirWordsApart) {
    for (const test::DataPage& page : test::dataPages()) {
        ASSERT_FALSE(page.source.isEmpty()) << page.name;
        const QString text = HTMLTextExtractor::extract(page.source).text;
        EXPECT_EQ(wordsOf(text), wordsOf(page.words)) << page.name << "\n" << text.toStdString();
    }
}

TEST(TextBoundaries, HeadingsAndCellsStandOnLinesOfTheirOwn) {
    const QString article = textOfPage(kPageFixtures[0]);
    const QString reference = textOfPage(kPageFixtures[1]);
    for (const QString& line : {QStringLiteral("Costs and outlook"), QStringLiteral("Mooring lines matter"),
                                QStringLiteral("What comes next")})
        EXPECT_TRUE(article.contains(u'\n' + line + u'\n')) << line.toStdString() << "\n"
                                                            << article.toStdString();
    EXPECT_TRUE(reference.contains(QStringLiteral("\nCapacity\n88 MW\n"))) << reference.toStdString();
}

TEST(TextBoundaries, CaptionCuesGiveTheWordsAViewerSees) {
    for (const TextFixture& captions : kCaptionFixtures)
        EXPECT_EQ(wordsOf(textOfCaptions(captions)), wordsOf(QString::fromUtf8(captions.words)))
            << captions.name << "\n"
            << textOfCaptions(captions).toStdString();
}

// Lines of a PDF stay lines: a heading between two paragraphs does not run into them.
TEST(TextBoundaries, PDFLinesStayLines) {
    const QStringList first{QStringLiteral("The farm has delivered power for several years."),
                            QStringLiteral("Costs and outlook"),
                            QStringLiteral("The levelised cost is still high.")};
    const QStringList second{QStringLiteral("Engineers expect it to fall.")};
    const QString text = PDFTextExtractor::extract(test::makePDF(QString(), {first, second}));
    // The document's first line leads, then the pages.
    EXPECT_EQ(wordsOf(text), wordsOf(first[0]) + wordsOf(first.join(u' ')) + wordsOf(second[0]));
    EXPECT_TRUE(text.contains(QStringLiteral("years.\nCosts and outlook\nThe levelised")))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("high.\nEngineers expect it to fall."))) << text.toStdString();
}

// The vector store embeds passages of at most 512 characters cut at line
// feeds and full stops; the chat reads them back. Smaller chunks cut more
// often. Every word comes back whole, in order, never glued to another: a
// full stop inside a word ("Sea.[1]", "3.14", "example.org") is no place to
// cut, and no word of these pages is longer than the smallest chunk.
TEST(TextBoundaries, EmbeddedPassagesKeepEveryWordWholeAndApart) {
    for (const auto& [name, text] : fixtureTexts()) {
        for (const int size : {512, 120, 40}) {
            SCOPED_TRACE(name + " at " + std::to_string(size));
            const QStringList chunks =
                TextChunker::chunk(text, {QStringLiteral("\n"), QStringLiteral(".")}, size, 0);
            QStringList passageWords;
            for (const QString& chunk : chunks) {
                EXPECT_LE(GraphemeBoundaries(chunk).count(), size) << chunk.toStdString();
                passageWords += wordsOf(chunk);
            }
            EXPECT_EQ(passageWords, wordsOf(text));
        }
    }
}

TEST(TextBoundaries, ATextThatFitsOneWindowIsSentOnceWhole) {
    for (const auto& [name, text] : fixtureTexts())
        EXPECT_EQ(LLM::processingChunks(text, 4068), QStringList{LLM::cleanText(text)}) << name;
}

// A page's text comes from its first "content" or "article" element only
// where a reader is shown one: a related story's card kept in a template,
// or any landmark hidden in the ways a browser hides it, never takes the
// place of the page around it (a main element of twelve paragraphs), nor of
// a shown landmark after it.
TEST(TextBoundaries, AHiddenFirstLandmarkNeverTakesThePagesPlace) {
    QString paragraphs;
    QStringList visible;
    for (int i = 1; i <= 12; ++i) {
        visible.append(QStringLiteral("Paragraph %1 of the story the reader sees.").arg(i));
        paragraphs += QStringLiteral("<p>") + visible.back() + QStringLiteral("</p>");
    }
    const struct {
        const char* name;
        const char* hidden; // %1: the landmark's opening tag, %2 its closing one
    } ways[] = {
        {"in a template", "<template>%1<p>Card placeholder</p>%2</template>"},
        {"in a noscript element", "<noscript>%1<p>Card placeholder</p>%2</noscript>"},
        {"under a hidden element", "<div hidden><section>%1<p>Card placeholder</p>%2</section></div>"},
        {"under display none", "<div style=\"display: none\">%1<p>Card placeholder</p>%2</div>"},
        {"under visibility hidden", "<div style=\"visibility:hidden\">%1<p>Card placeholder</p>%2</div>"},
        {"in a closed dialog", "<dialog>%1<p>Card placeholder</p>%2</dialog>"},
        {"in a closed details element",
         "<details><summary>Related</summary>%1<p>Card placeholder</p>%2</details>"},
        {"in navigation", "<nav>%1<p>Card placeholder</p>%2</nav>"},
        {"hidden itself", "%1<p>Card placeholder</p>%2"},
    };
    for (const char* landmark : {"article", "content"}) {
        for (const auto& way : ways) {
            SCOPED_TRACE(std::string(landmark) + " " + way.name);
            const QString name = QString::fromLatin1(landmark);
            const bool itself = std::string(way.name) == "hidden itself";
            const QString open =
                QStringLiteral("<%1%2>").arg(name, itself ? QStringLiteral(" hidden") : QString());
            const QString hidden =
                QString::fromLatin1(way.hidden).arg(open, QStringLiteral("</%1>").arg(name));
            const QString page = QStringLiteral("<html><head><title>Story</title></head><body>") + hidden +
                                 QStringLiteral("<main>") + paragraphs +
                                 QStringLiteral("</main><footer>Footer</footer></body></html>");
            const QString sent =
                LLM::processingChunks(HTMLTextExtractor::extract(page.toUtf8()).text, 4068).join(u'\n');
            for (const QString& paragraph : visible)
                EXPECT_TRUE(sent.contains(paragraph)) << paragraph.toStdString() << " not in:\n"
                                                      << sent.toStdString();
            EXPECT_FALSE(sent.contains(QStringLiteral("placeholder"))) << sent.toStdString();

            // A landmark a reader is shown, after the hidden one, is still the text.
            const QString withShown = QStringLiteral("<html><body>") + hidden +
                                      QStringLiteral("<%1>").arg(name) + paragraphs +
                                      QStringLiteral("</%1><footer>Footer</footer></body></html>").arg(name);
            const QString shownText = HTMLTextExtractor::extract(withShown.toUtf8()).text;
            EXPECT_TRUE(shownText.contains(visible.front()) && shownText.contains(visible.back()))
                << shownText.toStdString();
            EXPECT_FALSE(shownText.contains(QStringLiteral("Footer"))) << shownText.toStdString();
        }
    }
}

// A news page whose body opens with an empty ad slot (an article element a
// script fills, as lazy lists' placeholders are) is still read whole: the
// story in its main element reaches the model, about once.
TEST(TextBoundaries, AnEmptyAdSlotBeforeTheStoryGivesTheWholeStory) {
    QString story;
    QStringList paragraphs;
    for (int i = 1; i <= 100; ++i) {
        paragraphs.append(QStringLiteral("Paragraph %1: the harbour authority said the new quay would take "
                                         "ferries, freight and cruise ships from next spring, and that the "
                                         "dredging of the inner basin was nearly done.")
                              .arg(i));
        story += QStringLiteral("<p>") + paragraphs.back() + QStringLiteral("</p>");
        if (i % 25 == 0)
            story += QStringLiteral("<h2>Part %1</h2>").arg(i / 25 + 1);
    }
    const QString page =
        QStringLiteral("<!doctype html><html><head><title>Harbour</title></head><body>"
                       "<article class=\"ad-slot\" data-slot=\"top\"></article>"
                       "<header><nav><a href=\"/\">Home</a></nav><h1>The Coast Times</h1></header>"
                       "<main><h1>New quay opens in spring</h1>") +
        story +
        QStringLiteral("</main><aside><article><h3>Related</h3><p>Ferry timetable changes</p></article>"
                       "</aside><footer>Footer</footer></body></html>");
    const QString text = HTMLTextExtractor::extract(page.toUtf8()).text;
    ASSERT_GT(text.size(), 15000);
    const QStringList windows = LLM::processingChunks(text, 4068);
    const QString sent = windows.join(u'\n');
    for (const QString& paragraph : paragraphs)
        EXPECT_TRUE(sent.contains(paragraph)) << paragraph.toStdString();
    EXPECT_LE(sent.size(), text.size() * 11 / 10);
}

// A small context makes many overlapping windows: each starts and ends with
// a whole word, and together they leave none out.
TEST(TextBoundaries, ModelWindowsStartAndEndAtWords) {
    QStringList texts;
    for (const auto& [name, text] : fixtureTexts())
        texts.append(text);
    const QString all = LLM::cleanText(texts.join(u'\n'));
    const QStringList words = wordsOf(all);
    const QStringList windows = LLM::processingChunks(all, 70);
    ASSERT_GT(windows.size(), 5);
    qsizetype covered = 0;
    qsizetype previous = 0;
    for (const QString& window : windows) {
        EXPECT_LE(GraphemeBoundaries(window).count(), 70 * 4);
        const QStringList windowWords = wordsOf(window);
        const qsizetype at = positionOf(windowWords, words, previous);
        ASSERT_GE(at, 0) << "a window cuts a word: " << window.toStdString();
        EXPECT_LE(at, covered) << "a gap before: " << window.toStdString();
        covered = std::max(covered, at + windowWords.size());
        previous = at;
    }
    EXPECT_EQ(covered, words.size());
}

} // namespace
} // namespace kavro
