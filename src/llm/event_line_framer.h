#pragma once

// Frames the body of a streamed reply into events, one per line.
//
// Bytes are buffered until a line feed completes a line, so an event split
// over several reads (even inside a UTF-8 sequence: a line feed byte never
// occurs inside one) comes out whole, and several events in one read come out
// one by one. A line "data: <payload>" gives its payload (only that leading
// field name is removed); a line that is a bare JSON object is its own payload;
// blank lines, comments (":") and other fields give nothing.
//
//   EventLineFramer framer;
//   for (const QByteArray& payload : framer.feed(reply->readAll())) ...
//   for (const QByteArray& payload : framer.finish()) ...   // a last line without line feed

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

namespace kavro::sllama {

class EventLineFramer final {
public:
    // The payloads of the lines that `bytes` completes.
    [[nodiscard]] QList<QByteArray> feed(QByteArrayView bytes);
    // The payload of the unterminated last line, if any; the framer is empty afterwards.
    [[nodiscard]] QList<QByteArray> finish();

    // The payload one line carries (without its line feed; a trailing carriage return is ignored).
    [[nodiscard]] static std::optional<QByteArray> payload(QByteArrayView line);

private:
    QByteArray m_pending;
};

} // namespace kavro::sllama
