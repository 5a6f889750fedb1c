#include "llm/sllama_client.h"

#include "foundation/log.h"
#include "llm/llm_texts.h"
#include "llm/network_error.h"
#include "llm/socket_http_reply.h"

#include <QCoro/QCoroNetworkReply>

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

namespace kavro::sllama {

namespace {

constexpr int kRequestTimeoutMs = 30'000;

QString genericDescription(SLlamaClientErrorCase errorCase) {
    return QStringLiteral("The operation couldn't be completed. (SLlama.SLlamaClientError error %1.)")
        .arg(static_cast<int>(errorCase));
}

// What the server said, for people: its message, with the status or code.
QString serverDescription(SLlamaClientErrorCase errorCase, int status, const QString& message) {
    QString description = QString::fromLatin1(errorCase == SLlamaClientErrorCase::serverError
                                                  ? LLMTexts::kServerReported
                                                  : LLMTexts::kServerAnsweredStatus);
    if (status >= 0)
        description += QStringLiteral(" (%1)").arg(status);
    if (!message.isEmpty())
        description += QStringLiteral(": ") + message;
    return description;
}

NetworkError networkError(const QNetworkReply& reply) {
    return NetworkError(reply.errorString(), static_cast<int>(reply.error()),
                        http::isSuccess(http::httpStatus(reply)));
}

// One line at the end of every stream: a detail when it went well, a failure otherwise.
void logStreamEnd(const std::exception_ptr& error) {
    if (!error) {
        KLOG(LogLevel::kDetail, LLMTexts::kTaskComplete);
        return;
    }
    KLOG_WITH(LogOptions{.separator = QString()}, LogLevel::kFailure, LLMTexts::kErrorPrefix, error);
}

} // namespace

SLlamaClientError::SLlamaClientError(SLlamaClientErrorCase errorCase)
    : SLlamaClientError(errorCase, {}, {}) {}

SLlamaClientError::SLlamaClientError(SLlamaClientErrorCase errorCase, QString decodingError,
                                     QByteArray content)
    : CaseError(errorCase, genericDescription(errorCase))
    , m_decodingError(std::move(decodingError))
    , m_content(std::move(content)) {}

SLlamaClientError::SLlamaClientError(SLlamaClientErrorCase errorCase, int httpStatus, QString serverMessage)
    : CaseError(errorCase, serverDescription(errorCase, httpStatus, serverMessage))
    , m_httpStatus(httpStatus)
    , m_serverMessage(std::move(serverMessage)) {}

SLlamaClientError SLlamaClientError::invalidModel(QString decodingError, QByteArray content) {
    return SLlamaClientError(SLlamaClientErrorCase::invalidModel, std::move(decodingError),
                             std::move(content));
}

SLlamaClientError SLlamaClientError::rejected(int status, const QByteArray& body) {
    const std::optional<ServerErrorRecord> record = ServerErrorRecord::read(body);
    return SLlamaClientError(SLlamaClientErrorCase::invalidURLResponse, status,
                             record ? record->message : QString());
}

SLlamaClientError SLlamaClientError::serverError(const QByteArray& payload) {
    const std::optional<ServerErrorRecord> record = ServerErrorRecord::read(payload);
    if (!record) // an "error: " line of a shape we do not know: its text is the message
        return SLlamaClientError(SLlamaClientErrorCase::serverError, -1,
                                 QString::fromUtf8(payload).trimmed());
    return SLlamaClientError(SLlamaClientErrorCase::serverError, record->code.value_or(-1), record->message);
}

QByteArray HTTPMethod::wireName() const {
    switch (method) {
    case Case::get:
        return "GET";
    case Case::post:
        return "POST";
    case Case::put:
        return "PUT";
    case Case::patch:
        return "PATCH";
    case Case::delete_:
        return "DELETE";
    }
    return "GET";
}

PreparedRequest prepareRequest(const QString& baseURLString, const QString& path, const HTTPMethod& method) {
    const QUrl base(baseURLString, QUrl::StrictMode);
    const QString scheme = base.scheme().toLower();
    if (!base.isValid() || (scheme != u"http" && scheme != u"https") || base.host().isEmpty() ||
        !path.startsWith(u'/'))
        throw SLlamaClientError(SLlamaClientErrorCase::invalidBaseURL);

    QUrl url = base;
    url.setPath(path);
    url.setQuery(QString());
    url.setFragment(QString());
    if (!url.isValid())
        throw SLlamaClientError(SLlamaClientErrorCase::invalidBaseURL);

    PreparedRequest prepared;
    prepared.request = QNetworkRequest(url);
    prepared.request.setTransferTimeout(kRequestTimeoutMs);
    prepared.request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    prepared.verb = method.wireName();
    prepared.body = method.payload.encode();
    return prepared;
}

// --- EventStream ------------------------------------------------------------

EventStream::EventStream(PreparedRequest request, QObject* parent)
    : QObject(parent)
    , m_request(std::move(request)) {}

EventStream::~EventStream() {
    // We may be inside one of a reply's own signals: the readers abort without
    // calling back, and the event loop deletes their replies.
    m_transfers.clear();
}

void EventStream::start() {
    const quint64 transfer = ++m_lastTransfer;
    http::EventReader::Handlers handlers{
        .onEvent = [this](const QByteArray& payload) { return onEvent ? onEvent(payload) : true; },
        .onFinish = [this, transfer](std::exception_ptr error) { transferEnded(transfer, std::move(error)); },
        .rejected =
            [](int status, const QByteArray& body) {
                return std::make_exception_ptr(SLlamaClientError::rejected(status, body));
            },
        .failed = [](QNetworkReply& reply) { return std::make_exception_ptr(networkError(reply)); },
        .serverError =
            [](int, const QByteArray& payload) {
                return std::make_exception_ptr(SLlamaClientError::serverError(payload));
            },
    };
    QNetworkReply* reply = http::SocketHttpReply::send(m_request.request, m_request.verb, m_request.body);
    m_transfers.emplace(transfer, std::make_unique<http::EventReader>(reply, std::move(handlers)));
}

void EventStream::transferEnded(quint64 transfer, std::exception_ptr error) {
    // The reader is inside its own callback: it stops by itself once destroyed.
    m_transfers.erase(transfer);
    logStreamEnd(error);
    m_status = Status::finished;
    if (onFinish)
        onFinish(std::move(error));
}

// --- Client -----------------------------------------------------------------

Client::Client(QString baseURLString, std::shared_ptr<QNetworkAccessManager> session)
    : m_baseURLString(std::move(baseURLString))
    , m_session(std::move(session)) {}

namespace detail {

QCoro::Task<QByteArray> exchange(std::shared_ptr<QNetworkAccessManager> session, QString baseURLString,
                                 QString path, HTTPMethod method) {
    const PreparedRequest prepared = prepareRequest(baseURLString, path, method);
    const http::ReplyGuard reply(session->sendCustomRequest(prepared.request, prepared.verb, prepared.body));
    co_await qCoro(reply.get()).waitForFinished();

    const int status = http::httpStatus(*reply);
    if (status < 0) {
        if (reply->error() != QNetworkReply::NoError)
            throw networkError(*reply);
        throw SLlamaClientError(SLlamaClientErrorCase::invalidURLResponse);
    }
    if (status != 200) {
        // Whether a refusal is a failure is the caller's to say: an older
        // server without "/tokenize", an embedding input split and sent again.
        const SLlamaClientError rejected = SLlamaClientError::rejected(status, reply->readAll());
        KLOG(LogLevel::kDetail, rejected);
        throw rejected;
    }
    if (reply->error() != QNetworkReply::NoError)
        throw networkError(*reply);
    co_return reply->readAll();
}

bool saysItIsFinal(const QByteArray& payload) {
    return QJsonDocument::fromJson(payload).object().value(QStringLiteral("stop")).toBool(false);
}

} // namespace detail

} // namespace kavro::sllama
