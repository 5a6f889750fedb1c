#include "summarization/html_text_extractor.h"

#include "summarization/content_cleaning.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kavro {
namespace {

struct TextCase {
    const char* name;
    const char* html;
    const char* text;
};

class HTMLTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(HTMLTextTest, ExtractsTheReadableText) {
    const TextCase& c = GetParam();
    EXPECT_EQ(HTMLTextExtractor::extract(QByteArray(c.html)).text.toStdString(), std::string(c.text))
        << c.html;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, HTMLTextTest,
    ::testing::Values(
        TextCase{"paragraphs", "<p>One</p><p>Two</p>", "\n\nOne\n\nTwo"},
        TextCase{"blocks", "<div>One</div>\n  <div>Two</div>", "\nOne\nTwo"},
        TextCase{"lineBreak", "<div>a<br>b</div>", "\na\nb"},
        TextCase{"entitiesStayEscapedButNbspIsASpace", "<div>Tom &amp; Jerry&nbsp;&lt;3</div>",
                 "\nTom &amp; Jerry &lt;3"},
        TextCase{"whitespaceCollapses", "<div>  many \n\t spaces  </div>", "\n many spaces"},
        TextCase{"preKeepsWhitespace", "<pre>a\n   b</pre>", "a\n   b"},
        TextCase{"contentAfterArticleWins", "<article>Article</article><div><content>Content</content></div>",
                 "\nContent"},
        TextCase{"articleWithoutContent", "<div>Outside</div><article><div>Inside</div></article>",
                 "\nInside"},
        TextCase{"navAndScriptAreSkippedFooterIsNot",
                 "<nav><a href='/'>Home</a><div>Menu</div></nav><script>var x = 1;</script>"
                 "<div>Body</div><footer>Foot</footer>",
                 "\nBody\nFoot"},
        TextCase{"styleAndCommentsGiveNothing",
                 "<head><style>p { color: red }</style></head><body><!-- hidden --><div>x</div></body>",
                 "\nx"},
        TextCase{"upperCaseTags", "<HTML><BODY><DIV>Up</DIV><P>Case</P></BODY></HTML>", "\nUp\n\nCase"},
        TextCase{"inlineNeighboursKeepTheirSpace", "<div><a>Read</a> <a>more</a> <b>here</b></div>",
                 "Read more here"},
        TextCase{"inlineTextNotOnANewLine", "<div><span>first</span> words</div>", "first words"},
        TextCase{"eosTokensStayInHTML", "<div>a &lt;EOS&gt; <pad></div>", "\na &lt;EOS&gt;"},
        // Blocks end on a line of their own; inline elements add no break.
        TextCase{"headingBetweenParagraphs", "<p>for several years.</p><h2>Costs</h2><p>The cost</p>",
                 "\n\nfor several years.\nCosts\n\nThe cost"},
        TextCase{"headingInsideText", "<div>intro<h3>Title</h3>rest</div>", "\nintro\nTitle\nrest"},
        TextCase{"listItems", "<ul><li>Mooring lines matter</li><li>Norwegian yards</li></ul>",
                 "Mooring lines matter\nNorwegian yards"},
        TextCase{"tableCells", "<table><tr><th>Capacity</th><td>88 MW</td></tr></table>", "Capacity\n88 MW"},
        TextCase{"quoteAndSection", "<blockquote>Said</blockquote><section>Next</section>", "\nSaid\nNext"},
        TextCase{"inlineElementsAddNoBreak", "<p>a <b>bold</b> <a>linked</a>word</p>",
                 "\n\na bold linkedword"},
        TextCase{"aSpaceBeforeABreakGivesWay", "<li>one </li><li> two</li>", "one\ntwo"},
        // Form controls and pictures are boxes of their own: their words never
        // run into their neighbours', though no whitespace stands between them.
        TextCase{"searchFormInputBetweenWords",
                 "<div><form><label>Search</label><input name=q><button>Go</button></form></div>",
                 "Search Go"},
        TextCase{"inputBetweenTwoLabels",
                 "<div>Name<input>Topic<select><option>Events</option></select></div>",
                 "\nName Topic\nEvents"},
        TextCase{"lastOptionAndTheNextLabel",
                 "<div><select><option>News</option><option>Events</option></select><label>Your "
                 "name</label></div>",
                 "\nNews\nEvents Your name"},
        TextCase{"textareaAndItsLabel", "<div><label>Comment</label><textarea>Say something</textarea></div>",
                 "Comment Say something"},
        TextCase{"checkboxLabelThenButtons",
                 "<div><label><input type=checkbox> Send me a copy</label><button>Send</button>"
                 "<button>Reset</button></div>",
                 "Send me a copy Send Reset"},
        TextCase{
            "optionThenTwoButtons",
            "<div><select><option>Newest</option><option>Oldest</option></select><button>Subscribe</button>"
            "<button>Share</button></div>",
            "\nNewest\nOldest Subscribe Share"},
        TextCase{"pictureBetweenWords", "<div>Download<img src=a.svg>now</div>", "\nDownload now"},
        // Spans with nothing between them are one word, as a browser shows them.
        TextCase{"adjacentSpansStayTogether",
                 "<div><span>Kav</span><span>ro</span> <b>is</b><i>here</i></div>", "Kavro ishere"},
        TextCase{"aControlAtALineBreakAddsNoSpace", "<div>Name<br><input>Topic</div>", "\nName\nTopic"},
        // What a browser with scripts on never shows, and inert templates.
        TextCase{"noscriptAndTemplateGiveNothing",
                 "<div>Body<noscript>Please enable JavaScript to continue.</noscript>"
                 "<template><p>Row template</p></template> text</div>",
                 "\nBody text"},
        // What a browser does not show: hidden elements, closed details but
        // their summary, closed dialogs, suggestion lists, the fallback of
        // media, canvases, frames and objects.
        TextCase{"hiddenAttribute",
                 "<div>Shown<p hidden>Hidden</p><span hidden=\"until-found\">Later</span></div>", "\nShown"},
        TextCase{"inlineDisplayNone",
                 "<div>Shown<span style=\"display:none\">gone</span> <b style=\"COLOR:red;Display : NONE "
                 "!important\">gone</b>too</div>",
                 "\nShown too"},
        TextCase{"otherDisplaysAreShown",
                 "<div style=\"display: block\">a<span style=\"display:inline\">b</span></div>", "\nab"},
        TextCase{"visibilityHiddenHidesAllButVisibleDescendants",
                 "<div>A<p style=\"visibility:hidden\">gone<b>gone</b><i style=\"visibility:visible\">"
                 "back</i></p><p style=\"visibility: collapse\">gone</p>B</div>",
                 "\nA\n\nback\n\nB"},
        TextCase{"closedDetailsShowOnlyTheirSummary",
                 "<details><summary>Data</summary>gone<p>gone</p><summary>gone</summary></details>"
                 "<details open><summary>More</summary><p>Shown</p></details>",
                 "\nData\nMore\n\nShown"},
        TextCase{"closedDialogsAreNotShown", "<dialog><p>gone</p></dialog><dialog open>Shown</dialog>",
                 "\nShown"},
        TextCase{"datalistOptionsAreNotShown",
                 "<div><label>Port<input list=p></label><datalist id=p><option>gone</option></datalist>"
                 "<button>Go</button></div>",
                 "Port Go"},
        TextCase{"fallbackOfMediaAndFramesIsNotShown",
                 "<div>See<video>gone<a>gone</a></video>the<audio>gone</audio>clip<canvas>gone</canvas>on"
                 "<iframe src=x>gone</iframe>the<object data=x><p>gone</p></object>map</div>",
                 "\nSee the clip on the map"},
        // Scripts show a page hidden until they run, so its root stays read.
        TextCase{"aHiddenBodyIsShownByItsScripts",
                 "<html style=\"visibility:hidden\"><body style=\"display:none\" hidden><div>Page</div>"
                 "</body></html>",
                 "\nPage"}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// The story after a first element that gives a reader nothing, in each kind
// of element it may come in.
const struct {
    const char* name;
    const char* story;
} stories[] = {
    {"main", "<main><h1>Harbour opens</h1><p>The new harbour opened today.</p></main>"},
    {"second article", "<article><h1>Harbour opens</h1><p>The new harbour opened today.</p></article>"},
    {"plain block", "<div><h1>Harbour opens</h1><p>The new harbour opened today.</p></div>"},
};

// A first landmark that gives no words (an ad slot a script fills, a list's
// placeholder, one holding only a picture or hidden parts) is not the page:
// the story after it is, whether it stands in a main element, a second
// article or a plain block.
TEST(HTMLTextExtractor, AFirstLandmarkWithoutWordsIsNotThePage) {
    const struct {
        const char* name;
        const char* empty;
    } empties[] = {
        {"empty", "<article></article>"},
        {"whitespace", "<article> \n <p> &nbsp; </p>\t</article>"},
        {"script", "<article class=ad-slot><script>fill('top')</script></article>"},
        {"picture", "<article><img src=ad.png alt=Advertisement></article>"},
        {"closed details", "<article><details><p>Terms</p></details></article>"},
        {"template", "<article><template><p>Card</p></template></article>"},
        {"closed dialog", "<article><dialog><p>Subscribe</p></dialog></article>"},
        {"display none", "<article><p style=\"display:none\">Sponsored</p></article>"},
        {"hidden block", "<article><div hidden>Loading</div></article>"},
    };
    for (const auto& empty : empties) {
        for (const auto& story : stories) {
            SCOPED_TRACE(std::string(empty.name) + " before " + story.name);
            const QByteArray page = QByteArray("<html><body>") + empty.empty + story.story + "</body></html>";
            EXPECT_EQ(HTMLTextExtractor::extract(page).text.simplified(),
                      QStringLiteral("Harbour opens The new harbour opened today."));
        }
    }
    // The same holds for a "content" element.
    EXPECT_EQ(HTMLTextExtractor::extract("<content><img src=a.png></content><article>Story</article>")
                  .text.simplified(),
              QStringLiteral("Story"));
}

// A first article that shows a reader nothing is passed over as an empty one
// is: an ad slot of zero-width characters (written out or as references), an
// icon font's glyph, a picture whose only words are its title and
// description. Nothing a reader sees comes before the story (the slot's own
// characters may, where the whole document is read). Real text in any script
// is the page, the joiners and format characters inside its words sent as
// they stand.
TEST(HTMLTextExtractor, AFirstArticleThatShowsNothingIsNotThePage) {
    const struct {
        const char* name;
        const char* article;
    } invisible[] = {
        {"zero-width spaces", "\u200B\u200B"},
        {"zero-width space references", "&#8203;<span>&#x200b;</span>"},
        {"byte-order mark", "\uFEFF"},
        {"soft hyphens", "&shy;\u00AD"},
        {"joiners", "\u200C\u200D\u2060&zwnj;&zwj;"},
        {"marks of direction", "&lrm;&rlm;\u2066\u2069"},
        {"whitespace around invisible characters", "<p> \u200B&nbsp;</p>\n\uFEFF\u3000"},
        {"Hangul filler", "\u3164\u3164"},
        {"icon-font glyphs", "<i class=\"icon-bell\">\uE001</i><span class=icon>\uF8FF</span>"},
        {"icon-font glyph beyond the first plane", "<span class=\"mdi\">\U000F0001</span>"},
        {"inline picture",
         "<svg viewBox=\"0 0 24 24\"><title>Notifications</title><desc>A bell</desc>"
         "<metadata>Drawn for the site</metadata><g><title>Bell</title><path d=\"M12 2v2\"/></g></svg>"},
    };
    for (const auto& slot : invisible) {
        for (const auto& story : stories) {
            SCOPED_TRACE(std::string(slot.name) + " before " + story.name);
            const QByteArray page = QByteArray("<html><head><meta charset=utf-8></head><body><article>") +
                                    slot.article + "</article>" + story.story + "</body></html>";
            const QString text = HTMLTextExtractor::extract(page).text;
            const qsizetype storyAt = std::max<qsizetype>(text.indexOf(u"Harbour opens"), 0);
            EXPECT_EQ(text.mid(storyAt).simplified(),
                      QStringLiteral("Harbour opens The new harbour opened today."));
            EXPECT_FALSE(ContentCleaning::showsText(text.left(storyAt))) << text.left(storyAt).toStdString();
        }
    }

    const struct {
        const char* name;
        const char* article;
        const char* text = nullptr; // the article as written when none
    } shown[] = {
        {"Thai", "\u0E17\u0E48\u0E32\u0E40\u0E23\u0E37\u0E2D\u0E43\u0E2B\u0E21\u0E48"},
        {"Hindi with a joiner in a word", "\u0930\u094D\u200D\u092F \u0939\u093F\u0928\u094D\u0926\u0940"},
        {"Persian with a non-joiner in a word", "\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645"},
        {"Arabic", "\u0645\u064A\u0646\u0627\u0621 \u062C\u062F\u064A\u062F"},
        {"Chinese", "\u65B0\u6E2F\u53E3\u4ECA\u5929\u5F00\u653E"},
        {"emoji", "\U0001F44D"},
        {"emoji joined into one", "\U0001F469\u200D\U0001F4BB"},
        {"emoji newer than this program's Unicode", "\U0001FA77"},
        {"a format character that is drawn", "\u0600"},
        {"a word with soft hyphens", "har\u00ADbour"},
        {"a picture that draws its words", "<svg><title>Logo</title><text x=0 y=9>Coast Times</text></svg>",
         "Coast Times"},
    };
    for (const auto& text : shown) {
        SCOPED_TRACE(text.name);
        const QByteArray page = QByteArray("<html><head><meta charset=utf-8></head><body><article>") +
                                text.article + "</article><article>Another story</article></body></html>";
        EXPECT_EQ(HTMLTextExtractor::extract(page).text.simplified(),
                  QString::fromUtf8(text.text != nullptr ? text.text : text.article));
    }
}

// An article in an aside or a header is a teaser or related story, not the
// page's, while a main element holds the story; without one it still is the
// page's article.
TEST(HTMLTextExtractor, ATeaserBesideTheStoryIsNotThePage) {
    const TextCase cases[] = {
        {"related in an aside",
         "<aside><article><p>Related: ferries</p></article></aside><main><p>The harbour opened.</p></main>",
         "Related: ferries The harbour opened."},
        {"advertisement in the header",
         "<header><article>Advertisement</article></header><main><h1>Harbour</h1><p>It opened.</p></main>",
         "Advertisement Harbour It opened."},
        {"teaser before the story's article",
         "<aside><article>Teaser</article></aside><main><article><p>The story.</p></article></main>",
         "The story."},
        {"aside in the main element",
         "<main><aside><article>Related</article></aside><p>The story.</p></main>", "Related The story."},
        {"no main element", "<aside><article>Only story</article></aside><div>Footer</div>", "Only story"},
        {"main without words", "<aside><article>Only story</article></aside><main><img src=a.png></main>",
         "Only story"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HTMLTextExtractor::extract(QByteArray(c.html)).text.simplified(),
                  QString::fromUtf8(c.text));
    }
}

TEST(HTMLTextExtractor, TitleIsTheFirstTitleCollapsed) {
    const auto page =
        HTMLTextExtractor::extract("<html><head><title>  My \n  "
                                   "Page\t</title></head><body><svg><title>Icon</title></svg></body></html>");
    EXPECT_EQ(page.title, QStringLiteral("My Page"));
    EXPECT_EQ(HTMLTextExtractor::extract("<div>no title</div>").title, QString());
}

TEST(HTMLTextExtractor, DecodesByTheGivenOrDeclaredCharset) {
    const QByteArray latin1Body = "<div>Cr\xe8me br\xfbl\xe9"
                                  "e</div>";
    const QByteArray declared =
        "<html><head><meta charset=\"iso-8859-1\"><title>Caf\xe9</title></head><body>" + latin1Body +
        "</body></html>";
    const QByteArray undeclared =
        "<html><head><title>Caf\xe9</title></head><body>" + latin1Body + "</body></html>";
    // The whole document is the root here, so the title's text leads.
    const QString expected = QStringLiteral("Caf\u00e9\nCr\u00e8me br\u00fbl\u00e9e");

    const auto byHeader = HTMLTextExtractor::extract(undeclared, "iso-8859-1");
    EXPECT_EQ(byHeader.title, QStringLiteral("Caf\u00e9"));
    EXPECT_EQ(byHeader.text, expected);
    const auto byMeta = HTMLTextExtractor::extract(declared);
    EXPECT_EQ(byMeta.title, QStringLiteral("Caf\u00e9"));
    EXPECT_EQ(byMeta.text, expected);
    // An encoding name nobody knows falls back to what the page says.
    EXPECT_EQ(HTMLTextExtractor::extract(declared, "no-such-charset").text, expected);
}

TEST(HTMLTextExtractor, EmptyAndDeepPages) {
    EXPECT_EQ(HTMLTextExtractor::extract("").text, QString());
    EXPECT_EQ(HTMLTextExtractor::extract("  \n ").text, QString());

    // Nesting far beyond any stack-recursive walk's reach.
    QByteArray deep;
    for (int i = 0; i < 200000; ++i)
        deep += "<div>";
    deep += "deep";
    const auto page = HTMLTextExtractor::extract(deep);
    EXPECT_TRUE(page.text.endsWith(QStringLiteral("deep")) || page.text.isEmpty());
}

} // namespace
} // namespace kavro
