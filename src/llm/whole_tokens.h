#pragma once

// The numbers and addresses of a text, which a cut between passages or
// windows must never split: "2.05", "1,234.5", "２０３０", "v2.1.3",
// "https://example.org/ja/a.b?x=1.5", "editor@example.org",
// "example.org/zh/report.html", the numbers of a Japanese address
// ("1丁目9番1号", "１－９－１"). Unicode's word rules put boundaries inside
// most of them (at "/", ":", "@", and "." between letters), and in a script
// written without spaces they stand with no whitespace around them.
//
// A token is a run of the characters links and numbers are written with
// (ASCII letters, digits and the punctuation of addresses; digits of any
// script with their points and commas; the counters and hyphens of a
// Japanese address's numbers) that holds a point, colon, slash or
// "@" between two letters or digits, or a comma between two digits, or is
// two digits or more; brackets, quotes and a sentence's punctuation at
// either end are no part of it. Plain words are not tokens: whitespace and
// the word rules keep them whole.
//
//   const WholeTokens tokens(text);
//   if (const auto token = tokens.splitAt(offset)) ...   // [first, last) in UTF-16 units
//
// Works out the run around a place when asked and remembers the last one, so
// asking about every place of a long run costs one pass over it. Not for
// sharing between threads.

#include <QStringView>

#include <optional>

namespace kavro {

class WholeTokens final {
public:
    // UTF-16 offsets [first, last) of one token.
    struct Span {
        qsizetype first = 0;
        qsizetype last = 0;
    };

    // `text` must outlive this object.
    explicit WholeTokens(QStringView text);

    // The token a cut before UTF-16 offset `offset` would split; none when
    // the cut splits none (at a token's edge, or outside every token).
    [[nodiscard]] std::optional<Span> splitAt(qsizetype offset) const;

private:
    // The run of token characters holding units `offset - 1` and `offset`,
    // and the token in it, if any.
    struct Run {
        qsizetype first = -1;
        qsizetype last = -1;
        std::optional<Span> token;
    };

    [[nodiscard]] Run runAround(qsizetype offset) const;

    QStringView m_text;
    mutable Run m_last;
};

} // namespace kavro
