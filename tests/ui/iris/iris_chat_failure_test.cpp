// The chat about the finished summary in the Iris panel, asking a hosted
// chat-completion peer on loopback that fails each way a real one does: the
// stream cut off after some words, a 500, a 401 and an answer with nothing in
// it. The panel's chat shows why, where the question was asked (nothing goes
// to the dashboard's pills), and keeps the question or the answer so far.

#include "accessible_names.h"
#include "foundation/app_notifications.h"
#include "iris_test_fixture.h"
#include "llm/hosted_api_test_server.h"
#include "llm/standard_language_model_factory.h"
#include "storage/vector_db.h"
#include "summarization/content_downloader.h"
#include "summarization/downloader_content_source.h"
#include "summarization/embedding_engine.h"
#include "summarization/model_peer.h"
#include "summarization/summary_temp_url_processor.h"
#include "support/loopback_only_network.h"
#include "ui/cards/summary_chat_view.h"
#include "ui/cards/summary_chat_view_model.h"
#include "ui/design/styled_button.h"
#include "ui/iris/iris_root_view.h"
#include "ui/iris/summarization_view.h"
#include "ui/shell/shell_texts.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QListView>
#include <QPlainTextEdit>
#include <QTest>

using namespace kavro;
using namespace kavro::test;
using namespace std::chrono_literals;

namespace {

class IrisChatFailureTest : public IrisFixture {
protected:
    void SetUp() override {
        IrisFixture::SetUp();
        peer = std::make_unique<LocalModelPeer>(peerFolder.path());
        peer->answer = [](const QString&) { return QStringList{QStringLiteral("Question: Why crimson?")}; };
        vectors = std::make_unique<VectorDB>(peer->factory,
                                             VectorDBOptions{peerFolder.filePath(QStringLiteral("vectors"))});
        embeddings = std::make_unique<EmbeddingEngine>(EmbeddingEngine::Environment{
            peer->factory,
            std::make_shared<DownloaderContentSource>(ContentDownloader({.network = test::offlineNetwork()})),
            *vectors, database, peer->defaults});
        // The answers come from the hosted service the user chose.
        hostedModels = peer->hostedFactory(QString::fromStdString(hosted.baseURL()));
        notifications.observe(
            AppNotificationName::dispatchPillView, &notifications,
            [this](const QVariant& object) { pills.append(object.value<NotificationConfig>()); });
    }

    void TearDown() override {
        IrisFixture::TearDown();
        embeddings.reset();
        vectors.reset();
        peer.reset();
    }

    QTemporaryDir peerFolder;
    std::unique_ptr<LocalModelPeer> peer;
    std::unique_ptr<VectorDB> vectors;
    std::unique_ptr<EmbeddingEngine> embeddings;
    HostedAPITestServer hosted;
    std::shared_ptr<StandardLanguageModelFactory> hostedModels;
    QList<NotificationConfig> pills;
};

// The texts the chat's message list shows, top to bottom.
QStringList shownTexts(const SummaryChatView& chat) {
    QStringList texts;
    const QAbstractItemModel& rows = *chat.messageList().model();
    for (int i = 0; i < rows.rowCount(); ++i)
        texts.append(rows.index(i, 0).data(Qt::DisplayRole).toString());
    return texts;
}

TEST_F(IrisChatFailureTest, EachFailureIsShownInThePanelsChatWithTheQuestionOrTheAnswerSoFar) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const Summary summary(
        QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), QStringLiteral("Skerry Point"),
        {{QStringLiteral("The lighthouse"), QStringLiteral("Painted crimson and white.")}}, {},
        QUrl(QStringLiteral("https://example.com/skerry")), SummaryType::article, now, 0, 200, now, false);
    await(database.saveSummaries({summary}));
    SummaryTempURLProcessor::saveTmpSummaryContent(harbourDocument(), summary.url());
    embeddings->createChats(summary);
    waitUntil([&] { return !embeddings->isEmbedding(summary.id()); }, 30s);
    ASSERT_TRUE(embeddings->unEmbeddableResources().isEmpty());

    IrisEnvironment panel = environment();
    panel.database = &database;
    panel.chat = IrisChatServices{vectors.get(), embeddings.get(), hostedModels, 40ms};
    IrisRootView root(panel);
    root.show();
    await(iris.updateState(IrisViewState::finishedSummary(makeViewableSummary(summary))));
    QApplication::processEvents();
    auto* card = qobject_cast<SummarizationView*>(root.pageView());
    ASSERT_TRUE(card);
    waitUntil([&] { return card->chatModel() != nullptr; });
    QTest::mouseClick(card->chatButton(), Qt::LeftButton);
    waitUntil([&] { return card->chatModel()->displayState() == ChatDisplayState::chat; }, 20s);
    SummaryChatView& chat = *card->chatView();
    // A screen reader names each of the card's buttons by what it does.
    const QStringList unnamed = buttonsNotNamedByTheirAction(root);
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QStringLiteral("; ")).toStdString();

    using Script = HostedAPITestServer::ChatScript;
    struct Case {
        const char* question;
        Script script;
        QString cause;
        QString keptAnswer; // none: the question is back in the input
    };
    Script cut;
    cut.pieces = {"The lantern", " room is"};
    cut.closeAfterPieces = 2;
    Script failed;
    failed.status = 500;
    Script refused;
    refused.status = 401;
    Script empty;
    empty.pieces = {};
    const Case cases[] = {
        {"What is the lantern room made of?", cut, QString::fromUtf8(ShellTexts::causeCutOff),
         QStringLiteral("The lantern room is")},
        {"Who keeps the light?", failed, QString::fromUtf8(ShellTexts::causeServerFailed).arg(500), {}},
        {"When was it built?", refused, QString::fromUtf8(ShellTexts::causeKeyRefused), {}},
        {"How tall is it?", empty, QString::fromUtf8(ShellTexts::causeEmptyAnswer), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question);
        hosted.chatForPrompt[c.question] = c.script;
        const QString question = QString::fromUtf8(c.question);
        chat.input().setFocus();
        chat.input().selectAll();
        QTest::keyClicks(&chat.input(), question);
        QTest::keyClick(&chat.input(), Qt::Key_Return);
        waitUntil([&] { return shownTexts(chat).contains(c.cause); }, 20s);
        waitUntil([&] { return chat.input().isEnabled(); });
        const QStringList texts = shownTexts(chat);
        EXPECT_EQ(texts.last(), c.cause) << "the reason comes below the conversation";
        if (c.keptAnswer.isEmpty()) {
            EXPECT_EQ(chat.input().toPlainText(), question) << "the question waits to be asked again";
            EXPECT_FALSE(texts.contains(question));
        } else {
            EXPECT_TRUE(chat.input().toPlainText().isEmpty());
            ASSERT_GE(texts.size(), 3);
            EXPECT_EQ(texts[texts.size() - 3], question);
            EXPECT_EQ(texts[texts.size() - 2], c.keptAnswer) << "the answer so far stays";
        }
        EXPECT_FALSE(texts.contains(QString())) << "no empty bubble";
    }
    EXPECT_TRUE(pills.isEmpty()) << "nothing of it goes to the dashboard behind the browser";

    // The next question clears the note once it is answered.
    const QString again = chat.input().toPlainText();
    hosted.chatForPrompt[again.toStdString()].pieces = {"Crimson and white."};
    QTest::keyClick(&chat.input(), Qt::Key_Return);
    waitUntil([&] { return shownTexts(chat).contains(QStringLiteral("Crimson and white.")); }, 20s);
    // The answer shows before its stream has ended: the input comes back once it has.
    waitUntil([&] { return chat.input().isEnabled(); });
    EXPECT_FALSE(shownTexts(chat).contains(QString::fromUtf8(ShellTexts::causeEmptyAnswer)));
    EXPECT_EQ(shownTexts(chat).last(), QStringLiteral("Crimson and white."));
    EXPECT_EQ(shownTexts(chat).at(shownTexts(chat).size() - 2), again);
}

} // namespace
