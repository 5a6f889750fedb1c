#pragma once

// The Today panel's rules, without a window: which stored summaries are
// today's and this week's, the reading time the week saved and its texts,
// the greeting, and which parts a panel of a given width shows.
//
//   const QList<Summary> today = todaySummaries(database.viewModel().summaries, now);
//   const WeeklySavedTexts texts = weeklySavedTexts(weeklyMinutes(summaries, now));
//   if (showsWeeklyLineAndEntry(width, showSideButtons)) ...
//
// Days and weeks are those of the user's calendar and time zone: a date is
// compared by its local calendar day, and a week starts on the locale's first
// weekday, so the same week number of another year is another week. The
// lists are sorted by `date`, newest first; equal dates keep no defined order.
//
// Pure functions; any thread. ThisWeekSummaries keeps the same lists for a
// table that changes one summary at a time.

#include "storage/summary.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kavro {

// This week's summaries of a large table, followed one change at a time, so
// a write costs the same whatever the size of the library. A date's day is
// never converted to local time summary by summary: the local midnights that
// begin today, tomorrow and the week are turned into instants once, and each
// date (an instant) is compared with them. When the present moves into
// another week, the table is gone over once more.
//
//   ThisWeekSummaries week;
//   week.reload(table, now, Qt::Monday);               // the table was loaded
//   week.update(table, changedIDs, now, Qt::Monday);   // some summaries changed
//   const QList<Summary> today = week.today(table, now, Qt::Monday);
//
// Not thread-safe.
class ThisWeekSummaries final {
public:
    void reload(const QHash<QString, Summary>& table, const QDateTime& now, Qt::DayOfWeek firstDayOfWeek);
    void update(const QHash<QString, Summary>& table, const QStringList& ids, const QDateTime& now,
                Qt::DayOfWeek firstDayOfWeek);

    // Today's summaries, newest first (equal dates by id).
    [[nodiscard]] QList<Summary> today(const QHash<QString, Summary>& table, const QDateTime& now,
                                       Qt::DayOfWeek firstDayOfWeek);
    // The minutes this week's summaries saved.
    [[nodiscard]] qint64 weeklyMinutes(const QHash<QString, Summary>& table, const QDateTime& now,
                                       Qt::DayOfWeek firstDayOfWeek);

    // Summaries looked at so far: what a reload or an update cost.
    [[nodiscard]] qint64 examined() const { return m_examined; }

private:
    // Today and the week as instants (milliseconds since the epoch), from the first to the last.
    struct Span {
        qint64 weekStart = 0;
        qint64 weekEnd = 0;
        qint64 todayStart = 0;
        qint64 todayEnd = 0;
        friend bool operator==(const Span&, const Span&) = default;
    };
    [[nodiscard]] static Span spanOf(const QDateTime& now, Qt::DayOfWeek firstDayOfWeek);
    // Goes over the table again when the present has left the week it was gone over for.
    void follow(const QHash<QString, Summary>& table, const QDateTime& now, Qt::DayOfWeek firstDayOfWeek);
    [[nodiscard]] bool inWeek(const Summary& summary) const;

    std::optional<Span> m_span;
    QHash<QString, Summary> m_week;
    qint64 m_examined = 0;
};

// The summaries dated on `now`'s local calendar day, newest first.
[[nodiscard]] QList<Summary> todaySummaries(const QHash<QString, Summary>& summaries, const QDateTime& now);

// Whether `date` falls in the week of `now`, weeks starting on `firstDayOfWeek`.
[[nodiscard]] bool isInSameWeek(const QDateTime& date, const QDateTime& now, Qt::DayOfWeek firstDayOfWeek);
// The summaries dated in the week of `now`, newest first.
[[nodiscard]] QList<Summary> thisWeekSummaries(const QHash<QString, Summary>& summaries, const QDateTime& now,
                                               Qt::DayOfWeek firstDayOfWeek);
// The minutes this week's summaries saved: each adds its reading time, at least one minute.
[[nodiscard]] qint64 weeklyMinutes(const QHash<QString, Summary>& summaries, const QDateTime& now,
                                   Qt::DayOfWeek firstDayOfWeek);

// The weekly line's second row: "<h> hour(s) " only from one hour up, then
// "<m> minute(s) " always, 0 included; singular for exactly one.
struct WeeklySavedTexts {
    std::optional<QString> hours;
    QString minutes;

    friend bool operator==(const WeeklySavedTexts&, const WeeklySavedTexts&) = default;
};
[[nodiscard]] WeeklySavedTexts weeklySavedTexts(qint64 totalMinutes);

// "Hey <firstName>, ready to automate your day?"
[[nodiscard]] QString todayGreeting(const QString& firstName);

// The weekly line and the integrations entry need a panel wider than 700
// points while the side buttons are shown, wider than 600 otherwise.
[[nodiscard]] bool showsWeeklyLineAndEntry(qreal panelWidth, bool showSideButtons);
// The upload and paste-link buttons show while asked for, and always on a day without summaries.
[[nodiscard]] bool showsSideButtons(bool showSideButtons, bool hasTodaySummaries);
// Their handwritten captions: a day without summaries in a panel wider than 800 points.
[[nodiscard]] bool showsSideCaptions(qreal panelWidth, bool hasTodaySummaries);

} // namespace kavro
