#pragma once

// What the onboarding tests build the window from: a real settings file, the
// notification centre, the fake permission host behind the real permission
// service, the loopback backend with the browser played by the test, a real
// analytics client sending to a loopback capture endpoint, and the retrieval
// provider slot, all under a private HOME.

#include "analytics_capture_server.h"
#include "backend_test_server.h"

#include "backend/analytics_client.h"
#include "backend/authentication_client.h"
#include "backend/sign_in_callback_server.h"
#include "backend/supabase_client.h"
#include "chat/retrieval_provider.h"
#include "foundation/app_notifications.h"
#include "foundation/log.h"
#include "foundation/secret_store.h"
#include "foundation/user_defaults.h"
#include "platform/fake/fake_permission_host.h"
#include "platform/fake/fake_url_opener.h"
#include "platform/permission.h"
#include "support/test_support.h"
#include "ui/onboarding/onboarding_window.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <memory>

namespace kavro::test {

// A retrieval provider that only remembers whom it is for and answers a chosen token.
class CustomerProvider final : public RAGProvider {
public:
    CustomerProvider(QString customer, std::optional<QString> token)
        : customerID(std::move(customer))
        , token(std::move(token)) {}
    [[nodiscard]] std::optional<QString> getAccessToken() const override { return token; }
    [[nodiscard]] QCoro::Task<QStringList> getContext(QString, int) override { co_return {}; }
    [[nodiscard]] QCoro::Task<QList<VectorisedFile>> getFiles(QString, int) override { co_return {}; }

    QString customerID;
    std::optional<QString> token;
};

// Every notification posted while it lives.
class PostedNotifications final {
public:
    explicit PostedNotifications(AppNotifications& notifications);
    [[nodiscard]] QList<QVariant> objects(const QString& name) const;

private:
    QObject m_context;
    QList<QPair<QString, QVariant>> m_posted;
};

// Fails unless every pixel the shadows of `caster` tint lies inside each
// widget that holds it, up to `page` (the page the window scrolls, or the
// page of the tutorial cards): a widget's layer draws no further than its parent's edge.
void expectShadowsDrawnWhole(const QWidget& caster, const QWidget& page);

class OnboardingTest : public TempHomeTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The browser goes to the provider and comes back as the desktop would.
    void browserCompletesSignIn();
    // The events the capture endpoint received so far: names and properties, in order.
    [[nodiscard]] QList<QPair<QString, QJsonObject>> events() const;
    // Waits until `count` events arrived.
    void waitForEvents(qsizetype count) const;
    [[nodiscard]] OnboardingEnvironment environment();

    std::unique_ptr<UserDefaults> defaults;
    AppNotifications notifications;
    std::shared_ptr<FakePermissionHost> host = std::make_shared<FakePermissionHost>();
    std::unique_ptr<Permissions> permissions;
    BackendTestServer server;
    MemorySecretStore store;
    std::unique_ptr<SupabaseClient> backend;
    FakeUrlOpener browser;
    std::unique_ptr<AuthenticationClient> auth;
    SignInCallbackServer callbacks;
    QString socketName;
    AnalyticsCaptureServer captures;
    std::unique_ptr<AnalyticsClient> analytics;
    RetrievalProviderSlot providers;
    std::optional<QString> retrievalToken;
    LogCapture logs;
};

} // namespace kavro::test
