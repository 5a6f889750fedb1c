#include "llm/text_chunker.h"

#include "llm/grapheme_boundaries.h"

#include <algorithm>
#include <array>
#include <deque>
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

// A stretch of characters [first, last) of the text.
struct Span {
    qsizetype first;
    qsizetype last;
    [[nodiscard]] qsizetype length() const { return last - first; }
};

// A chunk made of stretches of the text that are not contiguous (the
// separators between them are left out).
class SpanChunk final {
public:
    [[nodiscard]] qsizetype length() const { return m_length; }
    [[nodiscard]] bool isEmpty() const { return m_length == 0; }

    void append(Span span) {
        if (span.length() == 0)
            return;
        if (!m_spans.empty() && m_spans.back().last == span.first)
            m_spans.back().last = span.last;
        else
            m_spans.push_back(span);
        m_length += span.length();
    }

    // Keeps only the last `count` characters.
    void keepLast(qsizetype count) {
        SpanChunk kept;
        qsizetype needed = count;
        std::vector<Span> reversed;
        for (auto it = m_spans.rbegin(); it != m_spans.rend() && needed > 0; ++it) {
            const qsizetype take = std::min(needed, it->length());
            reversed.push_back(Span{it->last - take, it->last});
            needed -= take;
        }
        for (auto it = reversed.rbegin(); it != reversed.rend(); ++it)
            kept.append(*it);
        *this = std::move(kept);
    }

    [[nodiscard]] QString text(QStringView source, const GraphemeBoundaries& characters) const {
        QString result;
        qsizetype units = 0;
        for (const Span& span : m_spans)
            units += characters.offset(span.last) - characters.offset(span.first);
        result.reserve(units);
        for (const Span& span : m_spans)
            result.append(characters.view(source, span.first, span.last));
        return result;
    }

private:
    std::vector<Span> m_spans;
    qsizetype m_length = 0;
};

} // namespace

QStringList TextChunker::chunk(const QString& text, const QStringList& separators, int chunkSize,
                               int overlap) {
    const qsizetype size = std::max(chunkSize, 1);
    const qsizetype carried = std::max(overlap, 0);
    const GraphemeBoundaries characters(text);
    const SeparatorSet separatorSet(separators);

    // The pieces between separators, empty ones dropped.
    std::deque<Span> queue;
    qsizetype pieceStart = 0;
    if (!separatorSet.isEmpty()) {
        for (qsizetype i = 0; i < characters.count(); ++i) {
            if (separatorSet.contains(characters.view(text, i, i + 1))) {
                if (i > pieceStart)
                    queue.push_back(Span{pieceStart, i});
                pieceStart = i + 1;
            }
        }
    }
    if (characters.count() > pieceStart)
        queue.push_back(Span{pieceStart, characters.count()});

    QStringList result;
    SpanChunk current;
    while (!queue.empty()) {
        Span piece = queue.front();
        queue.pop_front();
        if (piece.length() > size) {
            queue.push_front(Span{piece.first + size, piece.last});
            piece.last = piece.first + size;
        }
        if (current.length() + piece.length() > size) {
            if (!current.isEmpty())
                result.append(current.text(text, characters));
            if (current.length() > carried)
                current.keepLast(carried);
        }
        current.append(piece);
    }
    if (!current.isEmpty())
        result.append(current.text(text, characters));
    return result;
}

QStringList TextChunker::chunk(const QString& text, int chunkSize, int tokenLength, int overlap) {
    return chunk(text, GraphemeBoundaries(text), chunkSize, tokenLength, overlap);
}

QStringList TextChunker::chunk(const QString& text, const GraphemeBoundaries& characters, int chunkSize,
                               int tokenLength, int overlap) {
    const qint64 size = chunkSize;
    const qint64 shared = std::max(overlap, 0);
    if (shared >= size)
        return {};
    const qint64 length = std::max(tokenLength, 1);
    const qint64 count = characters.count();
    const qint64 tokens = (count + length - 1) / length;
    const qint64 step = size - shared;

    // Chunk k holds tokens [k * step, k * step + size); a new chunk begins only
    // when a token arrives for a full one, so an empty text still gives one.
    const qint64 chunks = tokens <= size ? 1 : 1 + (tokens - size + step - 1) / step;
    QStringList result;
    result.reserve(static_cast<qsizetype>(chunks));
    for (qint64 k = 0; k < chunks; ++k) {
        const qint64 first = std::min(k * step * length, count);
        const qint64 last = std::min((k * step + size) * length, count);
        result.append(characters.view(text, first, last).toString());
    }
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
