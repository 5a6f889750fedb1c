#pragma once

// How the search popup ranks the stored summaries for a query, which results
// it shows, and how the arrow keys move the selection through them.
//
//   const SearchRanking::Entries index = SearchRanking::prepare(summaries);  // kept (SummarySearchIndex)
//   const SearchRanking::Ranking ranking = SearchRanking::rank(query, index); // per query, any thread
//   model.setSearchScores(ranking.scores);                                   // shown: ranking.topResults
//
// Score: 100 for each occurrence of the query in a summary's title and in its
// markdown text (its section headers and contents), both sides compared in
// lower case. The query is a literal text, never a pattern: any character
// matches itself, occurrences are counted left to right without overlap, and
// an empty query matches nothing.
//
// Top results: the summaries (in the given order, latest modification first)
// whose score is above 0, a summary without a score counting 1, sorted by
// score, highest first, equal scores keeping their order; then the first six.
//
// Pure functions; any thread (entries are never changed once prepared).
// score() spreads a large snapshot over a thread pool and waits for it.

#include "storage/summary.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QThreadPool;

namespace kavro {

class SearchRanking final {
public:
    // Results the popup shows at most.
    static constexpr int kTopResultCount = 6;
    // Points per occurrence of the query.
    static constexpr int kPointsPerMatch = 100;
    // Summaries per slice when a large snapshot is scanned on several threads.
    static constexpr qsizetype kEntriesPerSlice = 1000;

    // A summary as the scoring reads it: the summary, and its title and
    // markdown text in lower case, as UTF-8 (half the bytes to scan of UTF-16;
    // a match of valid UTF-8 always starts and ends on character boundaries).
    // A listed entry keeps no text (null): a scan makes it from the summary
    // as it goes, so a kept list of every summary does not hold all the texts
    // a second time.
    struct Entry {
        Summary summary;
        QByteArray title;
        QByteArray text;
        // Its number in the word index it was counted into (SummarySearchIndex), if any.
        quint32 document = kNoDocument;
    };
    static constexpr quint32 kNoDocument = 0xffffffffU;
    // Entries in the order results keep among equal scores (latest modification first).
    using Entries = std::vector<std::shared_ptr<const Entry>>;

    // The score of every entry ranked, by its summary's id. Held by the
    // entries' places, not in a map keyed by id, so a score for each of a
    // large library costs one integer each; the ranked entries and the
    // scores are shared, never copied, so handing scores from the thread
    // that ranked them to the popup and keeping the last ones costs the same
    // at any size. Looking a score up by id builds the ids' places on first
    // use: from one thread at a time.
    class Scores final {
    public:
        Scores() = default;
        // `scores[i]` for `(*entries)[i]`.
        Scores(std::shared_ptr<const Entries> entries, std::vector<int> scores);

        [[nodiscard]] bool isEmpty() const { return !m_scores || m_scores->empty(); }
        [[nodiscard]] qsizetype size() const {
            return m_scores ? static_cast<qsizetype>(m_scores->size()) : 0;
        }
        // The score under `id`, `missing` for a summary not ranked.
        [[nodiscard]] int value(const QString& id, int missing = 0) const;
        // The entries ranked, and the score at a place among them.
        [[nodiscard]] const Entries* entries() const { return m_entries.get(); }
        [[nodiscard]] int at(size_t place) const { return (*m_scores)[place]; }
        [[nodiscard]] QHash<QString, int> toHash() const;
        // The same score under every id.
        friend bool operator==(const Scores& a, const Scores& b);

    private:
        std::shared_ptr<const Entries> m_entries;
        std::shared_ptr<const std::vector<int>> m_scores;
        mutable std::shared_ptr<const QHash<QString, qsizetype>> m_places;
    };

    [[nodiscard]] static std::shared_ptr<const Entry> prepare(const Summary& summary);
    [[nodiscard]] static Entries prepare(const QList<Summary>& summaries);
    // An entry with its lower-case title only (see Entry).
    [[nodiscard]] static std::shared_ptr<const Entry> list(const Summary& summary);
    // A text in lower case, as UTF-8: how both sides are compared.
    [[nodiscard]] static QByteArray lowerUtf8(const QString& text);

    // The score of every entry for `query`, keyed by id; empty for an empty
    // query. A large snapshot is scanned on `pool`'s threads (the global pool
    // when null).
    [[nodiscard]] static QHash<QString, int> score(const QString& query, const Entries& entries,
                                                   QThreadPool* pool = nullptr);

    // The scores for a query and the results they give.
    struct Ranking {
        Scores scores;
        QList<Summary> topResults;
        // What it cost, for tests and benchmarks that count work: the
        // summaries' texts read, and the entries of a word index read.
        struct Cost {
            size_t textsScanned = 0;
            size_t indexEntriesRead = 0;
        } cost;
    };
    [[nodiscard]] static Ranking rank(const QString& query, const Entries& entries,
                                      QThreadPool* pool = nullptr);
    // The ranking for a non-empty query whose occurrences were counted
    // elsewhere, `occurrences[i]` for `(*entries)[i]`: the scores and the
    // results in one pass over the entries.
    [[nodiscard]] static Ranking rankCounted(std::shared_ptr<const Entries> entries,
                                             std::vector<int> occurrences);
    // Occurrences of `needle` in `haystack`, left to right, without overlap; 0 for an empty needle.
    [[nodiscard]] static int countOccurrences(QByteArrayView haystack, QByteArrayView needle);

    // The results shown for `scores` (null: every summary counts 1).
    [[nodiscard]] static QList<Summary> topResults(const QList<Summary>& summaries,
                                                   const QHash<QString, int>* scores);
    [[nodiscard]] static QList<Summary> topResults(const Entries& entries, const QHash<QString, int>* scores);
    [[nodiscard]] static QList<Summary> topResults(const Entries& entries, const Scores* scores);

    enum class Direction { down, up };
    // The selection after an arrow key: with nothing selected, the first
    // result; otherwise the result after (down) or before (up) the selected
    // one, wrapping around; a selection no longer among the results counts as
    // the first. None when there are no results.
    [[nodiscard]] static std::optional<Summary>
    step(const QList<Summary>& results, const std::optional<Summary>& selected, Direction direction);
};

} // namespace kavro
