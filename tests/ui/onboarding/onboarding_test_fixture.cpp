#include "onboarding_test_fixture.h"

#include "foundation/interval_timer.h"

#include <httplib.h>

#include <QDir>
#include <QTimer>
#include <QUuid>

namespace kavro::test {

PostedNotifications::PostedNotifications(AppNotifications& notifications) {
    QObject::connect(&notifications, &AppNotifications::posted, &m_context,
                     [this](const QString& name, const QVariant& object) {
                         m_posted.append({name, object});
                     });
}

QList<QVariant> PostedNotifications::objects(const QString& name) const {
    QList<QVariant> found;
    for (const auto& [posted, object] : m_posted) {
        if (posted == name)
            found.append(object);
    }
    return found;
}

void OnboardingTest::SetUp() {
    TempHomeTest::SetUp();
    defaults = std::make_unique<UserDefaults>(QDir(homePath()).filePath(QStringLiteral("settings.json")));
    defaults->registerAppDefaults();
    permissions = std::make_unique<Permissions>(*defaults, host);
    await(store.write(QStringLiteral("backend-key"), QString::fromLatin1(BackendTestServer::kClientKey)));
    backend = std::make_unique<SupabaseClient>(SupabaseClient::Configuration{
        .projectURL = server.baseURL(), .secrets = &store, .timeout = std::chrono::seconds(10)});
    auth = std::make_unique<AuthenticationClient>(
        AuthenticationClient::Environment{.backend = backend.get(), .browser = &browser});
    socketName = QStringLiteral("kavro-test-onboarding-") + QUuid::createUuid().toString(QUuid::Id128);
    ASSERT_TRUE(callbacks.listen(socketName));
    callbacks.onCallback = [this](const QUrl& url) { return auth->handleCallback(url); };
    qputenv("KAVRO_ANALYTICS_KEY", "phc_onboarding");
    analytics = std::make_unique<AnalyticsClient>(AnalyticsClient::Configuration{
        .host = QUrl(captures.baseURL()), .secrets = &store, .distinctID = QStringLiteral("U")});
}

void OnboardingTest::TearDown() {
    analytics.reset();
    qunsetenv("KAVRO_ANALYTICS_KEY");
    auth.reset();
    backend.reset();
    permissions.reset();
    defaults.reset();
    TempHomeTest::TearDown();
}

void OnboardingTest::browserCompletesSignIn() {
    browser.onOpen = [this](const QUrl& authorize) {
        QTimer::singleShot(0, [this, authorize] {
            httplib::Client client(authorize.host().toStdString(), authorize.port());
            const auto result =
                client.Get(authorize.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::FullyEncoded)
                               .toStdString());
            ASSERT_TRUE(result && result->status == 302);
            const QUrl back =
                QUrl::fromEncoded(QByteArray::fromStdString(result->get_header_value("Location")));
            EXPECT_TRUE(forwardSignInCallback(socketName, back));
        });
    };
}

QList<QPair<QString, QJsonObject>> OnboardingTest::events() const {
    QList<QPair<QString, QJsonObject>> found;
    for (const AnalyticsCaptureServer::Received& received : captures.received()) {
        const QJsonObject json = received.json();
        found.append({json.value(QStringLiteral("event")).toString(),
                      json.value(QStringLiteral("properties")).toObject()});
    }
    return found;
}

void OnboardingTest::waitForEvents(qsizetype count) const {
    waitUntil([&] { return captures.received().size() >= count; });
}

OnboardingEnvironment OnboardingTest::environment() {
    return {.defaults = defaults.get(),
            .notifications = &notifications,
            .analytics = analytics.get(),
            .permissions = permissions.get(),
            .authentication = auth.get(),
            .providers = &providers,
            .browser = &browser,
            .userFirstName = QStringLiteral("Ada"),
            .makeProvider =
                [this](QString customer) {
                    return std::make_shared<CustomerProvider>(std::move(customer), retrievalToken);
                },
            .videos = VideoLibrary{{QDir(homePath()).filePath(QStringLiteral("videos"))}},
            .makeTimer = [] { return std::make_unique<ManualIntervalTimer>(); },
            .introTiming = {},
            .connectPage = {}};
}

} // namespace kavro::test
