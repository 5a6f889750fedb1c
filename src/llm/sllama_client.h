#pragma once

// The HTTP client of the local llama.cpp server.
//
// `Client::request` sends one request and decodes its one JSON reply;
// `Client::stream` sends one and yields a result for every event of a
// streamed ("data: " lines) reply. Every request carries "Content-Type:
// application/json" and a 30-second idle time-out.
//
//   Client client(QStringLiteral("http://127.0.0.1:24445"), session);
//   EmbeddingResults vector = co_await client.request(LlamaRequests::embedding({text}));
//
//   auto events = client.stream(LlamaRequests::completion(settings));
//   QCORO_FOREACH(const CompletionResult& event, events) { ... }
//
// Streams are framed line by line: an event may arrive split over several
// reads, or several in one read. A stream ends after "[DONE]", after a
// result that says it is final, or when the transfer ends; it fails with
// SLlamaClientError::invalidURLResponse when the status is not 2xx (carrying
// the status and the server's message), with SLlamaClientError::serverError
// when the server reports an error inside the stream (an "error: " line, or
// an error record where a result should be), with invalidModel when the
// server's final result does not decode, and with a NetworkError when the
// transfer fails. Every such failure is logged at level 1. Destroying the
// generator (a reader that stops early) aborts the transfer.
//
// Everything here lives on the thread that created the session and runs on its
// event loop.

#include "foundation/kavro_error.h"
#include "llm/json_codec.h"
#include "llm/server_error_record.h"
#include "llm/sllama_request.h"
#include "llm/streaming_http.h"

#include <QCoro/QCoroAsyncGenerator>
#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace kavro::sllama {

// The framer's name from before it was shared with the hosted client.
using http::EventLineFramer;

// Failures of the client itself; outside the KavroError interface, so users
// see them as 600 and the case's position.
enum class SLlamaClientErrorCase {
    invalidModel,       // a 200 reply whose body is not the expected record
    invalidBaseURL,     // no http(s) URL can be made of the base address and the path
    invalidURLResponse, // not an HTTP reply, or a status the call does not accept
    serverError,        // the server reported an error inside a streamed reply that began with 200
};

class SLlamaClientError final : public CaseError<SLlamaClientErrorCase> {
public:
    explicit SLlamaClientError(SLlamaClientErrorCase errorCase);
    // An undecodable reply: the decoder's complaint and the whole body.
    [[nodiscard]] static SLlamaClientError invalidModel(QString decodingError, QByteArray content);
    // A reply with a status the call does not accept, and the server's message from its body.
    [[nodiscard]] static SLlamaClientError rejected(int status, const QByteArray& body);
    // An error the server reported inside a stream (the payload of an "error: " line, or an error record).
    [[nodiscard]] static SLlamaClientError serverError(const QByteArray& payload);

    [[nodiscard]] QString domain() const override { return QStringLiteral("SLlama.SLlamaClientError"); }
    [[nodiscard]] const QString& decodingError() const { return m_decodingError; }
    [[nodiscard]] const QByteArray& content() const { return m_content; }
    // The reply's HTTP status (invalidURLResponse) or the code the server's
    // error carries (serverError); -1 when unknown.
    [[nodiscard]] int httpStatus() const { return m_httpStatus; }
    // The server's own message; empty when it gave none.
    [[nodiscard]] const QString& serverMessage() const { return m_serverMessage; }

private:
    SLlamaClientError(SLlamaClientErrorCase errorCase, QString decodingError, QByteArray content);
    SLlamaClientError(SLlamaClientErrorCase errorCase, int httpStatus, QString serverMessage);

    QString m_decodingError;
    QByteArray m_content;
    int m_httpStatus = -1;
    QString m_serverMessage;
};

// An HTTP request ready to send.
struct PreparedRequest {
    QNetworkRequest request;
    QByteArray verb;
    QByteArray body;
};

// The request for `path` on the server at `baseURLString`: scheme, host and port
// come from the base address, the path is `path` exactly. Throws
// SLlamaClientError::invalidBaseURL when no http or https URL with a host comes
// of them, or the payload's JsonRecordEncodingError.
[[nodiscard]] PreparedRequest prepareRequest(const QString& baseURLString, const QString& path,
                                             const HTTPMethod& method);

// The transport of one streamed reply. For each event it hands the payload (a
// "data: " line without that prefix) to `onEvent`, which returns false to end
// the stream there, or throws to fail it with that error; an "error: " line
// fails the stream with the server's error. `onFinish` is called once per
// started transfer, with the error or null. Destroying it aborts every transfer still running, without
// calling back. It may be destroyed from inside its callbacks.
class EventStream final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EventStream)

public:
    // Only `none` and `finished` are set here; the others are for callers.
    enum class Status { none, started, suspended, canceled, finished };

    explicit EventStream(PreparedRequest request, QObject* parent = nullptr);
    ~EventStream() override;

    std::function<bool(const QByteArray& payload)> onEvent;
    std::function<void(std::exception_ptr error)> onFinish;

    // Sends the request over a connection of its own (http::SocketHttpReply).
    // Each call starts a transfer of its own.
    void start();

    [[nodiscard]] Status status() const { return m_status; }
    void setStatus(Status status) { m_status = status; }

private:
    void transferEnded(quint64 transfer, std::exception_ptr error);

    PreparedRequest m_request;
    Status m_status = Status::none;
    quint64 m_lastTransfer = 0;
    std::map<quint64, std::unique_ptr<http::EventReader>> m_transfers;
};

namespace detail {
// True when `payload` is a JSON object with "stop": true.
[[nodiscard]] bool saysItIsFinal(const QByteArray& payload);
} // namespace detail

// A streamed reply decoded as `Result`: `didReceiveModel` for every event that
// decodes (others are dropped), `didFinish` once per transfer. Not movable:
// its callbacks receive it by reference.
template <JsonRecord Result>
class ClientStream final {
public:
    using StreamStatus = EventStream::Status;

    explicit ClientStream(PreparedRequest request)
        : m_events(std::make_unique<EventStream>(std::move(request))) {
        m_events->onEvent = [this](const QByteArray& payload) {
            Result result;
            try {
                result = decodeJson<Result>(payload);
            } catch (const JsonRecordDecodingError& error) {
                // An error record where a result should be fails the stream;
                // so does a final result that does not decode: its end would
                // otherwise pass unnoticed. Other events that do not decode are dropped.
                if (ServerErrorRecord::read(payload))
                    throw SLlamaClientError::serverError(payload);
                if (detail::saysItIsFinal(payload))
                    throw SLlamaClientError::invalidModel(error.message(), payload);
                return true;
            }
            bool more = true;
            if constexpr (requires { result.isFinal(); })
                more = !result.isFinal();
            if (didReceiveModel)
                didReceiveModel(*this, std::move(result));
            return more;
        };
        m_events->onFinish = [this](std::exception_ptr error) {
            if (didFinish)
                didFinish(*this, std::move(error));
        };
    }
    ClientStream(const ClientStream&) = delete;
    ClientStream& operator=(const ClientStream&) = delete;

    std::function<void(ClientStream&, Result)> didReceiveModel;
    std::function<void(ClientStream&, std::exception_ptr)> didFinish;

    void start() { m_events->start(); }
    [[nodiscard]] StreamStatus status() const { return m_events->status(); }
    void setStatus(StreamStatus status) { m_events->setStatus(status); }

private:
    std::unique_ptr<EventStream> m_events;
};

namespace detail {

// Sends a prepared request and returns the body of a reply with status 200.
QCoro::Task<QByteArray> exchange(std::shared_ptr<QNetworkAccessManager> session, QString baseURLString,
                                 QString path, HTTPMethod method);

template <JsonRecord Result>
Result decodeReply(const QByteArray& body) {
    try {
        return decodeJson<Result>(body);
    } catch (const JsonRecordDecodingError& error) {
        throw SLlamaClientError::invalidModel(error.message(), body);
    }
}

template <JsonRecord Result>
QCoro::Task<Result> requestAndDecode(std::shared_ptr<QNetworkAccessManager> session, QString baseURLString,
                                     Request<Result> request) {
    const QByteArray body =
        co_await exchange(std::move(session), std::move(baseURLString), request.path, request.method);
    co_return decodeReply<Result>(body);
}

// Owns the stream while it is read: destroying the generator ends the transfer.
template <JsonRecord Result>
QCoro::AsyncGenerator<Result> drain([[maybe_unused]] std::unique_ptr<ClientStream<Result>> stream,
                                    std::shared_ptr<http::StreamBuffer<Result>> buffer) {
    while (std::optional<Result> result = co_await buffer->next())
        co_yield std::move(*result);
}

} // namespace detail

class Client final {
public:
    // `session` sends the single requests; streams use sessions of their own.
    Client(QString baseURLString, std::shared_ptr<QNetworkAccessManager> session);

    [[nodiscard]] const QString& baseURLString() const { return m_baseURLString; }
    [[nodiscard]] const std::shared_ptr<QNetworkAccessManager>& session() const { return m_session; }

    // The decoded reply. Throws SLlamaClientError (invalidBaseURL; invalidURLResponse
    // for a status other than 200, also logged at level 5, since whether it is
    // a failure is the caller's to say; invalidModel), JsonRecordEncodingError
    // or NetworkError.
    template <JsonRecord Result>
    [[nodiscard]] QCoro::Task<Result> request(Request<Result> request) const {
        return detail::requestAndDecode<Result>(m_session, m_baseURLString, std::move(request));
    }

    // Starts the transfer at once. Never throws: every failure, the request's
    // own included, is thrown by the generator to its reader.
    template <JsonRecord Result>
    [[nodiscard]] QCoro::AsyncGenerator<Result> stream(Request<Result> request) const {
        auto buffer = std::make_shared<http::StreamBuffer<Result>>();
        std::unique_ptr<ClientStream<Result>> stream;
        try {
            stream = makeStream(request);
            stream->didReceiveModel = [buffer](ClientStream<Result>& /*stream*/, Result result) {
                buffer->push(std::move(result));
            };
            stream->didFinish = [buffer](ClientStream<Result>& /*stream*/, std::exception_ptr error) {
                buffer->finish(std::move(error));
            };
            stream->start();
        } catch (...) {
            buffer->finish(std::current_exception());
        }
        return detail::drain<Result>(std::move(stream), std::move(buffer));
    }

    // A stream for `request`, not started and without callbacks. Throws
    // SLlamaClientError::invalidBaseURL or JsonRecordEncodingError.
    template <JsonRecord Result>
    [[nodiscard]] std::unique_ptr<ClientStream<Result>> makeStream(const Request<Result>& request) const {
        return std::make_unique<ClientStream<Result>>(
            prepareRequest(m_baseURLString, request.path, request.method));
    }

private:
    QString m_baseURLString;
    std::shared_ptr<QNetworkAccessManager> m_session;
};

} // namespace kavro::sllama
