#include "backend/sign_in_callback_server.h"

#include "backend/backend_texts.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include <unistd.h>

namespace kavro {

namespace {

constexpr qint64 kMaximumLineBytes = 8 * 1024;

} // namespace

SignInCallbackServer::SignInCallbackServer(QObject* parent)
    : QObject(parent)
    , m_server(std::make_unique<QLocalServer>()) {
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server.get(), &QLocalServer::newConnection, this, &SignInCallbackServer::accept);
}

SignInCallbackServer::~SignInCallbackServer() = default;

QString SignInCallbackServer::defaultName() {
    return BackendTexts::callbackSocketPrefix + QString::number(::getuid());
}

bool SignInCallbackServer::listen(const QString& name) {
    if (m_server->listen(name))
        return true;
    if (m_server->serverError() != QAbstractSocket::AddressInUseError)
        return false;
    // Someone answers: another instance owns it. Otherwise the socket is stale.
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(500))
        return false;
    QLocalServer::removeServer(name);
    return m_server->listen(name);
}

void SignInCallbackServer::accept() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket = QPointer<QLocalSocket>(socket)] {
            if (!socket)
                return;
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaximumLineBytes)
                    socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(kMaximumLineBytes + 1).trimmed();
            socket->disconnectFromServer();
            const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
            if (url.isValid() && url.scheme() == BackendTexts::callbackScheme && onCallback)
                onCallback(url);
        });
    }
}

bool forwardSignInCallback(const QString& name, const QUrl& url, std::chrono::milliseconds timeout) {
    if (url.scheme() != BackendTexts::callbackScheme)
        return false;
    const QByteArray line = url.toEncoded() + '\n';
    if (line.size() > kMaximumLineBytes)
        return false;
    QLocalSocket socket;
    socket.connectToServer(name);
    const int wait = static_cast<int>(timeout.count());
    if (!socket.waitForConnected(wait))
        return false;
    socket.write(line);
    if (!socket.waitForBytesWritten(wait))
        return false;
    socket.disconnectFromServer();
    return true;
}

} // namespace kavro
