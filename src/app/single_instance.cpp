#include "app/single_instance.h"

#include "app/app_texts.h"
#include "foundation/log.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>

namespace kavro {

SingleInstance::SingleInstance(const QString& runtimeFolder, QString socketName, QObject* parent)
    : QObject(parent)
    , m_socketName(socketName.isEmpty() ? QDir(runtimeFolder).filePath(AppTexts::instanceSocketName)
                                        : std::move(socketName))
    , m_lock(std::make_unique<QLockFile>(QDir(runtimeFolder).filePath(AppTexts::instanceLockFileName))) {
    // A running instance holds the lock for days; only a dead holder makes it stale.
    m_lock->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() {
    if (m_server)
        m_server->close();
}

QString SingleInstance::defaultRuntimeFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    QDir().mkpath(folder);
    return folder;
}

bool SingleInstance::tryBecomeFirst() {
    if (m_tried)
        return m_isFirst;
    m_tried = true;
    if (!m_lock->tryLock(0))
        return false;
    m_isFirst = true;
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // The lock is ours, so a socket of that name is a crashed instance's leftover.
    QLocalServer::removeServer(m_socketName);
    if (!m_server->listen(m_socketName)) {
        KLOG(LogLevel::kRecoverable, "Unable to listen for other instances on", m_socketName,
             m_server->errorString());
    } else {
        connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::accept);
    }
    return true;
}

bool SingleInstance::sendToFirst(const QString& request, std::chrono::milliseconds timeout) const {
    QLocalSocket socket;
    socket.connectToServer(m_socketName);
    const int limit = static_cast<int>(timeout.count());
    if (!socket.waitForConnected(limit))
        return false;
    socket.write(request.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(limit))
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(limit);
    return true;
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QPointer<QLocalSocket> guard(socket);
        connect(socket, &QLocalSocket::readyRead, this, [this, guard] {
            if (!guard)
                return;
            if (!guard->canReadLine()) {
                if (guard->bytesAvailable() > kMaximumRequestBytes)
                    guard->abort();
                return;
            }
            QByteArray line = guard->readLine(kMaximumRequestBytes + 2);
            guard->disconnectFromServer();
            if (!line.endsWith('\n'))
                return;
            line = line.trimmed();
            if (!line.isEmpty())
                emit requestReceived(QString::fromUtf8(line));
        });
    }
}

} // namespace kavro
