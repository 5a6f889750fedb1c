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
            std::unique_lock lock(m_mutex);
            m_received.append({QString::fromStdString(request.path),
                               QString::fromStdString(request.get_header_value("Content-Type")),
                               QByteArray::fromStdString(request.body)});
            m_released.wait(lock, [this] { return !m_holding; });
            status = m_status;
        }
        response.status = status;
        response.set_content(status == 200 ? R"({"status": 1})" : R"({"type": "server_error"})",
                             "application/json");
    });
    m_port = m_listener.start(*m_server, "the analytics capture server");
}

AnalyticsCaptureServer::~AnalyticsCaptureServer() {
    release();
    m_listener.stop();
}

QString AnalyticsCaptureServer::baseURL() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void AnalyticsCaptureServer::setStatus(int status) {
    std::lock_guard lock(m_mutex);
    m_status = status;
}

void AnalyticsCaptureServer::hold() {
    std::lock_guard lock(m_mutex);
    m_holding = true;
}

void AnalyticsCaptureServer::release() {
    {
        std::lock_guard lock(m_mutex);
        m_holding = false;
    }
    m_released.notify_all();
}

QList<AnalyticsCaptureServer::Received> AnalyticsCaptureServer::received() const {
    std::lock_guard lock(m_mutex);
    return m_received;
}

} // namespace kavro::test
