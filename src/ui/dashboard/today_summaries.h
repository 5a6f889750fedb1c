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
// Pure functions; any thread.

#include "storage/summary.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace kavro {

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
