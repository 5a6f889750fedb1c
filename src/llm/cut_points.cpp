#include "llm/cut_points.h"

#include "llm/grapheme_boundaries.h"
#include "llm/sentence_ends.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

namespace kavro {

namespace {

// How far back an over-long passage looks for whitespace to cut at, so it
// ends with a whole word; a longer run without any is no word (a link, a
// hash) and is cut where it must be.
constexpr qsizetype kLongestWord = 100;

} // namespace

CutPoints::CutPoints(QStringView text, const GraphemeBoundaries& characters)
    : m_text(text)
    , m_characters(characters)
    , m_tokens(text) {}

bool CutPoints::isWhitespaceCharacter(QStringView character) {
    if (character.size() == 1)
        return character[0].isSpace();
    return character == u"\r\n";
}

qsizetype CutPoints::count() const {
    return m_characters.count();
}

bool CutPoints::isWhitespace(qsizetype index) const {
    return isWhitespaceCharacter(m_characters.view(m_text, index, index + 1));
}

std::optional<TextSpan> CutPoints::tokenSplitAt(qsizetype position) const {
    if (position <= 0 || position >= count())
        return std::nullopt;
    const std::optional<WholeTokens::Span> token = m_tokens.splitAt(m_characters.offset(position));
    if (!token)
        return std::nullopt;
    const qsizetype first = m_characters.characterAt(token->first);
    qsizetype last = m_characters.characterAt(token->last);
    if (m_characters.offset(last) < token->last)
        ++last;
    return TextSpan{first, last};
}

bool CutPoints::splitsAToken(qsizetype position) const {
    return tokenSplitAt(position).has_value();
}

bool CutPoints::isWordStart(qsizetype p) const {
    return p > 0 && p < count() && isWhitespace(p - 1) && !isWhitespace(p);
}

bool CutPoints::isWordEnd(qsizetype p) const {
    return p > 0 && p < count() && !isWhitespace(p - 1) && isWhitespace(p);
}

std::optional<qsizetype> CutPoints::firstStart(qsizetype from, qsizetype to) const {
    from = std::max<qsizetype>(from, 0);
    to = std::min(to, count());
    for (qsizetype p = from; p <= to; ++p) {
        if (isWordStart(p))
            return p;
    }
    if (const std::optional<qsizetype> boundary = wordBoundary(from, to, /*latest=*/false))
        return boundary;
    for (qsizetype p = from; p <= to; ++p) {
        if (!splitsAToken(p))
            return p;
    }
    return std::nullopt;
}

std::optional<qsizetype> CutPoints::lastEnd(qsizetype from, qsizetype to) const {
    from = std::max<qsizetype>(from, 0);
    to = std::min(to, count());
    for (qsizetype p = to; p >= from; --p) {
        if (isWordEnd(p))
            return p;
    }
    if (const std::optional<qsizetype> boundary = wordBoundary(from, to, /*latest=*/true))
        return boundary;
    for (qsizetype p = to; p >= from; --p) {
        if (!splitsAToken(p))
            return p;
    }
    return std::nullopt;
}

qsizetype CutPoints::passageEnd(qsizetype first, qsizetype limit) const {
    const qsizetype near = std::max(first + 1, limit - kLongestWord);
    std::optional<qsizetype> afterAbbreviation;
    for (qsizetype p = limit; p >= near; --p) {
        if (!isWhitespace(p) || isWhitespace(p - 1))
            continue;
        if (!SentenceEnds::isAbbreviationBefore(m_text, m_characters.offset(p)))
            return p;
        if (!afterAbbreviation)
            afterAbbreviation = p;
    }
    if (afterAbbreviation)
        return *afterAbbreviation;
    if (const std::optional<qsizetype> boundary = wordBoundary(near, limit, /*latest=*/true))
        return *boundary;
    for (qsizetype p = limit; p > first; --p) {
        if (!splitsAToken(p))
            return p;
    }
    // A run of address characters longer than the passage ("?v=2&token14=...",
    // a minified line): cut between two of its words, not inside one.
    if (const std::optional<qsizetype> boundary =
            wordBoundary(first + 1, limit, /*latest=*/true, /*outsideTokens=*/false))
        return *boundary;
    return limit;
}

std::pair<qsizetype, qsizetype> CutPoints::junction(qsizetype start, qsizetype end,
                                                    std::pair<qsizetype, qsizetype> mayGrow,
                                                    TextSpan range) const {
    std::optional<qsizetype> first = firstStart(start, end);
    const std::optional<qsizetype> last = lastEnd(start, end);
    if (first && last) {
        // Words between them would be in neither window.
        if (*first > *last && !onlyWhitespace(*last, *first))
            first = last;
        return {*first, *last};
    }
    const std::optional<TextSpan> token = tokenSplitAt(start);
    if (!token)
        return {start, end};
    const qsizetype growsNext = start - token->first;
    const qsizetype growsThis = token->last - end;
    const bool before = token->first >= range.first && growsNext <= mayGrow.second;
    const bool after = token->last <= range.last && growsThis <= mayGrow.first;
    if (before && (!after || growsNext <= growsThis))
        return {token->first, token->first};
    if (after)
        return {token->last, token->last};
    return {start, end};
}

qsizetype CutPoints::nearestCut(qsizetype middle) const {
    const auto nearest = [&](auto&& accepts) -> std::optional<qsizetype> {
        for (qsizetype distance = 0; distance <= count(); ++distance) {
            if (middle - distance > 0 && accepts(middle - distance))
                return middle - distance;
            if (middle + distance < count() && accepts(middle + distance))
                return middle + distance;
        }
        return std::nullopt;
    };
    if (const auto cut = nearest([&](qsizetype p) { return isWhitespace(p); }))
        return *cut;
    if (const auto cut = nearest([&](qsizetype p) {
            const QStringView before = m_characters.view(m_text, p - 1, p);
            return before.size() == 1 && SentenceEnds::isUnspacedEnd(m_text, m_characters.offset(p - 1));
        }))
        return *cut;
    std::vector<bool> boundaries(static_cast<std::size_t>(count()) + 1, false);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, m_text.toString());
    for (qsizetype unit = finder.toNextBoundary(); unit >= 0; unit = finder.toNextBoundary()) {
        const qsizetype character = m_characters.characterAt(unit);
        if (m_characters.offset(character) == unit)
            boundaries[static_cast<std::size_t>(character)] = true;
    }
    if (const auto cut =
            nearest([&](qsizetype p) { return boundaries[static_cast<std::size_t>(p)] && !splitsAToken(p); }))
        return *cut;
    if (const auto cut = nearest([&](qsizetype p) { return !splitsAToken(p); }))
        return *cut;
    // All one run of address characters: between two of its words.
    if (const auto cut = nearest([&](qsizetype p) { return boundaries[static_cast<std::size_t>(p)]; }))
        return *cut;
    return middle;
}

bool CutPoints::onlyWhitespace(qsizetype from, qsizetype to) const {
    for (qsizetype i = from; i < to; ++i) {
        if (!isWhitespace(i))
            return false;
    }
    return true;
}

// Only the neighbourhood is segmented: the rules look at a few characters on
// either side.
std::optional<qsizetype> CutPoints::wordBoundary(qsizetype from, qsizetype to, bool latest,
                                                 bool outsideTokens) const {
    constexpr qsizetype kContext = 8;
    if (from > to)
        return std::nullopt;
    const qsizetype sliceFirst = std::max<qsizetype>(from - kContext, 0);
    const qsizetype sliceLast = std::min(to + kContext, m_characters.count());
    const qsizetype unitBase = m_characters.offset(sliceFirst);
    const QString slice = m_characters.view(m_text, sliceFirst, sliceLast).toString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, slice);
    std::optional<qsizetype> found;
    qsizetype character = sliceFirst;
    for (qsizetype unit = finder.toNextBoundary(); unit >= 0; unit = finder.toNextBoundary()) {
        // Word boundaries fall between characters; find which.
        while (character < sliceLast && m_characters.offset(character) - unitBase < unit)
            ++character;
        if (m_characters.offset(character) - unitBase != unit)
            continue;
        if (unit == 0 && sliceFirst > 0)
            continue; // the slice's own start says nothing about the text
        if (character == sliceLast && sliceLast < m_characters.count())
            continue;
        if (character < from || character > to || (outsideTokens && splitsAToken(character)))
            continue;
        found = character;
        if (!latest)
            break;
    }
    return found;
}

} // namespace kavro
