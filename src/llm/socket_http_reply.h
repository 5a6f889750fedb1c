#pragma once

// One streamed HTTP/1.1 exchange over a socket of its own, as a QNetworkReply:
// the transport of the event streams (EventReader), in place of
// QNetworkAccessManager's. Qt's HTTP thread reads a server that sends faster
// than it parses for as long as the server goes on, within one read: it
// buffers all of it, however small the reply's read buffer, and turns to an
// abort only when the server pauses. Here the socket is read on the caller's
// event loop, at most kReadAhead bytes ahead of what the reader has taken (the
// kernel's flow control holds the server back beyond that), and abort()
// closes the connection there and then.
//
//   QNetworkReply* reply = http::SocketHttpReply::send(request, "POST", body);
//   // readyRead, finished, errorOccurred, readAll(), attribute(HttpStatusCodeAttribute) as usual
//
// It sends one request with "Connection: close": the request line, Host,
// `request`'s Content-Type and raw headers, Content-Length when there is a
// body, and no wish for compression. It reads the status line (skipping
// interim 1xx answers), the headers and a body framed by chunks, by a
// Content-Length or by the end of the connection. It follows no redirect: a
// 3xx answer is handed on as it came, and the key a request carries goes
// nowhere but to the address it was meant for. `request`'s transfer time-out
// is an idle one, as with QNetworkAccessManager: nothing from the server for
// that long (while the reader keeps up) fails the transfer with
// OperationCanceledError. https goes over TLS with the system's certificates
// and the host's name checked; the application's proxy settings apply as to
// any Qt socket.
//
// Failures carry QNetworkReply's codes: the socket's (ConnectionRefusedError,
// HostNotFoundError, SslHandshakeFailedError, ...), RemoteHostClosedError for
// a body cut off before its end, ProtocolFailure for an answer that is not
// HTTP. Used on the thread that made it.

#include <QAbstractSocket>
#include <QByteArray>
#include <QNetworkReply>
#include <QTimer>

#include <memory>

class QSslSocket;

namespace kavro::http {

class SocketHttpReply final : public QNetworkReply {
public:
    // How far the socket is read ahead of the reader.
    static constexpr qint64 kReadAhead = 64 * 1024;

    // Starts the exchange; the reply belongs to the caller (`parent`).
    [[nodiscard]] static SocketHttpReply* send(const QNetworkRequest& request, const QByteArray& verb,
                                               const QByteArray& body, QObject* parent = nullptr);
    ~SocketHttpReply() override;

    void abort() override;
    [[nodiscard]] qint64 bytesAvailable() const override;
    [[nodiscard]] bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;

private:
    enum class Stage {
        connecting,
        statusLine,
        headers,
        body,
        chunkSize,
        chunkData,
        chunkEnd,
        trailers,
        done
    };
    enum class Framing { chunked, length, untilClose };

    SocketHttpReply(const QNetworkRequest& request, const QByteArray& verb, QObject* parent);

    void start(const QByteArray& body);
    void sendRequest();
    // Reads and decodes what the socket holds, while the reader has room.
    void pump();
    // Decodes from m_raw; false when it needs more bytes.
    bool decodeStep();
    [[nodiscard]] bool takeLine(QByteArray& line);
    void headersEnded();
    void socketFailed(QAbstractSocket::SocketError error);
    void connectionEnded();
    void fail(NetworkError code, const QString& message);
    void complete();
    void requestBytesWritten(qint64 bytes);
    void restartIdleTimer();

    std::unique_ptr<QSslSocket> m_socket;
    QTimer m_idle;
    QByteArray m_head;  // the request's line and headers
    QByteArray m_body;  // the request's body
    QByteArray m_raw;   // read from the socket, not yet decoded
    QByteArray m_ready; // decoded body, not yet taken by the reader
    QByteArray m_headerLines;
    Stage m_stage = Stage::connecting;
    Framing m_framing = Framing::untilClose;
    qint64 m_left = 0; // of the current chunk or of the Content-Length
    bool m_pumpQueued = false;
    qint64 m_unsent = 0; // bytes of the request not yet written to the socket
};

} // namespace kavro::http
