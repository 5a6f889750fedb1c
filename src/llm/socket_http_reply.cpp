#include "llm/socket_http_reply.h"

#include <QSslSocket>
#include <QUrl>

#include <algorithm>
#include <cstring>

namespace kavro::http {

namespace {

// An answer's head is a few hundred bytes; a line or a head far longer is not HTTP.
constexpr qsizetype kMostLineBytes = 16 * 1024;
constexpr qsizetype kMostHeadBytes = 64 * 1024;

QByteArray hostHeader(const QUrl& url, int defaultPort) {
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    if (host.contains(':'))
        host = '[' + host + ']'; // an IPv6 address
    if (url.port(defaultPort) != defaultPort)
        host += ':' + QByteArray::number(url.port());
    return host;
}

QNetworkReply::NetworkError replyError(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError:
        return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError:
        return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError:
        return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::ProxyConnectionRefusedError:
        return QNetworkReply::ProxyConnectionRefusedError;
    case QAbstractSocket::ProxyConnectionClosedError:
        return QNetworkReply::ProxyConnectionClosedError;
    case QAbstractSocket::ProxyNotFoundError:
        return QNetworkReply::ProxyNotFoundError;
    case QAbstractSocket::ProxyConnectionTimeoutError:
        return QNetworkReply::ProxyTimeoutError;
    case QAbstractSocket::ProxyAuthenticationRequiredError:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case QAbstractSocket::NetworkError:
        return QNetworkReply::UnknownNetworkError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

QNetworkAccessManager::Operation operationOf(const QByteArray& verb) {
    if (verb == "GET")
        return QNetworkAccessManager::GetOperation;
    if (verb == "POST")
        return QNetworkAccessManager::PostOperation;
    if (verb == "PUT")
        return QNetworkAccessManager::PutOperation;
    if (verb == "DELETE")
        return QNetworkAccessManager::DeleteOperation;
    if (verb == "HEAD")
        return QNetworkAccessManager::HeadOperation;
    return QNetworkAccessManager::CustomOperation;
}

} // namespace

SocketHttpReply* SocketHttpReply::send(const QNetworkRequest& request, const QByteArray& verb,
                                       const QByteArray& body, QObject* parent) {
    auto* reply = new SocketHttpReply(request, verb, parent);
    reply->start(body);
    return reply;
}

SocketHttpReply::SocketHttpReply(const QNetworkRequest& request, const QByteArray& verb, QObject* parent)
    : QNetworkReply(parent)
    , m_socket(std::make_unique<QSslSocket>()) {
    setRequest(request);
    setUrl(request.url());
    setOperation(operationOf(verb));
    if (operation() == QNetworkAccessManager::CustomOperation)
        setAttribute(QNetworkRequest::CustomVerbAttribute, verb);
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);

    const QUrl url = request.url();
    const bool secure = url.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (target.isEmpty())
        target = "/";
    m_head = verb + ' ' + target + " HTTP/1.1\r\nHost: " + hostHeader(url, secure ? 443 : 80) + "\r\n";
    for (const QByteArray& name : request.rawHeaderList()) {
        const QByteArray lower = name.toLower();
        if (lower == "host" || lower == "content-length" || lower == "connection" ||
            lower == "accept-encoding")
            continue;
        m_head += name + ": " + request.rawHeader(name) + "\r\n";
    }
    if (!request.hasRawHeader("User-Agent"))
        m_head += "User-Agent: Mozilla/5.0\r\n"; // what QNetworkAccessManager says
    m_head += "Accept-Encoding: identity\r\nConnection: close\r\n";
}

SocketHttpReply::~SocketHttpReply() {
    // The socket's last signals must not reach a reply being destroyed.
    m_socket->disconnect(this);
    m_socket->abort();
}

void SocketHttpReply::start(const QByteArray& body) {
    if (!body.isEmpty() || operation() == QNetworkAccessManager::PostOperation ||
        operation() == QNetworkAccessManager::PutOperation)
        m_head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    m_head += "\r\n";
    m_body = body;

    m_idle.setSingleShot(true);
    connect(&m_idle, &QTimer::timeout, this,
            [this] { fail(OperationCanceledError, QStringLiteral("Operation canceled")); });
    // Qt reads no more from the connection than this before the reply takes it.
    m_socket->setReadBufferSize(kReadAhead);
    connect(m_socket.get(), &QAbstractSocket::readyRead, this, &SocketHttpReply::pump);
    connect(m_socket.get(), &QAbstractSocket::bytesWritten, this, &SocketHttpReply::requestBytesWritten);
    connect(m_socket.get(), &QAbstractSocket::errorOccurred, this, &SocketHttpReply::socketFailed);
    connect(m_socket.get(), &QAbstractSocket::disconnected, this, &SocketHttpReply::connectionEnded);

    const QUrl url = request().url();
    const QString host = url.host();
    if (url.scheme().compare(u"https", Qt::CaseInsensitive) == 0) {
        connect(m_socket.get(), &QSslSocket::encrypted, this, &SocketHttpReply::sendRequest);
        m_socket->connectToHostEncrypted(host, static_cast<quint16>(url.port(443)));
    } else {
        connect(m_socket.get(), &QAbstractSocket::connected, this, &SocketHttpReply::sendRequest);
        m_socket->connectToHost(host, static_cast<quint16>(url.port(80)));
    }
    restartIdleTimer();
}

void SocketHttpReply::sendRequest() {
    if (isFinished())
        return;
    m_stage = Stage::statusLine;
    m_unsent = m_head.size() + m_body.size();
    m_socket->write(m_head);
    m_socket->write(m_body);
    m_head.clear();
    m_body.clear();
    restartIdleTimer();
}

// As QNetworkAccessManager's replies do: the whole request is with the
// server once it is written, which is what tells a server that timed out
// while answering from one that could not be reached.
void SocketHttpReply::requestBytesWritten(qint64 bytes) {
    restartIdleTimer();
    if (m_unsent <= 0)
        return;
    m_unsent -= bytes;
    if (m_unsent <= 0)
        emit requestSent();
}

void SocketHttpReply::restartIdleTimer() {
    const int limit = request().transferTimeout();
    if (limit > 0 && !isFinished())
        m_idle.start(limit);
}

void SocketHttpReply::pump() {
    m_pumpQueued = false;
    if (isFinished() || m_stage == Stage::connecting)
        return;
    const qsizetype before = m_ready.size();
    bool received = false;
    while (!isFinished() && m_stage != Stage::done && m_ready.size() < kReadAhead) {
        if (decodeStep())
            continue;
        const qint64 available = m_socket->bytesAvailable();
        if (available <= 0)
            break;
        m_raw += m_socket->read(std::min(available, kReadAhead));
        received = true;
    }
    if (isFinished())
        return;
    if (received)
        restartIdleTimer();
    const bool readerBehind = m_ready.size() >= kReadAhead;
    if (readerBehind)
        m_idle.stop(); // the reader holds the transfer up, not the server
    if (m_ready.size() > before)
        emit readyRead(); // the reader may abort here
    if (isFinished())
        return;
    if (m_stage == Stage::done) {
        complete();
        return;
    }
    // The server has closed and everything it sent is decoded.
    if (m_socket->state() == QAbstractSocket::UnconnectedState && m_socket->bytesAvailable() == 0 &&
        !readerBehind)
        connectionEnded();
}

bool SocketHttpReply::takeLine(QByteArray& line) {
    const qsizetype end = m_raw.indexOf('\n');
    if (end < 0) {
        if (m_raw.size() > kMostLineBytes)
            fail(ProtocolFailure, QStringLiteral("The server's answer is not HTTP: a line without end"));
        return false;
    }
    line = m_raw.left(end);
    m_raw.remove(0, end + 1);
    if (line.endsWith('\r'))
        line.chop(1);
    return true;
}

bool SocketHttpReply::decodeStep() {
    QByteArray line;
    switch (m_stage) {
    case Stage::connecting:
    case Stage::done:
        return false;
    case Stage::statusLine: {
        if (!takeLine(line))
            return false;
        // "HTTP/1.1 200 OK"
        bool ok = false;
        const int status = line.size() >= 12 ? line.mid(9, 3).toInt(&ok) : 0;
        if (!line.startsWith("HTTP/1.") || !ok) {
            fail(ProtocolFailure, QStringLiteral("The server's answer is not HTTP"));
            return false;
        }
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
        setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, line.mid(13));
        m_headerLines.clear();
        m_stage = Stage::headers;
        return true;
    }
    case Stage::headers:
        if (!takeLine(line))
            return false;
        if (line.isEmpty()) {
            headersEnded();
            return true;
        }
        m_headerLines += line + '\n';
        if (m_headerLines.size() > kMostHeadBytes)
            fail(ProtocolFailure, QStringLiteral("The server's answer is not HTTP: its head goes on and on"));
        return true;
    case Stage::chunkSize: {
        if (!takeLine(line))
            return false;
        const qsizetype extension = line.indexOf(';');
        bool ok = false;
        const qint64 size = (extension >= 0 ? line.left(extension) : line).trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0) {
            fail(ProtocolFailure,
                 QStringLiteral("The server's answer is not HTTP: a chunk without its size"));
            return false;
        }
        m_left = size;
        m_stage = size == 0 ? Stage::trailers : Stage::chunkData;
        return true;
    }
    case Stage::chunkEnd:
        if (!takeLine(line))
            return false;
        if (!line.isEmpty()) {
            fail(ProtocolFailure,
                 QStringLiteral("The server's answer is not HTTP: a chunk longer than its size"));
            return false;
        }
        m_stage = Stage::chunkSize;
        return true;
    case Stage::trailers:
        if (!takeLine(line))
            return false;
        if (line.isEmpty())
            m_stage = Stage::done;
        return true;
    case Stage::body:
    case Stage::chunkData: {
        if (m_raw.isEmpty())
            return false;
        qsizetype take = std::min<qsizetype>(m_raw.size(), kReadAhead - m_ready.size());
        if (m_stage == Stage::chunkData || m_framing == Framing::length)
            take = static_cast<qsizetype>(std::min<qint64>(take, m_left));
        m_ready += m_raw.left(take);
        m_raw.remove(0, take);
        if (m_stage == Stage::chunkData || m_framing == Framing::length)
            m_left -= take;
        if (m_left == 0 && m_stage == Stage::chunkData)
            m_stage = Stage::chunkEnd;
        else if (m_left == 0 && m_framing == Framing::length)
            m_stage = Stage::done;
        return take > 0;
    }
    }
    return false;
}

void SocketHttpReply::headersEnded() {
    const int status = attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 100 && status < 200) {
        // An interim answer ("100 Continue"): the real one follows.
        m_stage = Stage::statusLine;
        return;
    }
    bool chunked = false;
    qint64 length = -1;
    for (const QByteArray& header : m_headerLines.split('\n')) {
        const qsizetype colon = header.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = header.left(colon).trimmed();
        const QByteArray value = header.mid(colon + 1).trimmed();
        setRawHeader(name, value);
        const QByteArray lower = name.toLower();
        if (lower == "transfer-encoding")
            chunked = value.toLower().contains("chunked");
        else if (lower == "content-length")
            length = value.toLongLong();
    }
    emit metaDataChanged();
    if (status == 204 || status == 304 || operation() == QNetworkAccessManager::HeadOperation ||
        length == 0) {
        m_stage = Stage::done;
    } else if (chunked) {
        m_stage = Stage::chunkSize;
    } else if (length > 0) {
        m_framing = Framing::length;
        m_left = length;
        m_stage = Stage::body;
    } else {
        m_framing = Framing::untilClose;
        m_stage = Stage::body;
    }
}

void SocketHttpReply::socketFailed(QAbstractSocket::SocketError error) {
    if (isFinished())
        return;
    if (error == QAbstractSocket::RemoteHostClosedError) {
        connectionEnded();
        return;
    }
    fail(replyError(error), m_socket->errorString());
}

void SocketHttpReply::connectionEnded() {
    if (isFinished())
        return;
    // What the server sent before it closed is still to be read: the reader
    // takes it first (pump() comes back here once it is all decoded).
    if (m_socket->bytesAvailable() > 0 || m_ready.size() >= kReadAhead) {
        pump();
        return;
    }
    while (!isFinished() && decodeStep()) {
    }
    if (isFinished())
        return;
    if (m_stage == Stage::done || (m_stage == Stage::body && m_framing == Framing::untilClose)) {
        m_stage = Stage::done;
        complete();
        return;
    }
    fail(RemoteHostClosedError,
         QStringLiteral("The server closed the connection before the end of its answer"));
}

void SocketHttpReply::fail(NetworkError code, const QString& message) {
    if (isFinished())
        return;
    m_stage = Stage::done;
    m_idle.stop();
    m_socket->disconnect(this);
    m_socket->abort();
    setError(code, message);
    setFinished(true);
    // Never from inside the caller's own call: a failure as it starts comes
    // once it can hear it.
    QMetaObject::invokeMethod(
        this,
        [this, code] {
            emit errorOccurred(code);
            emit finished();
        },
        Qt::QueuedConnection);
}

void SocketHttpReply::complete() {
    m_idle.stop();
    m_socket->disconnect(this);
    m_socket->abort();
    setFinished(true);
    QMetaObject::invokeMethod(
        this, [this] { emit finished(); }, Qt::QueuedConnection);
}

void SocketHttpReply::abort() {
    if (isFinished())
        return;
    m_stage = Stage::done;
    m_idle.stop();
    m_socket->disconnect(this);
    m_socket->abort();
    setError(OperationCanceledError, QStringLiteral("Operation canceled"));
    setFinished(true);
    emit errorOccurred(OperationCanceledError);
    emit finished();
}

qint64 SocketHttpReply::bytesAvailable() const {
    return QNetworkReply::bytesAvailable() + m_ready.size();
}

qint64 SocketHttpReply::readData(char* data, qint64 maxSize) {
    const qint64 count = std::min<qint64>(maxSize, m_ready.size());
    if (count == 0)
        return isFinished() ? -1 : 0;
    std::memcpy(data, m_ready.constData(), static_cast<size_t>(count));
    m_ready.remove(0, static_cast<qsizetype>(count));
    // Room again for what the socket holds back.
    if (!isFinished() && !m_pumpQueued && m_ready.size() < kReadAhead) {
        m_pumpQueued = true;
        QMetaObject::invokeMethod(this, &SocketHttpReply::pump, Qt::QueuedConnection);
    }
    return count;
}

} // namespace kavro::http
