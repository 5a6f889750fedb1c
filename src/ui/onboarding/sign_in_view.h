#pragma once

// SignInView: the sign-in step of the onboarding window. The product logo,
// the tagline "No more prompting, only doing." (at most 576 wide) and the two
// sign-in buttons, Google first. A successful sign-in disables both buttons
// for good and advances the stage to the permissions step; a failed one
// leaves the page as it was (the view model posts the error pill) with a
// line under the buttons that says how it ended.
//
//   auto* page = new SignInView(new SignInViewModel(env), &stages, parent);
//
// From the press on, while the sign-in waits for the browser, a panel under
// the buttons shows that it waits (a busy indicator), the sign-in page's
// address (selectable, with "Copy Address"), to be opened by hand if no
// browser opened (it says so once the browser could not be opened), and
// "Cancel". Both buttons are disabled meanwhile, so one press starts one
// sign-in. The page tells its view model its window when it is shown.
//
// In a copy of Kavro without an account service the buttons give way to that
// sentence, what works without an account, and "Continue Without an
// Account", which advances the stage to the permissions step.
//
// What the user is to reach next (onboarding_step.h): "Continue Without an
// Account" where there is no account service, the waiting panel (with its
// "Cancel") while a sign-in waits, the buttons' row (its first button) otherwise.
// The buttons' glow falls below them: the step keeps room for it there.
//
// Main thread only.

#include "ui/onboarding/onboarding_step.h"
#include "ui/onboarding/sign_in_view_model.h"

#include <QCoro/QCoroTask>

#include <QPointer>

class QLabel;
class QLineEdit;
class QSpacerItem;

namespace kavro {

class AsyncButton;
class OnboardingStageModel;
class StyledButton;

class SignInView final : public OnboardingStep {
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
    // The panel shown while a sign-in waits, and its parts.
    [[nodiscard]] QWidget* waitingPanel() const { return m_waiting; }
    [[nodiscard]] QLabel* waitingText() const { return m_waitingText; }
    [[nodiscard]] QLabel* addressNote() const { return m_addressNote; }
    [[nodiscard]] QLineEdit* addressField() const { return m_address; }
    [[nodiscard]] StyledButton* copyAddressButton() const { return m_copyAddress; }
    [[nodiscard]] StyledButton* cancelButton() const { return m_cancel; }
    // How the last sign-in ended; hidden while there is nothing to say.
    [[nodiscard]] QLabel* endMessage() const { return m_endMessage; }
    // Without an account service: the note and its button (hidden otherwise).
    [[nodiscard]] QWidget* noAccountNote() const { return m_noAccount; }
    [[nodiscard]] StyledButton* continueWithoutAccountButton() const { return m_continue; }
    [[nodiscard]] bool goingToNextStage() const { return m_goingToNextStage; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    static QCoro::Task<void> press(QPointer<SignInView> view, SignInViewModel::Provider provider);
    QWidget* makeWaitingPanel();
    QWidget* makeNoAccountNote();
    void continueWithoutAccount();
    void refresh();

    SignInViewModel* m_model;
    QPointer<OnboardingStageModel> m_stages;
    AsyncButton* m_google;
    AsyncButton* m_apple;
    QLabel* m_tagline;
    QWidget* m_waiting = nullptr;
    QLabel* m_waitingText = nullptr;
    QLabel* m_addressNote = nullptr;
    QLineEdit* m_address = nullptr;
    StyledButton* m_copyAddress = nullptr;
    StyledButton* m_cancel = nullptr;
    QLabel* m_endMessage;
    QSpacerItem* m_glowRoom = nullptr; // in the step's layout
    QWidget* m_noAccount = nullptr;
    StyledButton* m_continue = nullptr;
    bool m_goingToNextStage = false;
};

} // namespace kavro
