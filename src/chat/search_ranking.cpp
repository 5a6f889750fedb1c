#include "chat/search_ranking.h"

#include <QStringMatcher>

#include <algorithm>

namespace kavro {

namespace {

int count(QStringView haystack, const QStringMatcher& matcher, qsizetype needleSize) {
    int found = 0;
    qsizetype from = 0;
    while (from <= haystack.size() - needleSize) {
        const qsizetype at = matcher.indexIn(haystack, from);
        if (at < 0)
            break;
        ++found;
        from = at + needleSize;
    }
    return found;
}

} // namespace

SearchRanking::Entry SearchRanking::prepare(const Summary& summary) {
    return Entry{summary.id(), summary.title().toLower(), summary.markdownText().toLower()};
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
    const QString needle = query.toLower();
    const QStringMatcher matcher(needle, Qt::CaseSensitive);
    scores.reserve(entries.size());
    for (const Entry& entry : entries) {
        const int matches =
            count(entry.title, matcher, needle.size()) + count(entry.text, matcher, needle.size());
        scores.insert(entry.id, matches * kPointsPerMatch);
    }
    return scores;
}

int SearchRanking::countOccurrences(QStringView haystack, QStringView needle) {
    if (needle.isEmpty())
        return 0;
    const QStringMatcher matcher(needle, Qt::CaseSensitive);
    return count(haystack, matcher, needle.size());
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
