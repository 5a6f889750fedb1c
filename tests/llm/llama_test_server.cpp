#include "llama_test_server.h"

#include <httplib.h>

#include <stdexcept>
#include <thread>

namespace kavro::test {

LlamaTestServer::Reply LlamaTestServer::Reply::json(int status, std::string body) {
    Reply reply;
    reply.status = status;
    reply.writes = {std::move(body)};
    return reply;
}

LlamaTestServer::Reply LlamaTestServer::Reply::events(std::vector<std::string> writes,
                                                      std::chrono::milliseconds pause) {
    Reply reply;
    reply.contentType = "text/event-stream";
    reply.writes = std::move(writes);
    reply.streamed = true;
    reply.pause = pause;
    return reply;
}

LlamaTestServer::LlamaTestServer()
    : m_server(std::make_unique<httplib::Server>()) {
    m_server->set_tcp_nodelay(true);
    // One request per connection, so stopping never waits for an idle keep-alive.
    m_server->set_keep_alive_max_count(1);
    const auto route = [this](const std::string& method) {
        return [this, method](const httplib::Request& request, httplib::Response& response) {
            handle(method, request, response);
        };
    };
    m_server->Get(".*", route("GET"));
    m_server->Post(".*", route("POST"));
    m_server->Put(".*", route("PUT"));
    m_server->Patch(".*", route("PATCH"));
    m_server->Delete(".*", route("DELETE"));

    m_port = m_listener.start(*m_server, "the test server");
}

LlamaTestServer::~LlamaTestServer() {
    m_listener.stop();
}

std::string LlamaTestServer::baseURL() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

void LlamaTestServer::setReply(const std::string& path, Reply reply) {
    const std::lock_guard lock(m_mutex);
    for (auto& [scriptedPath, scripted] : m_replies) {
        if (scriptedPath == path) {
            scripted = std::move(reply);
            return;
        }
    }
    m_replies.emplace_back(path, std::move(reply));
}

void LlamaTestServer::setResponder(const std::string& path,
                                   std::function<Reply(const std::string&)> responder) {
    const std::lock_guard lock(m_mutex);
    for (auto& [respondedPath, existing] : m_responders) {
        if (respondedPath == path) {
            existing = std::move(responder);
            return;
        }
    }
    m_responders.emplace_back(path, std::move(responder));
}

std::vector<LlamaTestServer::Recorded> LlamaTestServer::requests() const {
    const std::lock_guard lock(m_mutex);
    return m_requests;
}

bool LlamaTestServer::clientDisconnected() const {
    const std::lock_guard lock(m_mutex);
    return m_disconnected;
}

int LlamaTestServer::endlessWrites() const {
    const std::lock_guard lock(m_mutex);
    return m_endlessWrites;
}

void LlamaTestServer::handle(const std::string& method, const httplib::Request& request,
                             httplib::Response& response) {
    Reply reply;
    bool scripted = false;
    std::function<Reply(const std::string&)> responder;
    {
        const std::lock_guard lock(m_mutex);
        m_requests.push_back(Recorded{method, request.path, request.get_header_value("Content-Type"),
                                      request.has_header("Content-Type"), request.body});
        for (const auto& [path, candidate] : m_replies) {
            if (path == request.path) {
                reply = candidate;
                scripted = true;
            }
        }
        for (const auto& [path, candidate] : m_responders) {
            if (path == request.path)
                responder = candidate;
        }
    }
    if (responder) {
        reply = responder(request.body);
        scripted = true;
    }
    if (!scripted) {
        response.status = 404;
        return;
    }

    response.status = reply.status;
    if (!reply.streamed) {
        std::string body;
        for (const auto& write : reply.writes)
            body += write;
        response.set_content(body, reply.contentType.c_str());
        return;
    }

    response.set_chunked_content_provider(
        reply.contentType, [this, reply](size_t /*offset*/, httplib::DataSink& sink) {
            if (reply.endless) {
                constexpr int kMaximumWrites = 1000;
                for (int i = 0; i < kMaximumWrites; ++i) {
                    if (!sink.write(reply.writes.front().data(), reply.writes.front().size())) {
                        const std::lock_guard lock(m_mutex);
                        m_disconnected = true;
                        return false;
                    }
                    {
                        const std::lock_guard lock(m_mutex);
                        ++m_endlessWrites;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                sink.done();
                return true;
            }
            for (const auto& write : reply.writes) {
                if (!sink.write(write.data(), write.size()))
                    return false;
                if (reply.pause.count() > 0)
                    std::this_thread::sleep_for(reply.pause);
            }
            sink.done();
            return true;
        });
}

} // namespace kavro::test
