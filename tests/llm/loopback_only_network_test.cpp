// The test programs' own guard against the network: it must be able to fail.
// A request beyond loopback fails the test that made it and goes nowhere (no
// name is looked up); one to a loopback peer goes through untouched.

#include "support/loopback_only_network.h"
#include "support/test_support.h"

#include <QCoro/QCoroNetworkReply>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <memory>

using namespace kavro;

namespace {

QCoro::Task<void> finish(QNetworkReply* reply) {
    co_await qCoro(reply).waitForFinished();
}

TEST(LoopbackOnlyNetworkTest, ARequestBeyondLoopbackFailsTheTestAndGoesNowhere) {
    QNetworkAccessManager network;
    const int before = test::LoopbackOnlyNetwork::refusedCount();
    std::unique_ptr<QNetworkReply> reply;
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(
        {
            reply.reset(network.get(QNetworkRequest(QUrl(QStringLiteral("https://news.example.org/story")))));
            test::await(finish(reply.get()));
        },
        "news.example.org");
    EXPECT_NE(reply->error(), QNetworkReply::NoError) << "it failed, here";
    EXPECT_EQ(test::LoopbackOnlyNetwork::refusedCount(), before + 1);

    // A loopback address is left alone: here nobody listens, so the connection itself is refused.
    quint16 closedPort = 0;
    {
        QTcpServer listener;
        ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
        closedPort = listener.serverPort();
    }
    for (const QString& host : {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")}) {
        reply.reset(
            network.get(QNetworkRequest(QUrl(QStringLiteral("http://%1:%2/").arg(host).arg(closedPort)))));
        test::await(finish(reply.get()));
        EXPECT_EQ(reply->error(), QNetworkReply::ConnectionRefusedError) << host.toStdString();
    }
    EXPECT_EQ(test::LoopbackOnlyNetwork::refusedCount(), before + 1);
    EXPECT_FALSE(test::LoopbackOnlyNetwork::isLoopback(QStringLiteral("127.example.org")));
    EXPECT_TRUE(test::LoopbackOnlyNetwork::isLoopback(QStringLiteral("::1")));
}

} // namespace
