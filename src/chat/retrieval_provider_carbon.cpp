#include "chat/retrieval_provider_carbon.h"

#include "chat/chat_errors.h"
#include "chat/chat_texts.h"
#include "foundation/app_notifications.h"
#include "foundation/failure_cases.h"
#include "foundation/log.h"
#include "foundation/network_guards.h"
#include "foundation/secret_store.h"
#include "foundation/service_keys.h"
#include "foundation/settings_keys.h"
#include "llm/network_error.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUuid>

#include <stdexcept>
#include <utility>

namespace kavro {

namespace {

namespace Texts = ChatTexts;

struct Reply {
    int status = 0;
    QByteArray body;
};

QUrl endpoint(const QString& baseURL, const QString& path) {
    QString base = baseURL.trimmed();
    while (base.endsWith(u'/'))
        base.chop(1);
    const QUrl url(base + path, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"https" && scheme != u"http") || url.host().isEmpty())
        throw RetrievalServiceError(RetrievalServiceErrorCase::invalidAddress,
                                    QStringLiteral("The retrieval service address is not an http(s) URL"));
    return url;
}

QCoro::Task<Reply> exchange(QNetworkRequest request, QByteArray method, QByteArray body) {
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const ManagerGuard manager(new QNetworkAccessManager());
    const ReplyGuard reply(manager->sendCustomRequest(request, method, body));
    co_await qCoro(reply.get()).waitForFinished();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        if (reply->error() == QNetworkReply::OperationCanceledError)
            throw NetworkError(QStringLiteral("The request timed out."), QNetworkReply::TimeoutError);
        throw NetworkError(reply->errorString(), static_cast<int>(reply->error()));
    }
    co_return Reply{status.toInt(), reply->readAll()};
}

void requireSuccess(const Reply& reply, const char* operation) {
    if (reply.status >= 200 && reply.status < 300)
        return;
    // The body may echo what was sent; only the status is kept.
    throw RetrievalServiceError(reply.status == 401 ? RetrievalServiceErrorCase::unauthorized
                                                    : RetrievalServiceErrorCase::unsuccessfulStatus,
                                QStringLiteral("The retrieval service answered %1 with status %2")
                                    .arg(QLatin1String(operation))
                                    .arg(reply.status));
}

QJsonObject decodeObject(const QByteArray& body, const char* operation) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw RetrievalServiceError(RetrievalServiceErrorCase::undecodableReply,
                                    QStringLiteral("The retrieval service's answer to %1 does not decode")
                                        .arg(QLatin1String(operation)));
    return document.object();
}

std::optional<QString> optionalString(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// An address from the service that may be shown and opened: http(s) with a host.
std::optional<QUrl> webAddress(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"https" && scheme != u"http") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace

RetrievalServiceClient::RetrievalServiceClient(std::optional<QString> accessToken,
                                               std::optional<QString> apiKey,
                                               std::optional<QString> customerID, QString baseURL,
                                               std::chrono::milliseconds timeout)
    : m_accessToken(std::move(accessToken))
    , m_apiKey(std::move(apiKey))
    , m_customerID(std::move(customerID))
    , m_baseURL(std::move(baseURL))
    , m_timeout(timeout) {}

QCoro::Task<RetrievalServiceClient::Tokens>
RetrievalServiceClient::fetchAccessToken(std::shared_ptr<const RetrievalServiceClient> client) {
    if (!client->m_apiKey || client->m_apiKey->isEmpty())
        throw RetrievalServiceError(RetrievalServiceErrorCase::missingKey,
                                    QStringLiteral("No retrieval service key: set KAVRO_CARBON_API_KEY or "
                                                   "store \"carbon-api-key\""));
    QNetworkRequest request(endpoint(client->m_baseURL, QStringLiteral("/auth/v1/access_token")));
    request.setTransferTimeout(static_cast<int>(client->m_timeout.count()));
    request.setRawHeader("authorization", "Bearer " + client->m_apiKey->toUtf8());
    request.setRawHeader("customer-id", client->m_customerID.value_or(QString()).toUtf8());
    const Reply reply = co_await exchange(std::move(request), QByteArray("GET"), QByteArray());
    requireSuccess(reply, "the access-token request");
    const QJsonObject object = decodeObject(reply.body, "the access-token request");
    const std::optional<QString> access = optionalString(object, "access_token");
    if (!access || access->isEmpty())
        throw RetrievalServiceError(RetrievalServiceErrorCase::undecodableReply,
                                    QStringLiteral("The retrieval service gave no access token"));
    co_return Tokens{*access, optionalString(object, "refresh_token").value_or(QString())};
}

QCoro::Task<QList<RetrievalServiceDocument>>
RetrievalServiceClient::search(std::shared_ptr<const RetrievalServiceClient> client, QString query, int k) {
    QNetworkRequest request(endpoint(client->m_baseURL, QStringLiteral("/embeddings")));
    request.setTransferTimeout(static_cast<int>(client->m_timeout.count()));
    request.setRawHeader("authorization", "Token " + client->m_accessToken.value_or(QString()).toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const QByteArray body =
        QJsonDocument(QJsonObject{{QStringLiteral("query"), query}, {QStringLiteral("k"), k}})
            .toJson(QJsonDocument::Compact);
    const Reply reply = co_await exchange(std::move(request), QByteArray("POST"), body);
    requireSuccess(reply, "the document search");
    const QJsonObject object = decodeObject(reply.body, "the document search");
    const QJsonValue documents = object.value(QStringLiteral("documents"));
    if (!documents.isArray())
        throw RetrievalServiceError(RetrievalServiceErrorCase::undecodableReply,
                                    QStringLiteral("The retrieval service's answer has no documents"));
    QList<RetrievalServiceDocument> found;
    for (const QJsonValue& value : documents.toArray()) {
        const QJsonObject document = value.toObject();
        RetrievalServiceDocument passage;
        passage.content = document.value(QStringLiteral("content")).toString();
        passage.source = optionalString(document, "source");
        passage.sourceURL = optionalString(document, "source_url");
        passage.sourceType = optionalString(document, "source_type");
        found.append(std::move(passage));
    }
    co_return found;
}

std::shared_ptr<CarbonRAGProvider> CarbonRAGProvider::create(QString customerID, Environment environment) {
    if (QUuid::fromString(customerID).isNull())
        throw std::invalid_argument("the retrieval provider's customer id is not a UUID");
    if (environment.secrets == nullptr)
        throw std::invalid_argument("the retrieval provider needs a secret store");
    std::shared_ptr<CarbonRAGProvider> provider(
        new CarbonRAGProvider(std::move(customerID), std::move(environment)));
    if (provider->m_environment.notifications != nullptr)
        provider->m_environment.notifications->observe(
            QString::fromLatin1(AppNotificationName::signOut), provider.get(),
            [raw = provider.get()](const QVariant&) { raw->signOut(); });
    provider->m_detached.start(start(provider), "Starting the retrieval provider failed:");
    return provider;
}

CarbonRAGProvider::CarbonRAGProvider(QString customerID, Environment environment)
    : m_customerID(std::move(customerID))
    , m_environment(std::move(environment)) {
    if (m_environment.baseURL.trimmed().isEmpty())
        m_environment.baseURL = QString::fromLatin1(kDefaultBaseURL);
    useClientWith(std::nullopt);
}

CarbonRAGProvider::~CarbonRAGProvider() = default;

QString CarbonRAGProvider::accessTokenName(const QString& customerID) {
    return QString(CarbonKey::accessToken) + QLatin1Char('.') + customerID;
}

QString CarbonRAGProvider::refreshTokenName(const QString& customerID) {
    return QString(CarbonKey::refreshToken) + QLatin1Char('.') + customerID;
}

QCoro::Task<void> CarbonRAGProvider::wipeTokens(SecretStore* secrets, QString customerID) {
    co_await secrets->remove(accessTokenName(customerID));
    co_await secrets->remove(refreshTokenName(customerID));
}

std::optional<QString> CarbonRAGProvider::getAccessToken() const {
    return m_client->accessToken();
}

QCoro::Task<void> CarbonRAGProvider::start(std::weak_ptr<CarbonRAGProvider> weak) {
    try {
        SecretStore* secrets = weak.lock()->m_environment.secrets;
        const QString customerID = weak.lock()->m_customerID;
        std::optional<QString> stored = co_await secrets->read(accessTokenName(customerID));
        std::optional<QString> key = co_await readServiceKey(*secrets, ServiceKey::retrieval);
        const std::shared_ptr<CarbonRAGProvider> self = weak.lock();
        if (!self)
            co_return;
        self->m_apiKey = std::move(key);
        // A sign-out, or a refresh made by a request meanwhile, wins over the stored token.
        if (!self->m_signedOut && !self->m_client->accessToken() && stored && !stored->isEmpty())
            self->useClientWith(std::move(stored));
    } catch (...) {
        KLOG(LogLevel::kRecoverable, QString::fromLatin1(Texts::kRetrievalTokensUnreadable),
             std::current_exception());
    }
    std::exception_ptr refreshFailure;
    if (const std::shared_ptr<CarbonRAGProvider> self = weak.lock()) {
        try {
            co_await self->refreshAccessToken();
        } catch (...) {
            refreshFailure = std::current_exception();
        }
    }
    // A failed refresh is not the user's business: the stored token stays in use.
    if (refreshFailure)
        KLOG(LogLevel::kDetail, QString::fromLatin1(Texts::kRetrievalTokenNotRefreshed), refreshFailure);
    if (const std::shared_ptr<CarbonRAGProvider> self = weak.lock()) {
        self->m_started = true;
        emit self->started();
    }
}

QCoro::Task<void> CarbonRAGProvider::refreshAccessToken() {
    const std::shared_ptr<CarbonRAGProvider> keep = shared_from_this();
    if (m_signedOut)
        throw RetrievalServiceError(RetrievalServiceErrorCase::signedOut,
                                    QStringLiteral("The customer signed out of the retrieval service"));
    const auto client = std::make_shared<const RetrievalServiceClient>(
        m_client->accessToken(), m_apiKey, m_customerID, m_environment.baseURL, m_environment.timeout);
    const RetrievalServiceClient::Tokens tokens = co_await RetrievalServiceClient::fetchAccessToken(client);
    if (m_signedOut)
        co_return;
    co_await m_environment.secrets->write(accessTokenName(m_customerID), tokens.accessToken);
    co_await m_environment.secrets->write(refreshTokenName(m_customerID), tokens.refreshToken);
    if (m_signedOut) {
        // Signed out while the tokens were being written: they must not stay behind.
        co_await wipeTokens(m_environment.secrets, m_customerID);
        co_return;
    }
    useClientWith(tokens.accessToken);
}

QCoro::Task<std::shared_ptr<const RetrievalServiceClient>> CarbonRAGProvider::readyClient() {
    const std::shared_ptr<CarbonRAGProvider> keep = shared_from_this();
    if (!m_started && !m_signedOut)
        co_await qCoro(this, &CarbonRAGProvider::started);
    if (m_signedOut)
        throw RetrievalServiceError(RetrievalServiceErrorCase::signedOut,
                                    QStringLiteral("The customer signed out of the retrieval service"));
    std::shared_ptr<const RetrievalServiceClient> client = m_client;
    co_return client;
}

QCoro::Task<QList<RetrievalServiceDocument>> CarbonRAGProvider::searchDocuments(QString query, int k) {
    const std::shared_ptr<CarbonRAGProvider> keep = shared_from_this();
    std::shared_ptr<const RetrievalServiceClient> client = co_await readyClient();
    if (!client->accessToken()) {
        // No token yet (a first run whose refresh failed): one more try, whose failure is the answer.
        co_await refreshAccessToken();
        client = co_await readyClient();
    }
    std::exception_ptr failure;
    try {
        auto first = RetrievalServiceClient::search(client, query, k);
        QList<RetrievalServiceDocument> documents = co_await std::move(first);
        co_return documents;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failureHasCase<RetrievalServiceError>(failure, RetrievalServiceErrorCase::unauthorized))
        std::rethrow_exception(failure);
    // The token expired: a fresh one, then the same request once more.
    co_await refreshAccessToken();
    client = co_await readyClient();
    auto second = RetrievalServiceClient::search(client, query, k);
    QList<RetrievalServiceDocument> documents = co_await std::move(second);
    co_return documents;
}

QCoro::Task<QStringList> CarbonRAGProvider::getContext(QString query, int k) {
    const std::shared_ptr<CarbonRAGProvider> keep = shared_from_this();
    const QList<RetrievalServiceDocument> documents = co_await searchDocuments(std::move(query), k);
    QStringList passages;
    passages.reserve(documents.size());
    for (const RetrievalServiceDocument& document : documents)
        passages.append(document.content);
    co_return passages;
}

QCoro::Task<QList<VectorisedFile>> CarbonRAGProvider::getFiles(QString query, int k) {
    const std::shared_ptr<CarbonRAGProvider> keep = shared_from_this();
    const QList<RetrievalServiceDocument> documents = co_await searchDocuments(query, k);
    const QSet<QString> queryWords = keywordSet(query);
    QList<VectorisedFile> files;
    QSet<QString> seen;
    for (const RetrievalServiceDocument& document : documents) {
        if (files.size() >= k)
            break;
        if (!queryWords.intersects(keywordSet(document.content)))
            continue;
        if (!document.source || !document.sourceURL)
            continue;
        const std::optional<QUrl> url = webAddress(*document.sourceURL);
        if (!url)
            continue;
        VectorisedFile file{*document.source, *url, document.content,
                            document.sourceType ? carbonSourceTypeFromString(*document.sourceType)
                                                : std::nullopt};
        if (seen.contains(file.identity()))
            continue;
        seen.insert(file.identity());
        files.append(std::move(file));
    }
    co_return files;
}

void CarbonRAGProvider::signOut() {
    if (m_signedOut)
        return;
    m_signedOut = true;
    useClientWith(std::nullopt);
    // Wakes requests waiting for the start; they then refuse.
    emit started();
    m_detached.start(wipeTokens(m_environment.secrets, m_customerID), Texts::kRetrievalTokensNotWiped);
}

void CarbonRAGProvider::useClientWith(std::optional<QString> accessToken) {
    const bool changed = !m_client || m_client->accessToken() != accessToken;
    m_client = std::make_shared<const RetrievalServiceClient>(std::move(accessToken), m_apiKey, m_customerID,
                                                              m_environment.baseURL, m_environment.timeout);
    if (changed)
        emit accessTokenChanged();
}

} // namespace kavro
