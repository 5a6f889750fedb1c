#pragma once

// A loopback analytics capture endpoint: answers POST /capture/ the way the
// service does ({"status": 1}, or the status a test asks for) and records
// every request body it receives. While held, it records a request and keeps
// its answer back until released, so a send stays in flight for as long as a
// test needs.

#include "support/loopback_listener.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace httplib {
class Server;
}

namespace kavro::test {

class AnalyticsCaptureServer final {
public:
    struct Received {
        QString path;
        QString contentType;
        QByteArray body;
        [[nodiscard]] QJsonObject json() const;
    };

    AnalyticsCaptureServer();
    ~AnalyticsCaptureServer();
    AnalyticsCaptureServer(const AnalyticsCaptureServer&) = delete;
    AnalyticsCaptureServer& operator=(const AnalyticsCaptureServer&) = delete;

    [[nodiscard]] QString baseURL() const;
    void setStatus(int status);
    [[nodiscard]] QList<Received> received() const;
    // Keeps every answer back from now on, until release().
    void hold();
    void release();

private:
    std::unique_ptr<httplib::Server> m_server;
    LoopbackListener m_listener;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    int m_status = 200;
    bool m_holding = false;
    QList<Received> m_received;
};

} // namespace kavro::test
