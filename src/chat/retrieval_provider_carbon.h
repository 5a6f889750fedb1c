#pragma once

// The retrieval provider of one signed-in customer: asks the hosted
// retrieval service for passages and documents of the customer's connected
// cloud sources.
//
//   auto provider = CarbonRAGProvider::create(session.userID, {.secrets = &secrets,
//       .baseURL = defaults.string(SettingsKey::retrievalServiceBaseURL)});
//   providers.replace(provider);             // RetrievalProviderSlot
//   co_await provider->getContext(question, 2);
//
// Tokens. The service's access and refresh tokens are secrets: they live in
// the secret store, keyed by the customer ("CarbonRAGProvider.accessToken.<id>"),
// never in the settings file or a log. A new provider starts from the stored
// access token and at once asks the service for a fresh one (with the
// service's key, KAVRO_CARBON_API_KEY or "carbon-api-key" in the secret
// store); the fresh tokens are stored for the next launch. A failed refresh is
// silent: the provider keeps the token it had. A request answered as
// unauthorised (an expired token) fetches a fresh token once and is sent again.
// Signing out ("notification_sign_out") wipes the customer's tokens; the
// provider then refuses every request (RetrievalServiceError::signedOut).
//
// Documents. getContext() returns the text of every passage the service
// found, in its order. getFiles() keeps the passages that share a keyword
// with the query and have a source name and an http(s) source address, one
// per address (the first), at most k.
//
// Failures: RetrievalServiceError (chat_errors.h) and NetworkError for a
// transfer that failed below HTTP; none carries a token or a key.
//
// Threads: main thread; requests are asynchronous. A provider is held by
// shared pointer and may go while a request of its runs: the request ends
// with the client it started with, and a late refresh stores nothing.

#include "chat/retrieval_provider.h"
#include "foundation/detached_work.h"

#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

namespace kavro {

class AppNotifications;
class SecretStore;

// One passage of the service's document search, as it answers it.
struct RetrievalServiceDocument {
    QString content;
    std::optional<QString> source;     // the document's name in its source
    std::optional<QString> sourceURL;  // its address there
    std::optional<QString> sourceType; // "GOOGLE_DRIVE", ...
};

// A client of the service for one customer: which token, key, customer and
// address its requests carry. Immutable; replaced whole when the token changes.
class RetrievalServiceClient final {
public:
    struct Tokens {
        QString accessToken;
        QString refreshToken;
    };

    RetrievalServiceClient(std::optional<QString> accessToken, std::optional<QString> apiKey,
                           std::optional<QString> customerID, QString baseURL,
                           std::chrono::milliseconds timeout);

    [[nodiscard]] const std::optional<QString>& accessToken() const { return m_accessToken; }
    [[nodiscard]] const std::optional<QString>& customerID() const { return m_customerID; }
    [[nodiscard]] const std::optional<QString>& apiKey() const { return m_apiKey; }
    [[nodiscard]] const QString& baseURL() const { return m_baseURL; }
    [[nodiscard]] std::chrono::milliseconds timeout() const { return m_timeout; }

    // GET "/auth/v1/access_token" with the service key and the customer.
    [[nodiscard]] static QCoro::Task<Tokens>
    fetchAccessToken(std::shared_ptr<const RetrievalServiceClient> client);
    // POST "/embeddings" {"query", "k"} with the access token; the passages in
    // the service's order. An unauthorised answer (an expired token) throws
    // RetrievalServiceError::unauthorized.
    [[nodiscard]] static QCoro::Task<QList<RetrievalServiceDocument>>
    search(std::shared_ptr<const RetrievalServiceClient> client, QString query, int k);

private:
    std::optional<QString> m_accessToken;
    std::optional<QString> m_apiKey;
    std::optional<QString> m_customerID;
    QString m_baseURL;
    std::chrono::milliseconds m_timeout;
};

class CarbonRAGProvider final : public QObject,
                                public RAGProvider,
                                public std::enable_shared_from_this<CarbonRAGProvider> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CarbonRAGProvider)

public:
    // The service's public API.
    static constexpr char kDefaultBaseURL[] = "https://api.carbon.ai";

    struct Environment {
        // Holds the service key and the tokens; must outlive the provider and
        // every request of it (the composition root's store does).
        SecretStore* secrets = nullptr;
        // Empty means kDefaultBaseURL.
        QString baseURL;
        // Where the sign-out is heard; may be null.
        AppNotifications* notifications = nullptr;
        std::chrono::milliseconds timeout{std::chrono::seconds(30)};
    };

    // A provider for `customerID` (the signed-in user's id, a UUID); starts
    // loading the stored token and refreshing it, and returns at once.
    // Throws std::invalid_argument for a customer id that is not a UUID.
    [[nodiscard]] static std::shared_ptr<CarbonRAGProvider> create(QString customerID,
                                                                   Environment environment);
    ~CarbonRAGProvider() override;

    // The access token of the current client: the stored one until the
    // refresh is applied, the fresh one after; none before either is known.
    [[nodiscard]] std::optional<QString> getAccessToken() const override;
    [[nodiscard]] QCoro::Task<QStringList> getContext(QString query, int k) override;
    [[nodiscard]] QCoro::Task<QList<VectorisedFile>> getFiles(QString query, int k) override;

    // Fetches fresh tokens, stores them and puts a client with the new access
    // token in place. Throws the service's error; nothing changes then.
    [[nodiscard]] QCoro::Task<void> refreshAccessToken();

    [[nodiscard]] const QString& customerID() const { return m_customerID; }
    // True once the stored token was read and the first refresh has ended.
    [[nodiscard]] bool isStarted() const { return m_started; }
    // Whether the work it started on its own (the start, the wiping of the
    // tokens at a sign-out) has ended.
    [[nodiscard]] bool isIdle() const { return m_detached.isIdle(); }

    // The secret-store names of a customer's tokens.
    [[nodiscard]] static QString accessTokenName(const QString& customerID);
    [[nodiscard]] static QString refreshTokenName(const QString& customerID);
    // Removes a customer's stored tokens.
    static QCoro::Task<void> wipeTokens(SecretStore* secrets, QString customerID);

signals:
    void accessTokenChanged();
    // The stored token was read and the first refresh ended (well or not).
    void started();

private:
    CarbonRAGProvider(QString customerID, Environment environment);
    static QCoro::Task<void> start(std::weak_ptr<CarbonRAGProvider> weak);
    // The client to send with once started; throws signedOut after a sign-out.
    [[nodiscard]] QCoro::Task<std::shared_ptr<const RetrievalServiceClient>> readyClient();
    [[nodiscard]] QCoro::Task<QList<RetrievalServiceDocument>> searchDocuments(QString query, int k);
    void signOut();
    void useClientWith(std::optional<QString> accessToken);

    QString m_customerID;
    Environment m_environment;
    std::optional<QString> m_apiKey;
    std::shared_ptr<const RetrievalServiceClient> m_client;
    bool m_started = false;
    bool m_signedOut = false;
    DetachedWork m_detached;
};

} // namespace kavro
