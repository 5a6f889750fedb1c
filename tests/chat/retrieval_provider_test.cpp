#include "chat/retrieval_provider.h"
#include "chat/retrieval_provider_carbon.h"

#include "chat/chat_errors.h"
#include "chat/chat_texts.h"
#include "foundation/app_notifications.h"
#include "foundation/log.h"
#include "foundation/secret_store.h"
#include "retrieval_test_server.h"
#include "support/test_support.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kavro;
using namespace kavro::test;
using namespace std::chrono_literals;

namespace {

using Server = RetrievalTestServer;

QSet<QString> words(std::initializer_list<const char*> list) {
    QSet<QString> set;
    for (const char* word : list)
        set.insert(QString::fromUtf8(word));
    return set;
}

RetrievalServiceErrorCase serviceErrorOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const RetrievalServiceError& serviceError) {
        return serviceError.errorCase();
    }
}

TEST(KeywordSet, SplitsAtPunctuationAndSpaceAndDropsShortAndStopWords) {
    const struct {
        const char* text;
        QSet<QString> expected;
    } cases[] = {
        {"is it on", {}},
        {"The Budget, and the PLAN!", words({"budget", "plan"})},
        {"budget\u2014forecast (draft)\nreview\ttoday",
         words({"budget", "forecast", "draft", "review", "today"})},
        // Symbols are not punctuation: they stay inside a word.
        {"$100+ fees", words({"$100+", "fees"})},
        // Three user-perceived characters, however they are encoded.
        {"cafe\u0301 e\u0301t\u00e9 ete\u0301", words({"cafe\u0301", "e\u0301t\u00e9", "ete\u0301"})},
        {"e\u0301e\u0301 with with", {}},
        {"...", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keywordSet(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(VectorisedFile, SourceTypesAndTheirImages) {
    int known = 0;
    for (int raw = 0; raw < 46; ++raw) {
        const auto type = static_cast<CarbonSourceType>(raw);
        EXPECT_EQ(carbonSourceTypeFromString(toString(type)), type);
        ++known;
    }
    EXPECT_EQ(known, 46);
    EXPECT_EQ(toString(CarbonSourceType::googleDrive), QStringLiteral("GOOGLE_DRIVE"));
    EXPECT_EQ(toString(CarbonSourceType::webm), QStringLiteral("WEBM"));
    EXPECT_FALSE(carbonSourceTypeFromString(QStringLiteral("google_drive")));

    const struct {
        std::optional<CarbonSourceType> source;
        SourceImage image;
    } cases[] = {
        {CarbonSourceType::googleDrive, {SourceImage::Kind::asset, QStringLiteral("drive")}},
        {CarbonSourceType::notion, {SourceImage::Kind::asset, QStringLiteral("notion")}},
        {CarbonSourceType::dropbox, {SourceImage::Kind::asset, QStringLiteral("dropbox")}},
        {CarbonSourceType::oneDrive, {SourceImage::Kind::asset, QStringLiteral("onedrive")}},
        {CarbonSourceType::sharePoint, {SourceImage::Kind::asset, QStringLiteral("sharepoint")}},
        {CarbonSourceType::confluence, {SourceImage::Kind::asset, QStringLiteral("confluence")}},
        {CarbonSourceType::box, {SourceImage::Kind::symbol, QStringLiteral("doc.text.fill")}},
        {CarbonSourceType::gmail, {SourceImage::Kind::symbol, QStringLiteral("doc.text.fill")}},
        {std::nullopt, {SourceImage::Kind::symbol, QStringLiteral("doc.text.fill")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ((VectorisedFile{{}, {}, {}, c.source}.sourceImage()), c.image);
}

TEST(EmptyRAGProvider, HasNothingAndNeverFails) {
    EmptyRAGProvider provider;
    EXPECT_FALSE(provider.getAccessToken());
    EXPECT_TRUE(await(provider.getContext(QStringLiteral("budget"), 2)).isEmpty());
    EXPECT_TRUE(await(provider.getFiles(QStringLiteral("budget"), 10)).isEmpty());
}

class CarbonRAGProviderTest : public TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        qunsetenv("KAVRO_CARBON_API_KEY");
        await(secrets.write(QStringLiteral("carbon-api-key"), QString::fromLatin1(Server::kAPIKey)));
    }

    std::shared_ptr<CarbonRAGProvider>
    makeProvider(const QString& customer = QString::fromLatin1(Server::kCustomerID)) {
        return CarbonRAGProvider::create(customer, {.secrets = &secrets,
                                                    .baseURL = server.baseURL(),
                                                    .notifications = &notifications,
                                                    .timeout = 20s});
    }

    static void waitStarted(const std::shared_ptr<CarbonRAGProvider>& provider) {
        waitUntil([&] { return provider->isStarted(); }, 20s);
    }

    [[nodiscard]] std::optional<QString> stored(const QString& name) { return await(secrets.read(name)); }

    Server server;
    MemorySecretStore secrets;
    AppNotifications notifications;
    const QString customer = QString::fromLatin1(Server::kCustomerID);
};

// A first run has no token until the refresh lands; the tokens are kept in
// the secret store under the customer, and the next launch starts from them.
TEST_F(CarbonRAGProviderTest, TokenIsRefreshedStoredAndUsedAtTheNextLaunch) {
    LogCapture log;
    auto provider = makeProvider();
    EXPECT_FALSE(provider->getAccessToken());
    waitStarted(provider);
    EXPECT_EQ(provider->getAccessToken(), QStringLiteral("access-1"));
    EXPECT_EQ(stored(CarbonRAGProvider::accessTokenName(customer)), QStringLiteral("access-1"));
    EXPECT_EQ(stored(CarbonRAGProvider::refreshTokenName(customer)), QStringLiteral("refresh-1"));
    EXPECT_EQ(CarbonRAGProvider::accessTokenName(customer),
              QStringLiteral("CarbonRAGProvider.accessToken.") + customer);
    const auto tokenRequest = server.requestsTo(QStringLiteral("/auth/v1/access_token")).value(0);
    EXPECT_EQ(tokenRequest.headers.value(QStringLiteral("customer-id")), customer);
    EXPECT_EQ(tokenRequest.headers.value(QStringLiteral("authorization")),
              QStringLiteral("Bearer ") + QString::fromLatin1(Server::kAPIKey));
    provider.reset();

    // The next launch: the service refuses to refresh, the stored token stays in use.
    server.failPath(QStringLiteral("/auth/v1/access_token"), 500);
    auto next = makeProvider();
    waitStarted(next);
    EXPECT_EQ(next->getAccessToken(), QStringLiteral("access-1"));
    server.setDocuments(
        {Server::document(QStringLiteral("Quarterly budget"), QStringLiteral("Budget.xlsx"),
                          QStringLiteral("https://drive.example/budget"), QStringLiteral("GOOGLE_DRIVE"))});
    EXPECT_EQ(await(next->getContext(QStringLiteral("budget"), 2)),
              QStringList{QStringLiteral("Quarterly budget")});
    EXPECT_EQ(server.requestsTo(QStringLiteral("/embeddings"))
                  .value(0)
                  .headers.value(QStringLiteral("authorization")),
              QStringLiteral("Token access-1"));

    // No token or key ever reaches the log.
    for (const QString& message : log.messages()) {
        EXPECT_FALSE(message.contains(QStringLiteral("access-1"))) << message.toStdString();
        EXPECT_FALSE(message.contains(QString::fromLatin1(Server::kAPIKey))) << message.toStdString();
    }
}

// getContext keeps every passage; getFiles keeps passages that share a
// keyword with the query and have a name and a web address, one per address.
TEST_F(CarbonRAGProviderTest, PassagesAndDocumentsOfTheConnectedSources) {
    server.setDocuments({
        Server::document(QStringLiteral("The budget for 2025 grows."), QStringLiteral("Budget.xlsx"),
                         QStringLiteral("https://drive.example/budget"), QStringLiteral("GOOGLE_DRIVE")),
        Server::document(QStringLiteral("Budget review notes"), QStringLiteral("Review"),
                         QStringLiteral("https://notion.example/review"), QStringLiteral("NOTION")),
        // Same document again: the first passage stays.
        Server::document(QStringLiteral("More budget lines"), QStringLiteral("Budget.xlsx"),
                         QStringLiteral("https://drive.example/budget"), QStringLiteral("GOOGLE_DRIVE")),
        Server::document(QStringLiteral("Holiday photos"), QStringLiteral("Photos"),
                         QStringLiteral("https://dropbox.example/photos"), QStringLiteral("DROPBOX")),
        Server::document(QStringLiteral("budget without a name"), std::nullopt,
                         QStringLiteral("https://box.example/x"), QStringLiteral("BOX")),
        Server::document(QStringLiteral("budget without an address"), QStringLiteral("Nowhere"), std::nullopt,
                         QStringLiteral("BOX")),
        Server::document(QStringLiteral("budget behind a script address"), QStringLiteral("Script"),
                         QStringLiteral("javascript:alert(1)"), QStringLiteral("WEB_SCRAPE")),
        Server::document(QStringLiteral("budget in a local file"), QStringLiteral("Local"),
                         QStringLiteral("file:///etc/passwd"), QStringLiteral("TEXT")),
        Server::document(QStringLiteral("budget mail"), QStringLiteral("Mail"),
                         QStringLiteral("https://mail.example/1"), QStringLiteral("GMAIL")),
        Server::document(QStringLiteral("budget of an unknown kind"), QStringLiteral("Odd"),
                         QStringLiteral("http://odd.example/1"), QStringLiteral("CARRIER_PIGEON")),
    });
    auto provider = makeProvider();

    const QStringList passages = await(provider->getContext(QStringLiteral("budget"), 2));
    EXPECT_EQ(passages.size(), 10);
    EXPECT_EQ(passages.first(), QStringLiteral("The budget for 2025 grows."));

    const QList<VectorisedFile> files = await(provider->getFiles(QStringLiteral("Budget?"), 10));
    QStringList names;
    for (const VectorisedFile& file : files)
        names << file.fileName;
    EXPECT_EQ(names, (QStringList{QStringLiteral("Budget.xlsx"), QStringLiteral("Review"),
                                  QStringLiteral("Mail"), QStringLiteral("Odd")}));
    EXPECT_EQ(files[0].content, QStringLiteral("The budget for 2025 grows."));
    EXPECT_EQ(files[0].fileURL, QUrl(QStringLiteral("https://drive.example/budget")));
    EXPECT_EQ(files[0].source, CarbonSourceType::googleDrive);
    EXPECT_EQ(files[2].source, CarbonSourceType::gmail);
    EXPECT_FALSE(files[3].source);

    // At most k; a query of stop words and short words finds no document.
    EXPECT_EQ(await(provider->getFiles(QStringLiteral("budget"), 2)).size(), 2);
    EXPECT_TRUE(await(provider->getFiles(QStringLiteral("is it on"), 10)).isEmpty());

    const auto searches = server.searches();
    ASSERT_EQ(searches.size(), 4);
    EXPECT_EQ(searches[0], std::make_pair(QStringLiteral("budget"), 2));
    EXPECT_EQ(searches[1], std::make_pair(QStringLiteral("Budget?"), 10));
}

// An expired token is refreshed once and the request sent again; a server
// error, a missing key and a sign-out end the request with their own error.
TEST_F(CarbonRAGProviderTest, ExpiredTokensServerErrorsMissingKeysAndSignOut) {
    server.setDocuments(
        {Server::document(QStringLiteral("Roadmap"), QStringLiteral("Roadmap"),
                          QStringLiteral("https://notion.example/roadmap"), QStringLiteral("NOTION"))});
    auto provider = makeProvider();
    waitStarted(provider);
    server.expireTokens();
    EXPECT_EQ(await(provider->getContext(QStringLiteral("roadmap"), 2)),
              QStringList{QStringLiteral("Roadmap")});
    EXPECT_EQ(server.tokensIssued(), 2);
    EXPECT_EQ(provider->getAccessToken(), QStringLiteral("access-2"));
    EXPECT_EQ(stored(CarbonRAGProvider::accessTokenName(customer)), QStringLiteral("access-2"));

    server.failPath(QStringLiteral("/embeddings"), 500);
    EXPECT_EQ(serviceErrorOf(failureOf(provider->getContext(QStringLiteral("roadmap"), 2))),
              RetrievalServiceErrorCase::unsuccessfulStatus);
    EXPECT_EQ(server.tokensIssued(), 2) << "a server error is no reason for a new token";

    // Another customer without a service key cannot get a token, and says so.
    await(secrets.remove(QStringLiteral("carbon-api-key")));
    auto keyless = makeProvider(QStringLiteral("0E984725-C51C-4BF4-9960-E1C80E27ABA0"));
    EXPECT_EQ(serviceErrorOf(failureOf(keyless->getFiles(QStringLiteral("roadmap"), 10))),
              RetrievalServiceErrorCase::missingKey);
    EXPECT_FALSE(keyless->getAccessToken());

    // Signing out wipes this customer's tokens and empties the slot.
    RetrievalProviderSlot slot(&notifications);
    slot.replace(provider);
    notifications.post(QString::fromLatin1(AppNotificationName::signOut));
    waitUntil([&] { return provider->isIdle(); }); // the wiping is the provider's own work
    EXPECT_FALSE(stored(CarbonRAGProvider::accessTokenName(customer)));
    EXPECT_FALSE(stored(CarbonRAGProvider::refreshTokenName(customer)));
    EXPECT_FALSE(provider->getAccessToken());
    EXPECT_EQ(serviceErrorOf(failureOf(provider->getContext(QStringLiteral("roadmap"), 2))),
              RetrievalServiceErrorCase::signedOut);
    EXPECT_NE(dynamic_cast<EmptyRAGProvider*>(slot.current().get()), nullptr);
}

TEST_F(CarbonRAGProviderTest, RefusesACustomerIDThatIsNoUUIDAndAnAddressThatIsNoWebURL) {
    EXPECT_THROW((void)makeProvider(QStringLiteral("x\r\ninjected: 1")), std::invalid_argument);
    auto provider =
        CarbonRAGProvider::create(customer, {.secrets = &secrets, .baseURL = QStringLiteral("ftp://x")});
    EXPECT_EQ(serviceErrorOf(failureOf(provider->getContext(QStringLiteral("roadmap"), 2))),
              RetrievalServiceErrorCase::invalidAddress);
}

} // namespace
