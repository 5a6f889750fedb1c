#pragma once

// Where a sentence ends, in the scripts chunking meets: the full stop before
// whitespace (but not an abbreviation's, nor stops standing alone as dot
// leaders do), "!" and "?" and the full stops of other scripts before
// whitespace, and the sentence marks of scripts written without spaces
// ("。", "！", "？"), which need none after them.
//
//   if (SentenceEnds::isUnspacedEnd(text, offset)) ...
//
// Offsets are UTF-16 units of `text`. Pure; safe on any thread.

#include <QChar>
#include <QStringView>

namespace kavro {

struct SentenceEnds final {
    // Whether the word ending at `end` (its last unit a full stop) is a common
    // abbreviation ("Dr.", "no.", "fig.", "Inc.", "Gov.", "U.S.", "e.g.",
    // "Ph.D.", "et al."), after which a sentence goes on.
    [[nodiscard]] static bool isAbbreviationBefore(QStringView text, qsizetype end);
    // Whether the full stop at `offset` ends a run of stops with whitespace (or
    // nothing) before it (". . .", a dot leader): no sentence's end.
    [[nodiscard]] static bool standsAlone(QStringView text, qsizetype offset);
    // Whether the unit at `offset` is a sentence mark of a script written
    // without spaces ("。", "！", "？"); a full-width point before a digit is
    // a decimal point.
    [[nodiscard]] static bool isUnspacedEnd(QStringView text, qsizetype offset);
    // Whether `c` ends a sentence when whitespace follows it: "!", "?", the
    // danda, the Arabic question mark and full stop, the Ethiopic, Myanmar and
    // Khmer full stops.
    [[nodiscard]] static bool isSpacedEnd(QChar c);
    // Whether `c` closes what a sentence opened (a bracket, a quote), and so
    // goes with the sentence that ends before it.
    [[nodiscard]] static bool closes(QChar c);
};

} // namespace kavro
