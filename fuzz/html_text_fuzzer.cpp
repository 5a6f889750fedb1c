// The web page text extractor on any bytes in any declared encoding: the same
// page gives the same title and text every time; the text keeps "&", "<" and
// ">" escaped and nothing else; and no page grows into more text than five
// characters (the longest escape) for each of its bytes, whatever entities
// it holds, while the title holds no more characters than the page has bytes.
// Line feeds are left out of that count: they stand for the page's blocks,
// and the parser supplies blocks a page leaves out (">" alone is a paragraph).

#include "fuzz_support.h"

#include "summarization/html_text_extractor.h"

#include <array>
#include <optional>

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

} // namespace

KAVRO_FUZZ_QUIET_INITIALIZER

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const QByteArray encoding(
        kEncodings[static_cast<std::size_t>(input.integer(0, static_cast<int>(kEncodings.size()) - 1))]);
    const QByteArray html = input.rest();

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
