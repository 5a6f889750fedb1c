// Whether a model can take a summary, as the views that warn before
// anything fails see it: the real factory, keyring and settings, followed
// as the user sets them up; and, with a factory whose checks the test
// releases in any order, that the newest check's answer is the one kept.

#include "foundation/secret_store.h"
#include "foundation/settings_keys.h"
#include "foundation/user_defaults.h"
#include "llm/hosted_chat_client.h"
#include "llm/language_model_factory.h"
#include "llm/llm_errors.h"
#include "llm/local_server_status.h"
#include "llm/model_readiness.h"
#include "llm/standard_language_model_factory.h"
#include "support/test_support.h"
#include "test_system_information.h"

#include <QCoro/QCoroSignal>

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>

namespace kavro {
namespace {

class ModelReadinessTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_environmentKey = qgetenv("KAVRO_OPENAI_API_KEY");
        qunsetenv("KAVRO_OPENAI_API_KEY");
        defaults.registerAppDefaults();
        server->setServerInstalled(false);
    }
    void TearDown() override {
        if (!m_environmentKey.isEmpty())
            qputenv("KAVRO_OPENAI_API_KEY", m_environmentKey);
    }

    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("settings.json"))};
    const test::TestSystemInformation system{16};
    MemorySecretStore store;
    std::shared_ptr<ServiceKeyCache> key = std::make_shared<ServiceKeyCache>(store, ServiceKey::openAI);
    std::shared_ptr<LocalServerStatus> server = std::make_shared<LocalServerStatus>(24445);

private:
    QByteArray m_environmentKey;
};

// A new user: the hosted service without a key. Each step of setting a model
// up is followed without anyone asking: a server of the user's own (which
// may want no key), back to the public service, a key kept, this computer
// without a server program.
TEST_F(ModelReadinessTest, FollowsTheUserSettingAModelUp) {
    ModelReadiness readiness(std::make_shared<StandardLanguageModelFactory>(system, defaults, key, server),
                             defaults);
    readiness.refresh();
    test::waitUntil([&] { return readiness.isKnown(); });
    EXPECT_EQ(readiness.missing(), ModelUnavailableCase::hostedKeyMissing);
    EXPECT_EQ(readiness.sentence(), ModelUnavailableError::sentence(ModelUnavailableCase::hostedKeyMissing));

    QSignalSpy changed(&readiness, &ModelReadiness::changed);
    defaults.setValue(SettingsKey::openAIBaseURL, QStringLiteral("http://127.0.0.1:8080/v1"));
    test::waitUntil([&] { return !readiness.missing(); });
    EXPECT_TRUE(readiness.sentence().isEmpty());
    EXPECT_EQ(changed.size(), 1);

    defaults.removeValue(SettingsKey::openAIBaseURL);
    test::waitUntil([&] { return readiness.missing().has_value(); });
    test::await(key->store(QStringLiteral("sk-kept")));
    readiness.refresh();
    test::waitUntil([&] { return !readiness.missing(); });

    test::await(key->store(std::nullopt));
    defaults.setOpenAIMode(false);
    defaults.setCurrentModel(7);
    test::waitUntil([&] { return readiness.missing() == ModelUnavailableCase::localServerMissing; });
    EXPECT_EQ(changed.size(), 4) << "one signal for each new answer";
}

// Holds a check back until the test opens it. (QCoro's wait for a signal
// takes every argument of the signal, so it is never a private one: Qt passes
// no QPrivateSignal, and the wait would bind a reference to nothing.)
class Gate final : public QObject {
    Q_OBJECT

public:
    void open() { emit opened(); }

signals:
    void opened();
};

// Answers each check when the test says, in any order.
class GatedFactory final : public LanguageModelFactory {
public:
    struct Check {
        std::optional<ModelUnavailableCase> missing;
        std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    };

    [[nodiscard]] std::shared_ptr<LanguageModel> makeLanguageModel(QString, QString) const override {
        return nullptr;
    }
    [[nodiscard]] std::shared_ptr<LanguageModel> makeLanguageModel(QString) const override { return nullptr; }
    [[nodiscard]] std::shared_ptr<LanguageModel> makeLanguageModel() const override { return nullptr; }
    [[nodiscard]] QCoro::Task<void> ensureUsable() const override {
        auto check = std::make_shared<Check>(Check{next});
        checks.push_back(check);
        co_await qCoro(check->gate.get(), &Gate::opened);
        if (check->missing)
            throw ModelUnavailableError(*check->missing);
    }
    // Lets check `index` (in the order they began) answer.
    void release(std::size_t index) const { checks.at(index)->gate->open(); }

    std::optional<ModelUnavailableCase> next;
    mutable std::deque<std::shared_ptr<Check>> checks;
};

TEST_F(ModelReadinessTest, AnAnswerOverTakenByANewerCheckIsDropped) {
    auto factory = std::make_shared<GatedFactory>();
    factory->next = ModelUnavailableCase::hostedKeyMissing;
    ModelReadiness readiness(factory, defaults);
    readiness.refresh();
    factory->next = std::nullopt;
    readiness.refresh(); // the key was kept meanwhile
    ASSERT_EQ(factory->checks.size(), 2U);
    EXPECT_FALSE(readiness.isKnown());
    EXPECT_FALSE(readiness.missing()) << "nothing is said before the first answer";

    factory->release(1);
    test::waitUntil([&] { return readiness.isKnown(); });
    EXPECT_FALSE(readiness.missing());
    factory->release(0); // the older check, answered late, says nothing new
    test::processEventsFor(std::chrono::milliseconds(0));
    EXPECT_FALSE(readiness.missing());
}

} // namespace
} // namespace kavro

#include "model_readiness_test.moc"
