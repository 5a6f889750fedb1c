// The web page text extractor, on two pages made of every input.
//
// The input's bytes as a page, in any declared encoding: the same page gives
// the same title and text every time; the text keeps "&", "<" and ">" escaped
// and nothing else; and entities never grow the text: apart from line feeds,
// it holds at most five characters (the longest escape) for each byte of the
// page, and the title at most one. Line feeds are not text but layout, the
// breaks the extractor writes between blocks, and blocks come from the parser
// as well as from the page (">" alone is a paragraph the parser supplies, and
// comes out as a paragraph break before "&gt;"), so they are not counted
// against the page's bytes; what they must do is the second page's property.
//
// The input's bytes read as words and what stands between them: letters, and
// separators drawn from a table of whitespace, block elements (which start a
// new line), and inline elements (which never split a word). The text's words
// are exactly the page's: two words with whitespace or a block between them
// come out apart, however the blocks nest, and a word split only by inline
// elements comes out whole. A page whose block break left no line feed (or any
// break) between its neighbours' words fails this, where the first page's
// counts cannot see it.

#include "fuzz_support.h"

#include "summarization/html_text_extractor.h"

#include <QRegularExpression>
#include <QList>
#include <QStringList>

#include <array>
#include <optional>
#include <string_view>
#include <utility>

using namespace kavro;
using namespace kavro::fuzz;

namespace {

// No encoding (the page's own declaration), common ones, one with two bytes a
// character, and one the converter does not know.
constexpr std::array<const char*, 7> kEncodings{"",         "utf-8",     "iso-8859-1",      "windows-1252",
                                                "utf-16le", "shift_jis", "no-such-encoding"};

constexpr qsizetype kLongestEscape = 5; // "&amp;"

std::optional<HTMLTextExtractor::Page> extract(const QByteArray& html, const QByteArray& encoding) {
    try {
        return HTMLTextExtractor::extract(html, encoding);
    } catch (const HTMLParseError&) {
        return std::nullopt;
    }
}

// Every "&" starts one of the three escapes, and "<" and ">" appear only escaped.
bool onlyEscapes(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'<' || c == u'>')
            return false;
        if (c == u'&') {
            const QStringView rest = QStringView(text).mid(i);
            if (!rest.startsWith(u"&amp;") && !rest.startsWith(u"&lt;") && !rest.startsWith(u"&gt;"))
                return false;
        }
    }
    return true;
}

// What may stand between two words of the second page.
enum class Between { space, block, inlineStart, inlineEnd };
struct Separator {
    Between kind;
    std::string_view html; // for an inline end: the element's name
};

// Blocks by their start tags only, and never inside an open inline element:
// the parser ends a block at an end tag it did not expect (`<span><p>a</span>b`
// puts "b" after the paragraph), or drops it (`a</p>b`, where a browser makes
// an empty paragraph), and both are the parser's structure to follow, not
// a break lost or made.
constexpr std::array<Separator, 18> kSeparators{{
    {Between::space, " "},
    {Between::space, "\n"},
    {Between::space, "\t"},
    {Between::block, "<p>"},
    {Between::block, "<div>"},
    {Between::block, "<li>"},
    {Between::block, "<h2>"},
    {Between::block, "<blockquote>"},
    {Between::block, "<br>"},
    {Between::block, "<section>"},
    {Between::inlineStart, "b"},
    {Between::inlineStart, "span"},
    {Between::inlineStart, "em"},
    {Between::inlineStart, "a"},
    {Between::inlineEnd, ""},
    {Between::inlineEnd, ""},
    {Between::inlineEnd, ""},
    {Between::inlineEnd, ""},
}};

// Past some depth the parser stops nesting; the page stays below it.
constexpr qsizetype kLongestWordsPage = 96;

struct WordsPage {
    QByteArray html;
    QStringList words;
};

// Even bytes are letters, odd ones separators.
WordsPage wordsPage(const QByteArray& bytes) {
    WordsPage page;
    QString word;
    QList<QByteArray> openInline;
    const auto endWord = [&] {
        if (!word.isEmpty())
            page.words.append(std::exchange(word, QString()));
    };
    const auto closeInline = [&] { page.html += "</" + openInline.takeLast() + '>'; };
    for (const char c : bytes.left(kLongestWordsPage)) {
        const auto value = static_cast<unsigned char>(c);
        if (value % 2 == 0) {
            const char letter = static_cast<char>('a' + (value / 2) % 26);
            page.html += letter;
            word += QLatin1Char(letter);
            continue;
        }
        const Separator& separator = kSeparators[(value / 2) % kSeparators.size()];
        const QByteArray html(separator.html.data(), static_cast<qsizetype>(separator.html.size()));
        switch (separator.kind) {
        case Between::space:
            page.html += html;
            endWord();
            break;
        case Between::block:
            while (!openInline.isEmpty())
                closeInline();
            page.html += html;
            endWord();
            break;
        case Between::inlineStart:
            page.html += '<' + html + (html == "a" ? " href=x>" : ">");
            openInline.append(html);
            break;
        case Between::inlineEnd:
            if (!openInline.isEmpty())
                closeInline();
            break;
        }
    }
    endWord();
    return page;
}

void checkWords(const QByteArray& bytes) {
    const WordsPage page = wordsPage(bytes);
    const std::optional<HTMLTextExtractor::Page> extracted = extract(page.html, "utf-8");
    fuzzCheck(extracted.has_value(), "a page of words parses", page.html);
    const QStringList words = extracted->text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    fuzzCheck(words == page.words, "the text's words are the page's: none glued across a break, none split",
              page.html + "\n  gave: " + extracted->text.toUtf8());
}

} // namespace

KAVRO_FUZZ_QUIET_INITIALIZER

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const QByteArray encoding(
        kEncodings[static_cast<std::size_t>(input.integer(0, static_cast<int>(kEncodings.size()) - 1))]);
    const QByteArray html = input.rest();
    checkWords(html);

    const std::optional<HTMLTextExtractor::Page> page = extract(html, encoding);
    const std::optional<HTMLTextExtractor::Page> again = extract(html, encoding);
    fuzzCheck(page.has_value() == again.has_value(), "the same page parses every time", html);
    if (!page)
        return 0;
    fuzzCheck(page->text == again->text && page->title == again->title, "the same page gives the same text",
              html);
    fuzzCheck(onlyEscapes(page->text), "the text holds no markup and no bare ampersand", page->text);
    fuzzCheck(page->text.size() - page->text.count(u'\n') <= kLongestEscape * html.size(),
              "entities never grow the text", html);
    fuzzCheck(page->title.size() <= html.size(), "entities never grow the title", html);
    return 0;
}
