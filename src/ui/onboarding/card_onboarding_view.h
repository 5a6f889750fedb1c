#pragma once

// CardOnboardingView: the tutorial cards' page. The stack of eight cards (the
// one in front larger and on top, the others fanned out 45 apart above and
// below it), the vertical page control beside it, "Skip Onboarding" over a
// white fade at the bottom, and the top band with the bug-report button.
//
//   auto* page = new CardOnboardingView(new CardOnboardingModel(cards, &analytics), services, parent);
//   connect(page, &CardOnboardingView::stageCompleted, &stages, &OnboardingStageModel::advance);
//
// The user moves through the stack by a two-finger vertical scroll anywhere
// in the application, the arrows or arrow keys, the dots, or a click on a
// card. The application-wide scroll monitor exists only while the page is
// shown: it is installed when the page is shown and removed when the page is
// hidden or destroyed.
//
// Main thread only.

#include "ui/onboarding/card_onboarding_model.h"
#include "ui/onboarding/onboarding_card_view.h"

#include <QWidget>

#include <vector>

class QLabel;

namespace kavro {

class AnimatedValue;
class CardOnboardingModel;
class TopBand;
class VerticalPageControlView;

// The wheel event's phase as the stack reads it.
[[nodiscard]] ScrollPhase scrollPhaseOf(Qt::ScrollPhase phase);

class CardOnboardingView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CardOnboardingView)

public:
    static constexpr int kCardSpacing = 45;
    static constexpr QSize kCardSize{760, 330};

    // Takes `model` as a child.
    CardOnboardingView(CardOnboardingModel* model, OnboardingStepCardView::Services services,
                       QWidget* parent = nullptr);
    ~CardOnboardingView() override;

    [[nodiscard]] CardOnboardingModel& model() const { return *m_model; }
    [[nodiscard]] const std::vector<OnboardingStepCardView*>& cards() const { return m_cards; }
    [[nodiscard]] VerticalPageControlView* pageControl() const { return m_pageControl; }
    [[nodiscard]] QLabel* skipLabel() const { return m_skip; }
    [[nodiscard]] TopBand* topBand() const { return m_band; }
    [[nodiscard]] bool isMonitoringScroll() const { return m_monitoring; }

signals:
    // The stack was emptied (finished or skipped): the stage is over.
    void stageCompleted();
    // The bug-report button asks for the window group `identifier`.
    void openWindowRequested(const QString& identifier);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class CardStack;
    void setMonitoring(bool monitoring);
    void placeCards();
    // Tab reaches the controls of the card in front only; the focus on a
    // card that left the front moves to the one now there.
    void followFront();
    void clearCards();

    CardOnboardingModel* m_model;
    TopBand* m_band;
    CardStack* m_stack;
    VerticalPageControlView* m_pageControl;
    QWidget* m_fade;
    QLabel* m_skip;
    AnimatedValue* m_position;
    std::vector<OnboardingStepCardView*> m_cards;
    bool m_monitoring = false;
};

} // namespace kavro
