#include "llm/event_line_framer.h"

#include <utility>

namespace kavro::sllama {

namespace {

constexpr QByteArrayView kDataField = "data:";
constexpr QByteArrayView kErrorField = "error:";

QByteArray fieldValue(QByteArrayView line, QByteArrayView field) {
    line = line.sliced(field.size());
    if (line.startsWith(' '))
        line = line.sliced(1);
    return line.toByteArray();
}

QList<QByteArray> dataOnly(const QList<EventLineFramer::Event>& events) {
    QList<QByteArray> payloads;
    for (const EventLineFramer::Event& event : events) {
        if (!event.isError())
            payloads.append(event.payload);
    }
    return payloads;
}

} // namespace

QList<EventLineFramer::Event> EventLineFramer::feedEvents(QByteArrayView bytes) {
    QList<Event> events;
    qsizetype start = 0;
    qsizetype newline = bytes.indexOf('\n');
    if (newline < 0) {
        m_pending.append(bytes);
        return events;
    }
    // The first line completes what earlier reads left behind.
    m_pending.append(bytes.first(newline));
    if (auto first = event(m_pending))
        events.append(std::move(*first));
    m_pending.clear();
    start = newline + 1;
    for (newline = bytes.indexOf('\n', start); newline >= 0; newline = bytes.indexOf('\n', start)) {
        if (auto next = event(bytes.sliced(start, newline - start)))
            events.append(std::move(*next));
        start = newline + 1;
    }
    m_pending.append(bytes.sliced(start));
    return events;
}

QList<EventLineFramer::Event> EventLineFramer::finishEvents() {
    QList<Event> events;
    if (auto last = event(std::exchange(m_pending, {})))
        events.append(std::move(*last));
    return events;
}

QList<QByteArray> EventLineFramer::feed(QByteArrayView bytes) {
    return dataOnly(feedEvents(bytes));
}

QList<QByteArray> EventLineFramer::finish() {
    return dataOnly(finishEvents());
}

std::optional<EventLineFramer::Event> EventLineFramer::event(QByteArrayView line) {
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.startsWith(kDataField))
        return Event{Event::Field::data, fieldValue(line, kDataField)};
    if (line.startsWith(kErrorField))
        return Event{Event::Field::error, fieldValue(line, kErrorField)};
    if (line.startsWith('{'))
        return Event{Event::Field::data, line.toByteArray()};
    return std::nullopt;
}

std::optional<QByteArray> EventLineFramer::payload(QByteArrayView line) {
    std::optional<Event> found = event(line);
    if (!found || found->isError())
        return std::nullopt;
    return std::move(found->payload);
}

} // namespace kavro::sllama
