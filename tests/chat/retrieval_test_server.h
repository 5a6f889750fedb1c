#pragma once

// A loopback retrieval service speaking the hosted service's routes, for the
// retrieval provider, the hybrid chatter and the search popup's tests:
//
//   GET  /auth/v1/access_token   "authorization: Bearer <key>" + "customer-id"
//        -> {"access_token", "refresh_token"}; a wrong key -> 401
//   POST /embeddings {"query", "k"}   "authorization: Token <access token>"
//        -> {"documents": [...]} with the fields the service sends (content,
//        source, source_url, source_type, file_id, score, ...); a token that
//        was never issued or has expired -> 401 {"detail": ...}
//
// The documents answered are set per test; a path can be made to fail with a
// status, and searches for one query can be held until released.

#include "support/loopback_listener.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace httplib {
class Server;
}

namespace kavro::test {

class RetrievalTestServer final {
public:
    static constexpr const char* kAPIKey = "test-retrieval-key";
    static constexpr const char* kCustomerID = "6F9619FF-8B86-D011-B42D-00C04FC964FF";

    struct Recorded {
        QString method;
        QString path;
        QByteArray body;
        QMap<QString, QString> headers; // lower-case names
    };

    RetrievalTestServer();
    ~RetrievalTestServer();
    RetrievalTestServer(const RetrievalTestServer&) = delete;
    RetrievalTestServer& operator=(const RetrievalTestServer&) = delete;

    [[nodiscard]] QString baseURL() const;

    // One passage as the service sends it; null fields are left out.
    [[nodiscard]] static QJsonObject document(const QString& content, const std::optional<QString>& source,
                                              const std::optional<QString>& sourceURL,
                                              const std::optional<QString>& sourceType);
    // The passages every search answers (whatever k asks).
    void setDocuments(QJsonArray documents);
    // Every token issued so far is refused from now on.
    void expireTokens();
    // The next `count` requests to `path` answer `status`.
    void failPath(const QString& path, int status, int count = 1);
    // Searches for `query` wait until released.
    void holdQuery(const QString& query);
    void releaseQuery();

    [[nodiscard]] QList<Recorded> requestsTo(const QString& path) const;
    // The "query" and "k" of each search, in order.
    [[nodiscard]] QList<std::pair<QString, int>> searches() const;
    [[nodiscard]] int tokensIssued() const;

private:
    struct State;
    std::unique_ptr<httplib::Server> m_server;
    std::shared_ptr<State> m_state;
    LoopbackListener m_listener;
    int m_port = 0;
};

} // namespace kavro::test
