#include "download_test_server.h"

#include <httplib.h>
#include <zlib.h>

#include <stdexcept>

namespace kavro::test {

DownloadTestServer::DownloadTestServer()
    : m_server(std::make_unique<httplib::Server>()) {
    m_server->set_tcp_nodelay(true);
    // One request per connection, so stopping never waits for an idle keep-alive.
    m_server->set_keep_alive_max_count(1);
    m_server->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        handle(request, response);
    });
    m_port = m_listener.start(*m_server, "the download test server");
}

DownloadTestServer::~DownloadTestServer() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    m_stopping.notify_all();
    m_listener.stop();
}

void DownloadTestServer::serve(const std::string& path, Page page) {
    const std::lock_guard lock(m_mutex);
    m_pages[path] = std::move(page);
}

QString DownloadTestServer::origin() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QUrl DownloadTestServer::url(const std::string& pathAndQuery) const {
    return QUrl(origin() + QString::fromStdString(pathAndQuery));
}

std::vector<std::string> DownloadTestServer::requests() const {
    const std::lock_guard lock(m_mutex);
    return m_requests;
}

std::vector<std::string> DownloadTestServer::userAgents() const {
    const std::lock_guard lock(m_mutex);
    return m_userAgents;
}

void DownloadTestServer::handle(const httplib::Request& request, httplib::Response& response) {
    Page page;
    {
        const std::lock_guard lock(m_mutex);
        std::string recorded = request.path;
        for (const auto& [key, value] : request.params)
            recorded += (recorded.find('?') == std::string::npos ? "?" : "&") + key + "=" + value;
        m_requests.push_back(recorded);
        m_userAgents.push_back(request.get_header_value("User-Agent"));
        const auto found = m_pages.find(request.path);
        if (found == m_pages.end()) {
            response.status = 404;
            response.set_content("<html><body>Not here</body></html>", "text/html");
            return;
        }
        page = found->second;
    }
    response.status = page.status;
    if (!page.location.empty())
        response.set_header("Location", page.location);
    if (!page.contentEncoding.empty())
        response.set_header("Content-Encoding", page.contentEncoding);
    if (!page.chunked && page.stall.count() == 0) {
        response.set_content(page.body, page.contentType);
        return;
    }
    auto body = std::make_shared<std::string>(std::move(page.body));
    const auto stall = page.stall;
    const std::size_t stallAfter = page.stallAfterBytes;
    auto provider = [this, body, stall, stallAfter](std::size_t offset, httplib::DataSink& sink) {
        if (offset == 0 && stall.count() > 0) {
            if (stallAfter > 0)
                sink.write(body->data(), std::min(stallAfter, body->size()));
            std::unique_lock lock(m_mutex);
            if (m_stopping.wait_for(lock, stall, [this] { return m_stopped; }))
                return false;
            lock.unlock();
            const std::size_t from = std::min(stallAfter, body->size());
            sink.write(body->data() + from, body->size() - from);
            sink.done();
            return true;
        }
        // In pieces of 16 KiB, so a reader sees the body arrive.
        const std::size_t piece = std::min<std::size_t>(16 * 1024, body->size() - offset);
        if (piece > 0)
            sink.write(body->data() + offset, piece);
        if (offset + piece >= body->size())
            sink.done();
        return true;
    };
    response.set_chunked_content_provider(page.contentType, provider);
}

std::string gzip(const std::string& text) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("zlib could not start");
    std::string out(deflateBound(&stream, text.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("zlib could not compress");
    out.resize(stream.total_out);
    return out;
}

} // namespace kavro::test
