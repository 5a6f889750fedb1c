// The stage machine over a real settings file, its events sent by the real
// analytics client to the loopback capture endpoint.

#include "onboarding_test_fixture.h"

#include "foundation/settings_keys.h"
#include "ui/onboarding/onboarding_stage.h"
#include "ui/onboarding/onboarding_texts.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>

namespace kavro {
namespace {

class OnboardingStageTest : public test::OnboardingTest {
protected:
    [[nodiscard]] OnboardingStageModel::Environment stageEnvironment() {
        return {.defaults = defaults.get(), .analytics = analytics.get(), .notifications = &notifications};
    }
};

TEST_F(OnboardingStageTest, StoredNumberReadsAsItsStageAndAnythingElseAsTheOverview) {
    const std::vector<std::pair<QVariant, OnboardingStage>> cases{
        {QVariant(), OnboardingStage::productFeature},
        {7, OnboardingStage::productFeature},
        {-1, OnboardingStage::productFeature},
        {QStringLiteral("two"), OnboardingStage::productFeature},
        {0, OnboardingStage::productFeature},
        {1, OnboardingStage::signIn},
        {2, OnboardingStage::integrationPermissions},
        {3, OnboardingStage::cardOnboardingStage},
        {4, OnboardingStage::completed},
    };
    for (const auto& [stored, expected] : cases) {
        if (stored.isValid())
            defaults->setValue(ViewKey::onboardingStageBeta, stored);
        else
            defaults->removeValue(ViewKey::onboardingStageBeta);
        const OnboardingStageModel model(stageEnvironment());
        EXPECT_EQ(model.stage(), expected) << stored.toString().toStdString();
    }
}

TEST_F(OnboardingStageTest, EachAdvanceSendsTheStageLeftAndStoresTheNextOne) {
    OnboardingStageModel model(stageEnvironment());
    QSignalSpy changed(&model, &OnboardingStageModel::stageChanged);
    for (int step = 0; step < 5; ++step)
        model.advance();

    // The last advance leaves completed where it is but still reports it.
    EXPECT_EQ(model.stage(), OnboardingStage::completed);
    EXPECT_EQ(changed.count(), 4);
    waitForEvents(5);
    // Each event is its own request, so they may arrive in any order.
    QList<int> stagesLeft;
    for (const auto& [name, properties] : events()) {
        EXPECT_EQ(name, OnboardingTexts::finishedOnboardingStageEvent.toString());
        EXPECT_EQ(properties.keys(), QStringList{QStringLiteral("stage")});
        stagesLeft.append(properties.value(QStringLiteral("stage")).toInt(-1));
    }
    std::sort(stagesLeft.begin(), stagesLeft.end());
    EXPECT_EQ(stagesLeft, (QList<int>{0, 1, 2, 3, 4}));
    // Written through to the file at once: a fresh store sees it.
    UserDefaults reread(QDir(homePath()).filePath(QStringLiteral("settings.json")));
    EXPECT_EQ(reread.integer(ViewKey::onboardingStageBeta), 4);
}

TEST_F(OnboardingStageTest, SignOutReturnsToTheOverviewWithoutAnEvent) {
    defaults->setValue(ViewKey::onboardingStageBeta, 4);
    OnboardingStageModel model(stageEnvironment());
    notifications.post(QString::fromLatin1(AppNotificationName::signOut));
    EXPECT_EQ(model.stage(), OnboardingStage::productFeature);
    EXPECT_EQ(defaults->integer(ViewKey::onboardingStageBeta), 0);
    test::processEventsFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(captures.received().isEmpty());
}

} // namespace
} // namespace kavro
