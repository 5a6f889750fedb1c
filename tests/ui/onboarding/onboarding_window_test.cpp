// The whole onboarding window from the product overview to its end, with the
// loopback backend, the fake desktop permissions and the real analytics
// client; and the intro clip's cover, which must never stay for good.

#include "onboarding_test_fixture.h"

#include "foundation/settings_keys.h"
#include "support/window_waits.h"
#include "ui/design/async_button.h"
#include "ui/design/overlay_scroll_bar.h"
#include "ui/design/screen_fit.h"
#include "ui/design/scrim_scroll_view.h"
#include "ui/design/styled_button.h"
#include "ui/onboarding/card_onboarding_view.h"
#include "ui/onboarding/intro_video.h"
#include "ui/onboarding/onboarding_texts.h"
#include "ui/onboarding/onboarding_window.h"
#include "ui/onboarding/permission_row.h"
#include "ui/onboarding/permissions_view.h"
#include "ui/onboarding/product_feature_page.h"
#include "ui/onboarding/sign_in_view.h"
#include "ui/onboarding/top_band.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace kavro {
namespace {

using namespace std::chrono_literals;

class OnboardingWindowTest : public test::OnboardingTest {};

TEST_F(OnboardingWindowTest, NewUserGoesFromTheOverviewToTheEnd) {
    browserCompletesSignIn();
    host->grantedOnAsk = {
        {Permission::accessibility, true}, {Permission::screen, true}, {Permission::microphone, true}};
    OnboardingWindow window(environment());
    QSignalSpy finished(&window, &OnboardingWindow::finished);
    window.resize(1280, 860);
    window.show();
    ASSERT_TRUE(kavro::test::waitForExposed(&window));

    // No intro clip is installed here: the intro ends at once and is recorded.
    OnboardingView* onboarding = window.onboardingView();
    ASSERT_NE(onboarding, nullptr);
    test::waitUntil([&] { return onboarding->intro().stage() == IntroVideoStage::gone; });
    EXPECT_TRUE(defaults->shownOnboardingVideo());
    EXPECT_TRUE(onboarding->topBand()->isToolbarVisible());

    ASSERT_NE(onboarding->productFeaturePage(), nullptr);
    QTest::mouseClick(onboarding->productFeaturePage()->forwardButton(), Qt::LeftButton);
    test::waitUntil([&] { return onboarding->signInPage() != nullptr; });

    QTest::mouseClick(onboarding->signInPage()->googleButton(), Qt::LeftButton);
    test::waitUntil([&] { return onboarding->permissionsPage() != nullptr; });
    EXPECT_EQ(providers.current()->getAccessToken(), retrievalToken);
    EXPECT_EQ(onboarding->topBand()->titleLabel()->text(), "Getting Started");

    PermissionsView* permissionsPage = onboarding->permissionsPage();
    for (const Permission permission : kAllPermissions) {
        PermissionButton* row = permissionsPage->row(permission);
        test::waitUntil([&] { return row->actionButton()->isVisible(); });
        QTest::mouseClick(row->actionButton(), Qt::LeftButton);
        test::waitUntil([&] { return row->isCompleted(); });
    }
    ASSERT_TRUE(permissionsPage->continueButton()->isVisible());
    QTest::mouseClick(permissionsPage->continueButton(), Qt::LeftButton);
    test::waitUntil([&] { return window.cardOnboardingView() != nullptr; });
    EXPECT_EQ(window.onboardingView(), nullptr);

    CardOnboardingView* cards = window.cardOnboardingView();
    EXPECT_EQ(cards->cards().front()->titleLabel()->text(), "Welcome, Ada");
    QTest::mouseClick(cards->skipLabel(), Qt::LeftButton);
    test::waitUntil([&] { return finished.count() == 1; });
    EXPECT_EQ(defaults->integer(ViewKey::onboardingStageBeta), 4);

    // Every stage left was reported once, and the skip (each event is its own
    // request, so they may arrive in any order).
    waitForEvents(5);
    QList<int> stagesLeft;
    QStringList names;
    for (const auto& [name, properties] : events()) {
        names.append(name);
        if (name == OnboardingTexts::finishedOnboardingStageEvent.toString())
            stagesLeft.append(properties.value(QStringLiteral("stage")).toInt());
    }
    std::sort(stagesLeft.begin(), stagesLeft.end());
    EXPECT_EQ(stagesLeft, (QList<int>{0, 1, 2, 3}));
    EXPECT_EQ(names.count(OnboardingTexts::skippedOnboardingEvent.toString()), 1);
}

TEST_F(OnboardingWindowTest, ResumesAtTheStoredStageAndSignOutReturnsToTheOverview) {
    defaults->setShownOnboardingVideo(true);
    defaults->setValue(ViewKey::onboardingStageBeta, 2);
    OnboardingWindow window(environment());
    window.resize(1280, 860);
    window.show();
    ASSERT_TRUE(kavro::test::waitForExposed(&window));
    ASSERT_NE(window.onboardingView()->permissionsPage(), nullptr);
    EXPECT_EQ(window.onboardingView()->introLayer(), nullptr) << "the intro played before";
    EXPECT_TRUE(window.onboardingView()->topBand()->isToolbarVisible());

    notifications.post(QString::fromLatin1(AppNotificationName::signOut));
    test::waitUntil([&] { return window.onboardingView()->productFeaturePage() != nullptr; });
}

TEST_F(OnboardingWindowTest, CompletedOnboardingFinishesAtOnce) {
    defaults->setValue(ViewKey::onboardingStageBeta, 4);
    OnboardingWindow window(environment());
    QSignalSpy finished(&window, &OnboardingWindow::finished);
    test::waitUntil([&] { return finished.count() == 1; });
    EXPECT_EQ(window.onboardingView(), nullptr);
    EXPECT_EQ(window.cardOnboardingView(), nullptr);
}

TEST_F(OnboardingWindowTest, IntroThatNeverGetsReadyEndsAfterItsTimeOut) {
    IntroVideoModel intro(*defaults, {.readyTimeout = 100ms, .hold = 100ms});
    EXPECT_TRUE(intro.showsIntro());
    EXPECT_EQ(intro.stage(), IntroVideoStage::black);
    intro.begin();
    test::waitUntil([&] { return intro.stage() == IntroVideoStage::gone; });
    EXPECT_TRUE(defaults->shownOnboardingVideo());
    EXPECT_EQ(logs.countStartingWith(OnboardingTexts::introVideoGivenUp.toString(), LogLevel::kRecoverable),
              1);

    // Played once per installation.
    IntroVideoModel again(*defaults, {});
    EXPECT_FALSE(again.showsIntro());
    EXPECT_EQ(again.stage(), IntroVideoStage::gone);
}

TEST_F(OnboardingWindowTest, ReadyIntroShowsForItsHoldThenEnds) {
    IntroVideoModel intro(*defaults, {.readyTimeout = 5s, .hold = 150ms});
    QSignalSpy stages(&intro, &IntroVideoModel::stageChanged);
    intro.begin();
    intro.videoReady();
    EXPECT_EQ(intro.stage(), IntroVideoStage::video);
    EXPECT_FALSE(defaults->shownOnboardingVideo());
    test::waitUntil([&] { return intro.stage() == IntroVideoStage::gone; });
    EXPECT_EQ(stages.count(), 2);
    EXPECT_TRUE(defaults->shownOnboardingVideo());
    EXPECT_EQ(logs.countStartingWith(OnboardingTexts::introVideoGivenUp.toString()), 0);
}

TEST_F(OnboardingWindowTest, BrokenIntroClipEndsTheIntroAtOnce) {
    const QString folder = QDir(homePath()).filePath(QStringLiteral("videos"));
    QDir().mkpath(folder);
    QFile broken(QDir(folder).filePath(QStringLiteral("intro.mp4")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("this is not a video");
    broken.close();
    OnboardingEnvironment env = environment();
    env.introTiming = {.readyTimeout = 60s, .hold = 4s};
    OnboardingWindow window(std::move(env));
    window.resize(1280, 860);
    window.show();
    // Asked before the event loop runs: a clip that fails ends the intro in
    // the next turns, which may come before the window is exposed.
    OnboardingView* onboarding = window.onboardingView();
    EXPECT_FALSE(onboarding->topBand()->isToolbarVisible());
    ASSERT_TRUE(kavro::test::waitForExposed(&window));
    test::waitUntil([&] { return onboarding->intro().stage() == IntroVideoStage::gone; }, 20s);
    EXPECT_TRUE(onboarding->topBand()->isToolbarVisible());
    test::waitUntil([&] { return !onboarding->introLayer()->isVisible(); });
}

// The rectangle of `widget` in `page`'s coordinates.
QRect placeIn(const QWidget& widget, const QWidget& page) {
    return QRect(widget.mapTo(&page, QPoint(0, 0)), widget.size());
}

// The permissions step at its tallest (a desktop without a sound server: both
// rows carry their note) in the windows a laptop gives: no row runs into the
// next, none is shorter than what it shows, "Continue" covers none, and what
// the window cannot hold is reached by scrolling.
TEST_F(OnboardingWindowTest, TheTallestStepNeverOverlapsItselfAndScrollsWhatDoesNotFit) {
    defaults->setShownOnboardingVideo(true);
    defaults->setValue(ViewKey::onboardingStageBeta, 2);
    defaults->setValue(askedFlagKey(Permission::accessibility), true);
    host->granted = {{Permission::accessibility, true}};
    host->obstacles = {{Permission::screen, PermissionObstacle::noSoundServer},
                       {Permission::microphone, PermissionObstacle::noSoundServer}};
    // As large as a 1366 × 768 screen with a 48-pixel panel lets it be, the
    // onboarding's smallest, and smaller than any step.
    for (const QSize size : {QSize(1350, 672), QSize(1065, 600), QSize(1065, 400)}) {
        SCOPED_TRACE(size.height());
        OnboardingWindow window(environment());
        window.resize(size);
        window.show();
        ASSERT_TRUE(kavro::test::waitForExposed(&window));
        PermissionsView* step = window.onboardingView()->permissionsPage();
        ASSERT_NE(step, nullptr);
        test::waitUntil([&] {
            return step->row(Permission::microphone)->noteLabel()->isVisible() &&
                   step->row(Permission::screen)->noteLabel()->isVisible() &&
                   step->continueButton()->isVisible();
        });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest); // the layouts the notes asked for

        std::vector<QRect> parts;
        for (const Permission permission : kAllPermissions) {
            PermissionButton* row = step->row(permission);
            EXPECT_GE(row->height(), row->layout()->totalHeightForWidth(row->width()))
                << "a row cut short: " << static_cast<int>(permission);
            parts.push_back(placeIn(*row, *step));
        }
        parts.push_back(placeIn(*step->continueButton(), *step));
        for (std::size_t i = 0; i < parts.size(); ++i)
            for (std::size_t j = i + 1; j < parts.size(); ++j)
                EXPECT_FALSE(parts[i].intersects(parts[j])) << i << " runs into " << j;

        // The window asks for the whole step (the dashboard window opens that tall where it can).
        EXPECT_GE(window.heightForWidth(size.width()), placeIn(*step->continueButton(), *step).bottom() +
                                                           window.onboardingView()->topBand()->height());
        // The step's bottom is on the page the scroller holds: in the window, or scrolled to.
        ScrimScrollView* scroller = window.onboardingView()->pageScroller();
        const QWidget* content = scroller->widget();
        EXPECT_LE(placeIn(*step->continueButton(), *content).bottom(), content->height());
        EXPECT_EQ(scroller->verticalScrollBar()->maximum(),
                  std::max(0, content->height() - scroller->viewport()->height()));
        if (size.height() == 400) {
            EXPECT_GT(scroller->verticalScrollBar()->maximum(), 0);
        }
    }
}

// On a small screen (a window of 1093 × 600 less its frame) the permissions
// step runs past the window's edge: each "Grant Access" the user is to press
// next, and "Continue" once all is granted, is scrolled into view, clear of
// the fade at the edge, without the user scrolling for it.
TEST_F(OnboardingWindowTest, OnASmallScreenWhatToPressNextIsScrolledIntoView) {
    defaults->setShownOnboardingVideo(true);
    defaults->setValue(ViewKey::onboardingStageBeta, 2);
    host->grantedOnAsk = {
        {Permission::accessibility, true}, {Permission::screen, true}, {Permission::microphone, true}};
    OnboardingWindow window(environment());
    window.resize(QSize(1093, 600).shrunkBy(ScreenFit::kFrameEstimate));
    window.show();
    ASSERT_TRUE(kavro::test::waitForExposed(&window));
    PermissionsView* step = window.onboardingView()->permissionsPage();
    ASSERT_NE(step, nullptr);
    ScrimScrollView* scroller = window.onboardingView()->pageScroller();
    const auto inView = [&](const QWidget& control) {
        if (!control.isVisible())
            return false;
        const QRect place = placeIn(control, *scroller->viewport());
        const int clear = scroller->bottomScrimStrength() > 0 ? qRound(kScrimHeight) : 0;
        return scroller->viewport()->rect().adjusted(0, 0, 0, -clear).contains(place);
    };

    for (const Permission permission : kAllPermissions) {
        SCOPED_TRACE(static_cast<int>(permission));
        PermissionButton* row = step->row(permission);
        test::waitUntil([&] { return inView(*row->actionButton()); });
        QTest::mouseClick(row->actionButton(), Qt::LeftButton);
        test::waitUntil([&] { return row->isCompleted(); });
    }
    test::waitUntil([&] { return step->continueButton()->isVisible(); });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_GT(scroller->verticalScrollBar()->maximum(), 0) << "the step fits: nothing to bring into view";
    test::waitUntil([&] { return inView(*step->continueButton()); });
}

// The sign-in step on a small screen keeps what the user is to reach in
// view, clear of the fade at the window's edge, without the user scrolling
// for it: "Continue Without an Account", its only way on in a copy without
// an account service (on a 1093 × 600 screen it lay below the window's
// edge), and the "Cancel" of a sign-in that waits for the browser (cut in
// half by the edge of the window a 1366 × 768 screen with a 48-pixel panel
// gives, grown in place as far as it can, and under the fade at the tallest
// such a screen allows).
struct SignInReachCase {
    const char* name;
    QSize window;
    bool accountService;
    std::function<QWidget*(SignInView&)> toReach;
};

class SignInReachTest : public OnboardingWindowTest, public ::testing::WithParamInterface<SignInReachCase> {};

TEST_P(SignInReachTest, WhatTheUserIsToReachIsScrolledIntoView) {
    const SignInReachCase& c = GetParam();
    defaults->setShownOnboardingVideo(true);
    defaults->setValue(ViewKey::onboardingStageBeta, 1);
    SupabaseClient none({.projectURL = {}, .secrets = &store});
    AuthenticationClient noService({.backend = &none, .browser = &browser});
    OnboardingEnvironment env = environment();
    if (!c.accountService)
        env.authentication = &noService;
    browser.hangs = true; // the sign-in waits for the browser until cancelled
    OnboardingWindow window(env);
    window.resize(c.window);
    window.show();
    ASSERT_TRUE(kavro::test::waitForExposed(&window));
    SignInView* step = window.onboardingView()->signInPage();
    ASSERT_NE(step, nullptr);
    if (c.accountService) {
        QTest::mouseClick(step->googleButton(), Qt::LeftButton);
        test::waitUntil([&] { return step->waitingPanel()->isVisible(); });
    }
    QWidget* control = c.toReach(*step);
    ASSERT_NE(control, nullptr);
    ScrimScrollView* scroller = window.onboardingView()->pageScroller();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_GT(scroller->verticalScrollBar()->maximum(), 0) << "the step fits: nothing to bring into view";
    test::waitUntil([&] {
        if (!control->isVisible())
            return false;
        // Clear of the fade the scroll position asks for (scrim_model.h), faded in yet or not.
        const QRect place = placeIn(*control, *scroller->viewport());
        const bool fades = scroller->widget()->height() - scroller->viewport()->height() - kScrimSafeArea >
                           scroller->verticalScrollBar()->value();
        const int clear = fades ? qRound(kScrimHeight) : 0;
        return scroller->viewport()->rect().adjusted(0, 0, 0, -clear).contains(place);
    });
    if (c.accountService) {
        QTest::mouseClick(step->cancelButton(), Qt::LeftButton);
        test::waitUntil([&] { return !step->model().isSigningIn(); });
    }
}

INSTANTIATE_TEST_SUITE_P(
    SmallScreens, SignInReachTest,
    ::testing::Values(
        SignInReachCase{"ContinueWithoutAnAccountOn1093x600",
                        QSize(1093, 600).shrunkBy(ScreenFit::kFrameEstimate), false,
                        [](SignInView& step) -> QWidget* { return step.continueWithoutAccountButton(); }},
        SignInReachCase{"CancelOn1366x768GrownInPlace", QSize(1093, 656), true,
                        [](SignInView& step) -> QWidget* { return step.cancelButton(); }},
        SignInReachCase{"CancelOn1366x768AtItsTallest", QSize(1366, 720).shrunkBy(ScreenFit::kFrameEstimate),
                        true, [](SignInView& step) -> QWidget* { return step.cancelButton(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The window sizes the steps' shadows are checked at: a desktop's, a
// laptop's, a 1093 x 600 screen's and one shorter than any step.
const QSize kShadowCheckSizes[] = {QSize(1280, 860), QSize(1350, 672), QSize(1077, 552), QSize(1065, 400)};

// The permissions step's instruction card casts its shadows whole at every
// window size: every pixel they tint lies inside each widget that holds the
// card, down to the page the window scrolls (a holder as tall as the card
// cut them flat along its bottom edge, and at its sides).
TEST_F(OnboardingWindowTest, TheInstructionCardsShadowsAreDrawnWhole) {
    defaults->setShownOnboardingVideo(true);
    defaults->setValue(ViewKey::onboardingStageBeta, 2);
    for (const QSize size : kShadowCheckSizes) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        OnboardingWindow window(environment());
        window.resize(size);
        window.show();
        ASSERT_TRUE(kavro::test::waitForExposed(&window));
        PermissionsView* step = window.onboardingView()->permissionsPage();
        ASSERT_NE(step, nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        test::expectShadowsDrawnWhole(*step->instructionCard(),
                                      *window.onboardingView()->pageScroller()->widget());
    }
}

// The sign-in buttons cast their glow whole at every window size, at rest
// and while a sign-in waits for the browser (the row holding them was as
// tall as the buttons and cut the glow flat along their bottom edge).
TEST_F(OnboardingWindowTest, TheSignInButtonsGlowIsDrawnWhole) {
    defaults->setShownOnboardingVideo(true);
    defaults->setValue(ViewKey::onboardingStageBeta, 1);
    browser.hangs = true; // a sign-in waits for the browser until cancelled
    for (const QSize size : kShadowCheckSizes) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        OnboardingWindow window(environment());
        window.resize(size);
        window.show();
        ASSERT_TRUE(kavro::test::waitForExposed(&window));
        SignInView* step = window.onboardingView()->signInPage();
        ASSERT_NE(step, nullptr);
        for (const bool waiting : {false, true}) {
            SCOPED_TRACE(waiting ? "waiting for the browser" : "at rest");
            if (waiting) {
                QTest::mouseClick(step->googleButton(), Qt::LeftButton);
                test::waitUntil([&] { return step->waitingPanel()->isVisible(); });
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            const QWidget& page = *window.onboardingView()->pageScroller()->widget();
            test::expectShadowsDrawnWhole(*step->googleButton(), page);
            test::expectShadowsDrawnWhole(*step->appleButton(), page);
        }
        QTest::mouseClick(step->cancelButton(), Qt::LeftButton);
        test::waitUntil([&] { return !step->model().isSigningIn(); });
    }
}

// A step opens at its top, not where the user scrolled the step before to
// reach its button (the permissions step came with its tagline cut off).
TEST_F(OnboardingWindowTest, EachStepOpensAtItsTop) {
    defaults->setShownOnboardingVideo(true);
    defaults->setValue(ViewKey::onboardingStageBeta, 1);
    SupabaseClient none({.projectURL = {}, .secrets = &store});
    AuthenticationClient noService({.backend = &none, .browser = &browser});
    OnboardingEnvironment withoutAccounts = environment();
    withoutAccounts.authentication = &noService;
    OnboardingWindow window(withoutAccounts);
    window.resize(QSize(1093, 600).shrunkBy(ScreenFit::kFrameEstimate));
    window.show();
    ASSERT_TRUE(kavro::test::waitForExposed(&window));
    SignInView* signIn = window.onboardingView()->signInPage();
    ASSERT_NE(signIn, nullptr);
    test::waitUntil([&] { return signIn->continueWithoutAccountButton()->isVisible(); });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QScrollBar* bar = window.onboardingView()->pageScroller()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the step fits: nothing to scroll";
    bar->setValue(bar->maximum());

    QTest::mouseClick(signIn->continueWithoutAccountButton(), Qt::LeftButton);
    test::waitUntil([&] { return window.onboardingView()->permissionsPage() != nullptr; });
    PermissionsView* step = window.onboardingView()->permissionsPage();
    test::waitUntil([&] { return step->row(Permission::accessibility)->actionButton()->isVisible(); });
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), 0);
}

// A step the window cuts shows that it goes on: its scroll bar is there
// before anyone scrolls, wherever a part of it lies beyond the window's edge
// or under the fade (the sign-in step of a copy without an account service,
// in a laptop's windows, its button brought into view and its top cut); a
// step the window holds shows none and cuts nothing.
TEST_F(OnboardingWindowTest, AStepTheWindowCutsShowsItsScrollBar) {
    defaults->setShownOnboardingVideo(true);
    defaults->setValue(ViewKey::onboardingStageBeta, 1);
    SupabaseClient none({.projectURL = {}, .secrets = &store});
    AuthenticationClient noService({.backend = &none, .browser = &browser});
    OnboardingEnvironment withoutAccounts = environment();
    withoutAccounts.authentication = &noService;
    for (const QSize size : {QSize(1093, 600), QSize(1350, 672), QSize(1350, 1000)}) {
        SCOPED_TRACE(size.height());
        OnboardingWindow window(withoutAccounts);
        window.resize(size);
        window.show();
        ASSERT_TRUE(kavro::test::waitForExposed(&window));
        SignInView* step = window.onboardingView()->signInPage();
        ASSERT_NE(step, nullptr);
        ASSERT_NE(step->continueWithoutAccountButton(), nullptr);
        test::waitUntil([&] { return step->continueWithoutAccountButton()->isVisible(); });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        ScrimScrollView* scroller = window.onboardingView()->pageScroller();
        ASSERT_NE(scroller->verticalIndicator(), nullptr);
        const auto cutOff = [&](const QWidget& part) {
            const QRect place = placeIn(part, *scroller->viewport());
            return !scroller->viewport()->rect().contains(place) ||
                   (scroller->bottomScrimStrength() > 0 &&
                    place.bottom() > scroller->viewport()->height() - kScrimHeight);
        };
        bool cut = false;
        for (const QWidget* part : step->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            cut = cut || (part->isVisible() && cutOff(*part));
        if (cut) {
            EXPECT_GT(scroller->verticalScrollBar()->maximum(), 0);
            EXPECT_EQ(scroller->verticalIndicator()->visibility(), 1.0) << "a cut step shows its bar";
        }
        if (scroller->verticalScrollBar()->maximum() == 0) {
            EXPECT_EQ(scroller->verticalIndicator()->visibility(), 0.0);
        }
        if (size.height() == 1000) {
            EXPECT_FALSE(cut) << "a window the step fits in cuts nothing";
        }
        if (size == QSize(1093, 600)) {
            EXPECT_TRUE(cut) << "a laptop's window cuts the step";
        }
    }
}

// The onboarding's texts spell one English: the Parts' "Summarize".
TEST_F(OnboardingWindowTest, TheOnboardingSpellsSummarizeOneWay) {
    defaults->setShownOnboardingVideo(true);
    for (const int stage : {0, 3}) {
        SCOPED_TRACE(stage);
        defaults->setValue(ViewKey::onboardingStageBeta, stage);
        OnboardingWindow window(environment());
        window.resize(1280, 860);
        window.show();
        ASSERT_TRUE(kavro::test::waitForExposed(&window));
        int summaries = 0;
        for (const QLabel* label : window.findChildren<QLabel*>()) {
            EXPECT_FALSE(label->text().contains(QStringLiteral("ummaris"))) << label->text().toStdString();
            summaries += label->text().contains(QStringLiteral("ummariz")) ? 1 : 0;
        }
        EXPECT_GT(summaries, 0);
    }
}

// The feature page's pictures are never squeezed away: the page asks for
// room for every tile's texts and a picture, a tight tile gives up the
// padding around its picture first, and the Smart Tasks picture shows
// in the windows a laptop gives.
TEST_F(OnboardingWindowTest, FeaturePagePicturesKeepTheirRoom) {
    using View = AssetImageView;
    const QMargins margins(0, 51, 0, 52);
    EXPECT_EQ(View::pictureArea(QRect(0, 0, 500, 300), margins), QRect(0, 51, 500, 300 - 103))
        << "room for all";
    const QRect tight = View::pictureArea(QRect(0, 0, 500, 150), margins);
    EXPECT_EQ(tight.height(), View::kComfortableHeight);
    EXPECT_NEAR(tight.top(), (150 - View::kComfortableHeight) * 51 / 103, 1)
        << "the margins shrink in proportion";
    EXPECT_EQ(View::pictureArea(QRect(0, 0, 500, 60), margins), QRect(0, 0, 500, 60)) << "then none are left";

    defaults->setShownOnboardingVideo(true);
    for (const QSize size : {QSize(1350, 672), QSize(1065, 600)}) {
        SCOPED_TRACE(size.height());
        OnboardingWindow window(environment());
        window.resize(size);
        window.show();
        ASSERT_TRUE(kavro::test::waitForExposed(&window));
        ProductFeatureBento* page = window.onboardingView()->productFeaturePage();
        ASSERT_NE(page, nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        for (int index = 0; index < 3; ++index) {
            const ProductFeatureWrapperView* tile = page->tile(index);
            // The picture above the texts (tile 3's background is one too, behind the tile).
            const auto* picture = qobject_cast<AssetImageView*>(tile->layout()->itemAt(0)->widget());
            ASSERT_NE(picture, nullptr);
            EXPECT_GE(tile->height(), tile->layout()->totalHeightForWidth(tile->width())) << index;
            EXPECT_GE(picture->height(), View::kLeastHeight) << index;
        }
        const QWidget* smartTasks = page->tile(1)->layout()->itemAt(0)->widget();
        EXPECT_GE(View::pictureArea(smartTasks->rect(), {0, 51, 0, 52}).height(), View::kLeastHeight);
        // Where the window is high enough for the page it has to scroll nothing.
        if (size.height() == 672) {
            EXPECT_EQ(window.onboardingView()->pageScroller()->verticalScrollBar()->maximum(), 0);
        }
    }
}

TEST_F(OnboardingWindowTest, FeaturePageGridStaysBetween800And1200) {
    const auto place = [](double width, double height) {
        return ProductFeatureBento::place({width, height}, 32.0, 0.4);
    };
    const auto placement = place(1000, 500);
    EXPECT_DOUBLE_EQ(placement.tiles[0].height(), 500);
    EXPECT_DOUBLE_EQ(placement.tiles[0].width(), (1000 - 32) / 2.0);
    EXPECT_DOUBLE_EQ(placement.tiles[1].height(), 500 * 0.6 - 32);
    EXPECT_DOUBLE_EQ(placement.tiles[2].height(), 500 * 0.4);
    EXPECT_DOUBLE_EQ(placement.tiles[2].bottom(), 500);

    for (const auto& [windowWidth, gridWidth] : {std::pair{700, 800}, {1000, 1000 - 64}, {2000, 1200}}) {
        ProductFeatureBento page(32, 0.4, [] {});
        page.resize(windowWidth, 800);
        page.show();
        ASSERT_TRUE(kavro::test::waitForExposed(&page));
        const QRect left = page.tile(0)->geometry();
        const QRect right = page.tile(2)->geometry();
        EXPECT_NEAR(right.right() - left.left() + 1, gridWidth, 2) << windowWidth;
    }
}

} // namespace
} // namespace kavro
