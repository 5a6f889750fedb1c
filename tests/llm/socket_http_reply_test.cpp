// The event streams' transport against a loopback server that answers with
// exact bytes: how it frames the answers servers send, how it fails on
// answers that are cut off or not HTTP, what it sends, and that it reads no
// further ahead of its reader than it says, however much the server sends.

#include "llm/socket_http_reply.h"
#include "support/test_support.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

using kavro::http::SocketHttpReply;
using namespace std::chrono_literals;

namespace {

// Accepts one connection, keeps what the client sent, and answers `reply`
// once the request's head has come, or at once when `atOnce` (closing
// afterwards when `close`).
class ScriptedServer final {
public:
    ScriptedServer(QByteArray reply, bool close, bool atOnce = false)
        : m_answer(std::move(reply))
        , m_close(close) {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this, atOnce] {
            m_peer.reset(m_server.nextPendingConnection());
            QObject::connect(m_peer.get(), &QTcpSocket::readyRead, m_peer.get(), [this] {
                m_received += m_peer->readAll();
                if (m_received.contains("\r\n\r\n"))
                    answer();
            });
            if (atOnce)
                answer();
        });
    }

    [[nodiscard]] QUrl url(const QString& path = QStringLiteral("/v1/stream")) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    [[nodiscard]] const QByteArray& received() const { return m_received; }
    [[nodiscard]] QTcpSocket* peer() const { return m_peer.get(); }

private:
    void answer() {
        if (m_answered)
            return;
        m_answered = true;
        m_peer->write(m_answer);
        if (m_close)
            m_peer->disconnectFromHost();
    }

    QTcpServer m_server;
    std::unique_ptr<QTcpSocket> m_peer;
    QByteArray m_answer;
    bool m_close;
    QByteArray m_received;
    bool m_answered = false;
};

struct Outcome {
    int status = -1;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

// Sends a POST to `url` and reads the reply to its end.
Outcome exchange(const QUrl& url, int transferTimeoutMs = 0) {
    QNetworkRequest request(url);
    request.setTransferTimeout(transferTimeoutMs);
    const std::unique_ptr<QNetworkReply> reply(SocketHttpReply::send(request, "POST", "{}"));
    Outcome outcome;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(),
                     [&] { outcome.body += reply->readAll(); });
    kavro::test::waitUntil([&] { return reply->isFinished(); });
    outcome.body += reply->readAll();
    outcome.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    outcome.error = reply->error();
    return outcome;
}

} // namespace

TEST(SocketHttpReplyTest, FramesTheAnswersServersSend) {
    struct Case {
        const char* name;
        QByteArray answer;
        bool close;
        int status;
        QByteArray body;
        QNetworkReply::NetworkError error;
    };
    const Case cases[] = {
        {"a Content-Length (the connection left open)", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello",
         false, 200, "hello", QNetworkReply::NoError},
        {"chunks with an extension and a trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;x=1\r\nhello\r\n6\r\n world\r\n0\r\nX-T: "
         "1\r\n\r\n",
         false, 200, "hello world", QNetworkReply::NoError},
        {"bare line feeds", "HTTP/1.1 200 OK\nTransfer-Encoding: chunked\n\n3\nabc\n0\n\n", false, 200, "abc",
         QNetworkReply::NoError},
        {"the end of the connection", "HTTP/1.0 200 OK\r\n\r\nto the end", true, 200, "to the end",
         QNetworkReply::NoError},
        {"an interim answer first",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok", false, 201, "ok",
         QNetworkReply::NoError},
        {"an error status is an answer, not a failed transfer",
         "HTTP/1.1 401 Unauthorized\r\nContent-Length: 7\r\n\r\nno key.", false, 401, "no key.",
         QNetworkReply::NoError},
        {"chunks cut off by the server", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel",
         true, 200, "hel", QNetworkReply::RemoteHostClosedError},
        {"a Content-Length cut off by the server", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nhalf", true,
         200, "half", QNetworkReply::RemoteHostClosedError},
        {"no HTTP at all", "SSH-2.0-OpenSSH_9.2\r\n", false, 0, "", QNetworkReply::ProtocolFailure},
        {"a chunk without its size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false,
         200, "", QNetworkReply::ProtocolFailure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(c.answer, c.close);
        const Outcome outcome = exchange(server.url());
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.body, c.body);
        EXPECT_EQ(outcome.error, c.error);
    }
}

TEST(SocketHttpReplyTest, SendsOneRequestWithItsHeadersAndBody) {
    ScriptedServer server("HTTP/1.1 204 No Content\r\n\r\n", false);
    QNetworkRequest request(server.url(QStringLiteral("/v1/chat/completions?x=1")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("Authorization", "Bearer sk-1");
    const std::unique_ptr<QNetworkReply> reply(SocketHttpReply::send(request, "POST", R"({"a":1})"));
    kavro::test::waitUntil([&] { return reply->isFinished(); });
    EXPECT_EQ(reply->error(), QNetworkReply::NoError);

    const QByteArray& sent = server.received();
    EXPECT_TRUE(sent.startsWith("POST /v1/chat/completions?x=1 HTTP/1.1\r\n")) << sent.toStdString();
    for (const QByteArray& header :
         {QByteArray("Host: 127.0.0.1:") + QByteArray::number(server.url().port()),
          QByteArray("Content-Type: application/json"), QByteArray("Authorization: Bearer sk-1"),
          QByteArray("Content-Length: 7"), QByteArray("Connection: close")})
        EXPECT_TRUE(sent.contains("\r\n" + header + "\r\n")) << header.toStdString();
    EXPECT_TRUE(sent.endsWith("\r\n\r\n{\"a\":1}")) << sent.toStdString();
}

// A server that sends far more than the reader takes: the reply holds no more
// than its read-ahead (the rest waits in the connection), hands everything
// on intact as the reader takes it, and an abort closes the connection there
// and then.
TEST(SocketHttpReplyTest, ReadsNoFurtherAheadThanItsReaderAndAnAbortClosesTheConnection) {
    QByteArray body;
    for (int i = 0; body.size() < 4 * 1024 * 1024; ++i)
        body += "line " + QByteArray::number(i) + "\n";
    ScriptedServer server(
        "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body, false);
    const std::unique_ptr<QNetworkReply> reply(
        SocketHttpReply::send(QNetworkRequest(server.url()), "POST", "{}"));
    // The reader takes nothing: the reply fills up to its read-ahead, and no further.
    kavro::test::waitUntil([&] { return reply->bytesAvailable() == SocketHttpReply::kReadAhead; });

    QByteArray taken;
    while (taken.size() < body.size() / 2) {
        taken += reply->readAll();
        EXPECT_LE(reply->bytesAvailable(), SocketHttpReply::kReadAhead);
        ASSERT_TRUE(kavro::test::waitFor([&] { return reply->bytesAvailable() > 0; }));
    }
    EXPECT_EQ(taken, body.left(taken.size()));

    reply->abort();
    EXPECT_EQ(reply->error(), QNetworkReply::OperationCanceledError);
    kavro::test::waitUntil([&] { return server.peer()->state() == QAbstractSocket::UnconnectedState; });
}

TEST(SocketHttpReplyTest, FailsWhenTheServerSaysNothingForItsTimeOutOrWillNotSpeakTls) {
    ScriptedServer silent("", false);
    QNetworkRequest request(silent.url());
    request.setTransferTimeout(100);
    const std::unique_ptr<QNetworkReply> waiting(SocketHttpReply::send(request, "POST", "{}"));
    kavro::test::waitUntil([&] { return waiting->isFinished(); });
    EXPECT_EQ(waiting->error(), QNetworkReply::OperationCanceledError);

    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS back-end";
    ScriptedServer plain("HTTP/1.1 400 Bad Request\r\n\r\n", true, true);
    QUrl url = plain.url();
    url.setScheme(QStringLiteral("https"));
    const std::unique_ptr<QNetworkReply> secure(SocketHttpReply::send(QNetworkRequest(url), "POST", "{}"));
    kavro::test::waitUntil([&] { return secure->isFinished(); });
    EXPECT_EQ(secure->error(), QNetworkReply::SslHandshakeFailedError);
    EXPECT_TRUE(plain.received().isEmpty() || !plain.received().contains("POST"))
        << "the request went in clear";
}
