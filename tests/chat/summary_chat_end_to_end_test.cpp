#include "chat/chat_history_file.h"
#include "chat/summary_chatter.h"

#include "foundation/app_notifications.h"
#include "storage/sql_database.h"
#include "storage/vector_db.h"
#include "summarization/content_downloader.h"
#include "summarization/downloader_content_source.h"
#include "summarization/embedding_engine.h"
#include "summarization/model_peer.h"
#include "summarization/summary_temp_url_processor.h"
#include "support/test_support.h"

#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using namespace kavro;
using namespace kavro::test;
using namespace std::chrono_literals;

namespace {

const QString kSource = harbourDocument();

class SummaryChatEndToEnd : public TempHomeTest {};

// A stored summary is embedded and given its questions; its first suggested
// question retrieves the passage that holds the answer, the reply streams in,
// and the conversation is there again for a new chatter over a reopened store.
TEST_F(SummaryChatEndToEnd, FromAStoredSummaryToASavedConversation) {
    QTemporaryDir folder;
    LocalModelPeer model(folder.path());
    model.answer = [](const QString& prompt) {
        if (prompt.contains(QStringLiteral("suggested questions")))
            return QStringList{QStringLiteral("Question: What colour is the lighthouse painted?\n"),
                               QStringLiteral("Question: When do the ferries leave?\n"),
                               QStringLiteral("Question: What do the fishermen land?")};
        // The answer comes from the context the chatter retrieved.
        const QString context =
            prompt.section(QStringLiteral("Context:\n"), 1).section(QStringLiteral("\nChats:"), 0, 0);
        if (context.startsWith(QLatin1String(kLighthousePassage)))
            return QStringList{QStringLiteral("\n"), QStringLiteral(" It is painted"),
                               QStringLiteral(" crimson and white.\n")};
        if (context.startsWith(QLatin1String(kFishermenPassage)))
            return QStringList{QStringLiteral("Mackerel and herring.")};
        return QStringList{QStringLiteral("I do not know.")};
    };
    SQLDatabase database(SQLDatabaseOptions{false, folder.filePath(QStringLiteral("db")), {}});
    auto vectors = std::make_unique<VectorDB>(model.factory,
                                              VectorDBOptions{folder.filePath(QStringLiteral("vectors"))});
    auto engine = std::make_shared<EmbeddingEngine>(EmbeddingEngine::Environment{
        model.factory,
        std::make_shared<DownloaderContentSource>(ContentDownloader({.network = makeNetworkAccessManager()})),
        *vectors, database, model.defaults});

    Summary summary;
    summary.setTitle(QStringLiteral("Skerry Point"));
    summary.setUrl(QUrl(QStringLiteral("https://example.com/skerry/") +
                        QUuid::createUuid().toString(QUuid::WithoutBraces)));
    await(database.saveSummaries({summary}));
    SummaryTempURLProcessor::saveTmpSummaryContent(kSource, summary.url());

    engine->createChats(summary);
    waitUntil([&] { return !engine->isEmbedding(summary.id()); }, 30s);
    ASSERT_TRUE(engine->unEmbeddableResources().isEmpty());
    ASSERT_TRUE(await(database.appData()).summaries.value(summary.id()).hasSavedEmbeddings());
    const std::optional<QStringList> questions =
        EmbeddingEngine::getSavedChatSuggestionsIfAvailable(summary.id());
    ASSERT_TRUE(questions.has_value());
    ASSERT_EQ(questions->size(), 3);

    AppNotifications notifications;
    QList<Chat> conversation;
    {
        SummaryChatter chatter({*vectors, model.factory, &notifications});
        await(chatter.setSummary(summary, true));
        EXPECT_EQ(chatter.collection(), summary.id());
        EXPECT_TRUE(chatter.chats().isEmpty());

        QStringList built;
        QObject::connect(&chatter, &Chatter::builtResponseChanged,
                         [&] { built.append(chatter.builtResponse()); });
        const Chat question = Chat::question(questions->first());
        await(chatter.respond(question, false, 10, 1.0, true));
        waitUntil([&] { return chatter.chats().size() == 2; }, 20s);
        EXPECT_EQ(built.first(), QStringLiteral(" It is painted"));
        EXPECT_EQ(chatter.chats()[0], question);
        EXPECT_EQ(chatter.chats()[1].content, QStringLiteral("It is painted crimson and white."));
        conversation = chatter.chats();
    }
    EXPECT_EQ(ChatHistoryFile::read(summary.id()), conversation);

    // The application starts again: the store is opened anew from its files.
    engine.reset();
    vectors.reset();
    VectorDB reopened(model.factory, VectorDBOptions{folder.filePath(QStringLiteral("vectors"))});
    SummaryChatter chatter({reopened, model.factory, &notifications});
    await(chatter.setSummary(summary, true));
    EXPECT_EQ(chatter.chats(), conversation);

    await(chatter.respond(Chat::question(questions->last()), false, 10, 1.0, true));
    waitUntil([&] { return chatter.chats().size() == 4; }, 20s);
    EXPECT_EQ(chatter.chats()[3].content, QStringLiteral("Mackerel and herring."));
    // The earlier exchange went into the prompt as conversation.
    EXPECT_TRUE(model.completionPrompts().last().contains(QStringLiteral(
        "Chats:\nUser: What colour is the lighthouse painted?\nYou: It is painted crimson and white.\n"
        "User: What do the fishermen land?")));
    EXPECT_EQ(ChatHistoryFile::read(summary.id()).size(), 4);
}

} // namespace
