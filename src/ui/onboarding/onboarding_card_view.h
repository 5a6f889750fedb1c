#pragma once

// OnboardingStepCardView: one tutorial card in its theme's colours. A clip
// (when the card has one) beside the title, the subtitle and the action
// button; below, "ONBOARDING", the counter ("1 OF 8") and the checkbox.
//
//   auto* view = new OnboardingStepCardView(card, 8, [&](bool isDone) { ... }, {&runner, &notifications,
//   videos}, stack);
//
// Finishing a card calls the completion handler after a short delay: 0.5 s
// after its button ("NEXT", "DONE") ticked it, 0.2 s after a click on its
// checkbox (which toggles it). The Summaries and Private Tutor cards tick
// themselves when "summary_created" or "private_tutor_init" is posted. A
// click anywhere else on the card emits clicked().
//
// Main thread only. A pending completion is dropped when the view goes.

#include "ui/onboarding/onboarding_card.h"
#include "ui/shell/player_view.h"

#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

class QLabel;

namespace kavro {

class AppNotifications;
class SimpleCheckbox;
class StyledButton;

class OnboardingStepCardView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OnboardingStepCardView)

public:
    static constexpr std::chrono::milliseconds kButtonDelay{500};
    static constexpr std::chrono::milliseconds kCheckboxDelay{200};

    struct Services {
        const OnboardingCardActionRunner* actions = nullptr; // required
        AppNotifications* notifications = nullptr;           // none: no self-ticking
        VideoLibrary videos = VideoLibrary::standard();
    };

    OnboardingStepCardView(std::shared_ptr<OnboardingStepCardModel> model, int totalCards,
                           std::function<void(bool isDone)> cardCompletionHandler, Services services,
                           QWidget* parent = nullptr);
    ~OnboardingStepCardView() override;

    [[nodiscard]] OnboardingStepCardModel& model() const { return *m_model; }
    [[nodiscard]] StyledButton* actionButton() const { return m_button; }
    [[nodiscard]] SimpleCheckbox* checkbox() const { return m_checkbox; }
    [[nodiscard]] QLabel* titleLabel() const { return m_title; }
    [[nodiscard]] QLabel* counterLabel() const { return m_counter; }

    // Whether Tab reaches the card's button and checkbox: those of the card
    // in front only, the others lie behind it.
    void setInFront(bool inFront);
    // The button, else the checkbox; none on a card with neither.
    [[nodiscard]] QWidget* firstControl() const;

    // The button's action.
    void performAction();
    // Marks the card complete (unless the checkbox already toggled it) and
    // reports it after the delay.
    void completeCard(bool isDone, bool fromCheckbox);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::shared_ptr<OnboardingStepCardModel> m_model;
    std::function<void(bool)> m_completion;
    Services m_services;
    StyledButton* m_button = nullptr;
    SimpleCheckbox* m_checkbox = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_counter = nullptr;
};

} // namespace kavro
