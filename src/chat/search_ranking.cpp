#include "chat/search_ranking.h"

#include "chat/pool_map.h"

#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <string.h>

#include <algorithm>
#include <numeric>

namespace kavro {

namespace {

int count(QByteArrayView haystack, QByteArrayView needle) {
    int found = 0;
    const char* from = haystack.data();
    const char* const end = haystack.data() + haystack.size();
    while (end - from >= needle.size()) {
        const void* at =
            memmem(from, static_cast<size_t>(end - from), needle.data(), static_cast<size_t>(needle.size()));
        if (at == nullptr)
            break;
        ++found;
        from = static_cast<const char*>(at) + needle.size();
    }
    return found;
}

} // namespace

QByteArray SearchRanking::lowerUtf8(const QString& text) {
    QByteArray bytes = text.toLower().toUtf8();
    // The conversion keeps room for three bytes per character; kept for every
    // summary, that would be twice the text again.
    bytes.squeeze();
    return bytes;
}

std::shared_ptr<const SearchRanking::Entry> SearchRanking::prepare(const Summary& summary) {
    return std::make_shared<const Entry>(
        Entry{summary, lowerUtf8(summary.title()), lowerUtf8(summary.markdownText())});
}

std::shared_ptr<const SearchRanking::Entry> SearchRanking::list(const Summary& summary) {
    return std::make_shared<const Entry>(Entry{summary, lowerUtf8(summary.title()), QByteArray()});
}

SearchRanking::Entries SearchRanking::prepare(const QList<Summary>& summaries) {
    Entries entries;
    entries.reserve(static_cast<size_t>(summaries.size()));
    for (const Summary& summary : summaries)
        entries.push_back(prepare(summary));
    return entries;
}

QHash<QString, int> SearchRanking::score(const QString& query, const Entries& entries, QThreadPool* pool) {
    QHash<QString, int> scores;
    if (query.isEmpty())
        return scores;
    const QByteArray needle = query.toLower().toUtf8();
    const auto size = static_cast<qsizetype>(entries.size());
    // Large snapshots are scanned in slices on the pool's threads; each slice
    // writes only its own counts.
    const qsizetype slices =
        std::clamp<qsizetype>(size / kEntriesPerSlice, 1, std::max(1, QThread::idealThreadCount()));
    QList<int> matches(size, 0);
    const auto scan = [&](qsizetype slice) {
        const qsizetype first = size * slice / slices;
        const qsizetype last = size * (slice + 1) / slices;
        for (qsizetype i = first; i < last; ++i) {
            const Entry& entry = *entries[static_cast<size_t>(i)];
            if (entry.text.isNull())
                matches[i] =
                    count(entry.title, needle) + count(lowerUtf8(entry.summary.markdownText()), needle);
            else
                matches[i] = count(entry.title, needle) + count(entry.text, needle);
        }
    };
    if (slices == 1) {
        scan(0);
    } else {
        QList<qsizetype> indices(slices);
        std::iota(indices.begin(), indices.end(), 0);
        blockingMapOnPool(pool != nullptr ? *pool : *QThreadPool::globalInstance(), indices, scan);
    }
    scores.reserve(size);
    for (qsizetype i = 0; i < size; ++i)
        scores.insert(entries[static_cast<size_t>(i)]->summary.id(), matches[i] * kPointsPerMatch);
    return scores;
}

SearchRanking::Ranking SearchRanking::rank(const QString& query, const Entries& entries, QThreadPool* pool) {
    Ranking ranking;
    ranking.scores = score(query, entries, pool);
    ranking.topResults = topResults(entries, query.isEmpty() ? nullptr : &ranking.scores);
    return ranking;
}

SearchRanking::Ranking SearchRanking::rankCounted(const Entries& entries,
                                                  const QHash<QString, int>& occurrences) {
    return rankCounted(entries, [&](const Entry& entry) { return occurrences.value(entry.summary.id()); });
}

SearchRanking::Ranking SearchRanking::rankCounted(const Entries& entries,
                                                  const std::function<int(const Entry&)>& occurrencesOf) {
    struct Scored {
        int score;
        const Summary* summary;
    };
    constexpr auto kCount = static_cast<size_t>(kTopResultCount);
    Ranking ranking;
    ranking.scores.reserve(static_cast<qsizetype>(entries.size()));
    std::vector<Scored> kept;
    kept.reserve(kCount + 1);
    for (const auto& entry : entries) {
        const int score = occurrencesOf(*entry) * kPointsPerMatch;
        ranking.scores.insert(entry->summary.id(), score);
        if (score <= 0 || (kept.size() == kCount && score <= kept.back().score))
            continue;
        // After every kept one with a score at least as high: equal scores keep their order.
        const auto at =
            std::upper_bound(kept.begin(), kept.end(), score,
                             [](int value, const Scored& scored) { return value > scored.score; });
        kept.insert(at, Scored{score, &entry->summary});
        if (kept.size() > kCount)
            kept.pop_back();
    }
    for (const Scored& scored : kept)
        ranking.topResults.append(*scored.summary);
    return ranking;
}

int SearchRanking::countOccurrences(QByteArrayView haystack, QByteArrayView needle) {
    if (needle.isEmpty())
        return 0;
    return count(haystack, needle);
}

namespace {

// The first kTopResultCount of `summaries` by score, highest first, equal
// scores in the order given: a bounded stable selection, so a large list
// costs one pass.
template <typename Range, typename SummaryOf>
QList<Summary> topOf(const Range& summaries, SummaryOf summaryOf, const QHash<QString, int>* scores) {
    struct Scored {
        int score;
        const Summary* summary;
    };
    constexpr auto kCount = static_cast<size_t>(SearchRanking::kTopResultCount);
    std::vector<Scored> kept;
    kept.reserve(kCount + 1);
    for (const auto& item : summaries) {
        const Summary& summary = summaryOf(item);
        const int score = scores == nullptr ? 1 : scores->value(summary.id(), 1);
        if (score <= 0)
            continue;
        if (scores == nullptr && kept.size() == kCount)
            break; // every score is 1: the first ones are the results
        if (kept.size() == kCount && score <= kept.back().score)
            continue;
        // After every kept one with a score at least as high: equal scores keep their order.
        const auto at =
            std::upper_bound(kept.begin(), kept.end(), score,
                             [](int value, const Scored& scored) { return value > scored.score; });
        kept.insert(at, Scored{score, &summary});
        if (kept.size() > kCount)
            kept.pop_back();
    }
    QList<Summary> results;
    results.reserve(static_cast<qsizetype>(kept.size()));
    for (const Scored& scored : kept)
        results.append(*scored.summary);
    return results;
}

} // namespace

QList<Summary> SearchRanking::topResults(const QList<Summary>& summaries, const QHash<QString, int>* scores) {
    return topOf(
        summaries, [](const Summary& summary) -> const Summary& { return summary; }, scores);
}

QList<Summary> SearchRanking::topResults(const Entries& entries, const QHash<QString, int>* scores) {
    return topOf(
        entries, [](const std::shared_ptr<const Entry>& entry) -> const Summary& { return entry->summary; },
        scores);
}

std::optional<Summary> SearchRanking::step(const QList<Summary>& results,
                                           const std::optional<Summary>& selected, Direction direction) {
    if (results.isEmpty())
        return std::nullopt;
    if (!selected)
        return results.first();
    const qsizetype found = results.indexOf(*selected);
    const qsizetype index = found < 0 ? 0 : found;
    if (direction == Direction::down)
        return results[(index + 1) % results.size()];
    return results[index == 0 ? results.size() - 1 : index - 1];
}

} // namespace kavro
