#include "llm/streaming_http.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace kavro::http {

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

// --- ReplyGuard ---------------------------------------------------------------

void ReplyDeleter::operator()(QNetworkReply* reply) const {
    QObject::disconnect(reply, nullptr, reply, nullptr);
    if (!reply->isFinished())
        reply->abort();
    reply->deleteLater();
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
bool deliver(const State& state, const QList<QByteArray>& payloads) {
    for (const QByteArray& payload : payloads) {
        if (payload.trimmed() == kDoneMarker) {
            end(state, nullptr);
            return false;
        }
        const bool more = state->handlers.onEvent ? state->handlers.onEvent(payload) : true;
        if (!state->reply)
            return false;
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
        state->rejectedBody += reply.readAll();
        return true;
    }
    return deliver(state, state->framer.feed(reply.readAll()));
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
    if (deliver(state, state->framer.finish()))
        end(state, nullptr);
}

} // namespace

EventReader::EventReader(QNetworkReply* reply, Handlers handlers)
    : m_state(std::make_shared<detail::EventReaderState>()) {
    m_state->reply.reset(reply);
    m_state->handlers = std::move(handlers);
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
