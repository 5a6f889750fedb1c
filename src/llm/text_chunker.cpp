#include "llm/text_chunker.h"

#include "llm/grapheme_boundaries.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace kavro {

namespace {

// Tells whether a character (one grapheme cluster) is one of a set of
// separator characters, comparing canonical forms. ASCII characters are their
// own canonical form and equal only themselves, so they are answered from a
// table; others are normalised, and only when they are short enough to be
// equivalent to a separator at all (no canonically equivalent text is longer
// than twice the decomposed form in UTF-16 units).
class SeparatorSet final {
public:
    explicit SeparatorSet(const QStringList& separators) {
        for (const QString& separator : separators) {
            if (separator.isEmpty())
                continue;
            const QString decomposed = separator.normalized(QString::NormalizationForm_D);
            if (decomposed.size() == 1 && decomposed[0].unicode() < 0x80)
                m_ascii[decomposed[0].unicode()] = true;
            m_decomposed.append(decomposed);
            m_longestCandidate = std::max(m_longestCandidate, 2 * decomposed.size());
        }
    }

    [[nodiscard]] bool isEmpty() const { return m_decomposed.isEmpty(); }

    [[nodiscard]] bool contains(QStringView character) const {
        if (character.size() == 1 && character[0].unicode() < 0x80)
            return m_ascii[character[0].unicode()];
        if (character.size() > m_longestCandidate)
            return false;
        return m_decomposed.contains(character.toString().normalized(QString::NormalizationForm_D));
    }

private:
    std::array<bool, 128> m_ascii{};
    QStringList m_decomposed;
    qsizetype m_longestCandidate = 0;
};

// A character that is only whitespace: one whitespace unit, or a carriage
// return + line feed. (A space carrying a combining mark is a character of
// its own, not whitespace.)
bool isWhitespace(QStringView character) {
    if (character.size() == 1)
        return character[0].isSpace();
    return character == u"\r\n";
}

// Whitespace at character `index` of a segmented text.
class WhitespaceMap final {
public:
    WhitespaceMap(QStringView text, const GraphemeBoundaries& characters)
        : m_text(text)
        , m_characters(characters) {}

    [[nodiscard]] bool at(qsizetype index) const {
        return isWhitespace(m_characters.view(m_text, index, index + 1));
    }

private:
    QStringView m_text;
    const GraphemeBoundaries& m_characters;
};

// How far back an over-long piece looks for whitespace to cut at, so a chunk
// ends with a whole word; a longer run without any is no word (a link, a
// hash) and is cut where it must be.
constexpr qsizetype kLongestWord = 100;

// The pieces between separators: a whitespace separator ends a piece and is
// dropped, any other ends the piece it closes, but only where whitespace or
// the end of the text follows it (a full stop inside a number or an address
// ends no sentence); whitespace at either end of a piece is trimmed and empty
// pieces are dropped.
std::deque<TextSpan> piecesOf(QStringView text, const GraphemeBoundaries& characters,
                              const SeparatorSet& separators, const WhitespaceMap& whitespace) {
    std::deque<TextSpan> pieces;
    qsizetype first = -1; // the first character of the current piece that is not whitespace
    qsizetype last = -1;  // one past its last such character
    const auto endPiece = [&] {
        if (first >= 0)
            pieces.push_back(TextSpan{first, last});
        first = -1;
    };
    const qsizetype count = characters.count();
    for (qsizetype i = 0; i < count; ++i) {
        const bool blank = whitespace.at(i);
        const bool endsPiece = !separators.isEmpty() && (blank || i + 1 == count || whitespace.at(i + 1)) &&
                               separators.contains(characters.view(text, i, i + 1));
        if (endsPiece) {
            if (!blank) {
                if (first < 0)
                    first = i;
                last = i + 1;
            }
            endPiece();
        } else if (!blank) {
            if (first < 0)
                first = i;
            last = i + 1;
        }
    }
    endPiece();
    return pieces;
}

// What joins two pieces that stood apart in the text: the first whitespace
// separator between them (a line feed), else one of the whitespace
// characters that stood there (a space), else nothing. Of those, the one
// that keeps both neighbours the characters they were: the last when it is a
// control (a mark after a tab stays a character of its own), else the first
// (a prepended mark before a space stays with nothing).
QStringView jointBetween(QStringView text, const GraphemeBoundaries& characters,
                         const SeparatorSet& separators, qsizetype after, qsizetype before) {
    QStringView first;
    QStringView last;
    for (qsizetype i = after; i < before; ++i) {
        const QStringView character = characters.view(text, i, i + 1);
        if (!isWhitespace(character))
            continue;
        if (separators.contains(character))
            return character;
        if (first.isEmpty())
            first = character;
        last = character;
    }
    if (last.isEmpty())
        return {};
    return last[0].category() == QChar::Other_Control ? last : first;
}

// The chunk being packed: its text and its length in characters.
struct ChunkText {
    QString text;
    qsizetype length = 0;
    qsizetype lastCharacter = -1; // where in the source its last piece ended; -1 when none

    [[nodiscard]] bool isEmpty() const { return length == 0; }

    // Keeps only the last `count` characters.
    void keepLast(qsizetype count) {
        if (count <= 0) {
            text.clear();
            length = 0;
            return;
        }
        const GraphemeBoundaries own(text);
        const qsizetype from = std::max<qsizetype>(own.count() - count, 0);
        text = text.mid(own.offset(from));
        length = own.count() - from;
    }
};

// The edges of the windows chunk() gives, moved to word boundaries.
class WordEdges final {
public:
    WordEdges(QStringView text, const GraphemeBoundaries& characters, qsizetype reach)
        : m_text(text)
        , m_characters(characters)
        , m_whitespace(text, characters)
        , m_reach(reach) {}

    [[nodiscard]] bool isWhitespace(qsizetype index) const { return m_whitespace.at(index); }

    // The nearest word start at or after `position`, within reach.
    [[nodiscard]] qsizetype start(qsizetype position) const {
        const qsizetype limit = std::min(position + m_reach, m_characters.count());
        for (qsizetype p = position; p <= limit; ++p) {
            if (p > 0 && p < m_characters.count() && m_whitespace.at(p - 1) && !m_whitespace.at(p))
                return p;
        }
        return wordBoundary(position, position, limit);
    }

    // The nearest word end at or before `position`, within reach.
    [[nodiscard]] qsizetype end(qsizetype position) const {
        const qsizetype limit = std::max<qsizetype>(position - m_reach, 0);
        for (qsizetype p = position; p >= limit; --p) {
            if (p > 0 && p < m_characters.count() && !m_whitespace.at(p - 1) && m_whitespace.at(p))
                return p;
        }
        return wordBoundary(position, limit, position, /*latest=*/true);
    }

private:
    // A boundary of Unicode's word rules in [from, to] (the latest when asked,
    // else the earliest), for scripts written without spaces; `fallback` when
    // none is there. Only the neighbourhood is segmented: the rules look at a
    // few characters on either side.
    [[nodiscard]] qsizetype wordBoundary(qsizetype fallback, qsizetype from, qsizetype to,
                                         bool latest = false) const {
        constexpr qsizetype kContext = 8;
        const qsizetype sliceFirst = std::max<qsizetype>(from - kContext, 0);
        const qsizetype sliceLast = std::min(to + kContext, m_characters.count());
        const qsizetype unitBase = m_characters.offset(sliceFirst);
        const QString slice = m_characters.view(m_text, sliceFirst, sliceLast).toString();
        QTextBoundaryFinder finder(QTextBoundaryFinder::Word, slice);
        qsizetype found = -1;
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
            if (character < from || character > to)
                continue;
            found = character;
            if (!latest)
                break;
        }
        return found >= 0 ? found : fallback;
    }

    QStringView m_text;
    const GraphemeBoundaries& m_characters;
    WhitespaceMap m_whitespace;
    qsizetype m_reach;
};

// Fixed windows of `size` tokens of `length` characters each, the next one
// starting `size - overlap` tokens on: window k holds tokens
// [k * step, k * step + size). A new window begins only when a token arrives
// for a full one, so an empty text still gives one.
struct TokenWindows {
    qint64 size = 0;
    qint64 shared = 0; // tokens two neighbouring windows share
    qint64 length = 1;
    qint64 count = 0; // characters
    qint64 step = 1;
    qint64 windows = 0;

    // None when the overlap leaves no step forward.
    static std::optional<TokenWindows> of(qint64 characterCount, int chunkSize, int tokenLength,
                                          int overlap) {
        TokenWindows result;
        result.size = chunkSize;
        result.shared = std::max(overlap, 0);
        if (result.shared >= result.size)
            return std::nullopt;
        result.length = std::max(tokenLength, 1);
        result.count = characterCount;
        result.step = result.size - result.shared;
        const qint64 tokens = (result.count + result.length - 1) / result.length;
        result.windows =
            tokens <= result.size ? 1 : 1 + (tokens - result.size + result.step - 1) / result.step;
        return result;
    }

    // Window k's first and last character (exclusive).
    [[nodiscard]] qint64 first(qint64 k) const { return std::min(k * step * length, count); }
    [[nodiscard]] qint64 last(qint64 k) const { return std::min((k * step + size) * length, count); }
};

} // namespace

QStringList TextChunker::chunk(const QString& text, const QStringList& separators, int chunkSize,
                               int overlap) {
    const qsizetype size = std::max(chunkSize, 1);
    const qsizetype carried = std::max(overlap, 0);
    const GraphemeBoundaries characters(text);
    const SeparatorSet separatorSet(separators);
    const WhitespaceMap whitespace(text, characters);
    std::deque<TextSpan> queue = piecesOf(text, characters, separatorSet, whitespace);

    QStringList result;
    ChunkText current;
    while (!queue.empty()) {
        TextSpan piece = queue.front();
        queue.pop_front();
        if (piece.length() > size) {
            // Cut after the last whole word that fits, if one ends near the limit.
            qsizetype cut = piece.first + size;
            for (qsizetype p = cut; p > piece.first && p >= cut - kLongestWord; --p) {
                if (whitespace.at(p)) {
                    cut = p;
                    break;
                }
            }
            TextSpan rest{cut, piece.last};
            while (rest.first < rest.last && whitespace.at(rest.first))
                ++rest.first;
            piece.last = cut;
            while (piece.last > piece.first && whitespace.at(piece.last - 1))
                --piece.last;
            queue.push_front(rest);
        }
        QStringView joint = current.lastCharacter >= 0 ? jointBetween(text, characters, separatorSet,
                                                                      current.lastCharacter, piece.first)
                                                       : QStringView();
        const qsizetype jointLength = joint.isEmpty() ? 0 : 1;
        if (current.length + jointLength + piece.length() > size) {
            if (!current.isEmpty())
                result.append(current.text);
            if (current.length > carried)
                current.keepLast(carried);
            if (current.isEmpty())
                joint = QStringView();
        }
        if (!joint.isEmpty()) {
            current.text += joint;
            current.length += 1;
        }
        current.text += characters.view(text, piece.first, piece.last);
        current.length += piece.length();
        current.lastCharacter = piece.last;
    }
    if (!current.isEmpty())
        result.append(current.text);
    return result;
}

QStringList TextChunker::chunk(const QString& text, int chunkSize, int tokenLength, int overlap) {
    return chunk(text, GraphemeBoundaries(text), chunkSize, tokenLength, overlap);
}

QStringList TextChunker::chunk(const QString& text, const GraphemeBoundaries& characters, int chunkSize,
                               int tokenLength, int overlap) {
    const auto windows = TokenWindows::of(characters.count(), chunkSize, tokenLength, overlap);
    if (!windows)
        return {};
    QStringList result;
    result.reserve(static_cast<qsizetype>(windows->windows));
    for (qint64 k = 0; k < windows->windows; ++k)
        result.append(characters.view(text, windows->first(k), windows->last(k)).toString());
    return result;
}

std::vector<TextSpan> TextChunker::evenWordWindows(const QString& text, const GraphemeBoundaries& characters,
                                                   TextSpan range, qsizetype count, qsizetype overlap) {
    range.first = std::clamp<qsizetype>(range.first, 0, characters.count());
    range.last = std::clamp<qsizetype>(range.last, range.first, characters.count());
    const qsizetype length = range.length();
    const qsizetype shared = std::max<qsizetype>(overlap, 0);
    if (count <= 1 || length <= shared)
        return {range};

    // One length for all: the shortest at which `count` windows sharing
    // `shared` characters cover the range. Their starts are spread evenly
    // between the range's start and the last one's, so neighbours share at
    // least `shared` characters (a character more where the spread rounds).
    const qsizetype windowLength = (length + (count - 1) * shared + count - 1) / count;
    const qsizetype spread = length - windowLength;
    // Both edges of an overlap move inwards by at most a quarter of it, so
    // half of it is always left.
    const WordEdges edges(text, characters, shared / 4);
    std::vector<TextSpan> result;
    result.reserve(static_cast<std::size_t>(count));
    for (qsizetype k = 0; k < count; ++k) {
        qsizetype first = range.first + k * spread / (count - 1);
        qsizetype last = k + 1 == count ? range.last : first + windowLength;
        if (first > range.first)
            first = edges.start(first);
        if (last < range.last)
            last = std::max(edges.end(last), first);
        // Whitespace at an edge inside the range belongs to neither word.
        while (first > range.first && first < last && edges.isWhitespace(first))
            ++first;
        while (last < range.last && last > first && edges.isWhitespace(last - 1))
            --last;
        // Windows a word or less apart can meet the same words: a window
        // within the one before would only repeat it.
        if (!result.empty() && first >= result.back().first && last <= result.back().last)
            continue;
        result.push_back(TextSpan{first, last});
    }
    return result;
}

qsizetype TextChunker::wordStart(const QString& text, const GraphemeBoundaries& characters,
                                 qsizetype position, qsizetype reach) {
    position = std::clamp<qsizetype>(position, 0, characters.count());
    const WordEdges edges(text, characters, std::max<qsizetype>(reach, 0));
    qsizetype start = position > 0 ? edges.start(position) : position;
    while (start < characters.count() && edges.isWhitespace(start))
        ++start;
    return start;
}

std::optional<std::pair<QString, QString>> TextChunker::halves(const QString& text) {
    const GraphemeBoundaries characters(text);
    const qsizetype count = characters.count();
    if (count < 2)
        return std::nullopt;
    const WhitespaceMap whitespace(text, characters);
    const qsizetype middle = count / 2;
    qsizetype cut = middle;
    for (qsizetype distance = 0; distance < middle; ++distance) {
        if (middle - distance > 0 && whitespace.at(middle - distance)) {
            cut = middle - distance;
            break;
        }
        if (middle + distance < count && whitespace.at(middle + distance)) {
            cut = middle + distance;
            break;
        }
    }
    QString first = characters.view(text, 0, cut).trimmed().toString();
    QString second = characters.view(text, cut, count).trimmed().toString();
    if (first.isEmpty() || second.isEmpty())
        return std::pair{characters.view(text, 0, middle).toString(),
                         characters.view(text, middle, count).toString()};
    return std::pair{std::move(first), std::move(second)};
}

qsizetype TextChunker::wordEnd(const QString& text, const GraphemeBoundaries& characters, qsizetype position,
                               qsizetype reach) {
    position = std::clamp<qsizetype>(position, 0, characters.count());
    const WordEdges edges(text, characters, std::max<qsizetype>(reach, 0));
    qsizetype end = position < characters.count() ? edges.end(position) : position;
    while (end > 0 && edges.isWhitespace(end - 1))
        --end;
    return end;
}

std::vector<TextSpan> TextChunker::wordWindowSpans(const QString& text, const GraphemeBoundaries& characters,
                                                   int chunkSize, int tokenLength, int overlap) {
    const auto windows = TokenWindows::of(characters.count(), chunkSize, tokenLength, overlap);
    if (!windows)
        return {};
    return evenWordWindows(text, characters, TextSpan{0, characters.count()}, windows->windows,
                           windows->shared * windows->length);
}

QStringList TextChunker::wordWindows(const QString& text, const GraphemeBoundaries& characters, int chunkSize,
                                     int tokenLength, int overlap) {
    QStringList result;
    for (const TextSpan& span : wordWindowSpans(text, characters, chunkSize, tokenLength, overlap))
        result.append(characters.view(text, span.first, span.last).toString());
    return result;
}

QStringList TextChunker::chunk(const QString& text, int wordsPerChunk, int overlapWords) {
    const qsizetype perChunk = std::max(wordsPerChunk, 1);
    const qsizetype overlapCount = std::clamp<qsizetype>(overlapWords, 0, perChunk - 1);
    const GraphemeBoundaries characters(text);
    const SeparatorSet lineFeed(QStringList{QStringLiteral("\n")});
    const SeparatorSet space(QStringList{QStringLiteral(" ")});

    // All words in text order, and where each line's words end (empty lines
    // and empty words dropped). The queue of lines is a position in these:
    // joining a short line to the next one, or putting a line's remaining
    // words back as a line of their own, moves indices and copies nothing, so
    // one long line costs no more than many short ones.
    std::vector<QStringView> words;
    std::vector<std::size_t> lineEnds;
    qsizetype wordStart = 0;
    auto endWord = [&](qsizetype end) {
        if (end > wordStart)
            words.push_back(characters.view(text, wordStart, end));
        wordStart = end + 1;
    };
    auto endLine = [&] {
        if (words.size() > (lineEnds.empty() ? 0 : lineEnds.back()))
            lineEnds.push_back(words.size());
    };
    for (qsizetype i = 0; i < characters.count(); ++i) {
        const QStringView character = characters.view(text, i, i + 1);
        if (lineFeed.contains(character)) {
            endWord(i);
            endLine();
        } else if (space.contains(character)) {
            endWord(i);
        }
    }
    endWord(characters.count());
    endLine();

    QStringList result;
    std::vector<QStringView> previousWords; // the words of the most recent chunk
    std::vector<QStringView> chunkWords;
    std::size_t first = 0; // the current line is words [first, lineEnds[line])
    std::size_t line = 0;
    while (line < lineEnds.size()) {
        chunkWords.clear();
        if (!result.isEmpty()) {
            const std::size_t keep = std::min(previousWords.size(), static_cast<std::size_t>(overlapCount));
            chunkWords.assign(previousWords.end() - static_cast<std::ptrdiff_t>(keep), previousWords.end());
        }
        const std::size_t carriedCount = chunkWords.size();
        const std::size_t room = static_cast<std::size_t>(perChunk) - carriedCount;
        const std::size_t available = lineEnds[line] - first;

        if (available < room && line + 1 < lineEnds.size()) {
            ++line; // joined to the next line
            continue;
        }
        const std::size_t taken = std::min(available, room);
        chunkWords.insert(chunkWords.end(), words.begin() + static_cast<std::ptrdiff_t>(first),
                          words.begin() + static_cast<std::ptrdiff_t>(first + taken));
        first += taken;
        if (first == lineEnds[line])
            ++line;

        // Every chunk after the first starts with the carried words and a
        // space, which is all it starts with when nothing is carried.
        QString chunk;
        if (!result.isEmpty() && carriedCount == 0)
            chunk += u' ';
        for (std::size_t k = 0; k < chunkWords.size(); ++k) {
            if (k > 0)
                chunk += u' ';
            chunk += chunkWords[k];
        }
        result.append(chunk);
        previousWords.swap(chunkWords);
    }
    return result;
}

} // namespace kavro
