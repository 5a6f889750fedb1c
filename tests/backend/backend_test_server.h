#pragma once

// A loopback backend speaking the hosted backend's REST routes, for the
// backend client's tests: OAuth authorize (a redirect, the way the backend
// sends a browser back), the PKCE and refresh-token grants, the user record,
// global sign-out, remote procedures, the feature-flag function, storage
// uploads into a bucket with per-user folders, and table inserts.
//
// Every route checks the client key ("apikey"); routes of a signed-in user
// check the bearer token. What arrived is recorded for the tests to read.

#include "support/loopback_listener.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace httplib {
class Server;
}

namespace kavro::test {

class BackendTestServer final {
public:
    static constexpr const char* kClientKey = "test-client-key";
    static constexpr const char* kUserID = "3f2b1c9e-8d4a-4e6f-9b1a-2c3d4e5f6a7b";

    struct Recorded {
        QString method;
        QString path; // decoded
        QString query;
        QByteArray body;
        QMap<QString, QString> headers; // lower-case names
    };
    // What the edge function answers for one flag.
    struct FunctionAnswer {
        int status = 200;
        QByteArray body;
        bool relayError = false;
    };

    BackendTestServer();
    ~BackendTestServer();
    BackendTestServer(const BackendTestServer&) = delete;
    BackendTestServer& operator=(const BackendTestServer&) = delete;

    [[nodiscard]] QString baseURL() const;

    // The provider's answer to the next authorizations: the user agrees, or says no.
    void setUserDenies(bool denies);
    // Tokens expire this many seconds after they are issued.
    void setTokenLifetime(int seconds);
    // The next requests to `path` (decoded) answer `status` with `body`.
    void failPath(const QString& path, int status, QByteArray body = {});
    void setFunctionAnswer(const QString& flag, FunctionAnswer answer);

    [[nodiscard]] QList<Recorded> requests() const;
    [[nodiscard]] QList<Recorded> requestsTo(const QString& path) const;
    // Stored objects: "bucket/path" -> bytes.
    [[nodiscard]] QMap<QString, QByteArray> objects() const;
    void putObject(const QString& bucketAndPath, QByteArray bytes);
    [[nodiscard]] QList<QJsonObject> rows(const QString& table) const;
    // The access tokens the backend still honours.
    [[nodiscard]] int liveSessionCount() const;

private:
    struct State;
    std::unique_ptr<httplib::Server> m_server;
    std::shared_ptr<State> m_state;
    LoopbackListener m_listener;
    int m_port = 0;
};

} // namespace kavro::test
