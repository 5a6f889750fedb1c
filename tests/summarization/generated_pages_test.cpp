// Words stay whole, and each is read once, on their way from any page to the
// model and the vector store. Pages are generated at random from what used
// to glue, cut or repeat words: forms and buttons, spans with nothing
// between them, a Japanese passage in English text, numbers with points,
// addresses, ellipses, double stops, runs of six stops or more and dot
// leaders, text only scripts-off readers or nobody sees. For each page:
// - its text gives the words a reader sees;
// - the passages the vector store embeds give those words, in order, each
//   once, none cut;
// - the windows chunk-and-process sends, counted by a model whose tokenizer
//   makes a Japanese character three tokens, all fit, start and end at
//   words, never inside a number or an address, leave no gap, share no
//   more than the designed overlap and are never mostly overlap.

#include "data_pages.h"
#include "llm/grapheme_boundaries.h"
#include "llm/llama.h"
#include "llm/llama_test_server.h"
#include "llm/llm.h"
#include "llm/scripted_model.h"
#include "llm/text_chunker.h"
#include "summarization/html_text_extractor.h"
#include "summarization/summarization_texts.h"
#include "support/test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace kavro {
namespace {

using test::ScriptedModel;

// The designed overlap of two windows, in characters.
constexpr qsizetype kDesignedOverlap = LLM::kOverlapTokens * LLM::kTokenLength;

// --- pages -------------------------------------------------------------------

// Words as a reader tells them apart: by any whitespace, the non-breaking space included.
QStringList whitespaceWords(const QString& text) {
    static const QRegularExpression whitespace(QStringLiteral("\\s+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    return text.split(whitespace, Qt::SkipEmptyParts);
}

const QStringList kWords{
    QStringLiteral("wind"),
    QStringLiteral("farm"),
    QStringLiteral("grid"),
    QStringLiteral("storage"),
    QStringLiteral("tariff"),
    QStringLiteral("operator"),
    QStringLiteral("capacity"),
    QStringLiteral("Bergen"),
    QStringLiteral("the"),
    QStringLiteral("of"),
    QStringLiteral("interconnector"),
    QStringLiteral("turbines"),
    QStringLiteral("3.14"),
    QStringLiteral("0.87"),
    QStringLiteral("v2.1.3"),
    QStringLiteral("2026"),
    QStringLiteral("e.g."),
    QStringLiteral("fig."),
    QStringLiteral("https://example.org/reports/2024.html"),
    QStringLiteral("editor@example.org"),
    QStringLiteral("www.example.com/a?b=1"),
    QStringLiteral("yet..."),
    QStringLiteral("years.."),
    QStringLiteral("..."),
    QStringLiteral("wait......"),
    QStringLiteral("......"),
    QStringLiteral("Loading.......done"),
    QStringLiteral("Introduction............1"),
    QStringLiteral("(see"),
    QStringLiteral("p.\u00A03)"),
    QStringLiteral("cafe\u0301"),
    QStringLiteral("\U0001F30A"),
    QStringLiteral("Sea.[1]"),
    QStringLiteral("\"cheaper"),
    QStringLiteral("power?\""),
};

// Sentences written without spaces, as Japanese is.
const QStringList kJapanese{
    QStringLiteral("浮体式の風車は海の上で電気を作る。"),
    QStringLiteral("この発電所は数年間安定して動いている。"),
    QStringLiteral("価格は春に大きく変わった。"),
    QStringLiteral("北海の天気は毎日違う。"),
    QStringLiteral("技術者は次の冬に向けてデータを集めている。"),
    QStringLiteral("新しいケーブルが来年完成する予定だ。"),
    QStringLiteral("出力は88メガワットで、蓄電池の値段は毎年下がっている。"),
};

// A page and the words a reader sees on it, built side by side.
class PageWriter final {
public:
    explicit PageWriter(std::mt19937& random)
        : m_random(random) {}

    // A whole page: a header with a search form, then blocks, then a footer.
    void writePage(int blocks, bool withJapanese) {
        m_html += QStringLiteral("<!DOCTYPE html><html><head><title>Page</title>"
                                 "<script>var tracking = 1;</script></head><body>");
        seen(QStringLiteral("Page"));
        hidden();
        form();
        const int japaneseAt = withJapanese ? pick(blocks) : -1;
        for (int i = 0; i < blocks; ++i) {
            if (i == japaneseAt)
                japanesePassage();
            switch (pick(7)) {
            case 0:
                heading();
                break;
            case 1:
                list();
                break;
            case 2:
                table();
                break;
            case 3:
                form();
                break;
            case 4:
                hidden();
                break;
            default:
                paragraph();
            }
        }
        m_html += QStringLiteral("<footer><div>");
        words(3);
        m_html += QStringLiteral("</div></footer></body></html>");
    }

    [[nodiscard]] const QString& html() const { return m_html; }
    [[nodiscard]] const QStringList& seenWords() const { return m_seen; }

private:
    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(m_random); }

    void seen(const QString& word) { m_seen += whitespaceWords(word); }

    // `count` words, a space between them; now and then, unless `plain`,
    // one of them is a numbered word made of two spans with nothing between
    // them (one word, as a browser shows it) or a link.
    void words(int count, bool plain = false) {
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                m_html += u' ';
            const int kind = plain ? 2 + pick(10) : pick(12);
            if (kind == 0) {
                const QString word = QStringLiteral("Kavro%1").arg(++m_counter);
                m_html += QStringLiteral("<span>") + word.left(3) + QStringLiteral("</span><b>") +
                          word.mid(3) + QStringLiteral("</b>");
                seen(word);
            } else if (kind == 1) {
                const QString word = kWords[pick(static_cast<int>(kWords.size()))];
                m_html += QStringLiteral("<a href=\"/x\">") + word.toHtmlEscaped() + QStringLiteral("</a>");
                seen(word);
            } else {
                const QString word = kind == 2 ? QStringLiteral("n%1").arg(++m_counter)
                                               : kWords[pick(static_cast<int>(kWords.size()))];
                m_html += word.toHtmlEscaped();
                seen(word);
            }
        }
    }

    void paragraph() {
        m_html += QStringLiteral("<p>");
        words(8 + pick(60));
        if (pick(4) == 0) {
            // Dot leaders between two words, an odd or even number of them.
            m_html += QStringLiteral(" Contents");
            seen(QStringLiteral("Contents"));
            for (int i = 2 + pick(6); i > 0; --i) {
                m_html += QStringLiteral(" .");
                seen(QStringLiteral("."));
            }
            m_html += u' ';
            words(1);
        }
        m_html += QStringLiteral("</p>");
    }

    void heading() {
        m_html += QStringLiteral("<h2>");
        words(1 + pick(5));
        m_html += QStringLiteral("</h2>");
    }

    void list() {
        m_html += QStringLiteral("<ul>");
        for (int i = 1 + pick(5); i > 0; --i) {
            m_html += QStringLiteral("<li>");
            words(1 + pick(8));
            m_html += QStringLiteral("</li>");
        }
        m_html += QStringLiteral("</ul>");
    }

    void table() {
        m_html += QStringLiteral("<table><tr>");
        for (int i = 2 + pick(3); i > 0; --i) {
            m_html += QStringLiteral("<td>");
            words(1 + pick(2));
            m_html += QStringLiteral("</td>");
        }
        m_html += QStringLiteral("</tr></table>");
    }

    // Controls with no whitespace between them or their labels.
    void form() {
        m_html += QStringLiteral("<div><form>");
        for (int i = 1 + pick(5); i > 0; --i) {
            switch (pick(5)) {
            case 0:
                m_html += QStringLiteral("<label>");
                words(1 + pick(2));
                m_html += QStringLiteral("</label><input name=\"q\">");
                break;
            case 1:
                m_html += QStringLiteral("<button>");
                words(1);
                m_html += QStringLiteral("</button>");
                break;
            case 2:
                m_html += QStringLiteral("<select>");
                for (int option = 1 + pick(3); option > 0; --option) {
                    m_html += QStringLiteral("<option>");
                    words(1);
                    m_html += QStringLiteral("</option>");
                }
                m_html += QStringLiteral("</select>");
                break;
            case 3:
                m_html += QStringLiteral("<label><input type=\"checkbox\">");
                words(2);
                m_html += QStringLiteral("</label>");
                break;
            default:
                // A text area holds text, never markup.
                m_html += QStringLiteral("<textarea>");
                words(2, true);
                m_html += QStringLiteral("</textarea>");
            }
        }
        m_html += QStringLiteral("</form></div>");
    }

    // What nobody reads: navigation, scripts, text shown only without
    // scripts, templates, and what a browser does not show: hidden
    // elements, closed details (but their summary), closed dialogs,
    // suggestion lists, the fallback of media, canvases, frames and objects.
    void hidden() {
        switch (pick(14)) {
        case 0:
            m_html += QStringLiteral("<nav><a href=\"/\">Home</a><a href=\"/about\">About</a></nav>");
            break;
        case 1:
            m_html += QStringLiteral("<noscript>Please enable JavaScript to continue.</noscript>");
            break;
        case 2:
            m_html += QStringLiteral("<template><p>Row template</p></template>");
            break;
        case 3:
            m_html += QStringLiteral("<div hidden><p>Hidden promotion</p></div>");
            break;
        case 4:
            m_html += QStringLiteral("<p>");
            words(2);
            m_html += QStringLiteral("<span style=\"display: none\">tracking text</span></p>");
            break;
        case 5:
            m_html += QStringLiteral("<div style=\"visibility:hidden\">Placeholder <b>text</b></div>");
            break;
        case 6:
            m_html += QStringLiteral("<details><summary>");
            words(2);
            m_html += QStringLiteral("</summary><p>Folded away</p></details>");
            break;
        case 7:
            m_html += QStringLiteral("<dialog><p>Accept cookies?</p><button>Accept</button></dialog>");
            break;
        case 8:
            m_html += QStringLiteral("<datalist id=\"d\"><option>Suggested</option></datalist>");
            break;
        case 9:
            m_html +=
                QStringLiteral("<video src=\"v.mp4\">Your browser does not support the video tag.</video>");
            break;
        case 10:
            m_html += QStringLiteral("<canvas>Your browser does not support canvas.</canvas>");
            break;
        case 11:
            m_html += QStringLiteral("<iframe src=\"/ad\">Your browser does not support iframes.</iframe>");
            break;
        case 12:
            m_html += QStringLiteral("<object data=\"a.pdf\"><p>No PDF viewer</p></object>"
                                     "<audio src=\"a.ogg\">No audio</audio>");
            break;
        default:
            m_html += QStringLiteral("<script>document.title = 'x';</script>");
        }
    }

    // Paragraphs of Japanese sentences, no spaces between them.
    void japanesePassage() {
        for (int paragraph = 2 + pick(8); paragraph > 0; --paragraph) {
            QString text;
            for (int sentence = 3 + pick(25); sentence > 0; --sentence)
                text += kJapanese[pick(static_cast<int>(kJapanese.size()))];
            m_html += QStringLiteral("<p>") + text + QStringLiteral("</p>");
            seen(text);
        }
    }

    std::mt19937& m_random;
    QString m_html;
    QStringList m_seen;
    int m_counter = 0;
};

// --- words --------------------------------------------------------------------

// A character of a script written without spaces between its words: Chinese,
// Japanese, Thai.
bool isUnspaced(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x0E00 && u <= 0x0E7F) || (u >= 0x3000 && u <= 0x30FF) || (u >= 0x4E00 && u <= 0x9FFF) ||
           (u >= 0xFF00 && u <= 0xFFEF);
}

// A word of a text, where it stands (UTF-16 offsets), and what it reads as
// once full stops, which the cleaning may tidy, are left out.
struct Word {
    qsizetype first;
    qsizetype last;
    QString key;
};

// The words of a text by Unicode's word rules, each Chinese, Japanese or
// Thai character a word of its own (those scripts put no spaces between
// words, and where a dictionary puts their word ends depends on what lies
// around); words that are only full stops left out.
std::vector<Word> wordsOf(const QString& text) {
    std::vector<Word> words;
    const auto add = [&](qsizetype first, qsizetype last) {
        // Whitespace is no part of a word (a dictionary's segments may hold a line feed).
        while (first < last && text[first].isSpace())
            ++first;
        while (last > first && text[last - 1].isSpace())
            --last;
        QString key = text.mid(first, last - first);
        key.remove(u'.');
        if (!key.trimmed().isEmpty())
            words.push_back(Word{first, last, key});
    };
    // Qt's word rules break an emoji sequence next to Thai, and join emoji
    // otherwise: each emoji character is a word.
    const GraphemeBoundaries characters(text);
    std::vector<bool> characterEdge(static_cast<std::size_t>(text.size()) + 1, false);
    for (qsizetype i = 0; i <= characters.count(); ++i)
        characterEdge[static_cast<std::size_t>(characters.offset(i))] = true;
    const auto isEmojiUnit = [](QChar c) {
        return c.isSurrogate() || c.unicode() == 0x200D || c.unicode() == 0xFE0F;
    };
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end >= 0; end = finder.toNextBoundary()) {
        if (end < text.size() && !characterEdge[static_cast<std::size_t>(end)] &&
            (isEmojiUnit(text[end]) || isEmojiUnit(text[end - 1])))
            continue;
        qsizetype from = start;
        for (qsizetype i = start; i < end; ++i) {
            // Each emoji character a word of its own, too.
            if (i > from && characterEdge[static_cast<std::size_t>(i)] &&
                (isEmojiUnit(text[i]) || isEmojiUnit(text[i - 1]))) {
                add(from, i);
                from = i;
            }
            if (!isUnspaced(text[i]))
                continue;
            add(from, i);
            add(i, i + 1);
            from = i + 1;
        }
        add(from, end);
        start = end;
    }
    return words;
}

QStringList keysOf(const std::vector<Word>& words) {
    QStringList keys;
    for (const Word& word : words)
        keys.append(word.key);
    return keys;
}

// Whether a word of `words` straddles `position`.
bool cutsAWord(const std::vector<Word>& words, qsizetype position) {
    return std::any_of(words.begin(), words.end(), [position](const Word& word) {
        return word.first < position && position < word.last;
    });
}

// A number or an address of a text: [first, last) in UTF-16 units.
struct Token {
    qsizetype first;
    qsizetype last;
};

// The numbers ("2.05", "1,234.5", "88") and addresses (links, mail
// addresses, host names with a path) of a text, which no cut may split.
std::vector<Token> tokensOf(const QString& text) {
    static const QRegularExpression token(
        QStringLiteral(R"((?:https?://|www\.)[A-Za-z0-9._~:/?#@!$&'()*+,;=%-]*[A-Za-z0-9/])"
                       R"(|[A-Za-z0-9._-]+@[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)+)"
                       R"(|[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)+/[A-Za-z0-9._~/?#=&%-]*[A-Za-z0-9/])"
                       R"(|\d+(?:[.,:]\d+)+|\d{2,})"));
    std::vector<Token> tokens;
    for (auto matches = token.globalMatch(text); matches.hasNext();) {
        const QRegularExpressionMatch match = matches.next();
        tokens.push_back(Token{match.capturedStart(), match.capturedEnd()});
    }
    return tokens;
}

// The token `position` falls strictly inside, if any.
const Token* tokenSplitAt(const std::vector<Token>& tokens, qsizetype position) {
    for (const Token& token : tokens) {
        if (token.first < position && position < token.last)
            return &token;
    }
    return nullptr;
}

// Whether an edge of the stretch [first, last) of a text splits a number or
// an address though a place outside every one lies within the stretch.
bool splitsATokenNeedlessly(const QString& text, const std::vector<Token>& tokens, qsizetype first,
                            qsizetype last) {
    if (!tokenSplitAt(tokens, first) && !tokenSplitAt(tokens, last))
        return false;
    for (qsizetype p = first + 1; p < last; ++p) {
        if (!text[p].isLowSurrogate() && !tokenSplitAt(tokens, p))
            return true;
    }
    return false;
}

// --- the property --------------------------------------------------------------

QCoro::Task<QStringList> windowsSent(std::shared_ptr<ScriptedModel> model, QString text) {
    const LLM llm(model);
    co_await llm.chunkAndProcess(std::move(text), 0, StopFlag(), {});
    QStringList windows;
    for (const auto& call : model->calls)
        windows.append(call.prompt);
    co_return windows;
}

// What is wrong with the windows of `cleaned`; empty when nothing. Lengths
// and overlaps count characters, as the windows are laid.
std::string windowFault(const QString& cleaned, const QStringList& windows, qint64 budget) {
    const std::vector<Word> words = wordsOf(cleaned);
    const std::vector<Token> tokens = tokensOf(cleaned);
    if (windows.isEmpty())
        return words.empty() ? std::string() : "no window";
    const auto characters = [&](qsizetype first, qsizetype last) {
        return last <= first ? 0
                             : GraphemeBoundaries(QStringView(cleaned).sliced(first, last - first)).count();
    };
    struct Placed {
        qsizetype first;
        qsizetype last;
    };
    std::vector<Placed> placed;
    for (const QString& window : windows) {
        const std::string shown = window.left(80).toStdString();
        if (test::byteFallbackTokens(window) > budget)
            return "a window over the budget: " + shown;
        const qsizetype first = cleaned.indexOf(window, placed.empty() ? 0 : placed.back().first + 1);
        if (first < 0)
            return "a window that is no stretch of the text: " + shown;
        const qsizetype last = first + window.size();
        if (cutsAWord(words, first) || cutsAWord(words, last))
            return "a window that cuts a word: " + shown + " ... " + window.right(30).toStdString();
        if (splitsATokenNeedlessly(cleaned, tokens, first, last))
            return "a window that splits a number or an address: " + shown;
        const qsizetype previousLast = placed.empty() ? 0 : placed.back().last;
        if (first > previousLast && !cleaned.mid(previousLast, first - previousLast).trimmed().isEmpty())
            return "words left out before: " + shown;
        placed.push_back({first, last});
    }
    if (!cleaned.mid(placed.back().last).trimmed().isEmpty())
        return "the end of the text left out";
    if (!cleaned.left(placed.front().first).trimmed().isEmpty())
        return "the start of the text left out";
    for (std::size_t i = 1; i < placed.size(); ++i) {
        const Placed& before = placed[i - 1];
        const Placed& after = placed[i];
        const qsizetype shared = characters(after.first, before.last);
        const std::string shown = windows[static_cast<qsizetype>(i)].left(80).toStdString();
        if (shared > kDesignedOverlap + 1)
            return "more than the designed overlap: " + shown;
        // Mostly overlap by what the model reads: a window of emoji families
        // and a line of English shares the English with its neighbour, few
        // of its tokens.
        const auto tokens = [&](qsizetype first, qsizetype last) {
            return last <= first ? 0 : test::byteFallbackTokens(cleaned.mid(first, last - first));
        };
        const qint64 sharedTokens = tokens(after.first, before.last);
        if (2 * sharedTokens >= tokens(before.first, before.last) ||
            2 * sharedTokens >= tokens(after.first, after.last))
            return "a window that is mostly overlap, next to: " + shown;
    }
    return {};
}

TEST(GeneratedPages, WordsStayWholeAndAreReadOnce) {
    std::mt19937 random(67);
    // A local model with a 4,096-token context, and a smaller one.
    struct Context {
        int windowTokens; // tokens of four characters a window may have
        qint64 budget;    // the model's own tokens a chunk may have
    };
    const Context contexts[] = {{2750, 3056}, {700, 800}};
    for (int round = 0; round < 40; ++round) {
        PageWriter writer(random);
        writer.writePage(3 + round % 37, round % 2 == 0);
        SCOPED_TRACE("page " + std::to_string(round));
        const QString text = HTMLTextExtractor::extract(writer.html().toUtf8()).text;

        // The page's text: the words a reader sees.
        ASSERT_EQ(whitespaceWords(text).join(u' ').toStdString(), writer.seenWords().join(u' ').toStdString())
            << writer.html().toStdString();

        // Cleaning before the prompt keeps every word, and leaves no stray
        // or double stop and no run of six.
        const QString cleaned = LLM::cleanText(text);
        const std::vector<Word> pageWords = wordsOf(text);
        ASSERT_EQ(keysOf(wordsOf(cleaned)).join(u' ').toStdString(),
                  keysOf(pageWords).join(u' ').toStdString());
        static const QRegularExpression strayStops(QStringLiteral(R"((?<!\S)\.{1,2}(?!\S)|\.{6})"));
        EXPECT_FALSE(cleaned.contains(strayStops)) << cleaned.toStdString();

        // Passages: every word once, whole, in order.
        QStringList passageKeys;
        for (const QString& passage :
             TextChunker::chunk(text, {QStringLiteral("\n"), QStringLiteral(".")}, 512, 0))
            passageKeys += keysOf(wordsOf(passage));
        EXPECT_EQ(passageKeys.join(u' ').toStdString(), keysOf(pageWords).join(u' ').toStdString());

        // Windows.
        for (const Context& context : contexts) {
            auto model = std::make_shared<ScriptedModel>();
            model->limit = context.windowTokens;
            model->tokenBudget = context.budget;
            model->countOf = test::byteFallbackTokens;
            const QStringList windows = test::await(windowsSent(model, text));
            EXPECT_EQ(windowFault(cleaned, windows, context.budget), std::string())
                << "windows of " << context.windowTokens << " tokens";
        }
    }
}

// The realistic page the local model is checked with: some 17,000
// characters of English around a Japanese report, which takes three
// tokens a character.
TEST(GeneratedPages, AMixedEnglishAndJapanesePageIsSentInWindowsThatFit) {
    const QString text =
        HTMLTextExtractor::extract(test::dataFile(QStringLiteral("mixed_english_japanese.html"))).text;
    ASSERT_GT(text.size(), 16000);
    auto model = std::make_shared<ScriptedModel>();
    model->limit = 2750;
    model->tokenBudget = 3056;
    model->countOf = test::byteFallbackTokens;
    const QStringList windows = test::await(windowsSent(model, text));
    EXPECT_EQ(windowFault(LLM::cleanText(text), windows, 3056), std::string());
    EXPECT_TRUE(windows.front().startsWith(QStringLiteral("Floating wind, five years on")));
}

// A page with a run of 150 emoji families with skin tones among its English
// (4,500 tokens where a byte is a token): no window over the budget, the
// families cut as finely as the budget needs, windows of English around them
// as long as it allows.
TEST(GeneratedPages, AMixedPageWithALongEmojiRunIsSentInWindowsThatFit) {
    const QString text =
        HTMLTextExtractor::extract(test::dataFile(QStringLiteral("mixed_english_emoji.html"))).text;
    ASSERT_GT(test::byteFallbackTokens(text), 4500);
    for (const auto& [windowTokens, budget] : {std::pair{2750, qint64(3056)}, std::pair{700, qint64(800)}}) {
        auto model = std::make_shared<ScriptedModel>();
        model->limit = windowTokens;
        model->tokenBudget = budget;
        model->countOf = test::byteFallbackTokens;
        const QStringList windows = test::await(windowsSent(model, text));
        EXPECT_EQ(windowFault(LLM::cleanText(text), windows, budget), std::string()) << budget;
        EXPECT_GT(windows.size(), 4500 / budget);
    }
}

// --- generated texts -------------------------------------------------------------

// Sentences of the scripts a page may mix, with numbers and addresses inside
// them, written with and without spaces.
const QStringList kEnglishWords{
    QStringLiteral("wind"),
    QStringLiteral("farm"),
    QStringLiteral("grid"),
    QStringLiteral("storage"),
    QStringLiteral("the"),
    QStringLiteral("of"),
    QStringLiteral("turbines"),
    QStringLiteral("Bergen"),
    QStringLiteral("3.14"),
    QStringLiteral("2.05"),
    QStringLiteral("1,234.5"),
    QStringLiteral("2026"),
    QStringLiteral("88"),
    QStringLiteral("v2.1.3"),
    QStringLiteral("e.g."),
    QStringLiteral("Dr. Nordby"),
    QStringLiteral("no. 7"),
    QStringLiteral("the U.S. delegation"),
    QStringLiteral("Acme Inc. said"),
    QStringLiteral("Gov. Lee"),
    QStringLiteral("a Ph.D. student"),
    QStringLiteral("Nordby et al. found"),
    QStringLiteral("https://example.org/reports/2024.html"),
    QStringLiteral("editor@example.org"),
    QStringLiteral("www.example.com/a?b=1"),
    QStringLiteral("example.org/zh/report.html"),
    QStringLiteral("Loading......done"),
    QStringLiteral("Introduction............1"),
    QStringLiteral("wait......."),
    QStringLiteral("Chapter 1 . . . . . 12"),
    QStringLiteral("yet..."),
};
const QStringList kJapaneseSentences{
    QStringLiteral("浮体式の風車は海の上で電気を作る。"),
    QStringLiteral("価格は2.05ドルだった。"),
    QStringLiteral("詳細はhttps://example.org/ja/a.b?x=1.5を参照。"),
    QStringLiteral("報告書はexample.org/ja/report.htmlにある。"),
    QStringLiteral("問い合わせはeditor@example.orgまで。"),
    QStringLiteral("出力は88メガワットで、蓄電池の値段は毎年1,234.5円ずつ下がっている。"),
    QStringLiteral("本当ですか？"),
    QStringLiteral("すごい！"),
};
const QStringList kChineseSentences{
    QStringLiteral("风电场的容量为88兆瓦。"),
    QStringLiteral("报告见https://example.org/zh/report.html。"),
    QStringLiteral("价格上涨了3.5%！"),
    QStringLiteral("这是真的吗？"),
    QStringLiteral("浮动式风力发电已经运行了五年。"),
    QStringLiteral("工程师预计成本将在2030年下降。"),
};
const QStringList kThaiPhrases{
    QStringLiteral("ฟาร์มกังหันลมลอยน้ำผลิตไฟฟ้ามาหลายปีแล้ว"),
    QStringLiteral("ราคาเพิ่มขึ้น 2.05 บาท"),
    QStringLiteral("ดูรายงานที่ https://example.org/th/a.b"),
    QStringLiteral("วิศวกรคาดว่าต้นทุนจะลดลงในปี2030"),
};
// A family of three with skin tones (30 tokens where a byte is a token) and
// one of four joined without them (25).
const QString kTonedFamily =
    QString::fromUcs4(U"\U0001F468\U0001F3FB\u200D\U0001F469\U0001F3FD\u200D\U0001F467\U0001F3FF");
const QString kFamily = QString::fromUcs4(U"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");

class TextWriter final {
public:
    explicit TextWriter(std::mt19937& random)
        : m_random(random) {}

    QString write(int paragraphs) {
        QString text;
        for (int i = 0; i < paragraphs; ++i) {
            if (i > 0)
                text += u'\n';
            switch (pick(6)) {
            case 0:
                text += unspaced(kJapaneseSentences, 2 + pick(30));
                break;
            case 1:
                text += unspaced(kChineseSentences, 2 + pick(30));
                break;
            case 2:
                text += thai();
                break;
            case 3:
                text += emoji();
                break;
            case 4:
                // A paragraph of two scripts, side by side.
                text += english() + (pick(2) == 0 ? QString() : QStringLiteral(" ")) +
                        unspaced(kJapaneseSentences, 1 + pick(4)) + english();
                break;
            default:
                text += english();
            }
        }
        return text;
    }

private:
    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(m_random); }

    QString english() {
        QString text;
        for (int sentence = 1 + pick(8); sentence > 0; --sentence) {
            QStringList words{QStringLiteral("The")};
            for (int i = 2 + pick(12); i > 0; --i)
                words.append(kEnglishWords[pick(static_cast<int>(kEnglishWords.size()))]);
            text += words.join(u' ') + QStringLiteral(".?!")[pick(3)] + u' ';
        }
        return text;
    }

    QString unspaced(const QStringList& sentences, int count) {
        QString text;
        for (int i = 0; i < count; ++i)
            text += sentences[pick(static_cast<int>(sentences.size()))];
        return text;
    }

    QString thai() {
        QStringList phrases;
        for (int i = 1 + pick(12); i > 0; --i)
            phrases.append(kThaiPhrases[pick(static_cast<int>(kThaiPhrases.size()))]);
        return phrases.join(u' ');
    }

    // A run of emoji families, at times 150 of them (4,500 tokens).
    QString emoji() {
        const int count = pick(3) == 0 ? 150 : 1 + pick(120);
        QString text = QStringLiteral("Reactions: ");
        for (int i = 0; i < count; ++i)
            text += pick(3) == 0 ? kFamily : kTonedFamily;
        return text;
    }

    std::mt19937& m_random;
};

bool isSentenceEnd(const QString& text, qsizetype i) {
    static const QStringList abbreviations{
        QStringLiteral("Dr."),  QStringLiteral("no."),  QStringLiteral("U.S."),  QStringLiteral("e.g."),
        QStringLiteral("Inc."), QStringLiteral("Gov."), QStringLiteral("Ph.D."), QStringLiteral("al.")};
    const QChar c = text[i];
    if (c == u'\n' || c == u'。' || c == u'！' || c == u'？')
        return true;
    if (c != u'.' && c != u'!' && c != u'?')
        return false;
    if (i + 1 < text.size() && !text[i + 1].isSpace())
        return false;
    // Stops standing alone (". . .") end nothing.
    qsizetype before = i;
    while (before > 0 && text[before - 1] == u'.')
        --before;
    if (before == 0 || text[before - 1].isSpace())
        return false;
    return std::none_of(abbreviations.begin(), abbreviations.end(), [&](const QString& abbreviation) {
        return QStringView(text).first(i + 1).endsWith(abbreviation) &&
               (i + 1 == abbreviation.size() || text[i - abbreviation.size()].isSpace());
    });
}

// What is wrong with the passages of `text` cut at `size` characters; empty
// when nothing. Every word comes back once, whole, in order; every number
// and address whole; a passage ends at a sentence's end unless that
// sentence is longer than a passage, and never after an abbreviation.
std::string passageFault(const QString& text, const QStringList& passages, qsizetype size) {
    const std::vector<Word> words = wordsOf(text);
    QStringList passageKeys;
    for (const QString& passage : passages) {
        if (GraphemeBoundaries(passage).count() > size)
            return "a passage longer than " + std::to_string(size) + ": " + passage.toStdString();
        passageKeys += keysOf(wordsOf(passage));
    }
    const QStringList keys = keysOf(words);
    if (passageKeys != keys) {
        qsizetype at = 0;
        while (at < keys.size() && at < passageKeys.size() && keys[at] == passageKeys[at])
            ++at;
        return "words lost, split or glued: " + passageKeys.mid(at, 3).join(u' ').toStdString() +
               " instead of " + keys.mid(at, 3).join(u' ').toStdString();
    }
    for (const Token& token : tokensOf(text)) {
        const QString whole = text.mid(token.first, token.last - token.first);
        qsizetype found = 0;
        for (const QString& passage : passages)
            found += passage.count(whole);
        if (found < text.count(whole))
            return "a number or an address split: " + whole.toStdString();
    }
    // Each passage's end in the text, by the words it holds.
    std::size_t next = 0;
    for (const QString& passage : passages) {
        next += wordsOf(passage).size();
        if (next == 0 || next >= words.size())
            continue;
        // After its last word, what the passage ends with (stops, brackets).
        const Word& lastWord = words[next - 1];
        const QString lastText = text.mid(lastWord.first, lastWord.last - lastWord.first);
        const QString tail = passage.mid(passage.lastIndexOf(lastText) + lastText.size()).simplified();
        qsizetype end = lastWord.last;
        for (const QChar c : tail) {
            while (end < text.size() && text[end].isSpace() && !c.isSpace())
                ++end;
            if (end < text.size() && (text[end] == c || (c.isSpace() && text[end].isSpace())))
                ++end;
        }
        qsizetype after = end;
        while (after < text.size() && text[after] != u'\n' && text[after].isSpace())
            ++after;
        if (isSentenceEnd(text, end - 1) || after == text.size() || text[after] == u'\n')
            continue;
        qsizetype from = end - 1;
        while (from > 0 && !isSentenceEnd(text, from - 1))
            --from;
        qsizetype to = end;
        while (to < text.size() && !isSentenceEnd(text, to))
            ++to;
        const QString sentence = text.mid(from, to + 1 - from).trimmed();
        if (GraphemeBoundaries(sentence).count() <= size)
            return "a passage ends inside the sentence " + sentence.toStdString() +
                   " at: " + text.mid(end - 20, 20).toStdString() + " | " + text.mid(end, 20).toStdString();
    }
    return {};
}

// Texts in Chinese, Japanese, Thai and English, side by side, with numbers and
// addresses inside sentences of scripts written without spaces, emoji
// families and runs of stops:
// - the passages the vector store embeds keep every word, number and
//   address whole and end at the sentence ends of their script ("。",
//   "！", "？", a stop before a space, but not an abbreviation's);
// - the windows chunk-and-process sends fit, start and end at words, never
//   inside a number or an address, share at most the designed overlap and
//   are never mostly overlap, even where a window of emoji families holds a
//   token a character or more.
TEST(GeneratedTexts, PassagesAndWindowsKeepSentencesNumbersAndAddressesWhole) {
    std::mt19937 random(85);
    struct Context {
        int windowTokens;
        qint64 budget;
    };
    const Context contexts[] = {{2750, 3056}, {700, 800}};
    for (int round = 0; round < 40; ++round) {
        TextWriter writer(random);
        const QString text = writer.write(2 + round % 12);
        SCOPED_TRACE("text " + std::to_string(round) + ": " + text.left(200).toStdString());
        for (const int size : {512, 120, 60})
            EXPECT_EQ(
                passageFault(text,
                             TextChunker::chunk(text, {QStringLiteral("\n"), QStringLiteral(".")}, size, 0),
                             size),
                std::string())
                << "passages of " << size;
        const QString cleaned = LLM::cleanText(text);
        for (const Context& context : contexts) {
            auto model = std::make_shared<ScriptedModel>();
            model->limit = context.windowTokens;
            model->tokenBudget = context.budget;
            model->countOf = test::byteFallbackTokens;
            const QStringList windows = test::await(windowsSent(model, text));
            EXPECT_EQ(windowFault(cleaned, windows, context.budget), std::string())
                << "windows of " << context.windowTokens << " tokens";
        }
    }
}

// --- emoji pages, sent about once --------------------------------------------------

// Tokens as a vocabulary unlike any estimate by characters counts them: a
// run of ASCII letters a token per three, every digit and punctuation mark
// a token, an emoji six, a joiner or a skin tone five (a family of four
// joined by three is 39, where bytes would make 25), any other character
// two (a Japanese one, where bytes would make three).
qint64 standInTokens(const QString& text) {
    qint64 tokens = 0;
    qint64 letters = 0;
    const auto endLetters = [&] {
        tokens += (letters + 2) / 3;
        letters = 0;
    };
    for (const char32_t code : text.toUcs4()) {
        const bool letter = (code >= U'a' && code <= U'z') || (code >= U'A' && code <= U'Z');
        if (letter) {
            ++letters;
            continue;
        }
        endLetters();
        if (code == U' ' || code == U'\n')
            continue;
        if (code < 0x80)
            tokens += 1;
        else if (code == 0x200D || (code >= 0x1F3FB && code <= 0x1F3FF))
            tokens += 5;
        else if (code >= 0x10000)
            tokens += 6;
        else
            tokens += 2;
    }
    endLetters();
    return tokens;
}

// A loopback llama.cpp server of `contextSize` tokens whose tokenizer is
// the stand-in above, answering every completion with "ok".
void serveStandInModel(test::LlamaTestServer& server, int contextSize) {
    server.setResponder("/props", [contextSize](const std::string&) {
        return test::LlamaTestServer::Reply::json(
            200, R"({"default_generation_settings":{"n_ctx":)" + std::to_string(contextSize) +
                     R"(,"n_predict":-1},"total_slots":1,"build_info":"b4747-c392e509"})");
    });
    server.setResponder("/tokenize", test::tokenizer([](const QString& content, bool addSpecial) {
                            return standInTokens(content) + (addSpecial ? 1 : 0);
                        }));
    server.setReply("/completion",
                    test::LlamaTestServer::Reply::events({test::llamaEvent(QStringLiteral("ok"), true)}));
}

// A family of three or four, different for every `n`.
QString familyNumber(int n) {
    const char32_t members[] = {U'\U0001F468', U'\U0001F469', U'\U0001F467', U'\U0001F466'};
    std::u32string family{members[n % 4], U'\u200D', members[n / 4 % 4], U'\u200D', members[n / 16 % 4]};
    if (n % 3 != 0)
        family += std::u32string{U'\u200D', members[n / 64 % 4]};
    return QString::fromUcs4(family.c_str());
}

// A family of three with skin tones, different for every `n` below 500.
QString tonedFamilyNumber(int n) {
    const char32_t parents[] = {U'\U0001F468', U'\U0001F469', U'\U0001F9D1', U'\U0001F474'};
    const auto tone = [](int k) { return char32_t(0x1F3FB + k % 5); };
    return QString::fromUcs4(std::u32string{parents[n / 125 % 4], tone(n), U'\u200D', U'\U0001F469',
                                            tone(n / 5), U'\u200D', U'\U0001F467', tone(n / 25)}
                                 .c_str());
}

// Emoji-dense texts and texts that mix emoji with English and Japanese, each
// passage numbered so every window's place is plain.
std::vector<std::pair<std::string, QString>> emojiTexts() {
    QString numbered; // "1. 👨‍👩‍👧‍👦 2. ...": some 7,200 characters
    for (int i = 1; numbered.size() < 7196; ++i)
        numbered += QStringLiteral("%1. ").arg(i) + familyNumber(i) + u' ';
    QString dense; // families with skin tones, nothing between them
    for (int i = 0; i < 400; ++i)
        dense += tonedFamilyNumber(i);
    QString mixed; // English paragraphs with runs of families between them
    for (int paragraph = 0; paragraph < 12; ++paragraph) {
        for (int i = 0; i < 8; ++i)
            mixed += QStringLiteral("Reader %1.%2 wrote that the floating farm grew again this year. ")
                         .arg(paragraph)
                         .arg(i);
        mixed += QStringLiteral("\nReactions: ");
        for (int i = 0; i < 10 + 15 * (paragraph % 3); ++i)
            mixed += familyNumber(paragraph * 50 + i);
        mixed += u'\n';
    }
    QString scripts; // Japanese and English sentences and families, side by side
    for (int i = 0; i < 60; ++i)
        scripts +=
            QStringLiteral("浮体式の風車%1号は海の上で電気を作る。Turbine %1 delivered power. ").arg(i) +
            tonedFamilyNumber(i) + tonedFamilyNumber(i + 1) + u' ';
    return {{"numbered families", numbered.trimmed()},
            {"families with skin tones", dense},
            {"English with runs of families", mixed.trimmed()},
            {"Japanese, English and families", scripts.trimmed()}};
}

// The windows the local model is sent for `text`, counted by its server.
QCoro::Task<QStringList> localWindows(int port, QString text) {
    auto llama = std::make_shared<Llama>(LLMModel::zephyr,
                                         QString::fromLatin1(SummarizationTexts::kSummaryPrompt), port);
    const LLM llm(llama);
    const QList<LLM::ResponsePacket> packets =
        co_await llm.chunkAndProcess(std::move(text), 0, StopFlag(), {});
    QStringList windows;
    for (const LLM::ResponsePacket& packet : packets)
        windows.append(packet.chunk);
    co_return windows;
}

// Emoji pages are sent about once, whatever the server's context: with a
// tokenizer whose costs differ from every estimate by characters, the
// windows of emoji-dense and mixed texts all fit, leave nothing out, share
// no more than the designed 60 tokens or a quarter of a window, none lies
// within another, and together they hold at most 1.3 times the text.
TEST(GeneratedTexts, EmojiPagesAreSentAboutOnce) {
    for (const auto& [name, text] : emojiTexts()) {
        const QString cleaned = LLM::cleanText(text);
        const qsizetype textBytes = cleaned.toUtf8().size();
        for (const int contextSize : {2048, 4096, 8192, 16384}) {
            SCOPED_TRACE(name + ", a context of " + std::to_string(contextSize));
            test::LlamaTestServer server;
            serveStandInModel(server, contextSize);
            Llama llama(LLMModel::zephyr, QString::fromLatin1(SummarizationTexts::kSummaryPrompt),
                        server.port());
            const std::optional<qint64> budget = test::await(llama.chunkTokenBudget());
            ASSERT_TRUE(budget.has_value());
            const QStringList windows = test::await(localWindows(server.port(), text));
            ASSERT_FALSE(windows.isEmpty());

            qsizetype sentBytes = 0;
            std::vector<std::pair<qsizetype, qsizetype>> placed; // [first, last) in the cleaned text
            for (const QString& window : windows) {
                const std::string shown = window.left(60).toStdString();
                sentBytes += window.toUtf8().size();
                const qint64 tokens = standInTokens(window);
                if (GraphemeBoundaries(window).count() > 1) {
                    EXPECT_LE(tokens, *budget) << "over the budget: " << shown;
                }
                const qsizetype first = cleaned.indexOf(window, placed.empty() ? 0 : placed.back().first + 1);
                if (first < 0) {
                    ADD_FAILURE() << "no stretch of the text, or not after the window before: " << shown;
                    continue;
                }
                const qsizetype last = first + window.size();
                if (!placed.empty()) {
                    const auto [beforeFirst, beforeLast] = placed.back();
                    EXPECT_FALSE(last <= beforeLast) << "within the window before: " << shown;
                    EXPECT_TRUE(cleaned.mid(beforeLast, std::max<qsizetype>(first - beforeLast, 0))
                                    .trimmed()
                                    .isEmpty())
                        << "a gap before: " << shown;
                    if (first < beforeLast) {
                        const qint64 shared = standInTokens(cleaned.mid(first, beforeLast - first));
                        const qint64 before =
                            standInTokens(cleaned.mid(beforeFirst, beforeLast - beforeFirst));
                        // A token or two over where the tokenizer counts a cut word apart.
                        EXPECT_LE(shared, LLM::kOverlapTokens + 2) << shown;
                        EXPECT_LE(4 * shared, std::min(tokens, before) + 8) << "mostly overlap: " << shown;
                    }
                }
                placed.emplace_back(first, last);
            }
            ASSERT_FALSE(placed.empty());
            EXPECT_TRUE(cleaned.left(placed.front().first).trimmed().isEmpty());
            EXPECT_TRUE(cleaned.mid(placed.back().second).trimmed().isEmpty());
            EXPECT_LE(sentBytes, textBytes * 13 / 10)
                << windows.size() << " windows of " << sentBytes << " bytes for " << textBytes;
        }
    }
}

} // namespace
} // namespace kavro
