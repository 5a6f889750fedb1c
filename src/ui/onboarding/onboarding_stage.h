#pragma once

// The five onboarding stages a new user goes through before the dashboard,
// and the one object that holds the current stage for the window.
//
//   OnboardingStageModel stages({.defaults = &defaults, .analytics = &analytics, .notifications = &notes});
//   if (stages.stage() <= OnboardingStage::integrationPermissions) showOnboarding();
//   stages.advance();   // sends "finishedOnboardingStage" {"stage": n}, stores n + 1
//
// Stored form: the stage's number under "onboardingStageBeta". A missing key
// or a number outside 0 to 4 reads as productFeature. Every change is written
// back at once and the store flushed, so a crash never loses a finished step.
// A sign-out ("notification_sign_out") returns the model to productFeature.
//
// Main thread only.

#include <QObject>

#include <optional>

namespace kavro {

class AnalyticsClient;
class AppNotifications;
class UserDefaults;

enum class OnboardingStage : int {
    productFeature = 0,         // the product overview page
    signIn = 1,                 // the sign-in step
    integrationPermissions = 2, // the permissions step
    cardOnboardingStage = 3,    // the tutorial cards
    completed = 4,              // the dashboard
};

[[nodiscard]] constexpr int rawValue(OnboardingStage stage) {
    return static_cast<int>(stage);
}
// The stage with that number; none outside 0 to 4.
[[nodiscard]] std::optional<OnboardingStage> onboardingStageFromRawValue(qint64 raw);
// The stage after `stage`; completed stays completed.
[[nodiscard]] OnboardingStage nextStage(OnboardingStage stage);

class OnboardingStageModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OnboardingStageModel)

public:
    struct Environment {
        UserDefaults* defaults = nullptr;          // required
        AnalyticsClient* analytics = nullptr;      // none: no events
        AppNotifications* notifications = nullptr; // none: sign-outs are not heard
    };

    explicit OnboardingStageModel(Environment environment, QObject* parent = nullptr);
    ~OnboardingStageModel() override;

    [[nodiscard]] OnboardingStage stage() const { return m_stage; }
    // Sends "finishedOnboardingStage" with the stage being left, then moves on one stage.
    void advance();
    // Back to the product overview (a sign-out), without an event.
    void reset();

signals:
    void stageChanged(kavro::OnboardingStage stage);

private:
    void store(OnboardingStage stage);

    Environment m_environment;
    OnboardingStage m_stage = OnboardingStage::productFeature;
};

} // namespace kavro
