#pragma once

// The words of the summaries' lower-case texts, counted once, so a typed word
// is found through the few distinct words that hold it instead of by reading
// every summary's text again.
//
// A word is a longest run of bytes that are ASCII letters or digits or belong
// to a non-ASCII character (UTF-8 bytes from 0x80 up); every other byte (a
// blank, a line feed, punctuation) separates words. A query made only of word
// bytes can occur only inside a word, never across a separator, so its
// occurrences in a text, counted left to right without overlap, are the sum
// of its occurrences in each word of the text: what a scan of the whole text
// counts, found from the words alone. A query holding a separator is not
// answered here (answers() is false); its caller scans.
//
//   WordCounts words = WordIndex::countWords({title, text});           // per summary
//   auto index = WordIndex::build(std::move(documents));               // immutable once built
//   QHash<QString, int> found;
//   if (WordIndex::answers(needle)) index->addOccurrences(needle, skip, found);
//
// An index never changes once built; any thread may read it.

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace kavro {

// The distinct words of one summary with how often each occurs, sorted by word.
using WordCounts = std::vector<std::pair<QByteArray, quint32>>;

class WordIndex final {
public:
    struct Document {
        QString id;
        WordCounts words;
    };

    [[nodiscard]] static bool isWordByte(char byte);
    // Whether occurrences of `needle` can be counted from words: not empty, word bytes only.
    [[nodiscard]] static bool answers(QByteArrayView needle);
    // The words of the given texts (of one summary), counted together.
    [[nodiscard]] static WordCounts countWords(std::initializer_list<QByteArrayView> texts);
    // Occurrences of `needle` in `text`, left to right, without overlap; 0 for an empty needle.
    [[nodiscard]] static int occurrences(QByteArrayView text, QByteArrayView needle);
    // Occurrences of `needle` in the words counted (each word's count times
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

    // The words of one document as built (empty for an id not held); goes
    // through the whole index, for tests.
    [[nodiscard]] WordCounts wordsOf(const QString& id) const;

    // Adds to `byDocument` (one count per document, by number: the order the
    // documents were given in) the occurrences of `needle` (answerable).
    void countOccurrences(QByteArrayView needle, std::vector<int>& byDocument) const {
        forEachOccurrence(needle, [&](quint32 document, int count) { byDocument[document] += count; });
    }

    [[nodiscard]] size_t documentCount() const { return m_ids.size(); }
    [[nodiscard]] size_t wordCount() const { return m_words.size(); }
    // Document-word pairs held: what the index costs in memory.
    [[nodiscard]] size_t postingCount() const { return m_postings.size(); }
    // The postings a query of `needle` goes through: what it costs, for tests
    // and benchmarks that count work.
    [[nodiscard]] size_t postingsRead(QByteArrayView needle) const;

private:
    struct Posting {
        quint32 document;
        quint32 count;
    };

    template <typename Visit>
    void forEachOccurrence(QByteArrayView needle, Visit&& visit) const;

    std::vector<QString> m_ids;
    // Every distinct word, and its postings: m_postings[m_starts[w] .. m_starts[w + 1]).
    std::vector<QByteArray> m_words;
    std::vector<size_t> m_starts;
    std::vector<Posting> m_postings;
};

template <typename Visit>
void WordIndex::forEachOccurrence(QByteArrayView needle, Visit&& visit) const {
    for (size_t word = 0; word < m_words.size(); ++word) {
        const int times = occurrences(m_words[word], needle);
        if (times == 0)
            continue;
        for (size_t at = m_starts[word]; at < m_starts[word + 1]; ++at)
            visit(m_postings[at].document, times * static_cast<int>(m_postings[at].count));
    }
}

} // namespace kavro
