#include "llm/streaming_http.h"

#include "foundation/kavro_error.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

namespace kavro::http {

namespace {

constexpr QByteArrayView kDataField = "data:";
constexpr QByteArrayView kErrorField = "error:";
// A rejecting server has no reason to send more than its message.
constexpr qsizetype kMostRejectedBodyKept = 64 * 1024;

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

namespace {
// The reply's own mark, so whoever reads its failure can tell.
constexpr char kReachedServer[] = "kavroReachedServer";
} // namespace

void noteWhenServerReached(QNetworkReply& reply) {
    const auto reached = [reply = &reply] { reply->setProperty(kReachedServer, true); };
    QObject::connect(&reply, &QNetworkReply::requestSent, &reply, reached);
    QObject::connect(&reply, &QNetworkReply::encrypted, &reply, reached);
    QObject::connect(&reply, &QNetworkReply::metaDataChanged, &reply, reached);
}

bool reachedServer(const QNetworkReply& reply) {
    return reply.property(kReachedServer).toBool();
}

int httpStatus(const QNetworkReply& reply) {
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? status.toInt() : -1;
}

// --- EventReader --------------------------------------------------------------

struct detail::EventReaderState {
    ReplyGuard reply; // null once the stream ended
    EventReader::Handlers handlers;
    EventLineFramer framer;
    int status = -1;
    QByteArray rejectedBody;
};

namespace {

using State = std::shared_ptr<detail::EventReaderState>;

void end(const State& state, std::exception_ptr error) {
    if (!state->reply)
        return;
    state->reply.reset();
    if (state->handlers.onFinish)
        state->handlers.onFinish(std::move(error));
}

// False once the stream ended on the way (or its reader was destroyed).
bool deliver(const State& state, const QList<EventLineFramer::Event>& events) {
    for (const EventLineFramer::Event& event : events) {
        if (event.isError()) {
            std::exception_ptr error =
                state->handlers.serverError
                    ? state->handlers.serverError(state->status, event.payload)
                    : std::make_exception_ptr(Error(QString::fromUtf8(event.payload).trimmed()));
            end(state, std::move(error));
            return false;
        }
        const QByteArray& payload = event.payload;
        if (payload.trimmed() == kDoneMarker) {
            end(state, nullptr);
            return false;
        }
        bool more = true;
        std::exception_ptr failure;
        try {
            more = state->handlers.onEvent ? state->handlers.onEvent(payload) : true;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!state->reply)
            return false;
        if (failure) {
            end(state, std::move(failure));
            return false;
        }
        if (!more) {
            end(state, nullptr);
            return false;
        }
    }
    return true;
}

bool readAvailable(const State& state) {
    QNetworkReply& reply = *state->reply;
    if (state->status < 0)
        state->status = httpStatus(reply);
    if (state->status >= 0 && !isSuccess(state->status)) {
        state->rejectedBody +=
            reply.read(std::max<qsizetype>(0, kMostRejectedBodyKept - state->rejectedBody.size()));
        reply.readAll(); // the rest is dropped
        return true;
    }
    return deliver(state, state->framer.feedEvents(reply.readAll()));
}

void transferFinished(const State& state) {
    if (!readAvailable(state))
        return;
    QNetworkReply& reply = *state->reply;
    if (state->status >= 0 && !isSuccess(state->status)) {
        end(state, state->handlers.rejected(state->status, state->rejectedBody));
        return;
    }
    if (state->status < 0 || reply.error() != QNetworkReply::NoError) {
        end(state, state->handlers.failed(reply));
        return;
    }
    if (deliver(state, state->framer.finishEvents()))
        end(state, nullptr);
}

} // namespace

EventReader::EventReader(QNetworkReply* reply, Handlers handlers)
    : m_state(std::make_shared<detail::EventReaderState>()) {
    m_state->reply.reset(reply);
    m_state->handlers = std::move(handlers);
    noteWhenServerReached(*reply);
    // Weak: the reply's connections must not keep the state, and with it the reply, alive.
    const std::weak_ptr<detail::EventReaderState> weak = m_state;
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [weak] {
        if (const State state = weak.lock(); state && state->reply)
            readAvailable(state);
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [weak] {
        if (const State state = weak.lock(); state && state->reply)
            transferFinished(state);
    });
}

EventReader::~EventReader() {
    // A callback running now holds the state; it sees the reply gone and stops.
    m_state->reply.reset();
}

int EventReader::status() const {
    return m_state->status;
}

bool EventReader::isFinished() const {
    return !m_state->reply;
}

} // namespace kavro::http
