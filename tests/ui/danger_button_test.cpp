#include "ui/design/danger_button.h"
#include "ui/design/danger_button_model.h"
#include "ui/design/design_texts.h"
#include "ui/design/motion.h"

#include "support/test_support.h"
#include "ui_test_support.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace kavro {
namespace {

using namespace std::chrono_literals;

enum class Input { press, cancel, timerFires };

struct StageCase {
    const char* name;
    std::vector<Input> inputs;
    ClickStage stage;
    int confirmations; // presses that asked for the action to run
    bool returnPending;
};

class DangerButtonModelTable : public ::testing::TestWithParam<StageCase> {};

TEST_P(DangerButtonModelTable, StagesAndConfirmations) {
    const StageCase& c = GetParam();
    auto timer = std::make_unique<ManualIntervalTimer>();
    ManualIntervalTimer* returnTimer = timer.get();
    DangerButtonModel model(std::move(timer));
    int confirmations = 0;
    for (Input input : c.inputs) {
        switch (input) {
        case Input::press:
            confirmations += model.press() ? 1 : 0;
            break;
        case Input::cancel:
            model.cancel();
            break;
        case Input::timerFires:
            returnTimer->fire();
            break;
        }
    }
    EXPECT_EQ(model.clickStage(), c.stage);
    EXPECT_EQ(confirmations, c.confirmations);
    EXPECT_EQ(returnTimer->isActive(), c.returnPending);
}

using enum Input;
INSTANTIATE_TEST_SUITE_P(
    Cases, DangerButtonModelTable,
    ::testing::Values(
        StageCase{"Idle", {}, ClickStage::none, 0, false},
        StageCase{"FirstPressOnlyAsks", {press}, ClickStage::areYouSure, 0, false},
        StageCase{"CancelReturnsWithoutAction", {press, cancel}, ClickStage::none, 0, false},
        StageCase{"CancelWhileIdleDoesNothing", {cancel}, ClickStage::none, 0, false},
        StageCase{"SecondPressConfirmsOnce", {press, press}, ClickStage::accepted, 1, true},
        StageCase{
            "PressWhileAcceptedConfirmsAgain", {press, press, press, press}, ClickStage::accepted, 3, true},
        // The first return to expire ends "Done.", however many confirmations came after it.
        StageCase{"ReconfirmedStillReturnsOnTheFirstExpiry",
                  {press, press, press, timerFires},
                  ClickStage::none,
                  2,
                  false},
        StageCase{"CancelWhileAcceptedDoesNothing", {press, press, cancel}, ClickStage::accepted, 1, true},
        StageCase{"ReturnsToIdle", {press, press, timerFires}, ClickStage::none, 1, false},
        StageCase{"OldReturnNeverEndsAFreshPrompt",
                  {press, press, timerFires, press, timerFires},
                  ClickStage::areYouSure,
                  1,
                  false},
        StageCase{"ConfirmsAgainAfterReturning",
                  {press, press, timerFires, press, press},
                  ClickStage::accepted,
                  2,
                  true},
        StageCase{
            "TimerBeforeAnyConfirmationDoesNothing", {press, timerFires}, ClickStage::areYouSure, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DangerButtonModel, ReturnWaitsForTheSpringThenThreeSeconds) {
    auto timer = std::make_unique<ManualIntervalTimer>();
    ManualIntervalTimer* returnTimer = timer.get();
    DangerButtonModel model(std::move(timer));
    QSignalSpy stages(&model, &DangerButtonModel::clickStageChanged);
    (void)model.press();
    (void)model.press();
    EXPECT_EQ(returnTimer->interval(), Animation::standardSpring().logicalDuration() + 3s);
    EXPECT_GT(returnTimer->interval(), 3300ms);
    EXPECT_LT(returnTimer->interval(), 3600ms);
    returnTimer->fire();
    ASSERT_EQ(stages.count(), 3);
    EXPECT_EQ(stages.at(2).at(0).value<ClickStage>(), ClickStage::none);
}

TEST(DangerButtonModel, StagesFromRawValues) {
    EXPECT_EQ(clickStageFromRawValue(0), ClickStage::none);
    EXPECT_EQ(clickStageFromRawValue(1), ClickStage::areYouSure);
    EXPECT_EQ(clickStageFromRawValue(2), ClickStage::accepted);
    EXPECT_EQ(clickStageFromRawValue(3), std::nullopt);
    EXPECT_EQ(clickStageFromRawValue(-1), std::nullopt);
}

class DangerButtonWidget : public ::testing::Test {
protected:
    DangerButtonWidget() {
        auto timer = std::make_unique<ManualIntervalTimer>();
        returnTimer = timer.get();
        button = std::make_unique<DangerButton>(
            QStringLiteral("Delete"),
            [runs = runs] {
                ++*runs;
                return done();
            },
            &window, std::move(timer));
        button->move(20, 20);
        button->adjustSize();
        window.resize(400, 100);
        window.show();
        QCoreApplication::processEvents(); // the frame reports
    }

    static QCoro::Task<void> done() { co_return; }

    void settle() { driver.play(1500); }

    test::ManualAnimationDriver driver;
    QWidget window;
    ManualIntervalTimer* returnTimer = nullptr;
    std::shared_ptr<int> runs = std::make_shared<int>(0);
    std::unique_ptr<DangerButton> button;
};

TEST_F(DangerButtonWidget, ConfirmsThenRunsOnceAndReturns) {
    StyledButton& confirm = button->confirmButton();
    StyledButton& cancel = button->cancelButton();
    EXPECT_EQ(confirm.text(), QStringLiteral("Delete"));
    EXPECT_FALSE(cancel.isEnabled());
    EXPECT_EQ(cancel.text(), QStringLiteral("Cancel"));

    QTest::mouseClick(&confirm, Qt::LeftButton);
    EXPECT_EQ(confirm.text(), QStringLiteral("Are you sure?"));
    EXPECT_TRUE(cancel.isEnabled());
    EXPECT_EQ(*runs, 0);
    settle();
    // Slid left of Cancel, with a 10-point gap.
    EXPECT_NEAR(button->confirmOffset(), -(cancel.width() + 10.0), 0.5);
    EXPECT_EQ(confirm.geometry().right() + 1, cancel.geometry().left() - 10);

    QTest::mouseClick(&confirm, Qt::LeftButton);
    EXPECT_EQ(confirm.text(), QStringLiteral("Done."));
    EXPECT_EQ(*runs, 1);
    EXPECT_FALSE(cancel.isEnabled());
    // A press on "Done." runs the action again and keeps "Done." until the first return.
    QTest::mouseClick(&confirm, Qt::LeftButton);
    EXPECT_EQ(*runs, 2);
    EXPECT_EQ(confirm.text(), QStringLiteral("Done."));
    settle();
    EXPECT_EQ(button->confirmOffset(), 0.0);

    returnTimer->fire();
    EXPECT_EQ(confirm.text(), QStringLiteral("Delete"));
}

TEST_F(DangerButtonWidget, CancelReturnsWithoutRunningAndTheLayoutNeverChanges) {
    const QSize size = button->size();
    // Room for the confirmation with Cancel beside it, reserved from the start.
    EXPECT_GE(size.width(), button->confirmButton().sizeHint().width());
    QTest::mouseClick(&button->confirmButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(button->size(), size);
    EXPECT_GE(button->confirmButton().geometry().left(), 0); // not cut off
    QTest::mouseClick(&button->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(button->model().clickStage(), ClickStage::none);
    EXPECT_EQ(button->confirmButton().text(), QStringLiteral("Delete"));
    EXPECT_EQ(*runs, 0);
    EXPECT_FALSE(returnTimer->isActive());
}

TEST(DesignTexts, AreTheFixedEnglishTexts) {
    EXPECT_STREQ(DesignTexts::kAreYouSure, "Are you sure?");
    EXPECT_STREQ(DesignTexts::kCancel, "Cancel");
    EXPECT_STREQ(DesignTexts::kDone, "Done.");
    EXPECT_STREQ(DesignTexts::kUndo, "Undo");
    EXPECT_EQ(DesignTexts::translated(DesignTexts::kDone), QStringLiteral("Done."));
}

} // namespace
} // namespace kavro
