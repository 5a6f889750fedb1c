// The sign-in step against the loopback backend: the browser round trip, the
// retrieval provider for the signed-in user, the error pill, and the buttons.

#include "onboarding_test_fixture.h"

#include "foundation/settings_keys.h"
#include "support/qt_warnings.h"
#include "support/window_waits.h"
#include "ui/accessible_names.h"
#include "ui/design/async_button.h"
#include "ui/design/styled_button.h"
#include "ui/onboarding/onboarding_stage.h"
#include "ui/onboarding/onboarding_texts.h"
#include "ui/onboarding/sign_in_view.h"
#include "ui/onboarding/sign_in_view_model.h"

#include <QAccessible>
#include <QApplication>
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
        ASSERT_TRUE(kavro::test::waitForExposed(view.get()));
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
    ASSERT_TRUE(kavro::test::waitForExposed(&next));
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
    EXPECT_TRUE(view->waitingPanel()->isHidden());
    QTest::mouseClick(view->googleButton(), Qt::LeftButton);
    test::waitUntil(
        [&] { return view->addressNote()->text() == OnboardingTexts::browserNotOpened.toString(); });
    EXPECT_TRUE(view->waitingPanel()->isVisible());
    ASSERT_EQ(browser.opened.size(), 1);
    const QUrl address = browser.opened.first();
    EXPECT_EQ(view->addressField()->text(), address.toString(QUrl::FullyEncoded));
    EXPECT_TRUE(view->addressField()->isReadOnly());
    QTest::mouseClick(view->copyAddressButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), address.toString(QUrl::FullyEncoded));
    EXPECT_TRUE(posted.objects(AppNotificationName::dispatchPillView).isEmpty()) << "nothing has failed";
    EXPECT_TRUE(view->model().isSigningIn());

    browser.onOpen(QUrl(view->addressField()->text()));
    test::waitUntil([&] { return stages->stage() == OnboardingStage::integrationPermissions; });
    EXPECT_TRUE(view->waitingPanel()->isHidden());
    EXPECT_NE(currentProvider(), nullptr);
}

// An opener that neither opens a browser nor fails (xdg-open stuck, or
// running the browser it started): the press alone shows that the sign-in
// waits, with the address and Cancel, before the event loop turns even once,
// and the opener is never taken for a browser that opened. Cancel ends the
// sign-in as the user's choice: no pill, no end line, the buttons back.
TEST_F(SignInTest, AHangingOpenerShowsTheWaitingStateAtOnceAndCancelEndsIt) {
    test::PostedNotifications posted(notifications);
    browser.hangs = true;
    showView();
    int turns = 0;
    QTest::mouseClick(view->appleButton(), Qt::LeftButton);
    while (!view->waitingPanel()->isVisible() && turns < 1) {
        QCoreApplication::processEvents();
        ++turns;
    }
    ASSERT_TRUE(view->waitingPanel()->isVisible()) << "after " << turns << " turns";
    EXPECT_LE(turns, 1);
    EXPECT_EQ(view->waitingText()->text(), OnboardingTexts::waitingForBrowser.toString());
    EXPECT_EQ(view->addressNote()->text(), OnboardingTexts::openByHand.toString());
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(view->addressField()->text(), browser.opened.first().toString(QUrl::FullyEncoded));
    EXPECT_TRUE(view->cancelButton()->isVisible());
    EXPECT_FALSE(view->googleButton()->isEnabled());
    EXPECT_FALSE(view->appleButton()->isEnabled());
    EXPECT_EQ(browser.hangingOpeners(), 1);

    logs.clear();
    QTest::mouseClick(view->cancelButton(), Qt::LeftButton);
    test::waitUntil([&] { return !view->model().isSigningIn(); });
    EXPECT_TRUE(view->waitingPanel()->isHidden());
    EXPECT_TRUE(view->endMessage()->isHidden());
    EXPECT_TRUE(view->googleButton()->isEnabled());
    EXPECT_TRUE(posted.objects(AppNotificationName::dispatchPillView).isEmpty());
    EXPECT_EQ(logs.countStartingWith(OnboardingTexts::appleSignInFailed.toString()), 0);
    EXPECT_EQ(logs.countStartingWith(OnboardingTexts::signInCancelled.toString(), LogLevel::kLifecycle), 1);
    EXPECT_EQ(stages->stage(), OnboardingStage::signIn);
}

// While the sign-in waits for the browser, its two buttons, disabled, are
// drawn dimmed, in a light and a dark palette alike; once it ends they are
// drawn as before.
TEST_F(SignInTest, WhileItWaitsForTheBrowserTheButtonsAreDrawnDimmedInEitherPalette) {
    browser.hangs = true;
    const QPalette light = QApplication::palette();
    QPalette dark = light;
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        dark.setColor(role, QColor(30, 30, 34));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(role, QColor(235, 235, 240));
    showView();
    // The two buttons with the glow beneath them, as the window shows them.
    const auto buttons = [this] {
        const QRect both = view->googleButton()->geometry().united(view->appleButton()->geometry());
        return view->grab(both.adjusted(-8, -8, 8, 24)).toImage();
    };
    // How dark the Google button's fill is drawn, left of its mark.
    const auto fill = [this] {
        const QPoint inside = view->googleButton()->geometry().topLeft() + QPoint(6, 32);
        return qGray(view->grab(QRect(inside, QSize(1, 1))).toImage().pixel(0, 0));
    };
    for (const QPalette& palette : {light, dark}) {
        SCOPED_TRACE(palette.color(QPalette::Window).name().toStdString());
        QApplication::setPalette(palette);
        QCoreApplication::processEvents();
        const QImage idle = buttons();
        const int idleFill = fill();
        QTest::mouseClick(view->googleButton(), Qt::LeftButton);
        ASSERT_TRUE(view->waitingPanel()->isVisible());
        EXPECT_FALSE(view->googleButton()->isEnabled());
        EXPECT_NE(buttons(), idle) << "a button that takes no press looks it";
        EXPECT_GT(fill(), idleFill) << "the black fill drawn faded towards the ground";

        QTest::mouseClick(view->cancelButton(), Qt::LeftButton);
        test::waitUntil([&] { return !view->model().isSigningIn(); });
        EXPECT_EQ(buttons(), idle);
    }
    QApplication::setPalette(light);
}

// The address to open by hand is a field its note labels, whichever note
// shows: a click on the note puts the focus in the field (its text
// selected, to copy), and the field alone is announced by the note's words.
struct AddressNoteCase {
    const char* name;
    bool browserFails;
    QUtf8StringView note;
};

class SignInAddressLabelTest : public SignInTest, public ::testing::WithParamInterface<AddressNoteCase> {};

TEST_P(SignInAddressLabelTest, TheNoteFocusesAndNamesTheAddressAlone) {
    const AddressNoteCase& c = GetParam();
    browser.onOpen = nullptr;
    browser.succeeds = !c.browserFails;
    browser.hangs = !c.browserFails;
    showView();
    view->activateWindow();
    ASSERT_TRUE(kavro::test::waitForActive(view.get()));
    QTest::mouseClick(view->googleButton(), Qt::LeftButton);
    test::waitUntil([&] {
        return view->waitingPanel()->isVisible() && view->addressNote()->text() == c.note.toString();
    });

    view->cancelButton()->setFocus(Qt::OtherFocusReason);
    QTest::mouseClick(view->addressNote(), Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), view->addressField());
    EXPECT_EQ(view->addressField()->selectedText(), view->addressField()->text());

    EXPECT_EQ(test::accessiblesNamed(*view, c.note.toString()), QList<QObject*>{view->addressField()});
    QList<QObject*> labelled;
    for (const auto& [other, relation] :
         QAccessible::queryAccessibleInterface(view->addressNote())->relations(QAccessible::Labelled))
        labelled.append(other->object());
    EXPECT_EQ(labelled, QList<QObject*>{view->addressField()});
    view->model().cancel();
    test::waitUntil([&] { return !view->model().isSigningIn(); });
}

INSTANTIATE_TEST_SUITE_P(
    EveryNote, SignInAddressLabelTest,
    ::testing::Values(AddressNoteCase{"BrowserStillOpening", false, OnboardingTexts::openByHand},
                      AddressNoteCase{"NoBrowser", true, OnboardingTexts::browserNotOpened}),
    [](const auto& info) { return std::string(info.param.name); });

// Sign-ins that end without an answer from the browser end in words on the
// page (and the pill), not in silence: the browser the opener ran was closed
// (the opener ends after a long run), or no answer came within the time.
TEST_F(SignInTest, AClosedBrowserOrNoAnswerEndsInAMessage) {
    struct Case {
        const char* name;
        bool closeBrowser;
        QUtf8StringView message;
    };
    for (const Case c : {Case{"browser closed", true, OnboardingTexts::browserClosedEnd},
                         Case{"no answer", false, OnboardingTexts::timedOutEnd}}) {
        SCOPED_TRACE(c.name);
        view.reset();
        auth = std::make_unique<AuthenticationClient>(AuthenticationClient::Environment{
            .backend = backend.get(),
            .browser = &browser,
            .signInTimeout = c.closeBrowser ? std::chrono::milliseconds(std::chrono::minutes(5))
                                            : std::chrono::milliseconds(50),
            .browserLifetime = std::chrono::seconds(10)});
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
        test::PostedNotifications posted(notifications);
        browser.onOpen = nullptr;
        browser.hangs = c.closeBrowser;
        showView();
        QTest::mouseClick(view->googleButton(), Qt::LeftButton);
        if (c.closeBrowser) {
            test::waitUntil([&] { return browser.hangingOpeners() == 1; });
            browser.endHangingOpeners({.succeeded = true, .ranFor = std::chrono::seconds(40)});
        }
        test::waitUntil([&] { return !view->model().isSigningIn(); });
        EXPECT_TRUE(view->endMessage()->isVisible());
        EXPECT_EQ(view->endMessage()->text(), c.message.toString());
        EXPECT_TRUE(view->waitingPanel()->isHidden());
        EXPECT_EQ(posted.objects(AppNotificationName::dispatchPillView).size(), 1);
        EXPECT_TRUE(view->googleButton()->isEnabled());
        EXPECT_EQ(stages->stage(), OnboardingStage::signIn);
        view.reset();
    }
}

// An opener that hands the address to a running browser ends at once and
// well: the sign-in goes on waiting for the callback.
TEST_F(SignInTest, AnOpenerThatHandsTheAddressOnLeavesTheSignInWaiting) {
    browser.onOpen = nullptr;
    browser.ranFor = std::chrono::milliseconds(300);
    showView();
    // The fake's opener answers before the press returns.
    QTest::mouseClick(view->googleButton(), Qt::LeftButton);
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_TRUE(view->model().isSigningIn());
    EXPECT_TRUE(view->waitingPanel()->isVisible());
    EXPECT_EQ(view->addressNote()->text(), OnboardingTexts::openByHand.toString());
    auth->cancelSignIn();
    test::waitUntil([&] { return !view->model().isSigningIn(); });
}

// A copy of Kavro without an account service: the step says so, offers to
// go on without an account (to the permissions step), and never opens a
// browser; a sign-in asked for anyway fails at once without a request.
TEST_F(SignInTest, WithoutAnAccountServiceTheStepOffersToContinueWithoutAnAccount) {
    const test::QtWarnings warnings;
    SupabaseClient none({.projectURL = {}, .secrets = &store});
    AuthenticationClient noService({.backend = &none, .browser = &browser});
    SignInView page(new SignInViewModel({.authentication = &noService,
                                         .providers = &providers,
                                         .notifications = &notifications,
                                         .makeProvider =
                                             [](QString customer) {
                                                 return std::make_shared<test::CustomerProvider>(
                                                     std::move(customer), std::nullopt);
                                             }}),
                    stages.get());
    page.resize(1000, 700);
    page.show();
    ASSERT_TRUE(kavro::test::waitForExposed(&page));
    // Every label is sized from its text, the one still without text too.
    EXPECT_EQ(test::QtWarnings::countStartingWith(QStringLiteral("QWidget::setM")), 0);
    ASSERT_NE(page.noAccountNote(), nullptr);
    EXPECT_TRUE(page.noAccountNote()->isVisible());
    EXPECT_FALSE(page.googleButton()->isVisible());
    EXPECT_FALSE(page.appleButton()->isVisible());
    EXPECT_EQ(page.waitingPanel(), nullptr);
    QStringList texts;
    for (const QLabel* label : page.noAccountNote()->findChildren<QLabel*>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(QStringLiteral("This copy of Kavro has no account service set up.")))
        << texts.join(u'|').toStdString();
    EXPECT_EQ(page.continueWithoutAccountButton()->text(), QStringLiteral("Continue Without an Account"));

    EXPECT_THROW(test::await(noService.signInWithGoogle()), NoAccountServiceError);
    EXPECT_TRUE(browser.opened.isEmpty());

    QTest::mouseClick(page.continueWithoutAccountButton(), Qt::LeftButton);
    EXPECT_EQ(stages->stage(), OnboardingStage::integrationPermissions);
    EXPECT_FALSE(page.continueWithoutAccountButton()->isEnabled());
    QTest::mouseClick(page.continueWithoutAccountButton(), Qt::LeftButton);
    EXPECT_EQ(stages->stage(), OnboardingStage::integrationPermissions) << "one press, one step";
    waitForEvents(1);
    EXPECT_EQ(events().first().second, (QJsonObject{{QStringLiteral("stage"), 1}}));
    EXPECT_TRUE(server.requests().isEmpty());
}

} // namespace
} // namespace kavro
