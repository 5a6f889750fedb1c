// The feature-flag provider against the loopback backend's edge function.

#include "backend_test_fixture.h"

#include "backend/backend_texts.h"
#include "backend/supabase_feature_flag_provider.h"
#include "foundation/log.h"
#include "foundation/user_defaults.h"

#include <QJsonDocument>
#include <QTemporaryDir>

namespace kavro::test {
namespace {

using Answer = BackendTestServer::FunctionAnswer;

struct FlagCase {
    const char* name;
    Answer answer;
    std::optional<bool> expected;
    QString logLine; // empty: nothing logged
};

class FeatureFlagProviderTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        providerHolder = std::make_unique<SupabaseFeatureFlagProvider>(*backend);
    }
    std::unique_ptr<SupabaseFeatureFlagProvider> providerHolder;
    SupabaseFeatureFlagProvider& provider() { return *providerHolder; }
};

TEST_F(FeatureFlagProviderTest, AnswersTheBackendsValueAndLogsEachKindOfFailureOnce) {
    const FlagCase cases[] = {
        {"true", {200, R"({"value":true})"}, true, {}},
        {"false", {200, R"({"value":false})"}, false, {}},
        {"null", {200, R"({"value":null})"}, std::nullopt, {}},
        {"missing", {200, R"({})"}, std::nullopt, {}},
        {"not a boolean",
         {200, R"({"value":"yes"})"},
         std::nullopt,
         QStringLiteral(
             "[Supabase][SupabaseFeatureFlagProvider] Other error: The data couldn't be read because it "
             "isn't in the correct format: \"value\" is not a boolean.")},
        {"error status",
         {500, R"({"error":"boom"})"},
         std::nullopt,
         QStringLiteral("[Supabase][SupabaseFeatureFlagProvider] Function returned code 500 with response "
                        "{\"error\":\"boom\"}")},
        {"error status, body not UTF-8",
         {404, QByteArray("\xff\xfe\x80", 3)},
         std::nullopt,
         QStringLiteral("[Supabase][SupabaseFeatureFlagProvider] Function returned code 404 with response ")},
        {"relay error",
         {502, R"({})", true},
         std::nullopt,
         QStringLiteral("[Supabase][SupabaseFeatureFlagProvider] Relay error")},
    };
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.name);
        server.setFunctionAnswer(QString::fromLatin1(c.name), c.answer);
        LogCapture capture;
        EXPECT_EQ(await(provider().fetchFeatureFlag(QString::fromLatin1(c.name))), c.expected);
        if (c.logLine.isEmpty()) {
            EXPECT_TRUE(capture.messages().isEmpty());
        } else {
            EXPECT_EQ(capture.messages(), QStringList{c.logLine});
            EXPECT_EQ(capture.records().front().level, LogLevel::kFailure);
        }
    }
}

TEST_F(FeatureFlagProviderTest, SendsOnlyTheFlagNameAndRetriesNothing) {
    (void)await(provider().fetchFeatureFlag(QStringLiteral("chat_using_carbon_in_hybrid")));
    const auto calls = server.requestsTo(QStringLiteral("/functions/v1/get_feature_flag"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.first().method, QStringLiteral("POST"));
    EXPECT_EQ(
        QJsonDocument::fromJson(calls.first().body).object(),
        QJsonObject({{QStringLiteral("feature_flag_name"), QStringLiteral("chat_using_carbon_in_hybrid")}}));
    // Nobody signed in: the client key is the bearer.
    EXPECT_EQ(calls.first().headers.value(QStringLiteral("authorization")),
              QStringLiteral("Bearer ") + QString::fromLatin1(BackendTestServer::kClientKey));

    SupabaseClient nowhere({.projectURL = QStringLiteral("http://127.0.0.1:1"), .secrets = &store});
    SupabaseFeatureFlagProvider offline(nowhere);
    LogCapture capture;
    EXPECT_EQ(await(offline.fetchFeatureFlag(QStringLiteral("chat_across_summaries_enabled"))), std::nullopt);
    EXPECT_EQ(capture.countStartingWith(QString(BackendTexts::flagOtherError), LogLevel::kFailure), 1);
}

TEST_F(FeatureFlagProviderTest, TheRepositoryStoresWhatTheBackendSays) {
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("settings.json")));
    server.setFunctionAnswer(QStringLiteral("chat_across_summaries_enabled"), {200, R"({"value":true})"});
    FeatureFlagRepository repository(std::make_shared<SupabaseFeatureFlagProvider>(*backend), defaults);
    EXPECT_TRUE(await(repository.fetchValue(QStringLiteral("chat_across_summaries_enabled"), false)));
    EXPECT_TRUE(defaults.boolValue(QStringLiteral("chat_across_summaries_enabled")));
    // Unset on the backend: the fallback, nothing stored.
    EXPECT_TRUE(await(repository.fetchValue(QStringLiteral("chat_using_carbon_in_hybrid"), true)));
    EXPECT_FALSE(defaults.contains(QStringLiteral("chat_using_carbon_in_hybrid")));
}

} // namespace
} // namespace kavro::test
