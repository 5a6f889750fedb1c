#include "ui/dashboard/today_summaries.h"

#include "foundation/utilities.h"
#include "ui/dashboard/dashboard_texts.h"
#include "ui/dashboard/summary_list.h"

#include <algorithm>

namespace kavro {

namespace {

template <typename Keep>
QList<Summary> newestFirst(const QHash<QString, Summary>& summaries, Keep keep) {
    QList<Summary> list;
    for (const Summary& summary : summaries)
        if (keep(summary))
            list.append(summary);
    std::stable_sort(list.begin(), list.end(),
                     [](const Summary& a, const Summary& b) { return b.date() < a.date(); });
    return list;
}

QDate weekStart(const QDate& day, Qt::DayOfWeek firstDayOfWeek) {
    const int back = (day.dayOfWeek() - static_cast<int>(firstDayOfWeek) + 7) % 7;
    return day.addDays(-back);
}

} // namespace

QList<Summary> todaySummaries(const QHash<QString, Summary>& summaries, const QDateTime& now) {
    return newestFirst(summaries, [&now](const Summary& summary) { return isToday(summary.date(), now); });
}

bool isInSameWeek(const QDateTime& date, const QDateTime& now, Qt::DayOfWeek firstDayOfWeek) {
    if (!date.isValid() || !now.isValid())
        return false;
    // Comparing the weeks' first days, not week numbers, keeps a week that
    // spans New Year one week and tells the same number of two years apart.
    return weekStart(date.toLocalTime().date(), firstDayOfWeek) ==
           weekStart(now.toLocalTime().date(), firstDayOfWeek);
}

QList<Summary> thisWeekSummaries(const QHash<QString, Summary>& summaries, const QDateTime& now,
                                 Qt::DayOfWeek firstDayOfWeek) {
    return newestFirst(
        summaries, [&](const Summary& summary) { return isInSameWeek(summary.date(), now, firstDayOfWeek); });
}

qint64 weeklyMinutes(const QHash<QString, Summary>& summaries, const QDateTime& now,
                     Qt::DayOfWeek firstDayOfWeek) {
    return totalReadingTime(thisWeekSummaries(summaries, now, firstDayOfWeek));
}

ThisWeekSummaries::Span ThisWeekSummaries::spanOf(const QDateTime& now, Qt::DayOfWeek firstDayOfWeek) {
    const QDate today = now.toLocalTime().date();
    const QDate monday = weekStart(today, firstDayOfWeek);
    const auto midnight = [](const QDate& day) {
        return QDateTime(day, QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
    };
    return Span{midnight(monday), midnight(monday.addDays(7)), midnight(today), midnight(today.addDays(1))};
}

bool ThisWeekSummaries::inWeek(const Summary& summary) const {
    if (!summary.date().isValid())
        return false;
    const qint64 at = summary.date().toMSecsSinceEpoch();
    return at >= m_span->weekStart && at < m_span->weekEnd;
}

void ThisWeekSummaries::reload(const QHash<QString, Summary>& table, const QDateTime& now,
                               Qt::DayOfWeek firstDayOfWeek) {
    m_span = spanOf(now, firstDayOfWeek);
    m_week.clear();
    for (const Summary& summary : table) {
        ++m_examined;
        if (inWeek(summary))
            m_week.insert(summary.id(), summary);
    }
}

void ThisWeekSummaries::follow(const QHash<QString, Summary>& table, const QDateTime& now,
                               Qt::DayOfWeek firstDayOfWeek) {
    if (!m_span || spanOf(now, firstDayOfWeek) != *m_span)
        reload(table, now, firstDayOfWeek);
}

void ThisWeekSummaries::update(const QHash<QString, Summary>& table, const QStringList& ids,
                               const QDateTime& now, Qt::DayOfWeek firstDayOfWeek) {
    if (!m_span || spanOf(now, firstDayOfWeek) != *m_span) {
        reload(table, now, firstDayOfWeek);
        return;
    }
    for (const QString& id : ids) {
        ++m_examined;
        const auto stored = table.constFind(id);
        if (stored != table.cend() && inWeek(*stored))
            m_week.insert(id, *stored);
        else
            m_week.remove(id);
    }
}

QList<Summary> ThisWeekSummaries::today(const QHash<QString, Summary>& table, const QDateTime& now,
                                        Qt::DayOfWeek firstDayOfWeek) {
    follow(table, now, firstDayOfWeek);
    QList<Summary> list;
    for (const Summary& summary : std::as_const(m_week)) {
        const qint64 at = summary.date().toMSecsSinceEpoch();
        if (at >= m_span->todayStart && at < m_span->todayEnd)
            list.append(summary);
    }
    std::sort(list.begin(), list.end(), [](const Summary& a, const Summary& b) {
        const qint64 left = a.date().toMSecsSinceEpoch();
        const qint64 right = b.date().toMSecsSinceEpoch();
        return left != right ? left > right : a.id() < b.id();
    });
    return list;
}

qint64 ThisWeekSummaries::weeklyMinutes(const QHash<QString, Summary>& table, const QDateTime& now,
                                        Qt::DayOfWeek firstDayOfWeek) {
    follow(table, now, firstDayOfWeek);
    qint64 minutes = 0;
    for (const Summary& summary : std::as_const(m_week))
        minutes += summary.readingTime();
    return minutes;
}

WeeklySavedTexts weeklySavedTexts(qint64 totalMinutes) {
    const qint64 hours = totalMinutes / 60;
    const qint64 minutes = totalMinutes % 60;
    WeeklySavedTexts texts;
    if (hours >= 1)
        texts.hours =
            QString::number(hours) + (hours == 1 ? DashboardTexts::hourSingular : DashboardTexts::hourPlural);
    texts.minutes = QString::number(minutes) +
                    (minutes == 1 ? DashboardTexts::minuteSingular : DashboardTexts::minutePlural);
    return texts;
}

QString todayGreeting(const QString& firstName) {
    return DashboardTexts::greetingPrefix + firstName + DashboardTexts::greetingSuffix;
}

bool showsWeeklyLineAndEntry(qreal panelWidth, bool showSideButtons) {
    return panelWidth > (showSideButtons ? 700.0 : 600.0);
}

bool showsSideButtons(bool showSideButtons, bool hasTodaySummaries) {
    return showSideButtons || !hasTodaySummaries;
}

bool showsSideCaptions(qreal panelWidth, bool hasTodaySummaries) {
    return panelWidth > 800.0 && !hasTodaySummaries;
}

} // namespace kavro
