#include "retrieval_test_server.h"

#include "support/idle_clock.h"
#include "support/wire_text.h"

#include <httplib.h>

#include <QJsonDocument>
#include <QSet>

#include <chrono>
#include <stdexcept>

namespace kavro::test {

struct RetrievalTestServer::State {
    mutable std::mutex mutex;
    std::condition_variable released;
    QJsonArray documents;
    QSet<QString> liveTokens;
    int issued = 0;
    QMap<QString, std::pair<int, int>> failing; // path -> (status, count)
    QString heldQuery;
    bool stopping = false;
    QList<Recorded> requests;
    QList<std::pair<QString, int>> searches;
};

namespace {

void answerJson(httplib::Response& response, int status, const QJsonObject& object) {
    response.status = status;
    response.set_content(compact(object), "application/json");
}

} // namespace

RetrievalTestServer::RetrievalTestServer()
    : m_server(std::make_unique<httplib::Server>())
    , m_state(std::make_shared<State>()) {
    const std::shared_ptr<State> state = m_state;
    // One request per connection: a client gone quiet never holds up the shutdown.
    m_server->set_keep_alive_max_count(1);
    m_server->set_pre_routing_handler([state](const httplib::Request& request, httplib::Response& response) {
        Recorded recorded{qs(request.method), qs(request.path), QByteArray::fromStdString(request.body), {}};
        for (const auto& [name, value] : request.headers)
            recorded.headers.insert(qs(name).toLower(), qs(value));
        std::lock_guard lock(state->mutex);
        state->requests.append(recorded);
        const auto failing = state->failing.find(recorded.path);
        if (failing != state->failing.end() && failing->second > 0) {
            const int status = failing->first;
            if (--failing->second == 0)
                state->failing.erase(failing);
            answerJson(response, status,
                       {{QStringLiteral("detail"), QStringLiteral("Internal Server Error")}});
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    m_server->Get(
        "/auth/v1/access_token", [state](const httplib::Request& request, httplib::Response& response) {
            if (qs(request.get_header_value("authorization")) !=
                    QStringLiteral("Bearer ") + QLatin1String(kAPIKey) ||
                request.get_header_value("customer-id").empty()) {
                answerJson(response, 401, {{QStringLiteral("detail"), QStringLiteral("Invalid API key")}});
                return;
            }
            std::lock_guard lock(state->mutex);
            ++state->issued;
            const QString access = QStringLiteral("access-%1").arg(state->issued);
            state->liveTokens.insert(access);
            answerJson(response, 200,
                       {{QStringLiteral("access_token"), access},
                        {QStringLiteral("refresh_token"), QStringLiteral("refresh-%1").arg(state->issued)}});
        });

    m_server->Post("/embeddings", [state](const httplib::Request& request, httplib::Response& response) {
        const QString authorization = qs(request.get_header_value("authorization"));
        const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
        const QString query = body.value(QStringLiteral("query")).toString();
        std::unique_lock lock(state->mutex);
        if (!authorization.startsWith(QLatin1String("Token ")) ||
            !state->liveTokens.contains(authorization.mid(6))) {
            answerJson(response, 401,
                       {{QStringLiteral("detail"),
                         QStringLiteral("Authentication credentials were not provided or are invalid.")}});
            return;
        }
        state->searches.append({query, body.value(QStringLiteral("k")).toInt()});
        // Held until the test lets it go; never for good, should the test not.
        IdleClock idle;
        while (!state->released.wait_for(lock, std::chrono::milliseconds(100), [&] {
            return state->stopping || state->heldQuery != query;
        }) && idle.idle() < std::chrono::seconds(20)) {
        }
        answerJson(response, 200, {{QStringLiteral("documents"), state->documents}});
    });

    m_port = m_listener.start(*m_server, "the retrieval test server");
}

RetrievalTestServer::~RetrievalTestServer() {
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->released.notify_all();
    m_listener.stop();
}

QString RetrievalTestServer::baseURL() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QJsonObject RetrievalTestServer::document(const QString& content, const std::optional<QString>& source,
                                          const std::optional<QString>& sourceURL,
                                          const std::optional<QString>& sourceType) {
    static int fileID = 0;
    QJsonObject object{{QStringLiteral("content"), content},
                       {QStringLiteral("file_id"), ++fileID},
                       {QStringLiteral("parent_file_id"), QJsonValue::Null},
                       {QStringLiteral("chunk_index"), 0},
                       {QStringLiteral("score"), 0.82},
                       {QStringLiteral("rank"), QJsonValue::Null},
                       {QStringLiteral("vector"), QJsonValue::Null},
                       {QStringLiteral("tags"), QJsonObject()},
                       {QStringLiteral("presigned_url"), QJsonValue::Null}};
    object.insert(QStringLiteral("source"), source ? QJsonValue(*source) : QJsonValue::Null);
    object.insert(QStringLiteral("source_url"), sourceURL ? QJsonValue(*sourceURL) : QJsonValue::Null);
    object.insert(QStringLiteral("source_type"), sourceType ? QJsonValue(*sourceType) : QJsonValue::Null);
    return object;
}

void RetrievalTestServer::setDocuments(QJsonArray documents) {
    std::lock_guard lock(m_state->mutex);
    m_state->documents = std::move(documents);
}

void RetrievalTestServer::expireTokens() {
    std::lock_guard lock(m_state->mutex);
    m_state->liveTokens.clear();
}

void RetrievalTestServer::failPath(const QString& path, int status, int count) {
    std::lock_guard lock(m_state->mutex);
    m_state->failing.insert(path, {status, count});
}

void RetrievalTestServer::holdQuery(const QString& query) {
    std::lock_guard lock(m_state->mutex);
    m_state->heldQuery = query;
}

void RetrievalTestServer::releaseQuery() {
    {
        std::lock_guard lock(m_state->mutex);
        m_state->heldQuery.clear();
    }
    m_state->released.notify_all();
}

QList<RetrievalTestServer::Recorded> RetrievalTestServer::requestsTo(const QString& path) const {
    std::lock_guard lock(m_state->mutex);
    QList<Recorded> found;
    for (const Recorded& recorded : m_state->requests)
        if (recorded.path == path)
            found.append(recorded);
    return found;
}

QList<std::pair<QString, int>> RetrievalTestServer::searches() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->searches;
}

int RetrievalTestServer::tokensIssued() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->issued;
}

} // namespace kavro::test
