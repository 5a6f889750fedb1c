#pragma once

// The tutorial cards' stack without a window: the cards, which one is in
// front, the scroll gesture's running total, and the end of the stage.
//
//   CardOnboardingModel stack(makeOnboardingCards(name), &analytics);
//   stack.showNextCard();                 // the down arrow: next card, "onboardingCardImpression"
//   stack.handleScroll(ScrollPhase::changed, -12.0);  // a two-finger swipe up: next card
//   stack.finishOnboarding(false);        // "Skip Onboarding": "skippedOnboarding", finished()
//
// Moving: the previous card stops at the first; the next card wraps from the
// last to the first. Each step by arrow, key, scroll or a finished card
// sends "onboardingCardImpression" {"cardIndex": the front card's index}
// (also when nothing moved); choosing a card by its dot or by clicking it
// sends nothing.
//
// Scrolling: within one gesture the vertical movement adds up; past 10
// points one way it moves one card (positive: back towards the first card,
// negative: on towards the last) and starts counting again. Events outside a
// gesture (a wheel mouse, momentum after a swipe) never move the stack.
//
// Finishing empties the stack and emits finished() once; a second finish
// does nothing.
//
// Main thread only.

#include "ui/onboarding/onboarding_card.h"

#include <QObject>

namespace kavro {

class AnalyticsClient;

enum class ScrollPhase { none, mayBegin, began, changed, stationary, ended, cancelled };

class CardOnboardingModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CardOnboardingModel)

public:
    static constexpr double kScrollThreshold = 10.0;

    CardOnboardingModel(OnboardingCards cards, AnalyticsClient* analytics, QObject* parent = nullptr);
    ~CardOnboardingModel() override;

    [[nodiscard]] const OnboardingCards& models() const { return m_models; }
    [[nodiscard]] int selectedIndex() const { return m_selectedIndex; }
    // The number of cards the stack was built with; kept when it is emptied.
    [[nodiscard]] int totalCards() const { return m_totalCards; }
    [[nodiscard]] bool isFinished() const { return m_finished; }

    // A card step with its impression; `isScroll` only sets how the view animates.
    void showPreviousCard(bool isScroll = false);
    void showNextCard(bool isScroll = false);
    // A dot or a click on a card: that card to the front, no event.
    void select(int index);
    void finishOnboarding(bool fromDone);
    void handleScroll(ScrollPhase phase, double deltaY);

signals:
    // `isScroll`: the move came from a scroll gesture (the view animates it more slowly).
    void selectedIndexChanged(int index, bool isScroll);
    // The stack was emptied: the stage is over.
    void finished();

private:
    void previousCard();
    void nextCard();
    void setSelectedIndex(int index, bool isScroll);
    void captureImpression();

    OnboardingCards m_models;
    AnalyticsClient* m_analytics;
    int m_selectedIndex = 0;
    double m_scrollCounter = -1.0;
    int m_totalCards;
    bool m_finished = false;
};

} // namespace kavro
