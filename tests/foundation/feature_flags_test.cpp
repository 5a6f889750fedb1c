#include "foundation/feature_flags.h"
#include "foundation/user_defaults.h"

#include "support/test_support.h"

#include <QCoro/QCoroTimer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kavro;
using kavro::test::await;
using kavro::test::waitUntil;

namespace {

class ScriptedProvider final : public FeatureFlagProvider {
public:
    explicit ScriptedProvider(std::optional<bool> answer)
        : m_answer(answer) {}
    QCoro::Task<std::optional<bool>> fetchFeatureFlag(QString key) override {
        ++calls;
        lastKey = key;
        co_await QCoro::sleepFor(std::chrono::milliseconds(1)); // answers later, like a network call
        co_return m_answer;
    }
    int calls = 0;
    QString lastKey;

private:
    std::optional<bool> m_answer;
};

class FeatureFlagsTest : public ::testing::Test {
protected:
    QTemporaryDir m_dir;
    UserDefaults m_defaults{m_dir.filePath("settings.json")};
    const QString m_key = FeatureFlagName::chatUsingCarbonInHybrid;
};

TEST_F(FeatureFlagsTest, FreshInstallShowsFallbackThenTheAnswerAndStoresIt) {
    FeatureFlags flags(m_defaults);
    flags.setProvider(std::make_shared<ScriptedProvider>(false));
    auto flag = flags.flag(m_key, true);
    EXPECT_TRUE(flag->flagValue());
    waitUntil([&] { return !flag->flagValue(); });
    const QVariant stored = m_defaults.value(m_key);
    EXPECT_EQ(stored.typeId(), QMetaType::Bool);
    EXPECT_FALSE(stored.toBool());
}

TEST_F(FeatureFlagsTest, NextLaunchShowsTheStoredAnswerThenFallbackWhenProviderIsSilent) {
    m_defaults.setValue(m_key, false);
    FeatureFlags flags(m_defaults);
    flags.setProvider(std::make_shared<ScriptedProvider>(std::nullopt));
    auto flag = flags.flag(m_key, true);
    EXPECT_FALSE(flag->flagValue());
    waitUntil([&] { return flag->flagValue(); });
    EXPECT_FALSE(m_defaults.boolValue(m_key)); // the stored answer stays
}

TEST_F(FeatureFlagsTest, SameAnswerAsStoredPublishesOnce) {
    m_defaults.setValue(m_key, false);
    auto provider = std::make_shared<ScriptedProvider>(false);
    FeatureFlagValueObservable flag(m_key, true, provider, m_defaults);
    QSignalSpy spy(&flag, &FeatureFlagValueObservable::flagValueChanged);
    flag.refresh();
    waitUntil([&] { return provider->calls == 1; });
    kavro::test::processEventsFor(std::chrono::milliseconds(20));
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(FeatureFlagsTest, NonBooleanStoredValueIsIgnored) {
    m_defaults.setValue(m_key, QStringLiteral("false"));
    FeatureFlagRepository repository(nullptr, m_defaults);
    EXPECT_TRUE(repository.cachedValue(m_key, true));
}

TEST_F(FeatureFlagsTest, SessionCacheAnswersWithoutAskingAgain) {
    auto provider = std::make_shared<ScriptedProvider>(false);
    FeatureFlagRepository repository(provider, m_defaults);
    EXPECT_FALSE(await(repository.fetchValue(m_key, true)));
    EXPECT_FALSE(await(repository.fetchValue(m_key, true)));
    EXPECT_EQ(provider->calls, 1);
    EXPECT_EQ(provider->lastKey, m_key);
    // A new repository starts empty and asks again.
    FeatureFlagRepository next(provider, m_defaults);
    EXPECT_FALSE(next.cachedValue(m_key, true)); // from the store
    (void)await(next.fetchValue(m_key, true));
    EXPECT_EQ(provider->calls, 2);
}

TEST_F(FeatureFlagsTest, AFlagOutlivedByItsRefreshIsNotTouched) {
    auto provider = std::make_shared<ScriptedProvider>(false);
    {
        FeatureFlags flags(m_defaults);
        flags.setProvider(provider);
        auto flag = flags.flag(m_key, true);
    }
    waitUntil([&] { return m_defaults.contains(m_key); });
    EXPECT_EQ(provider->calls, 1);
}

} // namespace
