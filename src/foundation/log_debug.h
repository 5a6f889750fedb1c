#pragma once

// Logging values that only Qt's debug stream can describe (a QPoint, a
// QJsonValue, a QList of them, ...): include this beside foundation/log.h in
// the files that log such values. Kept apart so that <QDebug> does not reach
// every file that logs.
//
//   #include "foundation/log_debug.h"
//   KLOG(LogLevel::kDetail, "Clicked at", event->position());

#include "foundation/log.h"

#include <QDebug>

namespace kavro::log_detail {

template <typename T>
struct DebugItem {
    static QString text(const T& value) {
        QString text;
        QDebug(&text).noquote().nospace() << value;
        return text;
    }
};

} // namespace kavro::log_detail
