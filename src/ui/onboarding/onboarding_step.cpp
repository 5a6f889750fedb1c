#include "ui/onboarding/onboarding_step.h"

namespace kavro {

OnboardingStep::OnboardingStep(QWidget* parent)
    : QWidget(parent) {}

OnboardingStep::~OnboardingStep() = default;

void OnboardingStep::setNextControl(QWidget* control) {
    if (control == m_nextControl)
        return;
    m_nextControl = control;
    if (control != nullptr)
        emit nextControlChanged(control);
}

} // namespace kavro
