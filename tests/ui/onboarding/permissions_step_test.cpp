// The permissions step: its model against the real permission service over
// a fake desktop host, the 5-second check driven by hand, and the view's rows
// and buttons.

#include "onboarding_test_fixture.h"

#include "foundation/interval_timer.h"
#include "foundation/settings_keys.h"
#include "platform/fake/fake_workspace.h"
#include "support/window_waits.h"
#include "ui/design/async_button.h"
#include "ui/onboarding/onboarding_stage.h"
#include "ui/onboarding/onboarding_texts.h"
#include "ui/onboarding/permission_row.h"
#include "ui/onboarding/permissions_step_model.h"
#include "ui/onboarding/permissions_view.h"

#include <QLabel>
#include <QSemaphore>
#include <QTest>

#include <gtest/gtest.h>

namespace kavro {
namespace {

using P = Permission;

QCoro::Task<void> nothing() {
    co_return;
}

const QList<P> kOffered{P::accessibility, P::screen, P::microphone};

// A desktop host whose grant check for one permission waits until the test lets it answer.
class GatedPermissionHost final : public PermissionHost {
public:
    bool isGranted(Permission permission) override {
        if (permission == gated)
            gate.acquire();
        return granted.contains(permission) && granted.at(permission);
    }
    bool ask(Permission permission) override {
        return grantedOnAsk.contains(permission) && grantedOnAsk.at(permission);
    }
    bool openSettings(Permission) override { return true; }

    std::optional<Permission> gated;
    QSemaphore gate;
    std::map<Permission, bool> granted;
    std::map<Permission, bool> grantedOnAsk;
};

class PermissionsStepTest : public test::OnboardingTest {
protected:
    void SetUp() override {
        OnboardingTest::SetUp();
        stages = std::make_unique<OnboardingStageModel>(
            OnboardingStageModel::Environment{.defaults = defaults.get(), .analytics = analytics.get()});
    }
    void TearDown() override {
        model.reset();
        stages.reset();
        OnboardingTest::TearDown();
    }

    PermissionsStepModel& makeModel(Permissions& service, bool showNotNow = false,
                                    const platform::Workspace* workspace = nullptr) {
        auto manual = std::make_unique<ManualIntervalTimer>();
        timer = manual.get();
        model = std::make_unique<PermissionsStepModel>(
            PermissionsStepModel::Environment{.permissions = &service,
                                              .defaults = defaults.get(),
                                              .stages = stages.get(),
                                              .timer = std::move(manual),
                                              .workspace = workspace},
            kOffered, showNotNow);
        return *model;
    }
    // Starts the step and waits for its first check to finish.
    void startAndSettle(PermissionsStepModel& step) {
        step.start();
        test::waitUntil([&] { return !step.isChecking(); });
    }

    std::unique_ptr<OnboardingStageModel> stages;
    std::unique_ptr<PermissionsStepModel> model;
    ManualIntervalTimer* timer = nullptr;
};

TEST_F(PermissionsStepTest, FreshInstallAsksForAccessibilityFirstAndNothingElse) {
    // The desktop already grants everything, but nothing was asked for yet.
    host->granted = {{P::accessibility, true}, {P::screen, true}, {P::microphone, true}};
    PermissionsStepModel& step = makeModel(*permissions);
    startAndSettle(step);

    EXPECT_EQ(step.permissionsLeft(), kOffered);
    EXPECT_EQ(step.currentPermission(), P::accessibility);
    EXPECT_TRUE(step.allowedPermissions().isEmpty());
    EXPECT_FALSE(step.isComplete());
    EXPECT_TRUE(host->checked().isEmpty()) << "a never-asked permission is not even looked at";
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), std::chrono::milliseconds(5000));
}

TEST_F(PermissionsStepTest, GrantingOneAfterAnotherCompletesTheStepAndContinueAdvancesOnce) {
    host->grantedOnAsk = {{P::accessibility, true}, {P::screen, true}, {P::microphone, true}};
    PermissionsStepModel& step = makeModel(*permissions);
    startAndSettle(step);
    for (const P permission : kOffered) {
        EXPECT_EQ(step.currentPermission(), permission);
        test::await(step.grant(permission));
    }
    EXPECT_EQ(host->asked(), kOffered);
    EXPECT_EQ(step.allowedPermissions(), kOffered);
    EXPECT_TRUE(step.permissionsLeft().isEmpty());
    EXPECT_EQ(step.currentPermission(), std::nullopt);
    EXPECT_TRUE(step.isComplete());
    EXPECT_TRUE(defaults->hasGrantedAccessibility());

    step.leave();
    step.leave();
    EXPECT_TRUE(step.goingToNextStage());
    EXPECT_EQ(stages->stage(), OnboardingStage::signIn) << "advanced once from the overview";
}

TEST_F(PermissionsStepTest, RefusedRequestStaysCurrentAndTheNextPressOpensTheDesktopSettings) {
    host->grantedOnAsk = {{P::accessibility, false}};
    PermissionsStepModel& step = makeModel(*permissions);
    startAndSettle(step);
    test::await(step.grant(P::accessibility));
    EXPECT_EQ(step.currentPermission(), P::accessibility);
    EXPECT_TRUE(defaults->hasAskedForAccessibility());

    test::await(step.grant(P::accessibility));
    EXPECT_EQ(host->asked(), QList<P>{P::accessibility}) << "asked once only";
    EXPECT_EQ(host->settingsOpened(), QList<P>{P::accessibility});

    // The user switches it on in the settings; the next 5-second check sees it.
    host->granted[P::accessibility] = true;
    timer->fire();
    test::waitUntil([&] { return step.isAllowed(P::accessibility); });
    EXPECT_EQ(step.currentPermission(), P::screen);
}

TEST_F(PermissionsStepTest, RelaunchRestoresWhatWasAskedAndGranted) {
    defaults->setHasAskedForAccessibility(true);
    defaults->setHasAskedForMicrophone(true);
    host->granted = {{P::accessibility, true}, {P::screen, true}, {P::microphone, true}};
    PermissionsStepModel& step = makeModel(*permissions);
    step.start();
    test::waitUntil([&] { return step.allowedPermissions().size() == 2; });
    EXPECT_EQ(step.allowedPermissions(), (QList<P>{P::accessibility, P::microphone}));
    EXPECT_EQ(step.permissionsLeft(), QList<P>{P::screen});
    EXPECT_EQ(step.currentPermission(), P::screen);
}

TEST_F(PermissionsStepTest, CheckThatEndsAfterAGrantNeverPutsTheGrantBack) {
    auto gated = std::make_shared<GatedPermissionHost>();
    gated->gated = P::accessibility;
    gated->granted = {{P::accessibility, true}};
    gated->grantedOnAsk = {{P::screen, true}};
    Permissions service(*defaults, gated);
    defaults->setHasAskedForAccessibility(true);
    PermissionsStepModel& step = makeModel(service);
    step.start(); // its check now waits for the desktop's answer about accessibility

    test::await(step.grant(P::screen));
    EXPECT_EQ(step.permissionsLeft(), (QList<P>{P::accessibility, P::microphone}));

    gated->gate.release();
    test::waitUntil([&] { return step.isAllowed(P::accessibility) && !step.isChecking(); });
    EXPECT_EQ(step.permissionsLeft(), QList<P>{P::microphone});
    EXPECT_EQ(step.currentPermission(), P::microphone);
    gated->gate.release(10); // nothing may stay blocked on the pool
}

TEST_F(PermissionsStepTest, ViewShowsTheCurrentRowAndTheButtonsByState) {
    host->grantedOnAsk = {{P::accessibility, true}, {P::screen, true}, {P::microphone, true}};
    PermissionsStepModel& step = makeModel(*permissions, /*showNotNow=*/true);
    auto* owned = model.release(); // the view takes the model
    PermissionsView view(
        owned,
        {OnboardingTexts::permissionsTagline.toString(), OnboardingTexts::permissionsHeader.toString()},
        VideoLibrary{});
    view.resize(1200, 800);
    view.show();
    ASSERT_TRUE(kavro::test::waitForExposed(&view));
    test::waitUntil([&] { return step.isRunning() && !step.isChecking(); });

    EXPECT_EQ(view.row(P::accessibility)->textLabel()->text(), "Allow Accessibility Access");
    EXPECT_EQ(view.row(P::screen)->textLabel()->text(), "Allow Screen Recording");
    EXPECT_EQ(view.row(P::microphone)->textLabel()->text(), "Allow Microphone Access");
    EXPECT_TRUE(view.row(P::accessibility)->actionButton()->isVisible());
    EXPECT_FALSE(view.row(P::screen)->actionButton()->isVisible());
    EXPECT_EQ(view.cardTitle()->text(), "Allow accessibility");
    EXPECT_EQ(view.cardVideo(), "Accessibility");
    EXPECT_TRUE(view.notNowButton()->isVisible());
    EXPECT_FALSE(view.continueButton()->isVisible());

    QTest::mouseClick(view.row(P::accessibility)->actionButton(), Qt::LeftButton);
    test::waitUntil([&] { return step.isAllowed(P::accessibility); });
    EXPECT_TRUE(view.row(P::accessibility)->isCompleted());
    EXPECT_FALSE(view.row(P::accessibility)->actionButton()->isVisible());
    EXPECT_TRUE(view.row(P::screen)->actionButton()->isVisible());
    EXPECT_EQ(view.cardTitle()->text(), "Allow Screen Recording");

    test::await(step.grant(P::screen));
    test::await(step.grant(P::microphone));
    // All granted: the microphone's card stays, "Continue" replaces "Not Now".
    EXPECT_EQ(view.cardTitle()->text(), "Enable Microphone Access");
    EXPECT_TRUE(view.continueButton()->isVisible());
    EXPECT_FALSE(view.notNowButton()->isVisible());
    QTest::mouseClick(view.continueButton(), Qt::LeftButton);
    EXPECT_FALSE(view.continueButton()->isEnabled());
    EXPECT_EQ(stages->stage(), OnboardingStage::signIn);

    // The check runs only while the step is shown.
    view.hide();
    EXPECT_FALSE(timer->isActive());
}

TEST_F(PermissionsStepTest, WhatTheDesktopCannotGiveIsNeverAskedForAndDoesNotHoldTheUserBack) {
    // No sound server: neither system audio nor a microphone can be had.
    host->obstacles = {{P::screen, PermissionObstacle::noSoundServer},
                       {P::microphone, PermissionObstacle::noSoundServer}};
    host->grantedOnAsk = {{P::accessibility, true}, {P::screen, true}, {P::microphone, true}};
    PermissionsStepModel& step = makeModel(*permissions);
    startAndSettle(step);
    EXPECT_EQ(step.currentPermission(), P::accessibility);
    EXPECT_FALSE(step.isComplete());

    test::await(step.grant(P::accessibility));
    EXPECT_EQ(step.currentPermission(), std::nullopt) << "nothing the desktop could give is left";
    EXPECT_TRUE(step.isComplete()) << "the user can continue to the tutorial";
    test::await(step.grant(P::microphone));
    EXPECT_EQ(host->asked(), QList<P>{P::accessibility});
    EXPECT_FALSE(defaults->boolValue(askedFlagKey(P::microphone)));

    // A sound server with a microphone appears before the user went on: the
    // two are ordinary pending permissions again.
    host->obstacles.clear();
    timer->fire();
    test::waitUntil([&] { return step.currentPermission() == P::screen; });
    EXPECT_FALSE(step.isComplete());
    EXPECT_EQ(step.obstacle(P::microphone), PermissionObstacle::none);

    step.leave();
    EXPECT_EQ(stages->stage(), OnboardingStage::signIn);
}

TEST_F(PermissionsStepTest, RowsSayWhyTheDesktopCannotGiveAPermissionAndContinueIsOffered) {
    host->obstacles = {{P::microphone, PermissionObstacle::noMicrophone}};
    host->grantedOnAsk = {{P::accessibility, true}, {P::screen, true}};
    makeModel(*permissions);
    PermissionsView view(
        model.release(),
        {OnboardingTexts::permissionsTagline.toString(), OnboardingTexts::permissionsHeader.toString()},
        VideoLibrary{});
    view.resize(1200, 800);
    view.show();
    ASSERT_TRUE(kavro::test::waitForExposed(&view));
    PermissionButton* microphone = view.row(P::microphone);
    test::waitUntil([&] { return !microphone->note().isEmpty(); });
    // Whenever a row says the user can continue, "Continue" is there.
    const auto noteSaysContinue = [&] {
        return microphone->note().contains(QStringLiteral("You can continue"));
    };
    EXPECT_EQ(microphone->note(), OnboardingTexts::noMicrophoneWhileOthersWaitNote.toString())
        << "two permissions are still to grant";
    EXPECT_EQ(noteSaysContinue(), view.continueButton()->isVisible());
    EXPECT_TRUE(microphone->noteLabel()->isVisible());
    EXPECT_TRUE(view.row(P::screen)->note().isEmpty());
    EXPECT_FALSE(view.row(P::screen)->noteLabel()->isVisible());

    for (const P permission : {P::accessibility, P::screen}) {
        QTest::mouseClick(view.row(permission)->actionButton(), Qt::LeftButton);
        test::waitUntil([&] { return view.model().isAllowed(permission); });
        EXPECT_EQ(noteSaysContinue(), view.continueButton()->isVisible());
    }
    EXPECT_FALSE(microphone->offersAction());
    EXPECT_FALSE(microphone->actionButton()->isVisible());
    EXPECT_FALSE(microphone->isCompleted()) << "not shown as granted";
    EXPECT_TRUE(view.continueButton()->isVisible());
    EXPECT_EQ(microphone->note(), OnboardingTexts::noMicrophoneNote.toString());
}

TEST_F(PermissionsStepTest, RowLooksFollowItsTwoFlags) {
    struct Case {
        bool collapsed;
        bool completed;
        bool offersAction;
    };
    for (const Case c : {Case{false, false, true}, Case{true, false, false}, Case{false, true, false},
                         Case{true, true, false}}) {
        PermissionButton row({.collapsed = c.collapsed,
                              .completed = c.completed,
                              .text = "Allow X",
                              .actionText = "Grant Access"},
                             [] { return nothing(); });
        row.show();
        EXPECT_EQ(row.offersAction(), c.offersAction);
        EXPECT_EQ(row.actionButton()->isVisible(), c.offersAction);
        EXPECT_LE(row.width(), PermissionButton::kMaximumWidth);
    }
}

platform::RunningApplication application(platform::ProcessIdentifier pid, const char* identifier,
                                         const char* name) {
    return {pid, QString::fromLatin1(identifier), QString::fromLatin1(name)};
}

// A Chromium-family browser reads the accessibility switch only when it
// starts: the one running while it was off is named until it is restarted;
// one started afterwards, Firefox, and any browser when the switch was
// already on are never named.
TEST_F(PermissionsStepTest, BrowsersRunningWhileAccessibilityWasOffAreNamedUntilRestarted) {
    platform::FakeWorkspace workspace;
    workspace.launch(application(10, "com.google.Chrome", "Chromium"));
    workspace.launch(application(11, "org.mozilla.firefox", "Firefox"));
    host->grantedOnAsk = {{P::accessibility, true}};
    makeModel(*permissions, false, &workspace);
    PermissionsView view(
        model.release(),
        {OnboardingTexts::permissionsTagline.toString(), OnboardingTexts::permissionsHeader.toString()},
        VideoLibrary{});
    view.resize(1200, 800);
    view.show();
    ASSERT_TRUE(kavro::test::waitForExposed(&view));
    PermissionsStepModel& step = view.model();
    PermissionButton* accessibility = view.row(P::accessibility);
    test::waitUntil([&] { return !step.isChecking(); });
    EXPECT_TRUE(step.browsersToRestart().isEmpty()) << "nothing to say before accessibility is granted";
    EXPECT_TRUE(accessibility->note().isEmpty());
    EXPECT_TRUE(accessibility->offersAction());

    QTest::mouseClick(accessibility->actionButton(), Qt::LeftButton);
    test::waitUntil([&] { return step.isAllowed(P::accessibility); });
    EXPECT_EQ(step.browsersToRestart(), QStringList{QStringLiteral("Chromium")});
    EXPECT_EQ(accessibility->note(), QStringLiteral("Restart Chromium so Kavro can read its pages."));
    EXPECT_TRUE(accessibility->noteLabel()->isVisible());
    EXPECT_TRUE(accessibility->isCompleted());

    // Restarted: the new process started with the switch on.
    workspace.terminate(10);
    EXPECT_TRUE(accessibility->note().isEmpty());
    EXPECT_FALSE(accessibility->noteLabel()->isVisible());
    workspace.launch(application(12, "com.google.Chrome", "Chromium"));
    EXPECT_TRUE(step.browsersToRestart().isEmpty());
    EXPECT_TRUE(accessibility->note().isEmpty());
}

TEST_F(PermissionsStepTest, EveryBrowserThatStartedWithoutAccessibilityIsNamedOnce) {
    platform::FakeWorkspace workspace;
    workspace.launch(application(10, "com.google.Chrome", "Chromium"));
    workspace.launch(application(11, "com.google.Chrome", "Chromium"));
    workspace.launch(application(12, "com.brave.Browser", "Brave"));
    workspace.launch(application(13, "com.vivaldi.Vivaldi", ""));
    host->grantedOnAsk = {{P::accessibility, true}};
    PermissionsStepModel& step = makeModel(*permissions, false, &workspace);
    startAndSettle(step);
    test::await(step.grant(P::accessibility));
    const QStringList named = step.browsersToRestart();
    EXPECT_EQ(named, (QStringList{QStringLiteral("Chromium"), QStringLiteral("Brave"),
                                  QStringLiteral("your browser")}));
    EXPECT_EQ(restartBrowsersNote(named),
              QStringLiteral("Restart Chromium, Brave, and your browser so Kavro can read their pages."));
    EXPECT_EQ(restartBrowsersNote({}), QString());
}

TEST_F(PermissionsStepTest, NoBrowserIsNamedWhenAccessibilityWasAlreadyOn) {
    platform::FakeWorkspace workspace;
    workspace.launch(application(10, "com.google.Chrome", "Chromium"));
    // Switched on at the desktop before the step asked: the browser may have started with it.
    host->granted = {{P::accessibility, true}};
    PermissionsStepModel& step = makeModel(*permissions, false, &workspace);
    startAndSettle(step);
    test::await(step.grant(P::accessibility));
    ASSERT_TRUE(step.isAllowed(P::accessibility));
    EXPECT_TRUE(step.browsersToRestart().isEmpty());

    // Asked in an earlier run and switched off since: the 5-second check sees it off.
    host->granted = {{P::accessibility, false}};
    PermissionsStepModel& later = makeModel(*permissions, false, &workspace);
    startAndSettle(later);
    host->granted = {{P::accessibility, true}};
    test::await(later.checkPermissions());
    ASSERT_TRUE(later.isAllowed(P::accessibility));
    EXPECT_EQ(later.browsersToRestart(), QStringList{QStringLiteral("Chromium")});
}

} // namespace
} // namespace kavro
