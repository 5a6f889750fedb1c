#pragma once

// A loopback HTTP server that plays a model host for tests: it serves
// generated "model" files with a Content-Length, whole, held half-way (until
// released or the client goes away), cut off half-way (the connection
// dropped), or answers 404 for anything it does not serve. A request for a
// range ("Range: bytes=N-") gets that range (206), as the public hub answers
// it, unless the file is served without ranges (then the whole file, 200).
//
//   ModelFileServer server;
//   server.serve("/kavro-models/ggml-base.bin", ModelFileServer::body(4096));
//   QUrl url(server.baseURL() + "/kavro-models/ggml-base.bin");

#include "support/loopback_listener.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace httplib {
class Server;
}

namespace kavro::test {

// A served body (a std::string) as the bytes a client reads.
inline QByteArray bytes(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// What a download left at `path`; empty when there is no file.
inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ModelFileServer final {
public:
    enum class Mode {
        whole,
        // Sends the first half, then waits for release() (or the client to leave).
        held,
        // Announces the whole length, sends up to the file's half and closes the
        // connection (a range that starts there gets nothing).
        dropped,
        // The first request is dropped as above; later ones are answered.
        droppedOnce,
    };

    ModelFileServer();
    ~ModelFileServer();
    ModelFileServer(const ModelFileServer&) = delete;
    ModelFileServer& operator=(const ModelFileServer&) = delete;

    // Deterministic bytes that no two sizes share a prefix pattern of.
    [[nodiscard]] static std::string body(std::size_t size);

    // "http://127.0.0.1:<port>"
    [[nodiscard]] std::string baseURL() const;
    void serve(const std::string& path, std::string body, Mode mode = Mode::whole, bool ranges = true);
    void stopServing(const std::string& path);
    // Lets held replies send their second half.
    void release();
    [[nodiscard]] int requests(const std::string& path) const;
    // The Range header of each request for `path`, in order ("" for none).
    [[nodiscard]] std::vector<std::string> ranges(const std::string& path) const;
    // True once a held reply found its client gone.
    [[nodiscard]] bool clientLeft() const;

private:
    struct File {
        std::string body;
        Mode mode = Mode::whole;
        bool ranges = true;
    };

    std::unique_ptr<httplib::Server> m_server;
    LoopbackListener m_listener;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_isReleased = false;
    bool m_clientLeft = false;
    bool m_stopping = false;
    std::map<std::string, File> m_files;
    std::map<std::string, int> m_requests;
    std::map<std::string, std::vector<std::string>> m_ranges;
};

} // namespace kavro::test
