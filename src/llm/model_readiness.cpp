#include "llm/model_readiness.h"

#include "foundation/detached_work.h"
#include "foundation/settings_keys.h"
#include "foundation/user_defaults.h"
#include "llm/language_model_factory.h"

namespace kavro {

ModelReadiness::ModelReadiness(std::shared_ptr<const LanguageModelFactory> factory, UserDefaults& defaults,
                               QObject* parent)
    : QObject(parent)
    , m_factory(std::move(factory)) {
    connect(&defaults, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == SettingsKey::openAIMode || key == SettingsKey::onDeviceProcessing ||
            key == SettingsKey::currentModel || key == SettingsKey::openAIBaseURL)
            refresh();
    });
}

ModelReadiness::~ModelReadiness() = default;

QString ModelReadiness::sentence() const {
    return m_missing ? ModelUnavailableError::sentence(*m_missing) : QString();
}

void ModelReadiness::refresh() {
    startDetached(check(QPointer<ModelReadiness>(this), ++m_generation));
}

QCoro::Task<void> ModelReadiness::check(QPointer<ModelReadiness> self, quint64 generation) {
    if (!self)
        co_return;
    // Held across the wait: the readiness may go while the keyring answers.
    const std::shared_ptr<const LanguageModelFactory> factory = self->m_factory;
    std::optional<ModelUnavailableCase> missing;
    try {
        co_await factory->ensureUsable();
    } catch (const ModelUnavailableError& unavailable) {
        missing = unavailable.errorCase();
    } catch (...) {
        co_return; // not known better than before
    }
    if (self)
        self->answer(generation, missing);
}

void ModelReadiness::answer(quint64 generation, std::optional<ModelUnavailableCase> missing) {
    if (generation != m_generation)
        return; // a newer check is under way
    const bool differs = !m_known || missing != m_missing;
    m_known = true;
    m_missing = missing;
    if (differs)
        emit changed();
}

} // namespace kavro
