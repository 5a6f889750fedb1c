#include "ui/onboarding/card_onboarding_model.h"

#include "backend/analytics_client.h"
#include "ui/onboarding/onboarding_texts.h"

#include <QJsonObject>

namespace kavro {

CardOnboardingModel::CardOnboardingModel(OnboardingCards cards, AnalyticsClient* analytics, QObject* parent)
    : QObject(parent)
    , m_models(std::move(cards))
    , m_analytics(analytics)
    , m_totalCards(static_cast<int>(m_models.size())) {}

CardOnboardingModel::~CardOnboardingModel() = default;

void CardOnboardingModel::previousCard() {
    if (m_selectedIndex != 0)
        --m_selectedIndex;
}

void CardOnboardingModel::nextCard() {
    if (m_selectedIndex < m_totalCards - 1)
        ++m_selectedIndex;
    else
        m_selectedIndex = 0;
}

void CardOnboardingModel::showPreviousCard(bool isScroll) {
    if (m_finished)
        return;
    const int before = m_selectedIndex;
    previousCard();
    if (before != m_selectedIndex)
        emit selectedIndexChanged(m_selectedIndex, isScroll);
    captureImpression();
}

void CardOnboardingModel::showNextCard(bool isScroll) {
    if (m_finished)
        return;
    const int before = m_selectedIndex;
    nextCard();
    if (before != m_selectedIndex)
        emit selectedIndexChanged(m_selectedIndex, isScroll);
    captureImpression();
}

void CardOnboardingModel::select(int index) {
    setSelectedIndex(index, false);
}

void CardOnboardingModel::setSelectedIndex(int index, bool isScroll) {
    if (index == m_selectedIndex)
        return;
    m_selectedIndex = index;
    emit selectedIndexChanged(index, isScroll);
}

void CardOnboardingModel::captureImpression() {
    if (m_analytics == nullptr)
        return;
    const bool inStack = m_selectedIndex >= 0 && m_selectedIndex < static_cast<int>(m_models.size());
    const int cardIndex = inStack ? m_models[static_cast<std::size_t>(m_selectedIndex)]->content().index : 0;
    m_analytics->capture(OnboardingTexts::cardImpressionEvent.toString(),
                         QJsonObject{{OnboardingTexts::cardIndexProperty.toString(), cardIndex}});
}

void CardOnboardingModel::finishOnboarding(bool fromDone) {
    if (m_finished)
        return;
    m_finished = true;
    m_models.clear();
    if (!fromDone && m_analytics != nullptr)
        m_analytics->capture(OnboardingTexts::skippedOnboardingEvent.toString());
    emit finished();
}

void CardOnboardingModel::handleScroll(ScrollPhase phase, double deltaY) {
    switch (phase) {
    case ScrollPhase::changed:
        m_scrollCounter += deltaY;
        break;
    case ScrollPhase::stationary:
        break;
    case ScrollPhase::began:
        m_scrollCounter = 0.0;
        break;
    case ScrollPhase::none:
    case ScrollPhase::mayBegin:
    case ScrollPhase::ended:
    case ScrollPhase::cancelled:
        m_scrollCounter = -1.0;
        break;
    }
    if (m_finished)
        return;
    if (m_scrollCounter > kScrollThreshold) {
        m_scrollCounter = 0.0;
        showPreviousCard(true);
    } else if (m_scrollCounter < -kScrollThreshold) {
        m_scrollCounter = 0.0;
        showNextCard(true);
    }
}

} // namespace kavro
