#include "onboarding_test_fixture.h"

#include "foundation/interval_timer.h"
#include "ui/design/layer_effect.h"
#include "ui/design/shadow.h"

#include <httplib.h>

#include <QDir>
#include <QImage>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <gtest/gtest.h>

namespace kavro::test {

namespace {

// Where the shadows of `caster`'s layer tint a pixel, in the caster's
// coordinates: cast from an opaque shape of its size, as its layer casts them.
QRect shadowsTint(const QWidget& caster) {
    const auto* layer = qobject_cast<const LayerEffect*>(caster.graphicsEffect());
    if (layer == nullptr || layer->shadows().empty()) {
        ADD_FAILURE() << caster.metaObject()->className() << " casts no shadows";
        return {};
    }
    QImage shape(caster.size(), QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::white);
    const ShadowedImage cast = shadowsOf(shape, resolveShadows(layer->shadows(), caster));
    QRect tinted;
    for (int y = 0; y < cast.image.height(); ++y)
        for (int x = 0; x < cast.image.width(); ++x)
            if (qAlpha(cast.image.pixel(x, y)) > 0)
                tinted |= QRect(x, y, 1, 1);
    return tinted.translated(-qRound(cast.margins.left()), -qRound(cast.margins.top()));
}

} // namespace

void expectShadowsDrawnWhole(const QWidget& caster, const QWidget& page) {
    const QRect tinted = shadowsTint(caster);
    ASSERT_GT(tinted.bottom(), caster.height()) << "shadows that fall below the caster";
    for (const QWidget* holder = caster.parentWidget(); holder != nullptr && holder != page.parentWidget();
         holder = holder->parentWidget()) {
        const QRect inHolder(caster.mapTo(holder, tinted.topLeft()), tinted.size());
        EXPECT_TRUE(holder->rect().contains(inHolder))
            << holder->metaObject()->className() << " " << holder->width() << "x" << holder->height()
            << " cuts the shadows of " << caster.metaObject()->className() << " at " << inHolder.x() << ","
            << inHolder.y() << " " << inHolder.width() << "x" << inHolder.height();
    }
}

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
