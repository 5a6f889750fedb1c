// The analytics client against a loopback capture endpoint that records what
// it receives.

#include "backend/analytics_client.h"

#include "analytics_capture_server.h"
#include "backend/backend_texts.h"
#include "foundation/log.h"
#include "foundation/secret_store.h"
#include "support/test_support.h"

#include <QJsonArray>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kavro {
namespace {

using test::AnalyticsCaptureServer;
using test::await;
using test::waitUntil;

class AnalyticsClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_hadEnvironmentKey = qEnvironmentVariableIsSet("KAVRO_ANALYTICS_KEY");
        m_environmentKey = qgetenv("KAVRO_ANALYTICS_KEY");
        qunsetenv("KAVRO_ANALYTICS_KEY");
    }
    void TearDown() override {
        if (m_hadEnvironmentKey)
            qputenv("KAVRO_ANALYTICS_KEY", m_environmentKey);
        else
            qunsetenv("KAVRO_ANALYTICS_KEY");
    }

    [[nodiscard]] std::unique_ptr<AnalyticsClient> client(QString host = {}) {
        return std::make_unique<AnalyticsClient>(
            AnalyticsClient::Configuration{.host = QUrl(host.isEmpty() ? server.baseURL() : host),
                                           .secrets = &secrets,
                                           .distinctID = "USER-1"});
    }

    AnalyticsCaptureServer server;
    MemorySecretStore secrets;

private:
    bool m_hadEnvironmentKey = false;
    QByteArray m_environmentKey;
};

TEST_F(AnalyticsClientTest, EventsGoToTheCaptureRouteWithExactlyTheirProperties) {
    await(secrets.write("analytics-key", "phc_test"));
    auto analytics = client();
    QSignalSpy sent(analytics.get(), &AnalyticsClient::sent);
    // Both arrive before the key is read: they wait for it, in order.
    analytics->capture("savedDocument", {{"minutesSaved", 3}, {"summaryType", "Article"}});
    analytics->capture("dismissedSummary");
    waitUntil([&] { return sent.count() == 2; });

    const auto received = server.received();
    ASSERT_EQ(received.size(), 2);
    QStringList events;
    for (const auto& request : received) {
        const QJsonObject body = request.json();
        EXPECT_EQ(request.path, "/capture/");
        EXPECT_TRUE(request.contentType.startsWith("application/json"));
        EXPECT_EQ(body.value("api_key").toString(), "phc_test");
        EXPECT_EQ(body.value("distinct_id").toString(), "USER-1");
        EXPECT_FALSE(body.value("timestamp").toString().isEmpty());
        events << body.value("event").toString();
        if (events.last() == "savedDocument")
            EXPECT_EQ(body.value("properties").toObject(),
                      (QJsonObject{{"minutesSaved", 3}, {"summaryType", "Article"}}));
        else
            EXPECT_TRUE(body.value("properties").toObject().isEmpty());
    }
    events.sort();
    EXPECT_EQ(events, (QStringList{"dismissedSummary", "savedDocument"}));
    for (const auto& call : sent)
        EXPECT_TRUE(call.at(1).toBool());
}

TEST_F(AnalyticsClientTest, WithoutAKeyNothingIsSentAndNothingFails) {
    auto analytics = client();
    QSignalSpy dropped(analytics.get(), &AnalyticsClient::dropped);
    QSignalSpy sent(analytics.get(), &AnalyticsClient::sent);
    analytics->capture("savedDocument", {{"minutesSaved", 1}});
    analytics->capture("dismissedSummary");
    waitUntil([&] { return dropped.count() == 2; });
    analytics->capture("interactedWithChat", {{"chatCount", 2}}); // known now: dropped at once
    EXPECT_EQ(dropped.count(), 3);
    EXPECT_EQ(sent.count(), 0);
    EXPECT_TRUE(server.received().isEmpty());
}

TEST_F(AnalyticsClientTest, TheEnvironmentKeyWinsOverTheStore) {
    await(secrets.write("analytics-key", "from-store"));
    qputenv("KAVRO_ANALYTICS_KEY", "from-environment");
    auto analytics = client();
    QSignalSpy sent(analytics.get(), &AnalyticsClient::sent);
    analytics->capture("dismissedSummary");
    waitUntil([&] { return sent.count() == 1; });
    EXPECT_EQ(server.received().value(0).json().value("api_key").toString(), "from-environment");
}

TEST_F(AnalyticsClientTest, UnusableHostsAndFailingServicesFailQuietly) {
    await(secrets.write("analytics-key", "phc_test"));
    for (const QString& host : {QStringLiteral("ftp://127.0.0.1/"), QStringLiteral("file:///tmp/capture")}) {
        auto analytics = client(host);
        QSignalSpy dropped(analytics.get(), &AnalyticsClient::dropped);
        analytics->capture("dismissedSummary");
        EXPECT_EQ(dropped.count(), 1) << host.toStdString();
    }
    EXPECT_TRUE(server.received().isEmpty());

    server.setStatus(500);
    auto analytics = client();
    QSignalSpy sent(analytics.get(), &AnalyticsClient::sent);
    analytics->capture("dismissedSummary");
    waitUntil([&] { return sent.count() == 1; });
    EXPECT_FALSE(sent.at(0).at(1).toBool());
}

TEST_F(AnalyticsClientTest, ASendInFlightWhenTheClientGoesIsAbandonedQuietly) {
    await(secrets.write("analytics-key", "phc_test"));
    LogCapture logs;
    auto analytics = client();
    QSignalSpy sent(analytics.get(), &AnalyticsClient::sent);
    analytics->capture("dismissedSummary");
    waitUntil([&] { return sent.count() == 1; });

    server.hold();
    analytics->capture("savedDocument", {{"minutesSaved", 2}});
    waitUntil([&] { return server.received().size() == 2; }); // in flight: the answer is held back
    analytics.reset();
    server.release();

    // Another client's send, answered after the held one, shows the server has answered.
    auto later = client();
    QSignalSpy laterSent(later.get(), &AnalyticsClient::sent);
    later->capture("dismissedSummary");
    waitUntil([&] { return laterSent.count() == 1; });
    test::processEventsFor(std::chrono::milliseconds(20));

    EXPECT_EQ(sent.count(), 1) << "the abandoned send is reported neither as delivered nor as failed";
    EXPECT_EQ(logs.countStartingWith(QString(BackendTexts::analyticsNotDelivered)), 0)
        << "abandoning a send is no delivery failure";
    EXPECT_TRUE(laterSent.at(0).at(1).toBool());
}

} // namespace
} // namespace kavro
