#include "llm/sllama_client.h"

#include "foundation/log.h"
#include "llm/llm_log_lines.h"
#include "llm/network_error.h"

#include <QCoro/QCoroNetworkReply>

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

namespace kavro::sllama {

namespace {

constexpr int kRequestTimeoutMs = 30'000;
constexpr QByteArrayView kDoneMarker = "[DONE]";

QString genericDescription(SLlamaClientErrorCase errorCase) {
    return QStringLiteral("The operation couldn't be completed. (SLlama.SLlamaClientError error %1.)")
        .arg(static_cast<int>(errorCase));
}

// What the server said, for people: its message, with the status or code.
QString serverDescription(SLlamaClientErrorCase errorCase, int status, const QString& message) {
    QString description = QString::fromLatin1(errorCase == SLlamaClientErrorCase::serverError
                                                  ? SLlamaLogLines::kServerReported
                                                  : SLlamaLogLines::kServerAnsweredStatus);
    if (status >= 0)
        description += QStringLiteral(" (%1)").arg(status);
    if (!message.isEmpty())
        description += QStringLiteral(": ") + message;
    return description;
}

// Status of an HTTP reply, or -1 when none arrived.
int httpStatus(QNetworkReply* reply) {
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? status.toInt() : -1;
}

NetworkError networkError(QNetworkReply* reply) {
    return NetworkError(reply->errorString(), static_cast<int>(reply->error()));
}

struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const {
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
    }
};

// One line at the end of every stream: a detail when it went well, a failure otherwise.
void logStreamEnd(const std::exception_ptr& error) {
    if (!error) {
        KLOG(LogLevel::kDetail, SLlamaLogLines::kTaskComplete);
        return;
    }
    KLOG_WITH(LogOptions{.separator = QString()}, LogLevel::kFailure, SLlamaLogLines::kErrorPrefix, error);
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
    // We may be inside one of a reply's own signals: abort, and let the event
    // loop delete the session with its replies.
    for (auto& [reply, transfer] : m_transfers) {
        disconnect(reply, nullptr, this, nullptr);
        if (!reply->isFinished())
            reply->abort();
    }
    if (m_session != nullptr) {
        m_session->setParent(nullptr);
        m_session->deleteLater();
    }
}

QNetworkAccessManager* EventStream::session() {
    if (m_session == nullptr)
        m_session = new QNetworkAccessManager(this);
    return m_session;
}

void EventStream::start() {
    QNetworkReply* reply = session()->sendCustomRequest(m_request.request, m_request.verb, m_request.body);
    m_transfers.emplace(reply, Transfer{});
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { readAvailable(reply); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { transferFinished(reply); });
}

bool EventStream::acceptStatus(QNetworkReply* reply) {
    auto it = m_transfers.find(reply);
    if (it == m_transfers.end())
        return false;
    Transfer& transfer = it->second;
    if (!transfer.statusChecked) {
        const int status = httpStatus(reply);
        if (status < 0)
            return true; // not known yet
        transfer.statusChecked = true;
        if (status < 200 || status >= 300)
            transfer.rejectedStatus = status;
    }
    if (transfer.rejectedStatus < 0)
        return true;
    // Kept for the server's message, which the error carries; a server has
    // no reason to send much of it.
    constexpr qsizetype kMostKept = 64 * 1024;
    transfer.rejectedBody += reply->read(std::max<qsizetype>(0, kMostKept - transfer.rejectedBody.size()));
    reply->readAll();
    return false;
}

void EventStream::readAvailable(QNetworkReply* reply) {
    if (acceptStatus(reply))
        deliverLines(reply, false);
}

void EventStream::transferFinished(QNetworkReply* reply) {
    if (!acceptStatus(reply)) {
        auto it = m_transfers.find(reply);
        if (it != m_transfers.end())
            end(reply, std::make_exception_ptr(
                           SLlamaClientError::rejected(it->second.rejectedStatus, it->second.rejectedBody)));
        return;
    }
    if (httpStatus(reply) < 0 || reply->error() != QNetworkReply::NoError) {
        const NetworkError error = networkError(reply);
        // Whole events that arrived before the failure still count.
        if (httpStatus(reply) >= 0 && !deliverLines(reply, false))
            return;
        end(reply, std::make_exception_ptr(error));
        return;
    }
    if (deliverLines(reply, true))
        end(reply, nullptr);
}

bool EventStream::deliverLines(QNetworkReply* reply, bool flushPartialLine) {
    QList<EventLineFramer::Event> events;
    {
        auto it = m_transfers.find(reply);
        if (it == m_transfers.end())
            return false;
        events = it->second.framer.feedEvents(reply->readAll());
        if (flushPartialLine)
            events.append(it->second.framer.finishEvents());
    }

    const QPointer<EventStream> self(this);
    for (const EventLineFramer::Event& event : events) {
        if (event.isError()) {
            end(reply, std::make_exception_ptr(SLlamaClientError::serverError(event.payload)));
            return false;
        }
        const QByteArray& payload = event.payload;
        if (payload.trimmed() == kDoneMarker) {
            end(reply, nullptr);
            return false;
        }
        bool more = true;
        std::exception_ptr failure;
        try {
            more = onEvent ? onEvent(payload) : true;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self || !m_transfers.contains(reply))
            return false;
        if (failure) {
            end(reply, std::move(failure));
            return false;
        }
        if (!more) {
            end(reply, nullptr);
            return false;
        }
    }
    return true;
}

void EventStream::end(QNetworkReply* reply, std::exception_ptr error) {
    if (m_transfers.erase(reply) == 0)
        return;
    disconnect(reply, nullptr, this, nullptr);
    if (!reply->isFinished())
        reply->abort();
    reply->deleteLater();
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
    const std::unique_ptr<QNetworkReply, ReplyDeleter> reply(
        session->sendCustomRequest(prepared.request, prepared.verb, prepared.body));
    co_await qCoro(reply.get()).waitForFinished();

    const int status = httpStatus(reply.get());
    if (status < 0) {
        if (reply->error() != QNetworkReply::NoError)
            throw networkError(reply.get());
        throw SLlamaClientError(SLlamaClientErrorCase::invalidURLResponse);
    }
    if (status != 200) {
        const SLlamaClientError rejected = SLlamaClientError::rejected(status, reply->readAll());
        KLOG(LogLevel::kFailure, rejected);
        throw rejected;
    }
    if (reply->error() != QNetworkReply::NoError)
        throw networkError(reply.get());
    co_return reply->readAll();
}

bool saysItIsFinal(const QByteArray& payload) {
    return QJsonDocument::fromJson(payload).object().value(QStringLiteral("stop")).toBool(false);
}

} // namespace detail

} // namespace kavro::sllama
