#include "backend_test_server.h"

#include "support/wire_text.h"

#include <httplib.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>
#include <QUuid>

#include <chrono>
#include <regex>
#include <stdexcept>

namespace kavro::test {

struct BackendTestServer::State {
    struct Code {
        QString challenge;
    };
    mutable std::mutex mutex;
    bool userDenies = false;
    int tokenLifetime = 3600;
    QMap<QString, Code> codes;
    QMap<QString, QString> accessTokens;  // token -> user id
    QMap<QString, QString> refreshTokens; // token -> user id
    QMap<QString, std::pair<int, QByteArray>> failures;
    QMap<QString, FunctionAnswer> functionAnswers;
    QList<Recorded> requests;
    QMap<QString, QByteArray> objects;
    QMap<QString, QList<QJsonObject>> rows;

    QString newToken() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

    QJsonObject issueSession() {
        const QString access = QStringLiteral("access-") + newToken();
        const QString refresh = QStringLiteral("refresh-") + newToken();
        accessTokens.insert(access, QString::fromLatin1(kUserID));
        refreshTokens.insert(refresh, QString::fromLatin1(kUserID));
        return {{QStringLiteral("access_token"), access},
                {QStringLiteral("token_type"), QStringLiteral("bearer")},
                {QStringLiteral("expires_in"), tokenLifetime},
                {QStringLiteral("expires_at"), QDateTime::currentSecsSinceEpoch() + tokenLifetime},
                {QStringLiteral("refresh_token"), refresh},
                {QStringLiteral("user"),
                 QJsonObject{{QStringLiteral("id"), QString::fromLatin1(kUserID)},
                             {QStringLiteral("aud"), QStringLiteral("authenticated")},
                             {QStringLiteral("email"), QStringLiteral("ada@example.com")}}}};
    }
};

BackendTestServer::BackendTestServer()
    : m_server(std::make_unique<httplib::Server>())
    , m_state(std::make_shared<State>()) {
    auto state = m_state;

    // One request per connection, so stopping never waits for an idle client.
    m_server->set_keep_alive_max_count(1);
    m_server->set_tcp_nodelay(true);

    // Records every request once its body has been read.
    m_server->set_post_routing_handler([state](const httplib::Request& request, httplib::Response&) {
        Recorded recorded;
        recorded.method = qs(request.method);
        recorded.path = qs(request.path);
        QUrlQuery query;
        for (const auto& [key, value] : request.params)
            query.addQueryItem(qs(key), qs(value));
        recorded.query = query.toString(QUrl::FullyDecoded);
        recorded.body = QByteArray::fromStdString(request.body);
        for (const auto& [key, value] : request.headers)
            recorded.headers.insert(qs(key).toLower(), qs(value));
        std::lock_guard lock(state->mutex);
        state->requests.append(recorded);
    });

    // Checks the client key and answers scripted failures.
    m_server->set_pre_routing_handler([state](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(state->mutex);
        const QString path = qs(request.path);
        if (request.path != "/auth/v1/authorize" && request.get_header_value("apikey") != kClientKey) {
            response.status = 401;
            response.set_content(R"({"message":"Invalid API key"})", "application/json");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (const auto failure = state->failures.find(path); failure != state->failures.end()) {
            response.status = failure->first;
            response.set_content(failure->second.toStdString(), "application/json");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    // The signed-in user's id, or empty (and a 401 answer) for an unknown token.
    auto bearerUser = [state](const httplib::Request& request, httplib::Response& response) -> QString {
        const std::string header = request.get_header_value("Authorization");
        const QString token = header.rfind("Bearer ", 0) == 0 ? qs(header.substr(7)) : QString();
        const QString user = state->accessTokens.value(token);
        if (user.isEmpty()) {
            response.status = 401;
            response.set_content(R"({"code":401,"msg":"invalid JWT: unable to parse or verify signature"})",
                                 "application/json");
        }
        return user;
    };

    m_server->Get(
        "/auth/v1/authorize", [state](const httplib::Request& request, httplib::Response& response) {
            const std::string provider = request.get_param_value("provider");
            const QUrl redirect(qs(request.get_param_value("redirect_to")));
            if ((provider != "google" && provider != "apple") ||
                request.get_param_value("code_challenge_method") != "s256" ||
                request.get_param_value("code_challenge").empty() ||
                redirect.scheme() != QStringLiteral("kavro")) {
                response.status = 400;
                response.set_content(R"({"code":400,"msg":"Unsupported provider or bad PKCE parameters"})",
                                     "application/json");
                return;
            }
            std::lock_guard lock(state->mutex);
            QUrlQuery back(redirect);
            if (state->userDenies) {
                back.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
                back.addQueryItem(QStringLiteral("error_code"), QStringLiteral("400"));
                back.addQueryItem(QStringLiteral("error_description"),
                                  QStringLiteral("The user denied the request"));
            } else {
                const QString code = state->newToken();
                state->codes.insert(code, {qs(request.get_param_value("code_challenge"))});
                back.addQueryItem(QStringLiteral("code"), code);
            }
            QUrl location = redirect;
            location.setQuery(back);
            response.set_redirect(location.toString(QUrl::FullyEncoded).toStdString(), 302);
        });

    m_server->Post("/auth/v1/token", [state](const httplib::Request& request, httplib::Response& response) {
        const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
        std::lock_guard lock(state->mutex);
        const std::string grant = request.get_param_value("grant_type");
        auto refuse = [&response](const char* description) {
            response.status = 400;
            response.set_content(
                compact({{QStringLiteral("error"), QStringLiteral("invalid_grant")},
                         {QStringLiteral("error_description"), QString::fromLatin1(description)}}),
                "application/json");
        };
        if (grant == "pkce") {
            const QString code = body.value(QStringLiteral("auth_code")).toString();
            const QString verifier = body.value(QStringLiteral("code_verifier")).toString();
            if (!state->codes.contains(code))
                return refuse("invalid flow state, no valid flow state found");
            const QString challenge = state->codes.take(code).challenge;
            const QString computed = QString::fromLatin1(
                QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                    .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
            if (verifier.size() < 43 || computed != challenge)
                return refuse("code challenge does not match previously saved code verifier");
        } else if (grant == "refresh_token") {
            const QString refresh = body.value(QStringLiteral("refresh_token")).toString();
            if (!state->refreshTokens.contains(refresh))
                return refuse("Invalid Refresh Token: Refresh Token Not Found");
            state->refreshTokens.remove(refresh);
        } else {
            return refuse("unsupported_grant_type");
        }
        response.set_content(compact(state->issueSession()), "application/json");
    });

    m_server->Get(
        "/auth/v1/user", [state, bearerUser](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(state->mutex);
            const QString user = bearerUser(request, response);
            if (user.isEmpty())
                return;
            response.set_content(compact({{QStringLiteral("id"), user},
                                          {QStringLiteral("aud"), QStringLiteral("authenticated")},
                                          {QStringLiteral("email"), QStringLiteral("ada@example.com")}}),
                                 "application/json");
        });

    m_server->Post("/auth/v1/logout",
                   [state, bearerUser](const httplib::Request& request, httplib::Response& response) {
                       std::lock_guard lock(state->mutex);
                       const QString user = bearerUser(request, response);
                       if (user.isEmpty())
                           return;
                       if (request.get_param_value("scope") == "global") {
                           for (auto* tokens : {&state->accessTokens, &state->refreshTokens})
                               tokens->removeIf([&user](const auto& entry) { return entry.value() == user; });
                       }
                       response.status = 204;
                   });

    m_server->Post(R"(/rest/v1/rpc/([A-Za-z_]+))",
                   [state, bearerUser](const httplib::Request& request, httplib::Response& response) {
                       std::lock_guard lock(state->mutex);
                       if (bearerUser(request, response).isEmpty())
                           return;
                       response.status = 200;
                       response.set_content("null", "application/json");
                   });

    m_server->Post("/functions/v1/get_feature_flag", [state](const httplib::Request& request,
                                                             httplib::Response& response) {
        const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
        std::lock_guard lock(state->mutex);
        const QString flag = body.value(QStringLiteral("feature_flag_name")).toString();
        const FunctionAnswer answer = state->functionAnswers.value(
            flag, FunctionAnswer{200, QByteArrayLiteral(R"({"value":null})"), false});
        response.status = answer.status;
        if (answer.relayError)
            response.set_header("x-relay-error", "true");
        response.set_content(answer.body.toStdString(), "application/json");
    });

    m_server->Post(R"(/storage/v1/object/([^/]+)/(.+))", [state, bearerUser](const httplib::Request& request,
                                                                             httplib::Response& response) {
        std::lock_guard lock(state->mutex);
        const QString user = bearerUser(request, response);
        if (user.isEmpty())
            return;
        const QString bucket = qs(request.matches[1]);
        const QString path = qs(request.matches[2]);
        // The bucket's policy: each user writes only into the folder of their id.
        if (!path.startsWith(user.toUpper() + QLatin1Char('/'))) {
            response.status = 400;
            response.set_content(
                R"({"statusCode":"403","error":"Unauthorized","message":"new row violates row-level security policy"})",
                "application/json");
            return;
        }
        const QString key = bucket + QLatin1Char('/') + path;
        if (state->objects.contains(key) && request.get_header_value("x-upsert") != "true") {
            response.status = 409;
            response.set_content(
                R"({"statusCode":"409","error":"Duplicate","message":"The resource already exists"})",
                "application/json");
            return;
        }
        state->objects.insert(key, QByteArray::fromStdString(request.body));
        response.set_content(
            compact({{QStringLiteral("Key"), key}, {QStringLiteral("Id"), state->newToken()}}),
            "application/json");
    });

    m_server->Post(R"(/rest/v1/([^/]+))", [state, bearerUser](const httplib::Request& request,
                                                              httplib::Response& response) {
        std::lock_guard lock(state->mutex);
        if (bearerUser(request, response).isEmpty())
            return;
        const QJsonDocument row = QJsonDocument::fromJson(QByteArray::fromStdString(request.body));
        if (!row.isObject()) {
            response.status = 400;
            response.set_content(R"({"code":"PGRST102","message":"Empty or invalid json"})",
                                 "application/json");
            return;
        }
        state->rows[qs(request.matches[1])].append(row.object());
        response.status = 201;
    });

    m_port = m_listener.start(*m_server, "the backend test server");
}

BackendTestServer::~BackendTestServer() {
    m_listener.stop();
}

QString BackendTestServer::baseURL() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void BackendTestServer::setUserDenies(bool denies) {
    std::lock_guard lock(m_state->mutex);
    m_state->userDenies = denies;
}

void BackendTestServer::setTokenLifetime(int seconds) {
    std::lock_guard lock(m_state->mutex);
    m_state->tokenLifetime = seconds;
}

void BackendTestServer::failPath(const QString& path, int status, QByteArray body) {
    std::lock_guard lock(m_state->mutex);
    m_state->failures.insert(path, {status, std::move(body)});
}

void BackendTestServer::setFunctionAnswer(const QString& flag, FunctionAnswer answer) {
    std::lock_guard lock(m_state->mutex);
    m_state->functionAnswers.insert(flag, std::move(answer));
}

QList<BackendTestServer::Recorded> BackendTestServer::requests() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->requests;
}

QList<BackendTestServer::Recorded> BackendTestServer::requestsTo(const QString& path) const {
    QList<Recorded> matching;
    for (const Recorded& recorded : requests()) {
        if (recorded.path == path)
            matching.append(recorded);
    }
    return matching;
}

QMap<QString, QByteArray> BackendTestServer::objects() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->objects;
}

void BackendTestServer::putObject(const QString& bucketAndPath, QByteArray bytes) {
    std::lock_guard lock(m_state->mutex);
    m_state->objects.insert(bucketAndPath, std::move(bytes));
}

QList<QJsonObject> BackendTestServer::rows(const QString& table) const {
    std::lock_guard lock(m_state->mutex);
    return m_state->rows.value(table);
}

int BackendTestServer::liveSessionCount() const {
    std::lock_guard lock(m_state->mutex);
    return static_cast<int>(m_state->accessTokens.size());
}

} // namespace kavro::test
