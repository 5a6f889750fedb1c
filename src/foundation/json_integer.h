#pragma once

// Whole JSON numbers as 64-bit integers, exactly or not at all.
//
//   const std::optional<qint64> seconds = jsonInteger(object.value("expires_in"));
//   if (!seconds) ...   // not a number, a fraction, or beyond 64 bits
//
// Qt keeps a number that fits in 64 bits as that integer; any other number
// arrives as a double, which is taken only when it is whole and inside the
// range of qint64 (converting a double outside it is undefined behaviour).

#include <QJsonValue>

#include <optional>

namespace kavro {

[[nodiscard]] std::optional<qint64> jsonInteger(const QJsonValue& value);

} // namespace kavro
