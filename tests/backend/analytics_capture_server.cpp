#include "analytics_capture_server.h"

#include <httplib.h>

#include <QJsonDocument>

#include <chrono>

namespace kavro::test {

QJsonObject AnalyticsCaptureServer::Received::json() const {
    return QJsonDocument::fromJson(body).object();
}

AnalyticsCaptureServer::AnalyticsCaptureServer()
    : m_server(std::make_unique<httplib::Server>()) {
    m_server->Post("/capture/", [this](const httplib::Request& request, httplib::Response& response) {
        int status = 200;
        {
            std::lock_guard lock(m_mutex);
            m_received.append({QString::fromStdString(request.path),
                               QString::fromStdString(request.get_header_value("Content-Type")),
                               QByteArray::fromStdString(request.body)});
            status = m_status;
        }
        response.status = status;
        response.set_content(status == 200 ? R"({"status": 1})" : R"({"type": "server_error"})",
                             "application/json");
    });
    m_port = m_server->bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // Bound already: requests queue until the loop runs; wait for it anyway.
    while (!m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

AnalyticsCaptureServer::~AnalyticsCaptureServer() {
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

QString AnalyticsCaptureServer::baseURL() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void AnalyticsCaptureServer::setStatus(int status) {
    std::lock_guard lock(m_mutex);
    m_status = status;
}

QList<AnalyticsCaptureServer::Received> AnalyticsCaptureServer::received() const {
    std::lock_guard lock(m_mutex);
    return m_received;
}

} // namespace kavro::test
