#include "storage/date_text.h"

#include <QCalendar>
#include <QTimeZone>

#include <charconv>
#include <cstdio>

namespace kavro {

namespace {

constexpr qint64 kDistantPastSecondsSinceEpoch = -62'135'769'600;
// Julian day of 15 October 1582, the first day of the Gregorian calendar.
constexpr qint64 kGregorianCutoverJulianDay = 2'299'161;

const QCalendar& julianCalendar() {
    static const QCalendar calendar(QCalendar::System::Julian);
    return calendar;
}

// Reads exactly `count` digits at `pos`.
std::optional<int> digits(QByteArrayView text, qsizetype pos, qsizetype count) {
    if (pos + count > text.size())
        return std::nullopt;
    int value = 0;
    for (qsizetype i = pos; i < pos + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

QDateTime distantPast() {
    return QDateTime::fromSecsSinceEpoch(kDistantPastSecondsSinceEpoch, Qt::UTC);
}

QByteArray formatDateText(const QDateTime& date) {
    const QDateTime utc = (date.isValid() ? date : distantPast()).toUTC();
    const QDate day = utc.date();
    int year = 0;
    int month = 0;
    int dayOfMonth = 0;
    if (day.toJulianDay() < kGregorianCutoverJulianDay) {
        const QCalendar::YearMonthDay parts = julianCalendar().partsFromDate(day);
        year = parts.year;
        month = parts.month;
        dayOfMonth = parts.day;
    } else {
        day.getDate(&year, &month, &dayOfMonth);
    }
    const QTime time = utc.time();
    char buffer[48];
    const int length = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", year, month,
                                     dayOfMonth, time.hour(), time.minute(), time.second(), time.msec());
    return QByteArray(buffer, length);
}

std::optional<QDateTime> parseDateText(QByteArrayView text) {
    // The year has at least four digits; everything after it has a fixed width.
    qsizetype yearLength = 0;
    while (yearLength < text.size() && text[yearLength] >= '0' && text[yearLength] <= '9')
        ++yearLength;
    if (yearLength < 4 || yearLength > 6 || text.size() != yearLength + 19)
        return std::nullopt;
    const qsizetype p = yearLength;
    if (text[p] != '-' || text[p + 3] != '-' || text[p + 6] != 'T' || text[p + 9] != ':' ||
        text[p + 12] != ':' || text[p + 15] != '.')
        return std::nullopt;
    const auto year = digits(text, 0, yearLength);
    const auto month = digits(text, p + 1, 2);
    const auto day = digits(text, p + 4, 2);
    const auto hour = digits(text, p + 7, 2);
    const auto minute = digits(text, p + 10, 2);
    const auto second = digits(text, p + 13, 2);
    const auto millisecond = digits(text, p + 16, 3);
    if (!year || !month || !day || !hour || !minute || !second || !millisecond || *year == 0)
        return std::nullopt;

    QDate date(*year, *month, *day);
    if (!date.isValid() || date.toJulianDay() < kGregorianCutoverJulianDay) {
        // Before the cutover the text names a Julian date.
        date = julianCalendar().dateFromParts(*year, *month, *day);
        if (date.isValid() && date.toJulianDay() >= kGregorianCutoverJulianDay)
            return std::nullopt;
    }
    const QTime time(*hour, *minute, *second, *millisecond);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

} // namespace kavro
