#pragma once

// Reading a streamed HTTP reply as it arrives: the piece the local server's
// client (sllama::Client) and the hosted chat client (HostedChatClient) share.
//
//   EventLineFramer   frames a body into events, one per line ("data: " lines)
//   ReplyGuard        owns a QNetworkReply: stops listening, aborts, deletes later
//   EventReader       the read loop of one reply: status, framing, "[DONE]", the end
//   StreamBuffer<T>   hands what arrived to the coroutine that reads it
//
//   auto buffer = std::make_shared<http::StreamBuffer<QByteArray>>();
//   http::EventReader reader(manager->post(request, body), {
//       .onEvent = [buffer](const QByteArray& payload) { buffer->push(payload); return true; },
//       .onFinish = [buffer](std::exception_ptr error) { buffer->finish(std::move(error)); },
//       .rejected = [](int status, const QByteArray& body) { return std::make_exception_ptr(...); },
//       .failed = [](QNetworkReply& reply) { return std::make_exception_ptr(...); },
//       .serverError = [](int status, const QByteArray& payload) { return std::make_exception_ptr(...); }});
//   while (std::optional<QByteArray> payload = co_await buffer->next())
//       ...
//
// Everything here runs on the thread of the reply's manager, driven by its
// event loop.

#include "foundation/network_guards.h"
#include "foundation/posted_call.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QObject>

#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QNetworkReply;

namespace kavro::http {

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

using ReplyGuard = kavro::ReplyGuard;

// The HTTP status of a reply, or -1 while none has arrived (or none will).
[[nodiscard]] int httpStatus(const QNetworkReply& reply);
[[nodiscard]] constexpr bool isSuccess(int status) {
    return status >= 200 && status < 300;
}

// Whether a reply reached its server before it failed: its request went
// out (a plain connection), or the secure connection was agreed (whose
// request may go out in frames Qt does not report). A time-out after that
// is a slow server, not one out of reach. Note a reply as it starts;
// EventReader notes its own.
void noteWhenServerReached(QNetworkReply& reply);
[[nodiscard]] bool reachedServer(const QNetworkReply& reply);

// The payload that ends a stream.
inline constexpr QByteArrayView kDoneMarker = "[DONE]";

namespace detail {
struct EventReaderState;
} // namespace detail

// The read loop of one streamed reply. It owns the reply from construction.
//
// A 2xx reply: every data payload goes to `onEvent` as it arrives; a "[DONE]"
// payload, `onEvent` returning false or the end of the transfer (its last,
// unterminated line included) ends the stream with `onFinish(nullptr)`.
// An "error: " line ends it with the error `serverError` makes of its payload
// (given the reply's status), and an exception `onEvent` throws ends it with
// that exception. Any other status: the body (its first 64 KiB, enough for
// the server's message) is kept and the stream ends with the error `rejected`
// makes of it. A transfer that fails below HTTP ends with the error `failed`
// makes of the reply, after the whole events that came before.
// `onFinish` is called exactly once, unless the reader is destroyed first;
// destroying it aborts the transfer without calling back, also from inside
// its own callbacks.
class EventReader final {
public:
    struct Handlers {
        std::function<bool(const QByteArray& payload)> onEvent;
        std::function<void(std::exception_ptr error)> onFinish;
        std::function<std::exception_ptr(int status, const QByteArray& body)> rejected;
        std::function<std::exception_ptr(QNetworkReply& reply)> failed;
        std::function<std::exception_ptr(int status, const QByteArray& payload)> serverError;
    };

    EventReader(QNetworkReply* reply, Handlers handlers);
    ~EventReader();
    EventReader(const EventReader&) = delete;
    EventReader& operator=(const EventReader&) = delete;

    // The reply's HTTP status, -1 until it is known.
    [[nodiscard]] int status() const;
    [[nodiscard]] bool isFinished() const;

private:
    std::shared_ptr<detail::EventReaderState> m_state; // held by the reply's callbacks while they run
};

// What a running stream delivered, waiting for its reader. Resumes the reader
// through the event loop, never from inside the transfer's own signals.
//
//   while (std::optional<Result> result = co_await buffer->next())
//       co_yield std::move(*result);   // the stream's error is thrown by next()
template <typename Result>
class StreamBuffer final {
public:
    void push(Result result) {
        m_items.push_back(std::move(result));
        wake();
    }
    // Ends the stream with `error`, or normally when it is null. Later calls change nothing.
    void finish(std::exception_ptr error) {
        if (m_finished)
            return;
        m_finished = true;
        m_error = std::move(error);
        wake();
    }

    struct NextOperation {
        StreamBuffer& buffer;
        bool await_ready() const noexcept { return !buffer.m_items.empty() || buffer.m_finished; }
        void await_suspend(std::coroutine_handle<> reader) noexcept { buffer.m_reader = reader; }
        std::optional<Result> await_resume() { return buffer.take(); }
    };
    // The next result; nothing after the stream ended; throws the stream's error.
    [[nodiscard]] NextOperation next() { return NextOperation{*this}; }

private:
    std::optional<Result> take() {
        if (!m_items.empty()) {
            Result result = std::move(m_items.front());
            m_items.pop_front();
            return result;
        }
        if (m_error)
            std::rethrow_exception(m_error);
        return std::nullopt;
    }

    void wake() {
        if (!m_reader)
            return;
        const std::coroutine_handle<> reader = std::exchange(m_reader, {});
        // Dropped when this buffer, and with it the reader's generator, is gone.
        postTo(&m_context, [reader] { reader.resume(); });
    }

    std::deque<Result> m_items;
    bool m_finished = false;
    std::exception_ptr m_error;
    std::coroutine_handle<> m_reader;
    QObject m_context;
};

} // namespace kavro::http
