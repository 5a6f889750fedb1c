#include "llm/event_line_framer.h"

#include <utility>

namespace kavro::sllama {

namespace {
constexpr QByteArrayView kDataField = "data:";
} // namespace

QList<QByteArray> EventLineFramer::feed(QByteArrayView bytes) {
    QList<QByteArray> payloads;
    qsizetype start = 0;
    qsizetype newline = bytes.indexOf('\n');
    if (newline < 0) {
        m_pending.append(bytes);
        return payloads;
    }
    // The first line completes what earlier reads left behind.
    m_pending.append(bytes.first(newline));
    if (auto first = payload(m_pending))
        payloads.append(std::move(*first));
    m_pending.clear();
    start = newline + 1;
    for (newline = bytes.indexOf('\n', start); newline >= 0; newline = bytes.indexOf('\n', start)) {
        if (auto next = payload(bytes.sliced(start, newline - start)))
            payloads.append(std::move(*next));
        start = newline + 1;
    }
    m_pending.append(bytes.sliced(start));
    return payloads;
}

QList<QByteArray> EventLineFramer::finish() {
    QList<QByteArray> payloads;
    if (auto last = payload(std::exchange(m_pending, {})))
        payloads.append(std::move(*last));
    return payloads;
}

std::optional<QByteArray> EventLineFramer::payload(QByteArrayView line) {
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.startsWith(kDataField)) {
        line = line.sliced(kDataField.size());
        if (line.startsWith(' '))
            line = line.sliced(1);
        return line.toByteArray();
    }
    if (line.startsWith('{'))
        return line.toByteArray();
    return std::nullopt;
}

} // namespace kavro::sllama
