// The tutorial cards: the eight cards' contents, their actions through the
// default URL handler, the stack's moves with their events, scroll gestures,
// and the application-wide scroll monitor's lifetime.

#include "onboarding_test_fixture.h"

#include "chat/chat_texts.h"

#include "support/window_waits.h"
#include "ui/design/checkboxes.h"
#include "ui/design/screen_fit.h"
#include "ui/design/styled_button.h"
#include "ui/onboarding/card_onboarding_model.h"
#include "ui/onboarding/card_onboarding_view.h"
#include "ui/onboarding/onboarding_card.h"
#include "ui/onboarding/onboarding_card_view.h"
#include "ui/onboarding/onboarding_texts.h"
#include "ui/onboarding/vertical_page_control.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace kavro {
namespace {

using A = OnboardingCardActions;

class TutorialCardsTest : public test::OnboardingTest {
protected:
    [[nodiscard]] OnboardingCardActionRunner runner() {
        return OnboardingCardActionRunner({.browser = &browser,
                                           .analytics = analytics.get(),
                                           .providers = &providers,
                                           .sampleArticle = {},
                                           .sampleVideo = {},
                                           .connectPage = {}});
    }
    // The impressions' card indexes sent so far, in ascending order (each
    // event is its own request, so they may arrive in any order).
    [[nodiscard]] QList<int> impressions() const {
        QList<int> indexes;
        for (const auto& [name, properties] : events()) {
            if (name == OnboardingTexts::cardImpressionEvent.toString())
                indexes.append(properties.value(QStringLiteral("cardIndex")).toInt(-1));
        }
        std::sort(indexes.begin(), indexes.end());
        return indexes;
    }
};

TEST_F(TutorialCardsTest, EightCardsInOrderWithTheFirstNameInTheGreeting) {
    const OnboardingCards cards = makeOnboardingCards(QStringLiteral("Ada"));
    ASSERT_EQ(cards.size(), 8U);
    const std::vector<std::tuple<QString, A, bool, bool>> expected{
        {"Welcome, Ada", A::next, false, true},
        {"Summaries", A::createSummary, true, false},
        {"Private Tutor", A::privateTutor, true, false},
        {"Connected Documents", A::connectedDocuments, true, false},
        {"Search", A::next, true, false},
        {"Upload", A::next, true, false},
        {"Meeting Notes", A::next, true, false},
        {"All Done!", A::done, false, true},
    };
    for (std::size_t i = 0; i < cards.size(); ++i) {
        const auto& content = cards[i]->content();
        const auto& [title, action, hasVideo, hidesCheckbox] = expected[i];
        EXPECT_EQ(content.title, title);
        EXPECT_EQ(content.actionType, action);
        EXPECT_EQ(content.video.has_value(), hasVideo);
        EXPECT_EQ(content.shouldHideCheckbox, hidesCheckbox);
        EXPECT_EQ(content.index, static_cast<int>(i));
        EXPECT_FALSE(cards[i]->isComplete());
        EXPECT_EQ(onboardingCardActionFromRawValue(rawValue(action)), action);
    }
    EXPECT_EQ(cards[0]->content().subtitle, QStringLiteral("Let\u2019s get you started with Kavro"));
    EXPECT_FALSE(cards[0]->content().buttonText.has_value());
    EXPECT_EQ(makeOnboardingCards({}).front()->content().title, "Welcome, ");
    EXPECT_EQ(onboardingCardActionFromRawValue(QStringLiteral("Next")), std::nullopt);
}

TEST_F(TutorialCardsTest, TryItOutOpensTheSampleInTheDefaultBrowserAndWaitsForItsNotification) {
    const OnboardingCardActionRunner actions = runner();
    const OnboardingCards cards = makeOnboardingCards(QStringLiteral("Ada"));
    OnboardingStepCardView summaries(cards[1], 8, {},
                                     {.actions = &actions, .notifications = &notifications, .videos = {}});
    OnboardingStepCardView tutor(cards[2], 8, {},
                                 {.actions = &actions, .notifications = &notifications, .videos = {}});
    QTest::mouseClick(summaries.actionButton(), Qt::LeftButton);
    QTest::mouseClick(tutor.actionButton(), Qt::LeftButton);

    ASSERT_EQ(browser.opened.size(), 2);
    EXPECT_EQ(browser.opened[0], QUrl(OnboardingTexts::sampleArticle.toString()));
    EXPECT_EQ(browser.opened[1], QUrl(OnboardingTexts::sampleVideo.toString()));
    EXPECT_FALSE(cards[1]->isComplete());
    waitForEvents(2);
    QStringList actionsSent; // each event is its own request: any order
    for (const auto& [name, properties] : events()) {
        EXPECT_EQ(name, OnboardingTexts::cardActionEvent.toString());
        EXPECT_EQ(properties.keys(), QStringList{QStringLiteral("cardAction")});
        actionsSent.append(properties.value(QStringLiteral("cardAction")).toString());
    }
    actionsSent.sort();
    EXPECT_EQ(actionsSent, (QStringList{QStringLiteral("createSummary"), QStringLiteral("privateTutor")}));

    notifications.post(QString::fromLatin1(AppNotificationName::summaryCreated));
    EXPECT_TRUE(cards[1]->isComplete());
    EXPECT_FALSE(cards[2]->isComplete());
    EXPECT_TRUE(summaries.checkbox()->isSelected());
    notifications.post(QString::fromLatin1(AppNotificationName::privateTutorInit));
    EXPECT_TRUE(cards[2]->isComplete());
}

TEST_F(TutorialCardsTest, ConnectPageCarriesTheTokenExactlyWhenOneIsKnown) {
    const OnboardingCardActionRunner actions = runner();
    EXPECT_FALSE(actions.connectPageURL().hasQuery()) << "the empty provider has no token";

    const QString token = QStringLiteral("a+b&c=d%e f");
    providers.replace(std::make_shared<test::CustomerProvider>(QStringLiteral("C"), token));
    const QUrl page = actions.connectPageURL();
    EXPECT_EQ(page.host(), QUrl(OnboardingTexts::connectPage.toString()).host());
    const QUrlQuery query(page);
    EXPECT_EQ(query.queryItems(QUrl::FullyDecoded).size(), 1);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded), token);

    const OnboardingCards cards = makeOnboardingCards(QStringLiteral("Ada"));
    actions.perform(*cards[3], {});
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(browser.opened.first(), page);
    EXPECT_TRUE(cards[3]->isComplete());
}

// Without an account service the Connected Documents card cannot connect
// anything: it says so in a pill and opens no page.
TEST_F(TutorialCardsTest, ConnectedDocumentsSaysItNeedsAnAccountWithoutAnAccountService) {
    test::PostedNotifications posted(notifications);
    const OnboardingCardActionRunner actions({.browser = &browser,
                                              .analytics = nullptr,
                                              .providers = &providers,
                                              .sampleArticle = {},
                                              .sampleVideo = {},
                                              .connectPage = {},
                                              .hasAccountService = false,
                                              .notifications = &notifications});
    const OnboardingCards cards = makeOnboardingCards(QStringLiteral("Ada"));
    actions.perform(*cards[3], {});
    EXPECT_TRUE(browser.opened.isEmpty());
    EXPECT_FALSE(cards[3]->isComplete());
    const QList<QVariant> pills = posted.objects(AppNotificationName::dispatchPillView);
    ASSERT_EQ(pills.size(), 1);
    EXPECT_EQ(pills.first().value<NotificationConfig>().message,
              QString::fromLatin1(ChatTexts::kConnectNeedsAccount));
}

TEST_F(TutorialCardsTest, OnlyWebAddressesAreOpened) {
    const OnboardingCardActionRunner actions = runner();
    for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "not a url at all", ""})
        EXPECT_FALSE(actions.openSample(QUrl(QString::fromLatin1(address)))) << address;
    EXPECT_TRUE(browser.opened.isEmpty());
}

TEST_F(TutorialCardsTest, NextTicksAtOnceAndReportsHalfASecondLater) {
    const OnboardingCardActionRunner actions = runner();
    const OnboardingCards cards = makeOnboardingCards(QStringLiteral("Ada"));
    QList<bool> reported;
    OnboardingStepCardView search(cards[4], 8, [&](bool isDone) { reported.append(isDone); },
                                  {.actions = &actions, .notifications = nullptr, .videos = {}});
    EXPECT_EQ(search.counterLabel()->text(), "5 OF 8");
    QTest::mouseClick(search.actionButton(), Qt::LeftButton);
    EXPECT_TRUE(cards[4]->isComplete());
    EXPECT_TRUE(reported.isEmpty());
    test::waitUntil([&] { return reported.size() == 1; });
    EXPECT_EQ(reported, QList<bool>{false});

    // The checkbox toggles the card either way and moves on.
    QTest::mouseClick(search.checkbox(), Qt::LeftButton);
    EXPECT_FALSE(cards[4]->isComplete());
    test::waitUntil([&] { return reported.size() == 2; });

    OnboardingStepCardView last(cards[7], 8, [&](bool isDone) { reported.append(isDone); },
                                {.actions = &actions, .notifications = nullptr, .videos = {}});
    EXPECT_EQ(last.counterLabel()->text(), "8 OF 8");
    EXPECT_EQ(last.checkbox(), nullptr);
    QTest::mouseClick(last.actionButton(), Qt::LeftButton);
    test::waitUntil([&] { return reported.size() == 3; });
    EXPECT_TRUE(reported.last());
}

TEST_F(TutorialCardsTest, ArrowsWrapForwardStopBackwardAndAlwaysSendTheImpression) {
    CardOnboardingModel stack(makeOnboardingCards(QStringLiteral("Ada")), analytics.get());
    stack.showPreviousCard(); // on the first card: stays, still reported
    EXPECT_EQ(stack.selectedIndex(), 0);
    stack.select(7);      // a dot: no event
    stack.showNextCard(); // wraps to the first
    EXPECT_EQ(stack.selectedIndex(), 0);
    stack.showNextCard();
    waitForEvents(3);
    EXPECT_EQ(impressions(), (QList<int>{0, 0, 1}));
}

TEST_F(TutorialCardsTest, ScrollGesturesMoveOneCardPerTenPoints) {
    struct Step {
        ScrollPhase phase;
        double delta;
        int selected; // after the event
    };
    const std::vector<std::pair<const char*, std::vector<Step>>> gestures{
        {"a swipe up moves on",
         {{ScrollPhase::began, 0, 2}, {ScrollPhase::changed, -6, 2}, {ScrollPhase::changed, -6, 3}}},
        {"a swipe down moves back", {{ScrollPhase::began, 0, 2}, {ScrollPhase::changed, 11, 1}}},
        {"exactly ten moves nothing", {{ScrollPhase::began, 0, 2}, {ScrollPhase::changed, -10, 2}}},
        {"a long swipe moves several",
         {{ScrollPhase::began, 0, 2},
          {ScrollPhase::changed, -11, 3},
          {ScrollPhase::stationary, 0, 3},
          {ScrollPhase::changed, -11, 4}}},
        {"a wheel mouse never moves", {{ScrollPhase::none, -120, 2}, {ScrollPhase::none, -120, 2}}},
        {"momentum after the gesture is ignored",
         {{ScrollPhase::began, 0, 2}, {ScrollPhase::ended, 0, 2}, {ScrollPhase::none, -40, 2}}},
    };
    for (const auto& [name, steps] : gestures) {
        SCOPED_TRACE(name);
        CardOnboardingModel stack(makeOnboardingCards(QStringLiteral("Ada")), nullptr);
        stack.select(2);
        for (const Step& step : steps) {
            stack.handleScroll(step.phase, step.delta);
            EXPECT_EQ(stack.selectedIndex(), step.selected);
        }
    }
    EXPECT_EQ(scrollPhaseOf(Qt::ScrollBegin), ScrollPhase::began);
    EXPECT_EQ(scrollPhaseOf(Qt::ScrollUpdate), ScrollPhase::changed);
    EXPECT_EQ(scrollPhaseOf(Qt::ScrollMomentum), ScrollPhase::none);
    EXPECT_EQ(scrollPhaseOf(Qt::NoScrollPhase), ScrollPhase::none);
}

TEST_F(TutorialCardsTest, SkippingEndsTheStageOnceAndFinishingTheLastCardIsNoSkip) {
    for (const bool fromDone : {false, true}) {
        CardOnboardingModel stack(makeOnboardingCards(QStringLiteral("Ada")), analytics.get());
        QSignalSpy finished(&stack, &CardOnboardingModel::finished);
        const auto before = captures.received().size();
        stack.finishOnboarding(fromDone);
        stack.finishOnboarding(fromDone);
        stack.showNextCard(); // the stack is gone: nothing moves, nothing is sent
        EXPECT_EQ(finished.count(), 1);
        EXPECT_TRUE(stack.models().empty());
        EXPECT_EQ(stack.totalCards(), 8);
        if (!fromDone) {
            // Waited for, so the next round starts with nothing still on its way.
            test::waitUntil([&] { return captures.received().size() == before + 1; });
            EXPECT_EQ(events().last().first, OnboardingTexts::skippedOnboardingEvent.toString());
        }
        test::processEventsFor(std::chrono::milliseconds(200));
        EXPECT_EQ(captures.received().size(), before + (fromDone ? 0 : 1));
    }
}

class CardPageTest : public TutorialCardsTest {
protected:
    void SetUp() override {
        TutorialCardsTest::SetUp();
        actions = std::make_unique<OnboardingCardActionRunner>(runner());
        page = std::make_unique<CardOnboardingView>(
            new CardOnboardingModel(makeOnboardingCards(QStringLiteral("Ada")), analytics.get()),
            OnboardingStepCardView::Services{
                .actions = actions.get(), .notifications = &notifications, .videos = {}});
        page->resize(1200, 800);
        page->show();
        ASSERT_TRUE(kavro::test::waitForExposed(page.get()));
    }
    void TearDown() override {
        page.reset();
        actions.reset();
        TutorialCardsTest::TearDown();
    }
    // One scroll gesture of `delta` points as the desktop delivers it, into `window`.
    static void swipe(QWidget& window, double delta) {
        for (const auto& [phase, d] :
             {std::pair{Qt::ScrollBegin, 0.0}, {Qt::ScrollUpdate, delta}, {Qt::ScrollEnd, 0.0}}) {
            const QPointF at(window.width() / 2.0, window.height() / 2.0);
            QWheelEvent wheel(at, window.mapToGlobal(at), QPoint(0, qRound(d)), QPoint(0, qRound(d * 8)),
                              Qt::NoButton, Qt::NoModifier, phase, false);
            QCoreApplication::sendEvent(window.windowHandle(), &wheel);
        }
    }

    std::unique_ptr<OnboardingCardActionRunner> actions;
    std::unique_ptr<CardOnboardingView> page;
};

TEST_F(CardPageTest, FrontCardIsOnTopAndTheOthersFanOut45Apart) {
    const auto& cards = page->cards();
    ASSERT_EQ(cards.size(), 8U);
    test::processEventsFor(std::chrono::milliseconds(50));
    for (std::size_t i = 1; i < cards.size(); ++i)
        EXPECT_EQ(cards[i]->y() - cards[i - 1]->y(), CardOnboardingView::kCardSpacing);
    // The front card is the topmost child.
    EXPECT_EQ(cards[0]->parentWidget()->children().last(), cards[0]);
    EXPECT_EQ(cards[0]->titleLabel()->text(), "Welcome, Ada");

    QTest::mouseClick(cards[3], Qt::LeftButton, {}, QPoint(cards[3]->width() - 5, cards[3]->height() / 2));
    EXPECT_EQ(page->model().selectedIndex(), 3);
    EXPECT_EQ(page->pageControl()->currentIndex(), 3);
    QTest::mouseClick(page->pageControl()->downButton(), Qt::LeftButton);
    EXPECT_EQ(page->model().selectedIndex(), 4);
    waitForEvents(1);
    EXPECT_EQ(impressions(), QList<int>{4}) << "a click on a card sends nothing; the arrow does";
}

// The part of `widget` its holders show, up to `page`, in the page's coordinates.
QRect shownOn(const QWidget& widget, const QWidget& page) {
    QRect shown(widget.mapTo(&page, QPoint()), widget.size());
    for (const QWidget* holder = widget.parentWidget(); holder != nullptr && holder != &page;
         holder = holder->parentWidget())
        shown &= QRect(holder->mapTo(&page, QPoint()), holder->size());
    return shown & page.rect();
}

// At every height of the window from a 1093 x 600 screen's up, with the
// first, a middle or the last card in front: a card the stack shows is cut
// at no edge but the page's foot (the cards fanned out above go under the
// band), none of its texts is cut at all, and the front card casts its
// shadows whole. (The stack ended 60 under the band and cut the cards fanned
// out above flat there, and the front card's shadow with them where the
// window was short; at the page's foot, under the fade's opaque white, a card
// fanned out below showed its "4 OF 8" cut.)
TEST_F(TutorialCardsTest, ShownCardsAreCutOnlyAtThePagesFootAndTheirTextsNever) {
    const OnboardingCardActionRunner actions = runner();
    const int smallScreen = QSize(1093, 600).shrunkBy(ScreenFit::kFrameEstimate).height();
    for (const int front : {0, 3, 7}) {
        SCOPED_TRACE("card " + std::to_string(front + 1) + " in front");
        auto* model = new CardOnboardingModel(makeOnboardingCards(QStringLiteral("Ada")), analytics.get());
        model->select(front);
        QWidget window; // a child resized is laid out at once
        window.resize(1200, 1000);
        CardOnboardingView page(model, {.actions = &actions, .notifications = nullptr, .videos = {}},
                                &window);
        window.show();
        ASSERT_TRUE(kavro::test::waitForExposed(&window));
        for (int height = smallScreen; height <= 1000; ++height) {
            SCOPED_TRACE("at " + std::to_string(height));
            page.resize(1077, height);
            int shownCards = 0;
            for (const OnboardingStepCardView* card : page.cards()) {
                if (!card->isVisible())
                    continue;
                ++shownCards;
                const QRect place(card->mapTo(&page, QPoint()), card->size());
                ASSERT_EQ(shownOn(*card, page), place & page.rect())
                    << "\"" << card->counterLabel()->text().toStdString() << "\" cut, at " << place.y();
                for (const QLabel* text : card->findChildren<QLabel*>())
                    if (text->isVisible() && !text->text().isEmpty())
                        ASSERT_EQ(shownOn(*text, page), QRect(text->mapTo(&page, QPoint()), text->size()))
                            << "\"" << text->text().toStdString() << "\" cut";
            }
            ASSERT_GE(shownCards, 2);
            // Its room is the same at every height the stack holds it whole; a few heights do.
            if ((height - smallScreen) % CardOnboardingView::kCardSpacing == 0)
                ASSERT_NO_FATAL_FAILURE(
                    test::expectShadowsDrawnWhole(*page.cards()[static_cast<std::size_t>(front)], page));
            if (HasFailure())
                return;
        }
    }
}

TEST_F(CardPageTest, ScrollMonitorLivesOnlyWhileThePageIsShown) {
    QWidget elsewhere; // another window of the application
    elsewhere.resize(300, 200);
    elsewhere.show();
    ASSERT_TRUE(kavro::test::waitForExposed(&elsewhere));

    swipe(elsewhere, -15);
    EXPECT_EQ(page->model().selectedIndex(), 1) << "the monitor hears the whole application";

    page->hide();
    EXPECT_FALSE(page->isMonitoringScroll());
    swipe(elsewhere, -15);
    EXPECT_EQ(page->model().selectedIndex(), 1);

    page->show();
    EXPECT_TRUE(page->isMonitoringScroll());
    page.reset();
    swipe(elsewhere, -15); // the destroyed page's monitor is gone with it
}

TEST_F(CardPageTest, SkipOnboardingEmptiesTheStackAndCompletesTheStage) {
    QSignalSpy completed(page.get(), &CardOnboardingView::stageCompleted);
    QTest::mouseClick(page->skipLabel(), Qt::LeftButton);
    // Ending the stage takes the page, label and all: not while the click is being delivered.
    EXPECT_EQ(completed.count(), 0);
    test::waitUntil([&] { return completed.count() > 0; });
    EXPECT_EQ(completed.count(), 1);
    EXPECT_TRUE(page->cards().empty());
    EXPECT_EQ(page->pageControl()->totalPages(), 0);
}

// "Skip Onboarding" is a button for the keyboard as for the pointer: Tab
// reaches it, Space or Return presses it, and a screen reader finds a push
// button of that name that it can press.
class SkipByKeyTest : public CardPageTest, public ::testing::WithParamInterface<Qt::Key> {};

TEST_P(SkipByKeyTest, SkipOnboardingIsPressedFromTheKeyboard) {
    page->activateWindow();
    ASSERT_TRUE(kavro::test::waitForActive(page.get()));
    QSignalSpy completed(page.get(), &CardOnboardingView::stageCompleted);
    QWidget* skip = page->skipLabel();
    for (int i = 0; i < 30 && QApplication::focusWidget() != skip; ++i)
        QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : page.get(),
                        Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), skip) << "Tab reaches Skip Onboarding";
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(skip);
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->role(), QAccessible::Button);
    EXPECT_EQ(access->text(QAccessible::Name), QStringLiteral("Skip Onboarding"));
    ASSERT_NE(access->actionInterface(), nullptr);
    EXPECT_TRUE(access->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));

    QTest::keyClick(skip, GetParam());
    test::waitUntil([&] { return completed.count() > 0; });
    EXPECT_EQ(completed.count(), 1);
    EXPECT_TRUE(page->cards().empty());
}

INSTANTIATE_TEST_SUITE_P(Keys, SkipByKeyTest, ::testing::Values(Qt::Key_Space, Qt::Key_Return),
                         [](const ::testing::TestParamInfo<Qt::Key>& info) {
                             return std::string(info.param == Qt::Key_Space ? "space" : "return");
                         });

// Tab reaches the button and checkbox of the card in front only: the cards
// behind it are out of its walk. A card finished from the keyboard hands the
// focus to the card that comes to the front.
TEST_F(CardPageTest, TabReachesOnlyTheFrontCardsControls) {
    page->activateWindow();
    ASSERT_TRUE(kavro::test::waitForActive(page.get()));
    page->model().select(4);
    const auto walk = [&] {
        std::set<const QWidget*> visited;
        for (int i = 0; i < 30; ++i) {
            QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : page.get(),
                            Qt::Key_Tab);
            visited.insert(QApplication::focusWidget());
        }
        return visited;
    };
    for (const int front : {4, 5}) {
        const std::set<const QWidget*> visited = walk();
        for (std::size_t i = 0; i < page->cards().size(); ++i) {
            const OnboardingStepCardView* card = page->cards()[i];
            for (const QWidget* control :
                 {static_cast<QWidget*>(card->actionButton()), static_cast<QWidget*>(card->checkbox())}) {
                if (control == nullptr)
                    continue;
                EXPECT_EQ(visited.count(control), static_cast<int>(i) == front ? 1U : 0U)
                    << "card " << i << " with card " << front << " in front";
            }
        }
        if (front == 5)
            break;
        // The front card's checkbox, ticked with Space: the next card comes to the front with the focus.
        SimpleCheckbox* checkbox = page->cards()[4]->checkbox();
        checkbox->setFocus(Qt::TabFocusReason);
        QTest::keyClick(checkbox, Qt::Key_Space);
        test::waitUntil([&] { return page->model().selectedIndex() == 5; });
        EXPECT_EQ(QApplication::focusWidget(), page->cards()[5]->actionButton());
    }
}

} // namespace
} // namespace kavro
