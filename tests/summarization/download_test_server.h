#pragma once

// A loopback web server for the downloader tests: it serves scripted pages by
// path, with any status, content type, encoding, redirect, or a stall in the
// middle of the body, and records which paths were asked for.
//
//   DownloadTestServer server;
//   server.serve("/article", {.contentType = "text/html", .body = html});
//   downloader.downloadAndClean(server.url("/article"));

#include "support/loopback_listener.h"

#include <QUrl>

#include <chrono>
#include <condition_variable>
#include <map>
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

class DownloadTestServer final {
public:
    struct Page {
        int status = 200;
        std::string contentType{};
        std::string body{};
        std::string location{};        // a Location header, for redirects
        std::string contentEncoding{}; // e.g. "gzip" when `body` is already compressed
        bool chunked = false;          // sent without a length, in pieces
        // Sends the first `stallAfterBytes` bytes, then waits this long (or until
        // the server stops) before the rest.
        std::chrono::milliseconds stall{0};
        std::size_t stallAfterBytes = 0;
    };

    DownloadTestServer();
    ~DownloadTestServer();
    DownloadTestServer(const DownloadTestServer&) = delete;
    DownloadTestServer& operator=(const DownloadTestServer&) = delete;

    void serve(const std::string& path, Page page);

    // "http://127.0.0.1:<port>"
    [[nodiscard]] QString origin() const;
    [[nodiscard]] QUrl url(const std::string& pathAndQuery) const;

    // Every path asked for, in order, with its query (as "path?key=value").
    [[nodiscard]] std::vector<std::string> requests() const;
    // The User-Agent header of each request, in the same order.
    [[nodiscard]] std::vector<std::string> userAgents() const;

private:
    void handle(const httplib::Request& request, httplib::Response& response);

    std::unique_ptr<httplib::Server> m_server;
    LoopbackListener m_listener;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_stopping;
    bool m_stopped = false;
    std::map<std::string, Page> m_pages;
    std::vector<std::string> m_requests;
    std::vector<std::string> m_userAgents;
};

// Bytes of `text` compressed as a gzip stream.
[[nodiscard]] std::string gzip(const std::string& text);

} // namespace kavro::test
