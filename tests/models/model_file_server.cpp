#include "model_file_server.h"

#include <httplib.h>

#include <chrono>
#include <stdexcept>

namespace kavro::test {

namespace {
constexpr std::size_t kPiece = 16 * 1024;
}

ModelFileServer::ModelFileServer()
    : m_server(std::make_unique<httplib::Server>()) {
    m_server->set_keep_alive_max_count(1);
    m_server->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        File file;
        {
            const std::lock_guard lock(m_mutex);
            const int made = ++m_requests[request.path];
            m_ranges[request.path].push_back(request.get_header_value("Range"));
            const auto found = m_files.find(request.path);
            if (found == m_files.end()) {
                response.status = 404;
                response.set_content("<html><body>Not Found</body></html>", "text/html");
                return;
            }
            file = found->second;
            if (file.mode == Mode::droppedOnce)
                file.mode = made == 1 ? Mode::dropped : Mode::whole;
        }
        if (!file.ranges) {
            // A server that knows no ranges: the whole file, whatever was asked.
            // httplib applies the request's ranges to the answer itself.
            const_cast<httplib::Request&>(request).ranges.clear();
        }
        auto shared = std::make_shared<File>(std::move(file));
        response.set_content_provider(
            shared->body.size(), "application/octet-stream",
            [this, shared](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                const std::size_t half = shared->body.size() / 2;
                if (offset >= half && shared->mode == Mode::dropped)
                    return false; // the connection goes down mid-body
                if (offset >= half && shared->mode == Mode::held) {
                    std::unique_lock lock(m_mutex);
                    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                    while (!m_isReleased && !m_stopping && std::chrono::steady_clock::now() < limit) {
                        if (!sink.is_writable()) {
                            m_clientLeft = true;
                            return false;
                        }
                        m_released.wait_for(lock, std::chrono::milliseconds(10));
                    }
                    if (!m_isReleased)
                        return false;
                }
                std::size_t end = offset + std::min(length, kPiece);
                if (offset < half && end > half)
                    end = half; // the first half ends on its own write
                sink.write(shared->body.data() + offset, end - offset);
                return true;
            });
    });
    m_port = m_listener.start(*m_server, "the model file server");
}

ModelFileServer::~ModelFileServer() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_released.notify_all();
    m_listener.stop();
}

std::string ModelFileServer::body(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t state = 0x9E3779B9u ^ static_cast<std::uint32_t>(size);
    for (char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

std::string ModelFileServer::baseURL() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

void ModelFileServer::serve(const std::string& path, std::string body, Mode mode, bool ranges) {
    const std::lock_guard lock(m_mutex);
    m_files[path] = File{std::move(body), mode, ranges};
}

void ModelFileServer::stopServing(const std::string& path) {
    const std::lock_guard lock(m_mutex);
    m_files.erase(path);
}

void ModelFileServer::release() {
    {
        const std::lock_guard lock(m_mutex);
        m_isReleased = true;
    }
    m_released.notify_all();
}

int ModelFileServer::requests(const std::string& path) const {
    const std::lock_guard lock(m_mutex);
    const auto found = m_requests.find(path);
    return found == m_requests.end() ? 0 : found->second;
}

std::vector<std::string> ModelFileServer::ranges(const std::string& path) const {
    const std::lock_guard lock(m_mutex);
    const auto found = m_ranges.find(path);
    return found == m_ranges.end() ? std::vector<std::string>{} : found->second;
}

bool ModelFileServer::clientLeft() const {
    const std::lock_guard lock(m_mutex);
    return m_clientLeft;
}

} // namespace kavro::test
