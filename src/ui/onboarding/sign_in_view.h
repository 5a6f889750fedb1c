#pragma once

// SignInView: the sign-in step of the onboarding window. The product logo,
// the tagline "No more prompting, only doing." (at most 576 wide) and the two
// sign-in buttons, Google first. A successful sign-in disables both buttons
// for good and advances the stage to the permissions step; a failed one
// leaves the page as it was (the view model posts the error pill).
//
//   auto* page = new SignInView(new SignInViewModel(env), &stages, parent);
//
// Both buttons are disabled while a sign-in runs, so one press starts one
// sign-in. The page tells its view model its window when it is shown. When
// no browser could be opened, a note under the buttons gives the sign-in
// page's address (selectable, with a button that copies it) while the
// sign-in waits for it to be opened by hand.
//
// Main thread only.

#include "ui/onboarding/sign_in_view_model.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace kavro {

class AsyncButton;
class OnboardingStageModel;
class StyledButton;

class SignInView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SignInView)

public:
    static constexpr int kTaglineMaximumWidth = 576;

    // Takes `model` as a child.
    SignInView(SignInViewModel* model, OnboardingStageModel* stages, QWidget* parent = nullptr);
    ~SignInView() override;

    [[nodiscard]] SignInViewModel& model() const { return *m_model; }
    [[nodiscard]] AsyncButton* googleButton() const { return m_google; }
    [[nodiscard]] AsyncButton* appleButton() const { return m_apple; }
    [[nodiscard]] QLabel* tagline() const { return m_tagline; }
    // The note shown while the sign-in page must be opened by hand, and its parts.
    [[nodiscard]] QWidget* manualNote() const { return m_manualNote; }
    [[nodiscard]] QLineEdit* manualAddressField() const { return m_manualAddress; }
    [[nodiscard]] StyledButton* copyAddressButton() const { return m_copyAddress; }
    [[nodiscard]] bool goingToNextStage() const { return m_goingToNextStage; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    static QCoro::Task<void> press(QPointer<SignInView> view, SignInViewModel::Provider provider);
    void refresh();
    void showManualAddress();

    SignInViewModel* m_model;
    QPointer<OnboardingStageModel> m_stages;
    AsyncButton* m_google;
    AsyncButton* m_apple;
    QLabel* m_tagline;
    QWidget* m_manualNote;
    QLineEdit* m_manualAddress;
    StyledButton* m_copyAddress;
    bool m_goingToNextStage = false;
};

} // namespace kavro
