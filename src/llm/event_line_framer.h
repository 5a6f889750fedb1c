#pragma once

// Frames the body of a streamed reply into events, one per line.
//
// Bytes are buffered until a line feed completes a line, so an event split
// over several reads (even inside a UTF-8 sequence: a line feed byte never
// occurs inside one) comes out whole, and several events in one read come out
// one by one. A line "data: <payload>" gives its payload (only that leading
// field name is removed); a line that is a bare JSON object is its own payload;
// a line "error: <payload>" (llama.cpp's server reports a failed request so,
// inside a reply that began with 200) gives an error event; blank lines,
// comments (":") and other fields give nothing.
//
//   EventLineFramer framer;
//   for (const EventLineFramer::Event& event : framer.feedEvents(reply->readAll())) ...
//   for (const EventLineFramer::Event& event : framer.finishEvents()) ...   // a last line without line feed
//   for (const QByteArray& payload : framer.feed(bytes)) ...   // the data payloads alone

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

namespace kavro::sllama {

class EventLineFramer final {
public:
    struct Event {
        enum class Field { data, error };
        Field field = Field::data;
        QByteArray payload;

        [[nodiscard]] bool isError() const { return field == Field::error; }
        friend bool operator==(const Event&, const Event&) = default;
    };

    // The events of the lines that `bytes` completes.
    [[nodiscard]] QList<Event> feedEvents(QByteArrayView bytes);
    // The event of the unterminated last line, if any; the framer is empty afterwards.
    [[nodiscard]] QList<Event> finishEvents();

    // The data payloads alone (error lines are skipped).
    [[nodiscard]] QList<QByteArray> feed(QByteArrayView bytes);
    [[nodiscard]] QList<QByteArray> finish();

    // The event one line carries (without its line feed; a trailing carriage return is ignored).
    [[nodiscard]] static std::optional<Event> event(QByteArrayView line);
    // The data payload one line carries.
    [[nodiscard]] static std::optional<QByteArray> payload(QByteArrayView line);

private:
    QByteArray m_pending;
};

} // namespace kavro::sllama
