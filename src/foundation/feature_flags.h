#pragma once

// Remotely switched behaviours: named boolean flags.
//
// A flag shows at once what is known locally (this session's answers, then the
// answer stored in the settings under the flag's own name, then its fallback)
// and is refreshed from the provider (the backend) in the background.
//
//   FeatureFlags flags(defaults);                 // composition root
//   flags.setProvider(backendProvider);           // before the first view with a flag
//   auto chat = flags.flag(FeatureFlagName::chatUsingCarbonInHybrid, true);
//   connect(chat.get(), &FeatureFlagValueObservable::flagValueChanged, …);

#include <QCoro/QCoroTask>
#include <QHash>
#include <QLatin1String>
#include <QObject>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace kavro {

class UserDefaults;

namespace FeatureFlagName {
inline constexpr QLatin1String chatAcrossSummariesEnabled{"chat_across_summaries_enabled"};
inline constexpr QLatin1String chatUsingCarbonInHybrid{"chat_using_carbon_in_hybrid"};
} // namespace FeatureFlagName

// Where flag values come from; answers nothing when it has no answer. Never throws.
class FeatureFlagProvider {
public:
    virtual ~FeatureFlagProvider() = default;
    [[nodiscard]] virtual QCoro::Task<std::optional<bool>> fetchFeatureFlag(QString key) = 0;
};

class FeatureFlagRepository final {
public:
    FeatureFlagRepository(std::shared_ptr<FeatureFlagProvider> provider, UserDefaults& defaults);

    // This session's answer, else a boolean stored under the name, else the fallback.
    [[nodiscard]] bool cachedValue(const QString& key, bool fallbackValue) const;
    // This session's answer without asking; otherwise the provider's answer, which is
    // stored and cached; the fallback (nothing stored) when the provider has none.
    [[nodiscard]] QCoro::Task<bool> fetchValue(QString key, bool fallbackValue);

private:
    std::shared_ptr<FeatureFlagProvider> m_provider;
    UserDefaults& m_defaults;
    mutable std::mutex m_mutex;
    QHash<QString, bool> m_sessionCache;
};

// The value a view reads and observes. Lives on the main thread.
class FeatureFlagValueObservable final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FeatureFlagValueObservable)
    Q_PROPERTY(bool flagValue READ flagValue NOTIFY flagValueChanged)

public:
    FeatureFlagValueObservable(QString key, bool fallbackValue, std::shared_ptr<FeatureFlagProvider> provider,
                               UserDefaults& defaults, QObject* parent = nullptr);

    [[nodiscard]] bool flagValue() const { return m_flagValue; }
    [[nodiscard]] const QString& key() const { return m_key; }

    // Publishes the locally known value, then updates it from the provider.
    void refresh();

signals:
    // Emitted every time the value is published, even with the same value.
    void flagValueChanged(bool value);

private:
    static QCoro::Task<void> update(QPointer<FeatureFlagValueObservable> self,
                                    std::shared_ptr<FeatureFlagRepository> repository, QString key, bool fallback);
    void publish(bool value);

    QString m_key;
    bool m_fallbackValue;
    bool m_flagValue = false;
    std::shared_ptr<FeatureFlagRepository> m_repository;
};

// The provider slot and the factory of flags; one instance at the composition root.
class FeatureFlags final {
public:
    explicit FeatureFlags(UserDefaults& defaults);

    void setProvider(std::shared_ptr<FeatureFlagProvider> provider);
    [[nodiscard]] std::shared_ptr<FeatureFlagProvider> provider() const;

    // A new observable with its own repository, refreshed at once. Each view keeps the
    // one it made for its lifetime. Without a provider the flag reads locally only.
    [[nodiscard]] std::shared_ptr<FeatureFlagValueObservable> flag(const QString& key, bool fallbackValue) const;

private:
    UserDefaults& m_defaults;
    std::shared_ptr<FeatureFlagProvider> m_provider;
};

} // namespace kavro
