#include "chat/hybrid_chatter.h"

#include "chat/chat_texts.h"
#include "chat/retrieval_provider.h"
#include "chat/retrieval_provider_carbon.h"
#include "foundation/app_notifications.h"
#include "foundation/log.h"
#include "foundation/secret_store.h"
#include "foundation/utilities.h"
#include "retrieval_test_server.h"
#include "storage/vector_db.h"
#include "summarization/model_peer.h"
#include "support/test_support.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kavro;
using namespace kavro::test;
using namespace std::chrono_literals;

namespace {

namespace Texts = ChatTexts;
using Server = RetrievalTestServer;

const QString kHarbourPassage =
    QStringLiteral("The lighthouse on Skerry Point is painted crimson and white.\n"
                   "The harbour master retired after forty years of service.\n");

// A hybrid chatter over a real vector store with one summary, the loopback
// model server, and the loopback retrieval service behind the current provider.
class CarbonChatterTest : public TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        qunsetenv("KAVRO_CARBON_API_KEY");
        model = std::make_unique<LocalModelPeer>(m_folder.path());
        model->answer = [](const QString&) {
            return QStringList{QStringLiteral("Crimson, says the drive.")};
        };
        vectors = std::make_unique<VectorDB>(model->factory, VectorDBOptions{m_folder.filePath("vectors")});
        harbour.setTitle(QStringLiteral("Harbour"));
        await(vectors->addSummary(harbour, kHarbourPassage));
        await(secrets.write(QStringLiteral("carbon-api-key"), QString::fromLatin1(Server::kAPIKey)));
        server.setDocuments({
            Server::document(QStringLiteral("The lighthouse was repainted in May"), QStringLiteral("Works"),
                             QStringLiteral("https://drive.example/works"), QStringLiteral("GOOGLE_DRIVE")),
            Server::document(QStringLiteral("Paint supplier: Harbour Paints"), QStringLiteral("Suppliers"),
                             QStringLiteral("https://notion.example/suppliers"), QStringLiteral("NOTION")),
        });
        auto carbon = CarbonRAGProvider::create(QString::fromLatin1(Server::kCustomerID),
                                                {.secrets = &secrets, .baseURL = server.baseURL()});
        // Its first refresh writes to the secret store, which must outlive it.
        waitUntil([&] { return carbon->isStarted(); });
        providers.replace(std::move(carbon));
        chatter = std::make_unique<CarbonChatter>(
            CarbonChatter::Environment{*vectors, model->factory, &notifications, &providers});
    }

    void TearDown() override {
        chatter.reset();
        vectors.reset();
        model.reset();
        TempHomeTest::TearDown();
    }

    void ask(const QString& text) {
        const qsizetype before = chatter->chats().size();
        await(chatter->respond(Chat::question(text), false, 10, 1.0));
        waitUntil([&] { return chatter->chats().size() == before + 2 && !chatter->isGeneratingResponse(); },
                  20s);
    }

    QTemporaryDir m_folder;
    Summary harbour;
    std::unique_ptr<LocalModelPeer> model;
    std::unique_ptr<VectorDB> vectors;
    Server server;
    MemorySecretStore secrets;
    AppNotifications notifications;
    RetrievalProviderSlot providers;
    std::unique_ptr<CarbonChatter> chatter;
};

TEST(HybridChatTemplate, SevenLinesEachBeginningWithASpace) {
    const QString prompt = QString::fromUtf8(Texts::kHybridChatTemplate);
    EXPECT_EQ(prompt.size(), 636);
    const QStringList lines = prompt.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 7);
    for (const QString& line : lines)
        EXPECT_TRUE(line.startsWith(QLatin1Char(' ')) && !line.startsWith(QLatin1String("  ")));
    EXPECT_EQ(lines.mid(1), (QStringList{QStringLiteral(" LocalContext:"), QStringLiteral(" {LOCALCONTEXT}"),
                                         QStringLiteral(" CloudContext:"), QStringLiteral(" {CLOUDCONTEXT}"),
                                         QStringLiteral(" Chats:"), QStringLiteral(" {CHATS}")}));
}

// Two local passages and two cloud passages, each source joined with ".",
// then the conversation; nothing is written to disk.
TEST_F(CarbonChatterTest, AnswersFromLocalAndCloudPassages) {
    ask(QStringLiteral("What colour is the lighthouse painted?"));
    EXPECT_EQ(chatter->chats().last().content, QStringLiteral("Crimson, says the drive."));
    const QStringList prompts = model->completionPrompts();
    ASSERT_EQ(prompts.size(), 1);
    const QString prompt = prompts[0];
    const QString local =
        prompt.section(QStringLiteral("\n LocalContext:\n "), 1).section(QLatin1Char('\n'), 0, 0);
    EXPECT_TRUE(local.startsWith(QStringLiteral("The lighthouse on Skerry Point"))) << local.toStdString();
    EXPECT_TRUE(prompt.contains(QStringLiteral("\n CloudContext:\n The lighthouse was repainted in May.Paint "
                                               "supplier: Harbour Paints\n Chats:\n User: What colour is the "
                                               "lighthouse painted?")))
        << prompt.toStdString();
    EXPECT_EQ(server.searches().value(0),
              std::make_pair(QStringLiteral("What colour is the lighthouse painted?"), 2));
    EXPECT_TRUE(QDir(Utilities::chatsDirectory()).entryList(QDir::Files).isEmpty());
}

// The cloud failing (an error status, a service that is gone) leaves the
// answer to the local passages, with the failure in the log.
TEST_F(CarbonChatterTest, ACloudFailureFallsBackToLocalPassages) {
    LogCapture log;
    server.failPath(QStringLiteral("/embeddings"), 500);
    ask(QStringLiteral("Who painted the lighthouse?"));
    EXPECT_EQ(log.countStartingWith(QString::fromLatin1(Texts::kCloudPassagesUnavailable), 2), 1);
    const QString prompt = model->completionPrompts().value(0);
    EXPECT_TRUE(prompt.contains(QStringLiteral("\n CloudContext:\n \n Chats:\n User: Who painted")))
        << prompt.toStdString();
    EXPECT_TRUE(prompt.contains(QStringLiteral("LocalContext:\n The lighthouse on Skerry Point")));
    EXPECT_EQ(chatter->chats().size(), 2);
}

// Both sources empty: the context lines hold only their leading space.
TEST_F(CarbonChatterTest, NothingFoundAnywhereLeavesBothContextLinesBlank) {
    VectorDB empty(model->factory, VectorDBOptions{m_folder.filePath("empty")});
    RetrievalProviderSlot placeholder; // holds the empty provider
    CarbonChatter bare({empty, model->factory, &notifications, &placeholder});
    await(bare.respond(Chat::question(QStringLiteral("Anything?")), false, 0, 0));
    waitUntil([&] { return bare.chats().size() == 2; }, 20s);
    EXPECT_TRUE(model->completionPrompts().value(0).contains(
        QStringLiteral("\n LocalContext:\n \n CloudContext:\n \n Chats:\n User: Anything?\n</s>")))
        << model->completionPrompts().value(0).toStdString();
}

} // namespace
