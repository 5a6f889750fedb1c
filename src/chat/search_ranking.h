#pragma once

// How the search popup ranks the stored summaries for a query, which results
// it shows, and how the arrow keys move the selection through them.
//
//   const QList<SearchRanking::Entry> index = SearchRanking::prepare(summaries);  // once per snapshot
//   model.setSearchScores(SearchRanking::score(query, index));                    // per query
//   const QList<Summary> shown = SearchRanking::topResults(summaries, &model.searchScores());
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
// Pure functions; any thread. score() spreads a large snapshot over the
// global thread pool and waits for it.

#include "storage/summary.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace kavro {

class SearchRanking final {
public:
    // Results the popup shows at most.
    static constexpr int kTopResultCount = 6;
    // Points per occurrence of the query.
    static constexpr int kPointsPerMatch = 100;
    // Summaries per slice when a large snapshot is scanned on several threads.
    static constexpr qsizetype kEntriesPerSlice = 1000;

    // A summary as the scoring reads it: its id, and its title and markdown
    // text in lower case, as UTF-8 (half the bytes to scan of UTF-16; a match
    // of valid UTF-8 always starts and ends on character boundaries).
    struct Entry {
        QString id;
        QByteArray title;
        QByteArray text;
    };

    [[nodiscard]] static Entry prepare(const Summary& summary);
    [[nodiscard]] static QList<Entry> prepare(const QList<Summary>& summaries);

    // The score of every entry for `query`, keyed by id; empty for an empty query.
    [[nodiscard]] static QHash<QString, int> score(const QString& query, const QList<Entry>& entries);
    // Occurrences of `needle` in `haystack`, left to right, without overlap; 0 for an empty needle.
    [[nodiscard]] static int countOccurrences(QByteArrayView haystack, QByteArrayView needle);

    // The results shown for `scores` (null: every summary counts 1).
    [[nodiscard]] static QList<Summary> topResults(const QList<Summary>& summaries,
                                                   const QHash<QString, int>* scores);

    enum class Direction { down, up };
    // The selection after an arrow key: with nothing selected, the first
    // result; otherwise the result after (down) or before (up) the selected
    // one, wrapping around; a selection no longer among the results counts as
    // the first. None when there are no results.
    [[nodiscard]] static std::optional<Summary>
    step(const QList<Summary>& results, const std::optional<Summary>& selected, Direction direction);
};

} // namespace kavro
