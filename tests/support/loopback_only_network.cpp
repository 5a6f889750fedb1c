#include "support/loopback_only_network.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>

#include <atomic>
#include <mutex>

namespace kavro::test {

namespace {

// The discard port: nothing listens there, so a request sent to it fails at once.
constexpr quint16 kClosedPort = 9;

QNetworkProxy nowhere() {
    return QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), kClosedPort);
}

std::atomic<int> g_refused{0};

class LoopbackOnlyFactory final : public QNetworkProxyFactory {
public:
    explicit LoopbackOnlyFactory(std::function<void(const QString&)> onRefused)
        : m_onRefused(std::move(onRefused)) {}

    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        const QString host = query.url().isValid() && !query.url().host().isEmpty() ? query.url().host()
                                                                                    : query.peerHostName();
        if (host.isEmpty() || LoopbackOnlyNetwork::isLoopback(host))
            return {QNetworkProxy::NoProxy};
        ++g_refused;
        if (m_onRefused) {
            const std::lock_guard lock(m_mutex);
            m_onRefused(query.url().isValid() ? query.url().toString(QUrl::RemoveUserInfo) : host);
        }
        return {nowhere()};
    }

private:
    std::function<void(const QString&)> m_onRefused;
    std::mutex m_mutex;
};

} // namespace

void LoopbackOnlyNetwork::install(std::function<void(const QString& address)> onRefused) {
    QNetworkProxyFactory::setApplicationProxyFactory(new LoopbackOnlyFactory(std::move(onRefused)));
}

bool LoopbackOnlyNetwork::isLoopback(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

int LoopbackOnlyNetwork::refusedCount() {
    return g_refused.load();
}

std::shared_ptr<QNetworkAccessManager> offlineNetwork() {
    auto manager = std::shared_ptr<QNetworkAccessManager>(
        new QNetworkAccessManager(), [](QNetworkAccessManager* network) { network->deleteLater(); });
    manager->setProxy(nowhere());
    return manager;
}

} // namespace kavro::test
