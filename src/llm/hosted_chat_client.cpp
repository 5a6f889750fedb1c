#include "llm/hosted_chat_client.h"

#include "foundation/log.h"
#include "foundation/secret_store.h"
#include "llm/event_line_framer.h"
#include "llm/json_codec.h"
#include "llm/llm_log_lines.h"
#include "llm/network_error.h"
#include "llm/server_error_record.h"
#include "llm/sllama_client.h"

#include <QCoro/QCoroNetworkReply>

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace kavro {

namespace {

constexpr QByteArrayView kDoneMarker = "[DONE]";

struct ManagerDeleter {
    void operator()(QNetworkAccessManager* manager) const { manager->deleteLater(); }
};
using Manager = std::unique_ptr<QNetworkAccessManager, ManagerDeleter>;

// Stops a transfer nobody reads any more, without calling anyone back.
struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const {
        QObject::disconnect(reply, nullptr, reply, nullptr); // ours only: the manager keeps its own
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
    }
};
using Reply = std::unique_ptr<QNetworkReply, ReplyDeleter>;

int httpStatus(QNetworkReply* reply) {
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? status.toInt() : -1;
}

bool isSuccess(int status) {
    return status >= 200 && status < 300;
}

// We never abort a reply we still listen to, so a cancelled one ran into its
// idle time-out; say so.
NetworkError transferError(QNetworkReply* reply) {
    if (reply->error() == QNetworkReply::OperationCanceledError)
        return NetworkError(QStringLiteral("The request timed out."), QNetworkReply::TimeoutError);
    return NetworkError(reply->errorString(), static_cast<int>(reply->error()));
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

// What the reply's signals collect for the reading coroutine.
struct StreamState {
    sllama::EventLineFramer framer;
    int status = -1;
    QByteArray errorBody;
    sllama::detail::StreamBuffer<sllama::EventLineFramer::Event> payloads;
};

void readAvailable(QNetworkReply* reply, StreamState& state) {
    if (state.status < 0)
        state.status = httpStatus(reply);
    if (state.status >= 0 && !isSuccess(state.status)) {
        state.errorBody += reply->readAll();
        return;
    }
    for (sllama::EventLineFramer::Event& event : state.framer.feedEvents(reply->readAll()))
        state.payloads.push(std::move(event));
}

void transferFinished(QNetworkReply* reply, StreamState& state) {
    readAvailable(reply, state);
    if (state.status >= 0 && !isSuccess(state.status)) {
        state.payloads.finish(std::make_exception_ptr(apiError(state.status, state.errorBody)));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        state.payloads.finish(std::make_exception_ptr(transferError(reply)));
        return;
    }
    for (sllama::EventLineFramer::Event& event : state.framer.finishEvents())
        state.payloads.push(std::move(event));
    state.payloads.finish(nullptr);
}

QJsonObject parseObject(const QByteArray& bytes) {
    return json_detail::parseObject(bytes);
}

QCoro::AsyncGenerator<ChatStreamResult> streamChat(HostedChatClient::Configuration configuration,
                                                   QByteArray body) {
    const std::optional<QString> token = co_await tokenOf(configuration.token);
    const QNetworkRequest request = prepare(configuration, QStringLiteral("/chat/completions"), token);

    const Manager manager(new QNetworkAccessManager());
    auto state = std::make_shared<StreamState>();
    const Reply reply(manager->post(request, body));
    QNetworkReply* raw = reply.get();
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, state] { readAvailable(raw, *state); });
    QObject::connect(raw, &QNetworkReply::finished, raw, [raw, state] { transferFinished(raw, *state); });

    while (true) {
        co_await state->payloads.next();
        if (state->payloads.hasItem()) {
            const sllama::EventLineFramer::Event event = state->payloads.take();
            const QByteArray& payload = event.payload;
            if (!event.isError() && payload.trimmed() == kDoneMarker)
                co_return;
            // "error: {...}" (llama.cpp), "data: {"error": {...}}" (the hosted
            // service) or a bare {"code", "message"} object: never an empty success.
            if (const std::optional<ServerErrorRecord> record = ServerErrorRecord::read(payload)) {
                const HostedAPIError error = streamError(state->status, *record);
                KLOG(LogLevel::kFailure, LLMLogLines::kStreamFailed, error);
                throw error;
            }
            if (event.isError()) {
                const HostedAPIError error(state->status, QString::fromUtf8(payload).trimmed());
                KLOG(LogLevel::kFailure, LLMLogLines::kStreamFailed, error);
                throw error;
            }
            const QJsonObject object = parseObject(payload);
            ChatStreamResult result = ChatStreamResult::fromJson(object);
            co_yield std::move(result);
            continue;
        }
        if (state->payloads.error())
            std::rethrow_exception(state->payloads.error());
        co_return;
    }
}

QCoro::Task<EmbeddingsResult> requestEmbeddings(HostedChatClient::Configuration configuration,
                                                QByteArray body) {
    const std::optional<QString> token = co_await tokenOf(configuration.token);
    const QNetworkRequest request = prepare(configuration, QStringLiteral("/embeddings"), token);

    const Manager manager(new QNetworkAccessManager());
    const Reply reply(manager->post(request, body));
    co_await qCoro(reply.get()).waitForFinished();

    const int status = httpStatus(reply.get());
    if (status >= 0 && !isSuccess(status))
        throw apiError(status, reply->readAll());
    if (status < 0 || reply->error() != QNetworkReply::NoError)
        throw transferError(reply.get());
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

// --- Records --------------------------------------------------------------------

QJsonObject ChatQuery::toJson() const {
    QJsonArray list;
    for (const ChatMessage& message : messages)
        list.append(QJsonObject{{QStringLiteral("role"), message.role},
                                {QStringLiteral("content"), message.content}});
    return QJsonObject{{QStringLiteral("messages"), list}, {QStringLiteral("model"), model}};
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
