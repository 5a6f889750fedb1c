#pragma once

// The summaries' lower-case texts cut into tokens and counted once, so a
// typed query is found through the few distinct tokens that hold it instead
// of by reading every summary's text again.
//
// A token is a longest run of word bytes (ASCII letters or digits, or bytes
// of a non-ASCII character: UTF-8 from 0x80 up) or a longest run of the other
// bytes (blanks, line feeds, punctuation). A query of one kind of byte only
// can occur only inside a token, never across two, so its occurrences in a
// text, counted left to right without overlap, are the sum of its
// occurrences in each token: found from each document's distinct tokens with
// their counts. A query mixing both kinds spans tokens: its first run ends a
// token, its inner runs are whole tokens and its last run starts a token.
// Each document also keeps its texts as a sequence of token numbers (a byte
// for the commonest tokens), so such a query is answered from those
// sequences, with the scan's counts exactly, and never from the texts.
//
//   auto document = WordIndex::document(id, {title, text});            // per summary, any thread
//   auto index = WordIndex::build(std::move(documents));               // immutable once built
//   std::vector<int> counts(index->documentCount());
//   index->countOccurrences(needle, counts, &pool);
//
// An index never changes once built; any thread may read it.

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <array>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

class QThreadPool;

namespace kavro {

// The distinct tokens of one summary with how often each occurs, sorted.
using WordCounts = std::vector<std::pair<QByteArray, quint32>>;

class WordIndex final {
public:
    // One summary's tokens, made before the index is built.
    struct Document {
        QString id;
        WordCounts words;
        // Its texts in order, each token as its place in `words` plus one,
        // in the index's variable-length form; a 0 ends each text.
        QByteArray sequence;
    };

    [[nodiscard]] static bool isWordByte(char byte);
    // Calls visit(run) for each longest run of one kind of byte in `text`, left to right.
    template <typename Visit>
    static void forEachRun(QByteArrayView text, Visit&& visit);
    // Whether occurrences of `needle` are counted from the tokens' counts
    // alone: not empty, and one kind of byte only.
    [[nodiscard]] static bool answers(QByteArrayView needle);
    // The tokens of the given texts (of one summary), counted together.
    [[nodiscard]] static WordCounts countWords(std::initializer_list<QByteArrayView> texts);
    [[nodiscard]] static Document document(QString id, std::initializer_list<QByteArrayView> texts);
    // Occurrences of `needle` in `text`, left to right, without overlap; 0 for an empty needle.
    [[nodiscard]] static int occurrences(QByteArrayView text, QByteArrayView needle);
    // Occurrences of `needle` in the tokens counted (each token's count times
    // the needle's occurrences in it); `needle` must be answerable.
    [[nodiscard]] static int occurrencesIn(const WordCounts& words, QByteArrayView needle);

    [[nodiscard]] static std::shared_ptr<const WordIndex> build(std::vector<Document> documents);

    // Adds to `into`, by document id, the occurrences of `needle` (answerable)
    // in each document that has any, leaving out the ids in `skip`.
    template <typename SkipSet>
    void addOccurrences(QByteArrayView needle, const SkipSet& skip, QHash<QString, int>& into) const {
        forEachOccurrence(needle, [&](quint32 document, int count) {
            const QString& id = m_ids[document];
            if (!skip.contains(id))
                into[id] += count;
        });
    }

    // Adds to `byDocument` (one count per document, by number: the order the
    // documents were given in) the occurrences of any non-empty `needle`. A
    // query spanning tokens reads the sequences of the documents holding all
    // its runs, in slices on `pool` when given. Returns the index entries
    // read (postings and sequence tokens): what the query cost.
    size_t countOccurrences(QByteArrayView needle, std::vector<int>& byDocument,
                            QThreadPool* pool = nullptr) const;
    // A document given no place: its occurrences are not counted.
    static constexpr quint32 kNoPlace = 0xffffffffU;
    // The same, each document's occurrences added at the place it is given,
    // `into[placeOf[document]]`: counted straight where the caller keeps them,
    // with no count per document to clear and read back. `placeOf` holds a
    // place (or kNoPlace) for every document, no two documents the same one.
    size_t countOccurrences(QByteArrayView needle, std::vector<int>& into,
                            const std::vector<quint32>& placeOf, QThreadPool* pool = nullptr) const;

    // The tokens of one document as built (empty for an id not held); goes
    // through the whole index, for tests.
    [[nodiscard]] WordCounts wordsOf(const QString& id) const;

    [[nodiscard]] size_t documentCount() const { return m_ids.size(); }
    [[nodiscard]] size_t wordCount() const { return m_wordAt.size(); }
    // Document-token pairs held, and the bytes of the documents' sequences:
    // what the index costs in memory.
    [[nodiscard]] size_t postingCount() const { return m_postings.size(); }
    [[nodiscard]] size_t sequenceBytes() const { return m_sequences.size(); }
    // The entries a query of `needle` reads (see countOccurrences), for tests
    // and benchmarks that count work.
    [[nodiscard]] size_t postingsRead(QByteArrayView needle) const;

private:
    struct Posting {
        quint32 document;
        quint32 count;
    };
    struct Phrase;

    // The distinct tokens of one kind (word bytes or the others), in the
    // order of their numbers, in one text: each one after a byte of the other
    // kind, and one more at the end. A query of that kind never holds that
    // byte, so one search through the text finds every token holding it, and
    // a token ending with, starting with or equal to a run is found by
    // searching for the run next to that byte.
    struct Vocabulary {
        QByteArray text;
        // Where each token starts in `text`, and one more past the end.
        std::vector<quint32> starts;
        // Each token's number.
        std::vector<quint32> numbers;
        char separator = 0;

        // The token whose text, or the byte after it, is at `at`, searching
        // from the token `from` on (one starting at or before `at`).
        [[nodiscard]] size_t tokenAt(size_t at, size_t from) const;
        // Where the first match of `pattern` (not empty) at or after `from` starts; -1 for none.
        [[nodiscard]] qsizetype find(QByteArrayView pattern, qsizetype from) const;
        // Calls found(token) for each match of `pattern`, left to right,
        // without overlap: the token its last byte is in, or follows.
        template <typename Found>
        void forEachMatch(QByteArrayView pattern, Found&& found) const;
    };
    [[nodiscard]] const Vocabulary& vocabularyOf(QByteArrayView run) const {
        return m_vocabularies[isWordByte(run.front()) ? 1 : 0];
    }
    // A token's text, by its number.
    [[nodiscard]] QByteArrayView word(size_t number) const;

    template <typename Visit>
    void forEachOccurrence(QByteArrayView needle, Visit&& visit) const;
    template <typename PlaceOf>
    size_t count(QByteArrayView needle, std::vector<int>& into, PlaceOf placeOf, QThreadPool* pool) const;
    template <typename PlaceOf>
    size_t countPhrase(QByteArrayView needle, std::vector<int>& into, PlaceOf placeOf,
                       QThreadPool* pool) const;
    // Occurrences of `phrase` in one document's sequence; adds the tokens read to `read`.
    int countInSequence(const Phrase& phrase, quint32 document, size_t& read) const;

    std::vector<QString> m_ids;
    // Every distinct token, numbered commonest first, and its postings:
    // m_postings[m_starts[w] .. m_starts[w + 1]). Its text is in the
    // vocabulary of its kind ([1] for word bytes), at the place
    // m_wordAt[w] & kPlaceBits, the kind in the high bit.
    std::array<Vocabulary, 2> m_vocabularies;
    std::vector<quint32> m_wordAt;
    static constexpr quint32 kPlaceBits = 0x7fffffffU;
    std::vector<size_t> m_starts;
    std::vector<Posting> m_postings;
    // Each document's sequence, tokens by their numbers (plus one):
    // m_sequences[m_sequenceStarts[d] .. m_sequenceStarts[d + 1]).
    QByteArray m_sequences;
    std::vector<size_t> m_sequenceStarts;
};

template <typename Visit>
void WordIndex::forEachRun(QByteArrayView text, Visit&& visit) {
    qsizetype start = 0;
    const qsizetype size = text.size();
    while (start < size) {
        const bool word = isWordByte(text[start]);
        qsizetype end = start + 1;
        while (end < size && isWordByte(text[end]) == word)
            ++end;
        visit(text.sliced(start, end - start));
        start = end;
    }
}

template <typename Found>
void WordIndex::Vocabulary::forEachMatch(QByteArrayView pattern, Found&& found) const {
    size_t token = 0;
    for (qsizetype at = find(pattern, 0); at >= 0; at = find(pattern, at + pattern.size())) {
        token = tokenAt(static_cast<size_t>(at + pattern.size() - 1), token);
        found(token);
    }
}

template <typename Visit>
void WordIndex::forEachOccurrence(QByteArrayView needle, Visit&& visit) const {
    // A match never runs past its token: the bytes between tokens are never in the needle.
    const Vocabulary& vocabulary = vocabularyOf(needle);
    const auto visitToken = [&](size_t token, int times) {
        const quint32 number = vocabulary.numbers[token];
        for (size_t at = m_starts[number]; at < m_starts[number + 1]; ++at)
            visit(m_postings[at].document, times * static_cast<int>(m_postings[at].count));
    };
    size_t current = 0;
    int times = 0;
    vocabulary.forEachMatch(needle, [&](size_t token) {
        if (times > 0 && token != current) {
            visitToken(current, times);
            times = 0;
        }
        current = token;
        ++times;
    });
    if (times > 0)
        visitToken(current, times);
}

} // namespace kavro
