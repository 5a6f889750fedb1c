// The whole onboarding window from the product overview to its end, with the
// loopback backend, the fake desktop permissions and the real analytics
// client; and the intro clip's cover, which must never stay for good.

#include "onboarding_test_fixture.h"

#include "foundation/settings_keys.h"
#include "ui/design/async_button.h"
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

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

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
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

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
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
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
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    OnboardingView* onboarding = window.onboardingView();
    EXPECT_FALSE(onboarding->topBand()->isToolbarVisible());
    test::waitUntil([&] { return onboarding->intro().stage() == IntroVideoStage::gone; }, 20s);
    EXPECT_TRUE(onboarding->topBand()->isToolbarVisible());
    test::waitUntil([&] { return !onboarding->introLayer()->isVisible(); });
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
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        const QRect left = page.tile(0)->geometry();
        const QRect right = page.tile(2)->geometry();
        EXPECT_NEAR(right.right() - left.left() + 1, gridWidth, 2) << windowWidth;
    }
}

} // namespace
} // namespace kavro
