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
// sign-in. The page tells its view model its window when it is shown.
//
// Main thread only.

#include "ui/onboarding/sign_in_view_model.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

class QLabel;

namespace kavro {

class AsyncButton;
class OnboardingStageModel;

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
    [[nodiscard]] bool goingToNextStage() const { return m_goingToNextStage; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    static QCoro::Task<void> press(QPointer<SignInView> view, SignInViewModel::Provider provider);
    void refresh();

    SignInViewModel* m_model;
    QPointer<OnboardingStageModel> m_stages;
    AsyncButton* m_google;
    AsyncButton* m_apple;
    QLabel* m_tagline;
    bool m_goingToNextStage = false;
};

} // namespace kavro
