#include "llm/streaming_http.h"

#include <gtest/gtest.h>

using namespace kavro::http;

namespace {

// Several events as a server writes them: LF and CRLF endings, blank
// separators, a comment, and multi-byte UTF-8 (é, 日, an emoji).
const QByteArray kBody =
    QByteArray("data: {\"content\":\"Hel\"}\n\n"
               ": keep-alive\n"
               "data: {\"content\":\"caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x91\xA8\"}\r\n\r\n"
               "data: {\"content\":\"say data: hi\"}\n"
               "event: ignored\n"
               "{\"content\":\"bare\"}\n"
               "data: [DONE]\n\n");

const QList<QByteArray> kPayloads{
    "{\"content\":\"Hel\"}",
    "{\"content\":\"caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x91\xA8\"}",
    "{\"content\":\"say data: hi\"}",
    "{\"content\":\"bare\"}",
    "[DONE]",
};

QList<QByteArray> feedInPieces(const QList<QByteArrayView>& pieces) {
    EventLineFramer framer;
    QList<QByteArray> payloads;
    for (const QByteArrayView piece : pieces)
        payloads += framer.feed(piece);
    payloads += framer.finish();
    return payloads;
}

TEST(EventLineFramer, SameEventsWhereverTheReadsSplit) {
    const QByteArrayView body(kBody);
    EXPECT_EQ(feedInPieces({body}), kPayloads);
    for (qsizetype split = 0; split <= body.size(); ++split)
        ASSERT_EQ(feedInPieces({body.first(split), body.sliced(split)}), kPayloads) << "split at " << split;

    QList<QByteArrayView> bytes;
    for (qsizetype i = 0; i < body.size(); ++i)
        bytes.append(body.sliced(i, 1));
    EXPECT_EQ(feedInPieces(bytes), kPayloads);
}

TEST(EventLineFramer, AnUnterminatedLastLineIsKeptForTheEnd) {
    EventLineFramer framer;
    EXPECT_TRUE(framer.feed("{\"content\":\"whole\"}").isEmpty());
    EXPECT_EQ(framer.finish(), QList<QByteArray>{"{\"content\":\"whole\"}"});
    EXPECT_TRUE(framer.finish().isEmpty());
}

TEST(EventLineFramer, PayloadOfOneLine) {
    const std::vector<std::pair<QByteArray, std::optional<QByteArray>>> cases{
        {"data: x", "x"},
        {"data:x", "x"},
        {"data:  x", " x"},
        {"data: x\r", "x"},
        {"data: say data: hi", "say data: hi"},
        {"{\"a\":1}", "{\"a\":1}"},
        {"", std::nullopt},
        {": comment", std::nullopt},
        {"event: message", std::nullopt},
        {"id: 3", std::nullopt},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(EventLineFramer::payload(line), expected) << line.constData();
}

// llama.cpp's server reports a request it cannot serve inside a 200 stream.
TEST(EventLineFramer, ErrorLinesComeAsErrorEventsInTheirPlace) {
    const QByteArray body("data: {\"content\":\"a\"}\n\n"
                          "error: {\"code\":400,\"message\":\"too long\"}\r\n\r\n"
                          "data: [DONE]\n\n");
    using Event = EventLineFramer::Event;
    const QList<Event> expected{
        {Event::Field::data, "{\"content\":\"a\"}"},
        {Event::Field::error, "{\"code\":400,\"message\":\"too long\"}"},
        {Event::Field::data, "[DONE]"},
    };
    for (qsizetype split = 0; split <= body.size(); ++split) {
        EventLineFramer framer;
        QList<Event> events = framer.feedEvents(QByteArrayView(body).first(split));
        events += framer.feedEvents(QByteArrayView(body).sliced(split));
        events += framer.finishEvents();
        ASSERT_EQ(events, expected) << "split at " << split;
    }
    // The data payloads alone leave the error out.
    EventLineFramer framer;
    EXPECT_EQ(framer.feed(body), (QList<QByteArray>{"{\"content\":\"a\"}", "[DONE]"}));
    EXPECT_EQ(EventLineFramer::payload("error: {}"), std::nullopt);
}

} // namespace
