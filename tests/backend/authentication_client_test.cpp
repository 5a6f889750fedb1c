// Sign-in end to end against the loopback backend, the test playing the
// browser and the desktop's scheme handler; session, sign-out, deletion.

#include "backend_test_fixture.h"

#include "backend/backend_errors.h"
#include "backend/backend_texts.h"
#include "foundation/log.h"
#include "llm/network_error.h"

#include <QUrlQuery>

#include <gmock/gmock.h>

namespace kavro::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

SignInEndedError::Reason endReason(const std::function<void()>& action) {
    try {
        action();
    } catch (const SignInEndedError& error) {
        return error.reason();
    }
    ADD_FAILURE() << "the sign-in did not end with SignInEndedError";
    return SignInEndedError::Reason::refusedByProvider;
}

void expectNoSecretsLogged(const LogCapture& capture) {
    for (const QString& message : capture.messages()) {
        EXPECT_THAT(message.toStdString(), Not(HasSubstr("access-")));
        EXPECT_THAT(message.toStdString(), Not(HasSubstr("refresh-")));
        EXPECT_THAT(message.toStdString(), Not(HasSubstr("code=")));
        EXPECT_THAT(message.toStdString(), Not(HasSubstr(BackendTestServer::kClientKey)));
    }
}

struct ProviderCase {
    const char* provider;
    std::function<QCoro::Task<void>(AuthenticationClient&)> signIn;
};

class SignInByProvider : public BackendTest, public ::testing::WithParamInterface<ProviderCase> {};

TEST_P(SignInByProvider, BrowserRoundTripMakesTheSessionCurrentAndKeepsItInTheKeyring) {
    LogCapture capture;
    await(GetParam().signIn(*auth));

    ASSERT_EQ(browser.opened.size(), 1);
    const QUrl authorize = browser.opened.first();
    EXPECT_EQ(authorize.path(), QStringLiteral("/auth/v1/authorize"));
    const QUrlQuery query(authorize);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("provider")), QString::fromLatin1(GetParam().provider));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("s256"));
    EXPECT_FALSE(query.hasQueryItem(QStringLiteral("scopes")));
    const QUrl redirect(query.queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded));
    EXPECT_EQ(redirect.scheme(), QStringLiteral("kavro"));
    EXPECT_TRUE(QUrlQuery(redirect).hasQueryItem(QStringLiteral("state")));

    const BackendSession session = await(auth->getSession());
    EXPECT_EQ(session.user.idText(), QString::fromLatin1(BackendTestServer::kUserID).toUpper());
    const std::optional<QString> stored = await(store.read(QStringLiteral("backend-session")));
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(stored->contains(session.accessToken));
    EXPECT_FALSE(auth->isSigningIn());
    expectNoSecretsLogged(capture);

    // After a restart the session comes back from the keyring.
    const auto restarted = makeClient();
    EXPECT_EQ(await(restarted->session()).accessToken, session.accessToken);
    EXPECT_EQ(await(restarted->user()).id, session.user.id);
}

INSTANTIATE_TEST_SUITE_P(
    Providers, SignInByProvider,
    ::testing::Values(ProviderCase{"google", [](AuthenticationClient& c) { return c.signInWithGoogle(); }},
                      ProviderCase{"apple", [](AuthenticationClient& c) { return c.signInWithApple(); }}),
    [](const auto& info) { return std::string(info.param.provider); });

TEST_F(BackendTest, CallbacksThatDoNotMatchThePendingSignInAreRefused) {
    LogCapture capture;
    EXPECT_FALSE(auth->handleCallback(QUrl(QStringLiteral("kavro://auth-callback?state=x&code=y"))));

    // The browser first delivers forgeries, then the real answer.
    browser.onOpen = [this](const QUrl& url) {
        QTimer::singleShot(0, [this, url] {
            const QUrl genuine = followAuthorize(url);
            QUrl wrongState = genuine;
            QUrlQuery query(genuine);
            query.removeAllQueryItems(QStringLiteral("state"));
            query.addQueryItem(QStringLiteral("state"), QStringLiteral("forged"));
            wrongState.setQuery(query);
            QUrl otherHost = genuine;
            otherHost.setHost(QStringLiteral("elsewhere"));
            EXPECT_FALSE(auth->handleCallback(wrongState));
            EXPECT_FALSE(auth->handleCallback(otherHost));
            EXPECT_TRUE(auth->isSigningIn());
            EXPECT_TRUE(forwardSignInCallback(socketName, genuine));
        });
    };
    signIn();
    EXPECT_EQ(capture.count(QString(BackendTexts::refusedCallback), LogLevel::kRecoverable), 3);
    EXPECT_NO_THROW(await(auth->getSession()));
}

TEST_F(BackendTest, SignInsThatEndWithoutASessionSayWhy) {
    // The user says no at the provider.
    server.setUserDenies(true);
    EXPECT_EQ(endReason([&] { signIn(); }), SignInEndedError::Reason::cancelled);
    server.setUserDenies(false);

    // The app cancels while the browser is open.
    browser.onOpen = [this](const QUrl&) { QTimer::singleShot(0, [this] { auth->cancelSignIn(); }); };
    EXPECT_EQ(endReason([&] { signIn(); }), SignInEndedError::Reason::cancelled);

    EXPECT_THROW(await(auth->getSession()), SessionMissingError);
    EXPECT_FALSE(auth->isSigningIn());
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/auth/v1/token")).isEmpty());
}

// No browser opens (none set, a broken one): the sign-in says so with the
// page to open by hand, and goes on waiting for the answer from there. The
// log names the page without its query (its state and challenge).
TEST_F(BackendTest, WithoutABrowserTheSignInWaitsForThePageOpenedByHand) {
    LogCapture capture;
    browser.succeeds = false;
    QList<QUrl> shown;
    QObject::connect(auth.get(), &AuthenticationClient::browserUnavailable, auth.get(),
                     [&shown](const QUrl& address) { shown.append(address); });
    auto signingIn = auth->signInWithGoogle();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.front(), browser.opened.last());
    EXPECT_TRUE(QUrlQuery(shown.front()).hasQueryItem(QStringLiteral("code_challenge")));
    EXPECT_TRUE(auth->isSigningIn()) << "the page opened by hand can still answer";
    const QStringList lines = capture.messages().filter(QString(BackendTexts::browserNotOpened));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.front().endsWith(shown.front().toString(QUrl::RemoveQuery)));
    EXPECT_FALSE(lines.front().contains(u'?'));

    // The user opens the page in a browser of their own.
    EXPECT_TRUE(forwardSignInCallback(socketName, followAuthorize(shown.front())));
    EXPECT_NO_THROW(await(std::move(signingIn)));
    EXPECT_NO_THROW(await(auth->getSession()));
    expectNoSecretsLogged(capture);
}

TEST_F(BackendTest, AnAbandonedSignInTimesOut) {
    LogCapture capture;
    AuthenticationClient shortLived(
        {.backend = backend.get(), .browser = &browser, .signInTimeout = std::chrono::milliseconds(150)});
    browser.onOpen = nullptr; // the user walks away from the browser
    EXPECT_EQ(endReason([&] { await(shortLived.signInWithApple()); }), SignInEndedError::Reason::timedOut);
    EXPECT_FALSE(shortLived.isSigningIn());
    EXPECT_TRUE(capture.contains(QString(BackendTexts::signInTimedOut), LogLevel::kRecoverable));
}

TEST_F(BackendTest, ANewSignInReplacesOneStillInFlight) {
    browser.onOpen = nullptr;
    auto first = std::make_shared<std::optional<SignInEndedError::Reason>>();
    auto runFirst = [](AuthenticationClient* client,
                       std::shared_ptr<std::optional<SignInEndedError::Reason>> out) -> QCoro::Task<void> {
        try {
            co_await client->signInWithGoogle();
        } catch (const SignInEndedError& error) {
            *out = error.reason();
        }
    };
    auto firstTask = runFirst(auth.get(), first);
    ASSERT_TRUE(auth->isSigningIn());
    const QUrl firstAuthorize = browser.opened.last();

    browser.onOpen = [this](const QUrl& url) {
        QTimer::singleShot(
            0, [this, url] { EXPECT_TRUE(forwardSignInCallback(socketName, followAuthorize(url))); });
    };
    signIn();
    ASSERT_TRUE(first->has_value());
    EXPECT_EQ(**first, SignInEndedError::Reason::cancelled);
    // The first sign-in's answer arriving late is not taken.
    EXPECT_FALSE(auth->handleCallback(followAuthorize(firstAuthorize)));
    EXPECT_NO_THROW(await(auth->getSession()));
}

TEST_F(BackendTest, ASignInThatFailsAtOnceAfterReplacingOneInFlightEndsBoth) {
    // Both sign-ins settle before the first one's wait resumes: each must end once, with its own reason.
    browser.onOpen = nullptr;
    using Outcome = std::shared_ptr<std::optional<SignInEndedError::Reason>>;
    auto run = [](AuthenticationClient* client, Outcome out) -> QCoro::Task<void> {
        try {
            co_await client->signInWithGoogle();
        } catch (const SignInEndedError& error) {
            *out = error.reason();
        }
    };
    const Outcome first = std::make_shared<std::optional<SignInEndedError::Reason>>();
    const Outcome second = std::make_shared<std::optional<SignInEndedError::Reason>>();
    auto firstTask = run(auth.get(), first);
    ASSERT_TRUE(auth->isSigningIn());
    // The second ends as soon as its page is handed to the browser.
    browser.onOpen = [this](const QUrl&) { auth->cancelSignIn(); };
    auto secondTask = run(auth.get(), second);
    test::waitUntil([&] { return first->has_value() && second->has_value(); });
    EXPECT_EQ(**first, SignInEndedError::Reason::cancelled);
    EXPECT_EQ(**second, SignInEndedError::Reason::cancelled);
    EXPECT_FALSE(auth->isSigningIn());
}

TEST_F(BackendTest, ACallbackThatCannotBecomeASessionFailsTheSignIn) {
    struct Case {
        const char* name;
        std::function<QUrl(QUrl)> tamper;
        std::function<void(const std::exception_ptr&)> check;
    };
    const Case cases[] = {
        {"no code",
         [](QUrl url) {
             QUrlQuery query(url);
             query.removeAllQueryItems(QStringLiteral("code"));
             url.setQuery(query);
             return url;
         },
         [](const std::exception_ptr& error) {
             try {
                 std::rethrow_exception(error);
             } catch (const AuthenticationClient::ACError& e) {
                 EXPECT_EQ(e.errorPrefix(), 220);
                 EXPECT_EQ(e.errorCode(), 4);
             }
         }},
        {"unknown code",
         [](QUrl url) {
             QUrlQuery query(url);
             query.removeAllQueryItems(QStringLiteral("code"));
             query.addQueryItem(QStringLiteral("code"), QStringLiteral("not-issued"));
             url.setQuery(query);
             return url;
         },
         [](const std::exception_ptr& error) {
             try {
                 std::rethrow_exception(error);
             } catch (const BackendHTTPError& e) {
                 EXPECT_EQ(e.status(), 400);
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        browser.onOpen = [this, &c](const QUrl& url) {
            QTimer::singleShot(0, [this, url, &c] {
                EXPECT_TRUE(forwardSignInCallback(socketName, c.tamper(followAuthorize(url))));
            });
        };
        std::exception_ptr error;
        try {
            signIn();
        } catch (...) {
            error = std::current_exception();
        }
        ASSERT_TRUE(error);
        c.check(error);
        EXPECT_THROW(await(auth->getSession()), SessionMissingError);
    }
}

TEST_F(BackendTest, SignOutEndsEverySessionAndAlwaysDropsTheLocalOne) {
    signIn();
    const QString token = await(auth->getSession()).accessToken;
    await(auth->signOut());
    const auto logouts = server.requestsTo(QStringLiteral("/auth/v1/logout"));
    ASSERT_EQ(logouts.size(), 1);
    EXPECT_EQ(logouts.first().query, QStringLiteral("scope=global"));
    EXPECT_EQ(logouts.first().headers.value(QStringLiteral("authorization")),
              QStringLiteral("Bearer ") + token);
    EXPECT_EQ(server.liveSessionCount(), 0);
    EXPECT_THROW(await(auth->getSession()), SessionMissingError);
    EXPECT_FALSE(await(store.read(QStringLiteral("backend-session"))).has_value());

    // The backend fails: the caller hears of it, the local session is gone all the same.
    signIn();
    server.failPath(QStringLiteral("/auth/v1/logout"), 500, R"({"msg":"Internal error"})");
    EXPECT_THROW(await(auth->signOut()), BackendHTTPError);
    EXPECT_THROW(await(auth->getSession()), SessionMissingError);
    EXPECT_FALSE(await(store.read(QStringLiteral("backend-session"))).has_value());
    EXPECT_THROW(await(makeClient()->session()), SessionMissingError);
}

TEST_F(BackendTest, DeleteUserCallsTheProcedureWithNoParametersAndKeepsTheSession) {
    signIn();
    await(auth->deleteUser());
    const auto calls = server.requestsTo(QStringLiteral("/rest/v1/rpc/delete_user"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.first().body, QByteArrayLiteral("{}"));
    EXPECT_EQ(calls.first().headers.value(QStringLiteral("apikey")),
              QString::fromLatin1(BackendTestServer::kClientKey));
    EXPECT_NO_THROW(await(auth->getSession()));
}

TEST_F(BackendTest, AnExpiredSessionIsRefreshedAndARevokedOneIsGone) {
    server.setTokenLifetime(-10);
    signIn();
    const QString first = await(store.read(QStringLiteral("backend-session"))).value();
    server.setTokenLifetime(3600);
    const BackendSession refreshed = await(auth->getSession());
    EXPECT_FALSE(first.contains(refreshed.accessToken));
    EXPECT_EQ(server.requestsTo(QStringLiteral("/auth/v1/token")).size(), 2);

    // Signed out elsewhere: the refresh token is refused, nobody is signed in here.
    server.setTokenLifetime(-10);
    signIn();
    server.failPath(QStringLiteral("/auth/v1/token"), 400, R"({"error":"invalid_grant"})");
    EXPECT_THROW(await(auth->getSession()), SessionMissingError);
    EXPECT_FALSE(await(store.read(QStringLiteral("backend-session"))).has_value());
}

TEST_F(BackendTest, RequestsFailClearlyWithoutAKeyOrAServer) {
    MemorySecretStore empty;
    SupabaseClient keyless({.projectURL = server.baseURL(), .secrets = &empty});
    EXPECT_THROW(await(keyless.rpc(QStringLiteral("join_smart_tasks_waitlist"), {})),
                 BackendConfigurationError);

    SupabaseClient badURL({.projectURL = QStringLiteral("file:///etc"), .secrets = &store});
    EXPECT_THROW(await(badURL.invokeFunction(QStringLiteral("get_feature_flag"), "{}")),
                 BackendConfigurationError);

    SupabaseClient nowhere({.projectURL = QStringLiteral("http://127.0.0.1:1"), .secrets = &store});
    EXPECT_THROW(await(nowhere.invokeFunction(QStringLiteral("get_feature_flag"), "{}")), NetworkError);

    // Signed-in routes without a session do not reach the network.
    EXPECT_THROW(await(backend->rpc(QStringLiteral("join_smart_tasks_waitlist"), {})), SessionMissingError);
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/rest/v1/rpc/join_smart_tasks_waitlist")).isEmpty());
}

TEST_F(BackendTest, TheCallbackSocketTakesOnlyKavroAddresses) {
    QList<QUrl> received;
    callbacks.onCallback = [&received](const QUrl& url) {
        received.append(url);
        return true;
    };
    EXPECT_FALSE(forwardSignInCallback(socketName, QUrl(QStringLiteral("https://example.com/?code=1"))));
    EXPECT_FALSE(forwardSignInCallback(
        socketName, QUrl(QStringLiteral("kavro://auth-callback?x=") + QString(9000, QLatin1Char('a')))));
    EXPECT_TRUE(
        forwardSignInCallback(socketName, QUrl(QStringLiteral("kavro://auth-callback?state=s&code=c"))));
    waitUntil([&] { return !received.isEmpty(); });
    EXPECT_EQ(received.first(), QUrl(QStringLiteral("kavro://auth-callback?state=s&code=c")));
    EXPECT_FALSE(forwardSignInCallback(QStringLiteral("kavro-test-nobody-listens"), received.first(),
                                       std::chrono::milliseconds(200)));
}

} // namespace
} // namespace kavro::test
