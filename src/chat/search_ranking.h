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

#include <functional>
#include <memory>
#include <optional>

class QThreadPool;
#include <vector>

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
        QHash<QString, int> scores;
        QList<Summary> topResults;
    };
    [[nodiscard]] static Ranking rank(const QString& query, const Entries& entries,
                                      QThreadPool* pool = nullptr);
    // The ranking for a non-empty query whose occurrences were counted
    // elsewhere: `occurrences` by id (an id missing has none).
    [[nodiscard]] static Ranking rankCounted(const Entries& entries, const QHash<QString, int>& occurrences);
    // The same, with each entry's occurrences given by `occurrencesOf`: the
    // scores and the results in one pass over the entries.
    [[nodiscard]] static Ranking rankCounted(const Entries& entries,
                                             const std::function<int(const Entry&)>& occurrencesOf);
    // Occurrences of `needle` in `haystack`, left to right, without overlap; 0 for an empty needle.
    [[nodiscard]] static int countOccurrences(QByteArrayView haystack, QByteArrayView needle);

    // The results shown for `scores` (null: every summary counts 1).
    [[nodiscard]] static QList<Summary> topResults(const QList<Summary>& summaries,
                                                   const QHash<QString, int>* scores);
    [[nodiscard]] static QList<Summary> topResults(const Entries& entries, const QHash<QString, int>* scores);

    enum class Direction { down, up };
    // The selection after an arrow key: with nothing selected, the first
    // result; otherwise the result after (down) or before (up) the selected
    // one, wrapping around; a selection no longer among the results counts as
    // the first. None when there are no results.
    [[nodiscard]] static std::optional<Summary>
    step(const QList<Summary>& results, const std::optional<Summary>& selected, Direction direction);
};

} // namespace kavro
