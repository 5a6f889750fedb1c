#pragma once

// A loopback HTTP server that plays the local llama.cpp server for tests.
//
// Each path answers with a scripted reply: a status, a content type and the
// body as a list of writes. A streamed reply (chunked transfer encoding) sends
// every write separately, with TCP_NODELAY and a pause between writes, so the
// client really sees an event split across reads; several events in one write
// arrive together. An "endless" reply keeps sending an event until the client
// goes away, which the server records.
//
//   LlamaTestServer server;
//   server.setReply("/embedding", LlamaTestServer::Reply::json(200, R"({"embedding":[1,2]})"));
//   Client client(server.baseURL(), session);

#include "support/loopback_listener.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace kavro::test {

// One piece of a streamed completion as the llama.cpp server sends it: a
// server-sent event whose JSON holds the piece and whether it is the last.
inline std::string llamaEvent(const QString& content, bool stop = false) {
    const QJsonObject object{{QStringLiteral("content"), content}, {QStringLiteral("stop"), stop}};
    return "data: " + QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString() + "\n\n";
}

class LlamaTestServer final {
public:
    struct Reply {
        int status = 200;
        std::string contentType = "application/json";
        std::vector<std::string> writes;
        bool streamed = false;
        std::chrono::milliseconds pause{0};
        // Repeats writes[0] until the client disconnects (at most a few seconds).
        bool endless = false;

        static Reply json(int status, std::string body);
        static Reply events(std::vector<std::string> writes,
                            std::chrono::milliseconds pause = std::chrono::milliseconds(15));
    };

    struct Recorded {
        std::string method;
        std::string path;
        std::string contentType;
        bool hasContentType = false;
        std::string body;
    };

    LlamaTestServer();
    ~LlamaTestServer();
    LlamaTestServer(const LlamaTestServer&) = delete;
    LlamaTestServer& operator=(const LlamaTestServer&) = delete;

    // "http://127.0.0.1:<port>"
    [[nodiscard]] std::string baseURL() const;
    [[nodiscard]] int port() const { return m_port; }

    // Unscripted paths answer 404.
    void setReply(const std::string& path, Reply reply);
    // Computes each reply of `path` from the request body, on the server's
    // thread (it may sleep to play a slow server); replaces a scripted reply.
    void setResponder(const std::string& path, std::function<Reply(const std::string& body)> responder);
    [[nodiscard]] std::vector<Recorded> requests() const;
    // True once an endless reply could no longer write to its client.
    [[nodiscard]] bool clientDisconnected() const;
    // Number of events an endless reply wrote before the client went away.
    [[nodiscard]] int endlessWrites() const;

private:
    void handle(const std::string& method, const httplib::Request& request, httplib::Response& response);

    std::unique_ptr<httplib::Server> m_server;
    LoopbackListener m_listener;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, Reply>> m_replies;
    std::vector<std::pair<std::string, std::function<Reply(const std::string&)>>> m_responders;
    std::vector<Recorded> m_requests;
    bool m_disconnected = false;
    int m_endlessWrites = 0;
};

// A "/tokenize" responder for setResponder: it answers a request with
// `count(content, addSpecial)` tokens, as the llama.cpp server lists them.
inline std::function<LlamaTestServer::Reply(const std::string&)>
tokenizer(std::function<qint64(const QString& content, bool addSpecial)> count) {
    return [count = std::move(count)](const std::string& body) {
        const QJsonObject request = QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
        const qint64 tokenCount = count(request.value(QStringLiteral("content")).toString(),
                                        request.value(QStringLiteral("add_special")).toBool());
        QJsonArray tokens;
        for (qint64 i = 0; i < tokenCount; ++i)
            tokens.append(static_cast<int>(300 + i % 50));
        return LlamaTestServer::Reply::json(200,
                                            QJsonDocument(QJsonObject{{QStringLiteral("tokens"), tokens}})
                                                .toJson(QJsonDocument::Compact)
                                                .toStdString());
    };
}

} // namespace kavro::test
