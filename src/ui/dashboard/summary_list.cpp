#include "ui/dashboard/summary_list.h"

#include "ui/dashboard/dashboard_texts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace kavro {

namespace {

// A title as the sequence its order is defined on: Unicode scalars of the
// canonically composed text (a UTF-16 comparison would put characters above
// U+E000 after every supplementary one).
QList<uint> titleKey(const QString& title) {
    return title.normalized(QString::NormalizationForm_C).toUcs4();
}

bool isOrderByTitle(SortState state) {
    return state == SortState::aToZ || state == SortState::zToA;
}

} // namespace

std::optional<SortState> sortStateFromRawValue(qint64 rawValue) {
    if (rawValue < 0 || rawValue > 3)
        return std::nullopt;
    return static_cast<SortState>(rawValue);
}

std::optional<FilterOption> filterOptionFromRawValue(qint64 rawValue) {
    if (rawValue < 0 || rawValue > 4)
        return std::nullopt;
    return static_cast<FilterOption>(rawValue);
}

QString label(SortState state) {
    switch (state) {
    case SortState::mostRecent:
        return DashboardTexts::mostRecent;
    case SortState::leastRecent:
        return DashboardTexts::leastRecent;
    case SortState::aToZ:
        return DashboardTexts::aToZ;
    case SortState::zToA:
        return DashboardTexts::zToA;
    }
    return DashboardTexts::mostRecent;
}

QString label(FilterOption option) {
    switch (option) {
    case FilterOption::article:
        return DashboardTexts::article;
    case FilterOption::video:
        return DashboardTexts::video;
    case FilterOption::pdf:
        return DashboardTexts::pdf;
    case FilterOption::txt:
        return DashboardTexts::textFiles;
    case FilterOption::meeting:
        return DashboardTexts::meeting;
    }
    return DashboardTexts::article;
}

bool matches(FilterOption option, const Summary& summary) {
    switch (option) {
    case FilterOption::article:
        return SummaryFilters::isArticle(summary);
    case FilterOption::video:
        return SummaryFilters::isVideo(summary);
    case FilterOption::pdf:
        return SummaryFilters::isPDF(summary);
    case FilterOption::txt:
        return SummaryFilters::isText(summary);
    case FilterOption::meeting:
        return SummaryFilters::isMeeting(summary);
    }
    return false;
}

bool comesBefore(SortState state, const Summary& a, const Summary& b) {
    switch (state) {
    case SortState::mostRecent:
        return a.userModificationDate() > b.userModificationDate();
    case SortState::leastRecent:
        return a.userModificationDate() < b.userModificationDate();
    case SortState::aToZ:
        return titleKey(a.title()) < titleKey(b.title());
    case SortState::zToA:
        return titleKey(b.title()) < titleKey(a.title());
    }
    return false;
}

QList<Summary> displayedSummaries(const QHash<QString, Summary>& summaries, SortState state,
                                  const QList<FilterOption>& filters) {
    QList<Summary> list;
    list.reserve(summaries.size());
    for (const Summary& summary : summaries) {
        if (filters.isEmpty() || std::any_of(filters.begin(), filters.end(),
                                             [&](FilterOption option) { return matches(option, summary); }))
            list.append(summary);
    }
    // Filtering first keeps the same order (the sort is stable) for less work.
    if (isOrderByTitle(state)) {
        // Each title is composed once, not once per comparison.
        std::vector<std::pair<QList<uint>, qsizetype>> keys;
        keys.reserve(static_cast<std::size_t>(list.size()));
        for (qsizetype i = 0; i < list.size(); ++i)
            keys.emplace_back(titleKey(list.at(i).title()), i);
        const bool ascending = state == SortState::aToZ;
        std::stable_sort(keys.begin(), keys.end(), [ascending](const auto& a, const auto& b) {
            return ascending ? a.first < b.first : b.first < a.first;
        });
        QList<Summary> sorted;
        sorted.reserve(list.size());
        for (const auto& key : keys)
            sorted.append(list.at(key.second));
        return sorted;
    }
    // Each date is turned into a number once, not once per comparison; an
    // invalid date counts as the earliest, as QDateTime's own order has it.
    std::vector<std::pair<qint64, qsizetype>> keys;
    keys.reserve(static_cast<std::size_t>(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QDateTime& date = list.at(i).userModificationDate();
        keys.emplace_back(date.isValid() ? date.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(), i);
    }
    const bool latestFirst = state == SortState::mostRecent;
    std::stable_sort(keys.begin(), keys.end(), [latestFirst](const auto& a, const auto& b) {
        return latestFirst ? a.first > b.first : a.first < b.first;
    });
    QList<Summary> sorted;
    sorted.reserve(list.size());
    for (const auto& key : keys)
        sorted.append(list.at(key.second));
    return sorted;
}

qint64 totalReadingTime(const QList<Summary>& summaries) {
    return std::accumulate(
        summaries.begin(), summaries.end(), qint64{0},
        [](qint64 total, const Summary& summary) { return total + summary.readingTime(); });
}

QString timeSavedText(qint64 totalMinutes) {
    const qint64 hours = totalMinutes / 60;
    const qint64 minutes = totalMinutes % 60;
    QString text;
    if (hours >= 1)
        text +=
            QString::number(hours) + (hours == 1 ? DashboardTexts::hourSingular : DashboardTexts::hourPlural);
    text += QString::number(minutes) +
            (minutes == 1 ? DashboardTexts::minuteSingular : DashboardTexts::minutePlural);
    return text + DashboardTexts::saved;
}

QString summaryCountText(qsizetype count) {
    return QString::number(count) +
           (count == 1 ? DashboardTexts::summarySuffix : DashboardTexts::summariesSuffix);
}

QString filterMenuLabel(const QList<FilterOption>& filters) {
    if (filters.isEmpty())
        return DashboardTexts::filterBy;
    return QString::number(filters.size()) +
           (filters.size() == 1 ? DashboardTexts::filterSuffix : DashboardTexts::filtersSuffix);
}

QString deselectAllText(qsizetype count) {
    return DashboardTexts::deselectAllPrefix + QString::number(count) + DashboardTexts::deselectAllSuffix;
}

SortState sortStateFromStored(const QVariant& stored) {
    const int type = stored.typeId();
    if (type != QMetaType::Int && type != QMetaType::LongLong && type != QMetaType::UInt &&
        type != QMetaType::ULongLong && type != QMetaType::Double)
        return SortState::mostRecent;
    const double number = stored.toDouble();
    if (number != std::floor(number))
        return SortState::mostRecent;
    return sortStateFromRawValue(static_cast<qint64>(number)).value_or(SortState::mostRecent);
}

QByteArray encodeFilters(const QList<FilterOption>& filters) {
    QJsonArray array;
    for (FilterOption option : filters)
        array.append(static_cast<int>(option));
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<FilterOption>> decodeFilters(const QByteArray& data) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<FilterOption> filters;
    for (const QJsonValue& value : document.array()) {
        if (!value.isDouble())
            return std::nullopt;
        const double number = value.toDouble();
        if (number != std::floor(number))
            return std::nullopt;
        const std::optional<FilterOption> option = filterOptionFromRawValue(static_cast<qint64>(number));
        if (!option)
            return std::nullopt;
        filters.append(*option);
    }
    return filters;
}

} // namespace kavro
