#pragma once

// OnboardingStep: a step of the onboarding window (the sign-in step, the
// permissions step) that names what the user is to reach next: the button
// that leads on, or the part of the step that now asks for the user. The
// window keeps it in view where a small screen put it under the fold, so no
// step is left with its way on below the window's edge.
//
//   class SignInView final : public OnboardingStep { ... setNextControl(m_continue); ... };
//   connect(step, &OnboardingStep::nextControlChanged, ...);
//
// Main thread only.

#include <QPointer>
#include <QWidget>

namespace kavro {

class OnboardingStep : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OnboardingStep)

public:
    ~OnboardingStep() override;

    // What the user is to reach next, a widget of the step; null: nothing yet.
    [[nodiscard]] QWidget* nextControl() const { return m_nextControl; }

signals:
    // What the user is to reach next changed to `control` (never null).
    void nextControlChanged(QWidget* control);

protected:
    explicit OnboardingStep(QWidget* parent = nullptr);
    // Says what the user is to reach next; only a change is announced.
    void setNextControl(QWidget* control);

private:
    QPointer<QWidget> m_nextControl;
};

} // namespace kavro
