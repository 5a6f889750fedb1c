#pragma once

// Where a text may be cut between passages or windows. Best is a word's edge
// at whitespace; then, in a script without spaces between words (or in a long
// run without whitespace), a boundary of Unicode's word rules; then any place
// between two characters. None of them inside a number or an address
// (WholeTokens), unless nothing else is there.
//
//   const CutPoints cuts(text, characters);
//   const auto [start, end] = cuts.junction(nextStart, thisEnd, {thisMayGrow, nextMayGrow}, range);
//
// Positions count characters (GraphemeBoundaries): position p is the place
// before character p. `text` and `characters` must outlive the object. Not
// for sharing between threads (the tokens remember the run last asked about).

#include "llm/text_chunker.h"
#include "llm/whole_tokens.h"

#include <QStringView>

#include <optional>
#include <utility>

namespace kavro {

class GraphemeBoundaries;

class CutPoints final {
public:
    CutPoints(QStringView text, const GraphemeBoundaries& characters);

    // Whether a character is only whitespace: one whitespace unit, or a
    // carriage return + line feed. (A space carrying a combining mark is a
    // character of its own, not whitespace.)
    [[nodiscard]] static bool isWhitespaceCharacter(QStringView character);

    [[nodiscard]] qsizetype count() const;
    [[nodiscard]] bool isWhitespace(qsizetype index) const;

    // The characters of the number or address a cut at `position` would
    // split; none when it splits none.
    [[nodiscard]] std::optional<TextSpan> tokenSplitAt(qsizetype position) const;

    // The first place in [from, to] a window may start: a word start after
    // whitespace, else a word boundary, else any place, none inside a token;
    // none when every place there is inside one.
    [[nodiscard]] std::optional<qsizetype> firstStart(qsizetype from, qsizetype to) const;
    // The last place in [from, to] a window may end, found the same way (a
    // word's end before whitespace first).
    [[nodiscard]] std::optional<qsizetype> lastEnd(qsizetype from, qsizetype to) const;

    // Where a passage longer than a chunk ends: the last cut in
    // (first, limit]; a word's end at whitespace within a hundred characters
    // of the limit (a longer run without any is no word), not after an
    // abbreviation if another is there; else a word boundary that near; else
    // any place outside a token; else, inside a token longer than the
    // passage, a word boundary between two of its words ("&token14=" |
    // "15gvwl"); else the limit.
    [[nodiscard]] qsizetype passageEnd(qsizetype first, qsizetype limit) const;

    // Where the window that ends about `end` and the next one, which starts
    // about `start` (not after `end`), meet: the next one's start and this
    // one's end, as far apart as the stretch they share allows (the earliest
    // start and the latest end there), so they share what they can, or only
    // meet. Where the whole stretch lies inside one token, both meet at the
    // token's end (this window growing) or start (the next one growing),
    // whichever makes a window grow less, within `range` and as far as
    // `mayGrow` allows each (this one's, the next one's characters); else as
    // they were.
    [[nodiscard]] std::pair<qsizetype, qsizetype>
    junction(qsizetype start, qsizetype end, std::pair<qsizetype, qsizetype> mayGrow, TextSpan range) const;

    // The place nearest `middle` to cut a text in two: whitespace, else the
    // end of an unspaced script's sentence, else a word boundary, else any
    // place, none inside a token; else a word boundary inside one; `middle`
    // when there is none.
    [[nodiscard]] qsizetype nearestCut(qsizetype middle) const;

private:
    [[nodiscard]] bool splitsAToken(qsizetype position) const;
    // Whether a word starts at `p`, after whitespace.
    [[nodiscard]] bool isWordStart(qsizetype p) const;
    // Whether a word ends at `p`, before whitespace.
    [[nodiscard]] bool isWordEnd(qsizetype p) const;
    [[nodiscard]] bool onlyWhitespace(qsizetype from, qsizetype to) const;
    // A boundary of Unicode's word rules in [from, to] (the latest when asked,
    // else the earliest), one that splits no token unless told otherwise.
    [[nodiscard]] std::optional<qsizetype> wordBoundary(qsizetype from, qsizetype to, bool latest,
                                                        bool outsideTokens = true) const;

    QStringView m_text;
    const GraphemeBoundaries& m_characters;
    WholeTokens m_tokens;
};

} // namespace kavro
