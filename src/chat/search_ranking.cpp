#include "chat/search_ranking.h"

#include <QThread>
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

SearchRanking::Entry SearchRanking::prepare(const Summary& summary) {
    return Entry{summary.id(), summary.title().toLower().toUtf8(), summary.markdownText().toLower().toUtf8()};
}

QList<SearchRanking::Entry> SearchRanking::prepare(const QList<Summary>& summaries) {
    QList<Entry> entries;
    entries.reserve(summaries.size());
    for (const Summary& summary : summaries)
        entries.append(prepare(summary));
    return entries;
}

QHash<QString, int> SearchRanking::score(const QString& query, const QList<Entry>& entries) {
    QHash<QString, int> scores;
    if (query.isEmpty())
        return scores;
    const QByteArray needle = query.toLower().toUtf8();
    // Large snapshots are scanned in slices on the pool's threads; each slice
    // writes only its own counts.
    const qsizetype slices =
        std::clamp<qsizetype>(entries.size() / kEntriesPerSlice, 1, std::max(1, QThread::idealThreadCount()));
    QList<int> matches(entries.size(), 0);
    const auto scan = [&](qsizetype slice) {
        const qsizetype first = entries.size() * slice / slices;
        const qsizetype last = entries.size() * (slice + 1) / slices;
        for (qsizetype i = first; i < last; ++i)
            matches[i] = count(entries[i].title, needle) + count(entries[i].text, needle);
    };
    if (slices == 1) {
        scan(0);
    } else {
        QList<qsizetype> indices(slices);
        std::iota(indices.begin(), indices.end(), 0);
        QtConcurrent::blockingMap(indices, scan);
    }
    scores.reserve(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i)
        scores.insert(entries[i].id, matches[i] * kPointsPerMatch);
    return scores;
}

int SearchRanking::countOccurrences(QByteArrayView haystack, QByteArrayView needle) {
    if (needle.isEmpty())
        return 0;
    return count(haystack, needle);
}

QList<Summary> SearchRanking::topResults(const QList<Summary>& summaries, const QHash<QString, int>* scores) {
    struct Scored {
        int score;
        const Summary* summary;
    };
    QList<Scored> kept;
    for (const Summary& summary : summaries) {
        const int score = scores == nullptr ? 1 : scores->value(summary.id(), 1);
        if (score > 0)
            kept.append({score, &summary});
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Scored& a, const Scored& b) { return a.score > b.score; });
    QList<Summary> results;
    for (qsizetype i = 0; i < kept.size() && i < kTopResultCount; ++i)
        results.append(*kept[i].summary);
    return results;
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
