// The sign-in step against the loopback backend: the browser round trip, the
// retrieval provider for the signed-in user, the error pill, and the buttons.

#include "onboarding_test_fixture.h"

#include "foundation/settings_keys.h"
#include "ui/design/async_button.h"
#include "ui/design/styled_button.h"
#include "ui/onboarding/onboarding_stage.h"
#include "ui/onboarding/onboarding_texts.h"
#include "ui/onboarding/sign_in_view.h"
#include "ui/onboarding/sign_in_view_model.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace kavro {
namespace {

class SignInTest : public test::OnboardingTest {
protected:
    void SetUp() override {
        OnboardingTest::SetUp();
        defaults->setValue(ViewKey::onboardingStageBeta, rawValue(OnboardingStage::signIn));
        stages = std::make_unique<OnboardingStageModel>(
            OnboardingStageModel::Environment{.defaults = defaults.get(), .analytics = analytics.get()});
        view = std::make_unique<SignInView>(
            new SignInViewModel({.authentication = auth.get(),
                                 .providers = &providers,
                                 .notifications = &notifications,
                                 .makeProvider =
                                     [](QString customer) {
                                         return std::make_shared<test::CustomerProvider>(std::move(customer),
                                                                                         std::nullopt);
                                     }}),
            stages.get());
        view->resize(1000, 700);
    }
    void TearDown() override {
        view.reset();
        stages.reset();
        OnboardingTest::TearDown();
    }
    void showView() {
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    [[nodiscard]] std::shared_ptr<test::CustomerProvider> currentProvider() const {
        return std::dynamic_pointer_cast<test::CustomerProvider>(providers.current());
    }

    std::unique_ptr<OnboardingStageModel> stages;
    std::unique_ptr<SignInView> view;
};

TEST_F(SignInTest, GoogleSignInPointsTheProviderAtTheUserAndMovesToPermissions) {
    browserCompletesSignIn();
    showView();
    QTest::mouseClick(view->googleButton(), Qt::LeftButton);
    test::waitUntil([&] { return stages->stage() == OnboardingStage::integrationPermissions; });

    ASSERT_NE(currentProvider(), nullptr);
    EXPECT_EQ(currentProvider()->customerID, QString::fromLatin1(test::BackendTestServer::kUserID).toUpper());
    EXPECT_TRUE(view->goingToNextStage());
    EXPECT_FALSE(view->googleButton()->isEnabled());
    EXPECT_FALSE(view->appleButton()->isEnabled());
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_TRUE(browser.opened.first().query().contains(QStringLiteral("provider=google")));
    waitForEvents(1);
    EXPECT_EQ(events().first().second, (QJsonObject{{QStringLiteral("stage"), 1}}));
}

TEST_F(SignInTest, ButtonsAreDisabledWhileASignInRunsSoOnePressIsOneSignIn) {
    browser.onOpen = nullptr; // the user has not come back from the browser yet
    showView();
    QTest::mouseClick(view->appleButton(), Qt::LeftButton);
    test::waitUntil([&] { return view->model().isSigningIn(); });
    EXPECT_FALSE(view->googleButton()->isEnabled());
    EXPECT_FALSE(view->appleButton()->isEnabled());
    view->googleButton()->run(); // a press that slips through starts nothing
    test::processEventsFor(std::chrono::milliseconds(50));
    EXPECT_EQ(browser.opened.size(), 1);

    auth->cancelSignIn();
    test::waitUntil([&] { return !view->model().isSigningIn(); });
    EXPECT_TRUE(view->googleButton()->isEnabled());
    EXPECT_TRUE(view->appleButton()->isEnabled());
}

TEST_F(SignInTest, FailedSignInShowsOneErrorPillAndLogsTheProvider) {
    struct Case {
        const char* name;
        bool google;
        QUtf8StringView log;
    };
    for (const Case c : {Case{"google", true, OnboardingTexts::googleSignInFailed},
                         Case{"apple", false, OnboardingTexts::appleSignInFailed}}) {
        SCOPED_TRACE(c.name);
        test::PostedNotifications posted(notifications);
        logs.clear();
        server.setUserDenies(true);
        browserCompletesSignIn();
        showView();
        QTest::mouseClick(c.google ? view->googleButton() : view->appleButton(), Qt::LeftButton);
        test::waitUntil([&] { return !posted.objects(AppNotificationName::dispatchPillView).isEmpty(); });
        test::waitUntil([&] { return !view->model().isSigningIn(); });

        const QList<QVariant> pills = posted.objects(AppNotificationName::dispatchPillView);
        ASSERT_EQ(pills.size(), 1);
        const auto pill = pills.first().value<NotificationConfig>();
        EXPECT_TRUE(pill.message.startsWith(QStringLiteral("OAuth Sign In Failed. (")))
            << pill.message.toStdString();
        EXPECT_TRUE(pill.message.endsWith(QLatin1Char(')')));
        EXPECT_EQ(pill.lifetime, 5.0);
        EXPECT_EQ(pill.state, NotificationState::error);
        EXPECT_FALSE(pill.action);
        EXPECT_EQ(logs.countStartingWith(c.log.toString(), LogLevel::kFailure), 1);
        EXPECT_EQ(stages->stage(), OnboardingStage::signIn);
        EXPECT_TRUE(view->googleButton()->isEnabled());
        EXPECT_EQ(providers.current()->getAccessToken(), std::nullopt) << "still the empty provider";
    }
}

TEST_F(SignInTest, CallbackWithoutACodeNamesTheClientsOwnCode) {
    test::PostedNotifications posted(notifications);
    browser.onOpen = [this](const QUrl& authorize) {
        const QUrl redirect(
            QUrlQuery(authorize).queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded));
        const QString state = QUrlQuery(redirect).queryItemValue(QStringLiteral("state"));
        QTimer::singleShot(0, [this, state] {
            EXPECT_TRUE(forwardSignInCallback(socketName,
                                              QUrl(QStringLiteral("kavro://auth-callback?state=") + state)));
        });
    };
    showView();
    QTest::mouseClick(view->googleButton(), Qt::LeftButton);
    test::waitUntil([&] { return !posted.objects(AppNotificationName::dispatchPillView).isEmpty(); });
    EXPECT_EQ(
        posted.objects(AppNotificationName::dispatchPillView).first().value<NotificationConfig>().message,
        "OAuth Sign In Failed. (220-4)");
}

TEST_F(SignInTest, WithoutAWindowAPressDoesNothingVisible) {
    SignInViewModel& model = view->model(); // never shown: no window known
    test::PostedNotifications posted(notifications);
    EXPECT_FALSE(test::await(model.signInWithGoogle()));
    EXPECT_TRUE(browser.opened.isEmpty());
    EXPECT_TRUE(posted.objects(AppNotificationName::dispatchPillView).isEmpty());
    EXPECT_EQ(logs.countStartingWith(OnboardingTexts::googleSignInFailed.toString()), 0);
}

TEST_F(SignInTest, TaglineNeverGrowsWiderThanItsLimit) {
    showView();
    view->resize(2400, 800);
    test::processEventsFor(std::chrono::milliseconds(20));
    EXPECT_EQ(view->tagline()->text(), "No more prompting, only doing.");
    EXPECT_LE(view->tagline()->width(), SignInView::kTaglineMaximumWidth);
}

} // namespace
} // namespace kavro

namespace kavro {
namespace {

TEST_F(SignInTest, PageClosedDuringASignInLeavesTheNextSignInWorking) {
    browser.onOpen = nullptr; // the user has not come back from the browser
    showView();
    QTest::mouseClick(view->googleButton(), Qt::LeftButton);
    test::waitUntil([&] { return view->model().isSigningIn(); });
    view.reset(); // the window goes away while the sign-in waits

    SignInView next(new SignInViewModel({.authentication = auth.get(),
                                         .providers = &providers,
                                         .notifications = &notifications,
                                         .makeProvider =
                                             [](QString customer) {
                                                 return std::make_shared<test::CustomerProvider>(
                                                     std::move(customer), std::nullopt);
                                             }}),
                    stages.get());
    next.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&next));
    // The earlier sign-in ends, and this one fails at once: each ends once.
    test::PostedNotifications posted(notifications);
    browser.onOpen = [this](const QUrl&) { auth->cancelSignIn(); };
    QTest::mouseClick(next.appleButton(), Qt::LeftButton);
    test::waitUntil([&] {
        return posted.objects(AppNotificationName::dispatchPillView).size() == 2 &&
               !next.model().isSigningIn();
    });

    browserCompletesSignIn();
    QTest::mouseClick(next.appleButton(), Qt::LeftButton);
    test::waitUntil([&] { return stages->stage() == OnboardingStage::integrationPermissions; });
}

} // namespace
} // namespace kavro

namespace kavro {
namespace {

// No browser opens: the page says so and gives the sign-in page to open by
// hand (whole, selectable, and copied by its button); opened there, it
// signs the user in as the browser would have.
TEST_F(SignInTest, WithoutABrowserThePageGivesTheAddressToOpenByHand) {
    test::PostedNotifications posted(notifications);
    browser.succeeds = false;
    browserCompletesSignIn(); // what the user's own browser does with the page
    showView();
    EXPECT_TRUE(view->manualNote()->isHidden());
    QTest::mouseClick(view->googleButton(), Qt::LeftButton);
    test::waitUntil([&] { return view->manualNote()->isVisible(); });
    ASSERT_EQ(browser.opened.size(), 1);
    const QUrl address = browser.opened.first();
    EXPECT_EQ(view->manualAddressField()->text(), address.toString(QUrl::FullyEncoded));
    EXPECT_TRUE(view->manualAddressField()->isReadOnly());
    QTest::mouseClick(view->copyAddressButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), address.toString(QUrl::FullyEncoded));
    EXPECT_TRUE(posted.objects(AppNotificationName::dispatchPillView).isEmpty()) << "nothing has failed";
    EXPECT_TRUE(view->model().isSigningIn());

    browser.onOpen(QUrl(view->manualAddressField()->text()));
    test::waitUntil([&] { return stages->stage() == OnboardingStage::integrationPermissions; });
    EXPECT_TRUE(view->manualNote()->isHidden());
    EXPECT_NE(currentProvider(), nullptr);
}

} // namespace
} // namespace kavro
