#include "foundation/feature_flags.h"

#include "foundation/user_defaults.h"

#include <QPointer>

namespace kavro {

namespace {

// Stands in while no provider is installed: every refresh keeps the local value.
class SilentProvider final : public FeatureFlagProvider {
public:
    QCoro::Task<std::optional<bool>> fetchFeatureFlag(QString) override { co_return std::nullopt; }
};

} // namespace

FeatureFlagRepository::FeatureFlagRepository(std::shared_ptr<FeatureFlagProvider> provider, UserDefaults& defaults)
    : m_provider(provider ? std::move(provider) : std::make_shared<SilentProvider>())
    , m_defaults(defaults) {}

bool FeatureFlagRepository::cachedValue(const QString& key, bool fallbackValue) const {
    {
        const std::lock_guard lock(m_mutex);
        const auto it = m_sessionCache.constFind(key);
        if (it != m_sessionCache.constEnd())
            return *it;
    }
    const QVariant stored = m_defaults.value(key);
    if (m_defaults.contains(key) && stored.typeId() == QMetaType::Bool)
        return stored.toBool();
    return fallbackValue;
}

QCoro::Task<bool> FeatureFlagRepository::fetchValue(QString key, bool fallbackValue) {
    {
        const std::lock_guard lock(m_mutex);
        const auto it = m_sessionCache.constFind(key);
        if (it != m_sessionCache.constEnd())
            co_return *it;
    }
    const std::optional<bool> answer = co_await m_provider->fetchFeatureFlag(key);
    if (!answer)
        co_return fallbackValue;
    m_defaults.setValue(key, *answer);
    {
        const std::lock_guard lock(m_mutex);
        m_sessionCache.insert(key, *answer);
    }
    co_return *answer;
}

FeatureFlagValueObservable::FeatureFlagValueObservable(QString key, bool fallbackValue,
                                                       std::shared_ptr<FeatureFlagProvider> provider,
                                                       UserDefaults& defaults, QObject* parent)
    : QObject(parent)
    , m_key(std::move(key))
    , m_fallbackValue(fallbackValue)
    , m_repository(std::make_shared<FeatureFlagRepository>(std::move(provider), defaults)) {}

void FeatureFlagValueObservable::refresh() {
    publish(m_repository->cachedValue(m_key, m_fallbackValue));
    update(QPointer(this), m_repository, m_key, m_fallbackValue);
}

QCoro::Task<void> FeatureFlagValueObservable::update(QPointer<FeatureFlagValueObservable> self,
                                                     std::shared_ptr<FeatureFlagRepository> repository, QString key,
                                                     bool fallback) {
    const bool value = co_await repository->fetchValue(key, fallback);
    if (self && value != self->m_flagValue)
        self->publish(value);
}

void FeatureFlagValueObservable::publish(bool value) {
    m_flagValue = value;
    emit flagValueChanged(value);
}

FeatureFlags::FeatureFlags(UserDefaults& defaults)
    : m_defaults(defaults) {}

void FeatureFlags::setProvider(std::shared_ptr<FeatureFlagProvider> provider) {
    m_provider = std::move(provider);
}

std::shared_ptr<FeatureFlagProvider> FeatureFlags::provider() const {
    return m_provider;
}

std::shared_ptr<FeatureFlagValueObservable> FeatureFlags::flag(const QString& key, bool fallbackValue) const {
    auto observable = std::make_shared<FeatureFlagValueObservable>(key, fallbackValue, m_provider, m_defaults);
    observable->refresh();
    return observable;
}

} // namespace kavro
