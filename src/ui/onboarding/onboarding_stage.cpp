#include "ui/onboarding/onboarding_stage.h"

#include "backend/analytics_client.h"
#include "foundation/app_notifications.h"
#include "foundation/settings_keys.h"
#include "foundation/user_defaults.h"
#include "ui/onboarding/onboarding_texts.h"

#include <QJsonObject>

namespace kavro {

std::optional<OnboardingStage> onboardingStageFromRawValue(qint64 raw) {
    if (raw < rawValue(OnboardingStage::productFeature) || raw > rawValue(OnboardingStage::completed))
        return std::nullopt;
    return static_cast<OnboardingStage>(raw);
}

OnboardingStage nextStage(OnboardingStage stage) {
    if (stage == OnboardingStage::completed)
        return stage;
    return static_cast<OnboardingStage>(rawValue(stage) + 1);
}

OnboardingStageModel::OnboardingStageModel(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(environment) {
    Q_ASSERT(m_environment.defaults != nullptr);
    const QVariant stored = m_environment.defaults->value(ViewKey::onboardingStageBeta);
    bool isNumber = false;
    const qint64 raw = stored.toLongLong(&isNumber);
    m_stage = (stored.isValid() && isNumber ? onboardingStageFromRawValue(raw) : std::nullopt)
                  .value_or(OnboardingStage::productFeature);
    if (m_environment.notifications != nullptr)
        m_environment.notifications->observe(QString::fromLatin1(AppNotificationName::signOut), this,
                                             [this](const QVariant&) { reset(); });
}

OnboardingStageModel::~OnboardingStageModel() = default;

void OnboardingStageModel::advance() {
    if (m_environment.analytics != nullptr)
        m_environment.analytics->capture(
            OnboardingTexts::finishedOnboardingStageEvent.toString(),
            QJsonObject{{OnboardingTexts::stageProperty.toString(), rawValue(m_stage)}});
    store(nextStage(m_stage));
}

void OnboardingStageModel::reset() {
    store(OnboardingStage::productFeature);
}

void OnboardingStageModel::store(OnboardingStage stage) {
    const bool changed = stage != m_stage;
    m_stage = stage;
    m_environment.defaults->setValue(ViewKey::onboardingStageBeta, rawValue(stage));
    m_environment.defaults->sync();
    if (changed)
        emit stageChanged(stage);
}

} // namespace kavro
