#pragma once

// The text form of the dates stored with summaries: "yyyy-MM-dd'T'HH:mm:ss.SSS"
// in UTC, for example 2024-05-01T13:45:30.250.
//
// Calendar dates follow the conventional civil calendar: Gregorian from
// 15 October 1582 on, Julian before it. That is how the distant past (the
// default modification date, the first instant of the year 1) comes out as
// "0001-01-01T00:00:00.000", the default of the modification-date column.

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>

#include <optional>

namespace kavro {

// The first instant of the year 1: 63,114,076,800 seconds before 2001-01-01 UTC.
[[nodiscard]] QDateTime distantPast();

// An invalid date is written as the distant past, so a stored row always reads back.
[[nodiscard]] QByteArray formatDateText(const QDateTime& date);
// None when the text is not exactly in the stored form or names no real date.
[[nodiscard]] std::optional<QDateTime> parseDateText(QByteArrayView text);

} // namespace kavro
