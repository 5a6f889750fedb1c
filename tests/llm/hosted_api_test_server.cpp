#include "hosted_api_test_server.h"

#include "support/chat_completion_wire.h"

#include <httplib.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace kavro::test {

namespace {

using namespace chat_completion_wire;

QJsonObject usage() {
    return QJsonObject{{QStringLiteral("completion_tokens"), 2},
                       {QStringLiteral("prompt_tokens"), 18},
                       {QStringLiteral("total_tokens"), 20}};
}

QJsonObject serverError(int code) {
    return QJsonObject{
        {QStringLiteral("code"), code},
        {QStringLiteral("message"),
         QStringLiteral("the request exceeds the available context size, try increasing the context size or "
                        "enable context shift")},
        {QStringLiteral("type"), QStringLiteral("invalid_request_error")}};
}

std::vector<std::string> streamErrorEvents(HostedAPITestServer::StreamError kind, int code) {
    switch (kind) {
    case HostedAPITestServer::StreamError::none:
        break;
    case HostedAPITestServer::StreamError::errorLine:
        return {"error: " + compact(serverError(code)) + "\n\n", "data: [DONE]\n\n"};
    case HostedAPITestServer::StreamError::dataErrorRecord:
        return {"data: " +
                compact(QJsonObject{
                    {QStringLiteral("error"),
                     QJsonObject{{QStringLiteral("message"), QStringLiteral("The server had an error while "
                                                                            "processing your request.")},
                                 {QStringLiteral("type"), QStringLiteral("server_error")},
                                 {QStringLiteral("param"), QJsonValue()},
                                 {QStringLiteral("code"), code}}}}) +
                "\n\n"};
    case HostedAPITestServer::StreamError::bareErrorObject:
        return {"data: " + compact(serverError(code)) + "\n\n"};
    }
    return {};
}

std::string pieceEvent(const std::string& piece) {
    return chat_completion_wire::pieceEvent(QString::fromStdString(piece));
}

std::string finalEvent(const HostedAPITestServer::ChatScript& script) {
    QJsonObject extra;
    if (script.usageInFinishChunk) {
        extra.insert(QStringLiteral("usage"), usage());
        extra.insert(QStringLiteral("timings"), QJsonObject{{QStringLiteral("prompt_n"), 18},
                                                            {QStringLiteral("prompt_ms"), 30.5},
                                                            {QStringLiteral("predicted_n"), 2},
                                                            {QStringLiteral("predicted_ms"), 21.0}});
    }
    return finishEvent(QString::fromStdString(script.finishReason), extra);
}

} // namespace

HostedAPITestServer::HostedAPITestServer()
    : m_server(std::make_unique<httplib::Server>()) {
    m_server->set_tcp_nodelay(true);
    m_server->set_keep_alive_max_count(1);
    m_server->Post("/v1/chat/completions",
                   [this](const httplib::Request& request, httplib::Response& response) {
                       handleChat(request, response);
                   });
    m_server->Post("/v1/embeddings", [this](const httplib::Request& request, httplib::Response& response) {
        handleEmbeddings(request, response);
    });
    m_port = m_listener.start(*m_server, "the hosted API test server");
}

HostedAPITestServer::~HostedAPITestServer() {
    m_listener.stop();
}

std::string HostedAPITestServer::baseURL() const {
    return "http://127.0.0.1:" + std::to_string(m_port) + "/v1";
}

std::vector<HostedAPITestServer::Recorded> HostedAPITestServer::requests() const {
    const std::lock_guard lock(m_mutex);
    return m_requests;
}

bool HostedAPITestServer::authorize(const httplib::Request& request, httplib::Response& response) {
    {
        const std::lock_guard lock(m_mutex);
        m_requests.push_back(Recorded{request.path, request.body, request.get_header_value("Authorization")});
    }
    if (requiredKey.empty() || request.get_header_value("Authorization") == "Bearer " + requiredKey)
        return true;
    response.status = 401;
    response.set_content(errorRecord("Incorrect API key provided.", "invalid_request_error"),
                         "application/json");
    return false;
}

void HostedAPITestServer::handleChat(const httplib::Request& request, httplib::Response& response) {
    if (!authorize(request, response))
        return;
    const QJsonArray messages = QJsonDocument::fromJson(QByteArray::fromStdString(request.body))
                                    .object()
                                    .value(QStringLiteral("messages"))
                                    .toArray();
    const std::string prompt =
        messages.last().toObject().value(QStringLiteral("content")).toString().toStdString();
    const auto scripted = chatForPrompt.find(prompt);
    const ChatScript script = scripted != chatForPrompt.end() ? scripted->second : chat;
    if (script.status != 200) {
        response.status = script.status;
        const std::string body = script.errorBody.empty()
                                     ? errorRecord("The server had an error.", "server_error")
                                     : script.errorBody;
        response.set_content(body, "application/json");
        return;
    }
    response.set_chunked_content_provider("text/event-stream", [script](size_t, httplib::DataSink& sink) {
        while (script.stallWhile && script.stallWhile())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::vector<std::string> events;
        if (script.firstChunkWithoutChoice)
            events.push_back(chunkEvent(QJsonArray()));
        if (script.roleChunk != RoleChunk::none)
            events.push_back(roleEvent(script.roleChunk == RoleChunk::emptyContent));
        const std::size_t leading = events.size();
        for (const std::string& piece : script.pieces)
            events.push_back(pieceEvent(piece));
        const bool unfinished = script.closeAfterPieces >= 0;
        if (unfinished) {
            events.resize(leading + static_cast<std::size_t>(script.closeAfterPieces));
        } else if (script.streamError != StreamError::none) {
            for (std::string& event : streamErrorEvents(script.streamError, script.streamErrorCode))
                events.push_back(std::move(event));
        } else {
            events.push_back(finalEvent(script));
            if (script.usageChunk)
                events.push_back(chunkEvent(QJsonArray(), QJsonObject{{QStringLiteral("usage"), usage()}}));
            events.push_back(kDoneEvent);
        }
        const auto send = [&](const std::string& event) {
            const bool written = sink.write(event.data(), event.size());
            std::this_thread::sleep_for(script.pause);
            return written;
        };
        const std::size_t roundEnd = leading + std::min(script.pieces.size(), events.size() - leading);
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (!send(events[i]))
                return false;
            if (i + 1 != roundEnd || !script.repeatWhile || script.pieces.empty())
                continue;
            for (std::size_t again = 0; script.repeatWhile(); ++again)
                if (!send(pieceEvent(script.pieces[again % script.pieces.size()])))
                    return false;
        }
        if (unfinished)
            return false; // the connection ends without the last chunk of the body
        sink.done();
        return true;
    });
}

void HostedAPITestServer::handleEmbeddings(const httplib::Request& request, httplib::Response& response) {
    if (!authorize(request, response))
        return;
    int number = 0;
    {
        const std::lock_guard lock(m_mutex);
        number = ++m_embeddingRequests;
    }
    if (number == embeddings.failingRequest) {
        response.status = embeddings.status;
        response.set_content(errorRecord("The server had an error.", "server_error"), "application/json");
        return;
    }
    const QJsonObject query = QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
    const qsizetype inputLength = query.value(QStringLiteral("input")).toString().size();
    if (embeddings.longestInput >= 0 && inputLength > embeddings.longestInput) {
        if (embeddings.tooLong == TooLong::service) {
            response.status = 400;
            const std::string tokens = std::to_string(inputLength);
            const std::string message =
                "This model's maximum context length is 8192 tokens, however you requested " + tokens +
                " tokens (" + tokens +
                " in your prompt; 0 for the completion). Please reduce your prompt; or "
                "completion length.";
            response.set_content(errorRecord(message.c_str()), "application/json");
        } else if (embeddings.tooLong == TooLong::localServer) {
            response.status = 500;
            response.set_content(
                R"({"error":{"code":500,"message":"input is too large to process. increase the physical batch )"
                R"(size","type":"server_error"}})",
                "application/json");
        } else if (embeddings.tooLong == TooLong::ollama) {
            response.status = 400;
            response.set_content(R"({"error":{"message":"the input length exceeds the context length",)"
                                 R"("type":"invalid_request_error","param":null,"code":null}})",
                                 "application/json");
        } else if (embeddings.tooLong == TooLong::ollamaBare) {
            response.status = 400;
            response.set_content(R"({"error":"the input length exceeds the context length"})",
                                 "application/json");
        } else if (embeddings.tooLong == TooLong::payloadTooLarge) {
            response.status = 413;
            response.set_content(errorRecord("Request body too large."), "application/json");
        } else {
            response.status = 413;
            response.set_content("<html><body><h1>413 Request Entity Too Large</h1></body></html>",
                                 "text/html");
        }
        return;
    }
    QJsonArray data;
    if (!embeddings.emptyDataRequests.contains(number)) {
        const double length = static_cast<double>(query.value(QStringLiteral("input")).toString().size());
        data.append(embeddingRecord(QJsonArray{number, length}));
    }
    response.set_content(embeddingsReply(data, query.value(QStringLiteral("model"))), "application/json");
}

} // namespace kavro::test
