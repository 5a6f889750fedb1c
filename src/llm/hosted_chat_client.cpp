#include "llm/hosted_chat_client.h"

#include "foundation/log.h"
#include "foundation/network_guards.h"
#include "foundation/secret_store.h"
#include "llm/json_codec.h"
#include "llm/llm_texts.h"
#include "llm/network_error.h"
#include "llm/server_error_record.h"
#include "llm/socket_http_reply.h"
#include "llm/streaming_http.h"

#include <QCoro/QCoroNetworkReply>

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace kavro {

namespace {

using Manager = ManagerGuard;

// We never abort a reply we still listen to, so a cancelled one ran into its
// idle time-out; say so.
NetworkError transferError(const QNetworkReply& reply) {
    const bool replyBegan = http::isSuccess(http::httpStatus(reply));
    const bool reached = http::reachedServer(reply);
    if (reply.error() == QNetworkReply::OperationCanceledError)
        return NetworkError(QStringLiteral("The request timed out."), QNetworkReply::TimeoutError, replyBegan,
                            reached);
    return NetworkError(reply.errorString(), static_cast<int>(reply.error()), replyBegan, reached);
}

// The service's {"error": {"message", "type"}} record, or a plain description.
HostedAPIError apiError(int status, const QByteArray& body) {
    const std::optional<ServerErrorRecord> record = ServerErrorRecord::read(body);
    if (!record)
        return HostedAPIError(status,
                              QStringLiteral("The service answered with HTTP status %1.").arg(status));
    return HostedAPIError(status, record->message, record->type);
}

// An error the service reports inside a stream that began with 200: the code
// the record carries, since the stream's own status says nothing.
HostedAPIError streamError(int status, const ServerErrorRecord& record) {
    return HostedAPIError(record.code.value_or(status), record.message, record.type);
}

// The error of a stream the service failed after it began with 200 (an
// "error: " line or an error record among the results), logged once here.
HostedAPIError failedStream(int status, const QByteArray& payload) {
    const std::optional<ServerErrorRecord> record = ServerErrorRecord::read(payload);
    const HostedAPIError error =
        record ? streamError(status, *record) : HostedAPIError(status, QString::fromUtf8(payload).trimmed());
    KLOG(LogLevel::kFailure, LLMTexts::kStreamFailed, error);
    return error;
}

QNetworkRequest prepare(const HostedChatClient::Configuration& configuration, const QString& endpoint,
                        const std::optional<QString>& token) {
    QUrl url(configuration.baseURL, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty())
        throw InvalidServiceURLError(
            QStringLiteral("The chat-completion service address is not an http(s) URL: ") +
            configuration.baseURL);
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + endpoint);

    QNetworkRequest request(url);
    request.setTransferTimeout(static_cast<int>(configuration.timeout.count()));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (token && !token->isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    return request;
}

QCoro::Task<std::optional<QString>> tokenOf(std::shared_ptr<ServiceKeyCache> cache) {
    if (!cache)
        co_return std::nullopt;
    co_return co_await cache->key();
}

QJsonObject parseObject(const QByteArray& bytes) {
    return json_detail::parseObject(bytes);
}

QCoro::AsyncGenerator<ChatStreamResult> streamChat(HostedChatClient::Configuration configuration,
                                                   QByteArray body) {
    const std::optional<QString> token = co_await tokenOf(configuration.token);
    const QNetworkRequest request = prepare(configuration, QStringLiteral("/chat/completions"), token);

    auto payloads = std::make_shared<http::StreamBuffer<QByteArray>>();
    const http::EventReader reader(
        http::SocketHttpReply::send(request, QByteArrayLiteral("POST"), body),
        {
            .onEvent =
                [payloads](const QByteArray& payload) {
                    payloads->push(payload);
                    return true;
                },
            .onFinish = [payloads](std::exception_ptr error) { payloads->finish(std::move(error)); },
            .rejected =
                [](int status, const QByteArray& body) {
                    return std::make_exception_ptr(apiError(status, body));
                },
            .failed = [](QNetworkReply& reply) { return std::make_exception_ptr(transferError(reply)); },
            .serverError =
                [](int status, const QByteArray& payload) {
                    return std::make_exception_ptr(failedStream(status, payload));
                },
        });

    while (const std::optional<QByteArray> payload = co_await payloads->next()) {
        // "data: {"error": {...}}" (the hosted service) or a bare {"code",
        // "message"} object: never an empty success.
        if (ServerErrorRecord::read(*payload))
            throw failedStream(reader.status(), *payload);
        ChatStreamResult result = ChatStreamResult::fromJson(parseObject(*payload));
        co_yield std::move(result);
    }
}

QCoro::Task<EmbeddingsResult> requestEmbeddings(HostedChatClient::Configuration configuration,
                                                QByteArray body) {
    const std::optional<QString> token = co_await tokenOf(configuration.token);
    const QNetworkRequest request = prepare(configuration, QStringLiteral("/embeddings"), token);

    const Manager manager(new QNetworkAccessManager());
    const http::ReplyGuard reply(manager->post(request, body));
    http::noteWhenServerReached(*reply);
    co_await qCoro(reply.get()).waitForFinished();

    const int status = http::httpStatus(*reply);
    if (status >= 0 && !http::isSuccess(status))
        throw apiError(status, reply->readAll());
    if (status < 0 || reply->error() != QNetworkReply::NoError)
        throw transferError(*reply);
    co_return EmbeddingsResult::fromJson(parseObject(reply->readAll()));
}

[[noreturn]] void malformed(const char* record, const char* what) {
    throw JsonRecordDecodingError(QString::fromLatin1(record) + QStringLiteral(": ") +
                                  QString::fromLatin1(what));
}

} // namespace

// --- ServiceKeyCache ----------------------------------------------------------

ServiceKeyCache::ServiceKeyCache(SecretStore& store, ServiceKey key)
    : m_state(std::make_shared<State>()) {
    m_state->store = &store;
    m_state->key = key;
}

QCoro::Task<std::optional<QString>> ServiceKeyCache::key() {
    return read(m_state);
}

QCoro::Task<std::optional<QString>> ServiceKeyCache::read(std::shared_ptr<State> state) {
    std::optional<QString> cached;
    {
        const std::lock_guard lock(state->mutex);
        cached = state->value;
    }
    // A local, not the member: QCoro's promise moves from any non-const lvalue it is given.
    if (cached)
        co_return cached;
    std::optional<QString> value = co_await readServiceKey(*state->store, state->key);
    if (value && value->isEmpty())
        value.reset();
    if (value) {
        const std::lock_guard lock(state->mutex);
        state->value = value;
    }
    co_return value;
}

QCoro::Task<void> ServiceKeyCache::store(std::optional<QString> key) {
    return write(m_state, std::move(key));
}

bool ServiceKeyCache::fromEnvironment() const {
    return !qgetenv(serviceKeyNames(m_state->key).environmentVariable).isEmpty();
}

QCoro::Task<void> ServiceKeyCache::write(std::shared_ptr<State> state, std::optional<QString> key) {
    if (key)
        *key = key->trimmed();
    const QString name = QString::fromLatin1(serviceKeyNames(state->key).secretName);
    if (key && !key->isEmpty())
        co_await state->store->write(name, *key);
    else
        co_await state->store->remove(name);
    const std::lock_guard lock(state->mutex);
    state->value = key && !key->isEmpty() ? key : std::nullopt;
}

// --- Records --------------------------------------------------------------------

QJsonObject ChatQuery::toJson() const {
    QJsonArray list;
    for (const ChatMessage& message : messages)
        list.append(QJsonObject{{QStringLiteral("role"), message.role},
                                {QStringLiteral("content"), message.content}});
    QJsonObject body{{QStringLiteral("messages"), list}, {QStringLiteral("model"), model}};
    if (maxTokens)
        body.insert(QStringLiteral("max_tokens"), *maxTokens);
    return body;
}

QString ChatStreamResult::firstContent() const {
    if (choices.isEmpty() || !choices.front().content)
        return {};
    return *choices.front().content;
}

std::optional<QString> ChatStreamResult::firstFinishReason() const {
    if (choices.isEmpty())
        return std::nullopt;
    return choices.front().finishReason;
}

ChatStreamResult ChatStreamResult::fromJson(const QJsonObject& object) {
    ChatStreamResult result;
    const QJsonValue choices = object.value(QStringLiteral("choices"));
    if (choices.isUndefined() || choices.isNull())
        return result;
    if (!choices.isArray())
        malformed("ChatStreamResult", "choices is not an array");
    for (const QJsonValue& choice : choices.toArray()) {
        if (!choice.isObject())
            malformed("ChatStreamResult", "a choice is not an object");
        Choice decoded;
        const QJsonValue finishReason = choice.toObject().value(QStringLiteral("finish_reason"));
        if (finishReason.isString())
            decoded.finishReason = finishReason.toString();
        const QJsonValue content =
            choice.toObject().value(QStringLiteral("delta")).toObject().value(QStringLiteral("content"));
        if (content.isString())
            decoded.content = content.toString();
        else if (!content.isUndefined() && !content.isNull())
            malformed("ChatStreamResult", "a delta's content is not text");
        result.choices.append(std::move(decoded));
    }
    return result;
}

QJsonObject EmbeddingsQuery::toJson() const {
    return QJsonObject{{QStringLiteral("input"), input}, {QStringLiteral("model"), model}};
}

EmbeddingsResult EmbeddingsResult::fromJson(const QJsonObject& object) {
    const QJsonValue data = object.value(QStringLiteral("data"));
    if (!data.isArray())
        malformed("EmbeddingsResult", "data is not an array");
    EmbeddingsResult result;
    for (const QJsonValue& item : data.toArray()) {
        const QJsonValue embedding = item.toObject().value(QStringLiteral("embedding"));
        if (!embedding.isArray())
            malformed("EmbeddingsResult", "an item has no embedding");
        QList<double> vector;
        for (const QJsonValue& number : embedding.toArray()) {
            if (!number.isDouble())
                malformed("EmbeddingsResult", "an embedding holds something other than numbers");
            vector.append(number.toDouble());
        }
        result.embeddings.append(std::move(vector));
    }
    return result;
}

// --- HostedChatClient -------------------------------------------------------------

HostedChatClient::HostedChatClient(Configuration configuration)
    : m_configuration(std::move(configuration)) {}

QCoro::AsyncGenerator<ChatStreamResult> HostedChatClient::chatsStream(ChatQuery query) const {
    QJsonObject body = query.toJson();
    body.insert(QStringLiteral("stream"), true);
    return streamChat(m_configuration, encodeJson(body));
}

QCoro::Task<EmbeddingsResult> HostedChatClient::embeddings(EmbeddingsQuery query) const {
    return requestEmbeddings(m_configuration, encodeJson(query.toJson()));
}

} // namespace kavro
