// The session's expiry as the token route sends it and as the keyring keeps
// it: whole seconds are taken exactly, anything else leaves the session
// expired, so it is refreshed instead of trusted for ever.

#include "backend_test_fixture.h"

#include "backend/supabase_client.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace kavro::test {
namespace {

const QDateTime kNow = QDateTime::fromMSecsSinceEpoch(1'714'571'130'250, Qt::UTC);

enum class Expiry { at, never, expired };

struct ExpiryCase {
    const char* name;
    const char* members; // JSON members beside the tokens and the user
    Expiry expiry;
    QDateTime expiresAt; // when `expiry` is `at`
};

void PrintTo(const ExpiryCase& c, std::ostream* out) {
    *out << c.name;
}

BackendSession read(const char* members) {
    const QByteArray text = QByteArray(R"({"access_token":"access-1","refresh_token":"refresh-1",)") +
                            members + R"("user":{"id":")" + BackendTestServer::kUserID + R"("}})";
    return BackendSession::fromJson(QJsonDocument::fromJson(text).object(), kNow);
}

class SessionExpiry : public ::testing::TestWithParam<ExpiryCase> {};

TEST_P(SessionExpiry, IsReadExactlyOrRefusedAsExpired) {
    const ExpiryCase& c = GetParam();
    const BackendSession session = read(c.members);
    switch (c.expiry) {
    case Expiry::at:
        EXPECT_EQ(session.expiresAt, c.expiresAt);
        break;
    case Expiry::never:
        EXPECT_FALSE(session.expiresAt.isValid());
        EXPECT_FALSE(session.isExpired(kNow.addYears(100)));
        break;
    case Expiry::expired:
        EXPECT_TRUE(session.isExpired(kNow));
        break;
    }

    // The keyring's form reads back as the same expiry.
    const BackendSession stored = BackendSession::fromJson(session.toJson(), kNow.addDays(1));
    EXPECT_EQ(stored.toJson(), session.toJson());
    EXPECT_EQ(stored.isExpired(kNow), session.isExpired(kNow));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SessionExpiry,
    ::testing::Values(
        ExpiryCase{"atWholeSeconds", R"("expires_at":1714574730,)", Expiry::at,
                   QDateTime::fromSecsSinceEpoch(1'714'574'730, Qt::UTC)},
        ExpiryCase{"inWholeSeconds", R"("expires_in":3600,)", Expiry::at, kNow.addSecs(3600)},
        ExpiryCase{"atWrittenWithAFraction", R"("expires_at":1714574730.0,)", Expiry::at,
                   QDateTime::fromSecsSinceEpoch(1'714'574'730, Qt::UTC)},
        ExpiryCase{"atNullFallsBackToIn", R"("expires_at":null,"expires_in":60,)", Expiry::at,
                   kNow.addSecs(60)},
        ExpiryCase{"neither", "", Expiry::never, {}},
        ExpiryCase{"atBeyond64Bits", R"("expires_at":1e19,)", Expiry::expired, {}},
        ExpiryCase{"atBelow64Bits", R"("expires_at":-1e19,)", Expiry::expired, {}},
        ExpiryCase{"inBeyond64Bits", R"("expires_in":1e19,)", Expiry::expired, {}},
        ExpiryCase{"inBelow64Bits", R"("expires_in":-1e19,)", Expiry::expired, {}},
        ExpiryCase{"atLargestInteger", R"("expires_at":9223372036854775807,)", Expiry::expired, {}},
        ExpiryCase{"inLargestInteger", R"("expires_in":9223372036854775807,)", Expiry::expired, {}},
        ExpiryCase{"inFraction", R"("expires_in":1.5,)", Expiry::expired, {}},
        ExpiryCase{"atText", R"("expires_at":"1714574730",)", Expiry::expired, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BackendTest, AStoredSessionWhoseExpiryDoesNotFitIsRefreshed) {
    signIn();
    const QString stored = await(store.read(QStringLiteral("backend-session"))).value();
    static const QRegularExpression expiresAt(QStringLiteral(R"("expires_at":-?\d+)"));
    ASSERT_TRUE(stored.contains(expiresAt));
    await(store.write(QStringLiteral("backend-session"),
                      QString(stored).replace(expiresAt, QStringLiteral(R"("expires_at":1e19)"))));

    const std::unique_ptr<SupabaseClient> restarted = makeClient();
    const BackendSession session = await(restarted->session());
    EXPECT_EQ(server.requestsTo(QStringLiteral("/auth/v1/token")).size(), 2);
    EXPECT_FALSE(stored.contains(session.accessToken));
    EXPECT_FALSE(session.isExpired(QDateTime::currentDateTimeUtc()));
}

} // namespace
} // namespace kavro::test
