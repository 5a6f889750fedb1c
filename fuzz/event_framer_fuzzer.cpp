// The event-line framer of streamed replies: however the bytes are split
// into deliveries, the same events come out, and they are the events of the
// lines one by one.

#include "fuzz_support.h"

#include "llm/streaming_http.h"

using namespace kavro;
using kavro::http::EventLineFramer;
using namespace kavro::fuzz;

KAVRO_FUZZ_QUIET_INITIALIZER

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    // The first bytes choose the cut points, the rest is the stream.
    QList<int> cuts;
    for (int count = input.integer(0, 8); count > 0; --count)
        cuts.append(input.integer(0, 255));
    const QByteArray stream = input.rest();

    EventLineFramer whole;
    QList<EventLineFramer::Event> expected = whole.feedEvents(stream);
    expected += whole.finishEvents();

    EventLineFramer split;
    QList<EventLineFramer::Event> events;
    qsizetype position = 0;
    for (const int cut : cuts) {
        const qsizetype length = std::min<qsizetype>(cut, stream.size() - position);
        events += split.feedEvents(QByteArrayView(stream).sliced(position, length));
        position += length;
    }
    events += split.feedEvents(QByteArrayView(stream).sliced(position));
    events += split.finishEvents();
    fuzzCheck(events == expected, "split deliveries give the same events", stream);

    // Line by line.
    QList<EventLineFramer::Event> byLine;
    for (const QByteArray& line : stream.split('\n')) {
        if (auto event = EventLineFramer::event(line))
            byLine.append(std::move(*event));
    }
    fuzzCheck(byLine == expected, "the events are those of the lines", stream);
    fuzzCheck(whole.finishEvents().isEmpty(), "a finished framer is empty", stream);
    return 0;
}
