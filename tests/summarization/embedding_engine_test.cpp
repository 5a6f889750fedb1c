#include "summarization/embedding_engine.h"

#include "download_test_server.h"
#include "foundation/log.h"
#include "foundation/service_keys.h"
#include "foundation/settings_keys.h"
#include "foundation/utilities.h"
#include "llm/hosted_api_test_server.h"
#include "model_peer.h"
#include "storage/sql_database.h"
#include "storage/vector_db.h"
#include "summarization/content_downloader.h"
#include "summarization/downloader_content_source.h"
#include "summarization/summarization_texts.h"
#include "summarization/summary_temp_url_processor.h"
#include "support/test_summary.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using namespace kavro;
using namespace kavro::test;
using namespace std::chrono_literals;

namespace {

namespace Texts = SummarizationTexts;

const QString kSource = harbourDocument();

QString readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A summary of a page of its own: the temporary folder is shared by every test.
Summary pageSummary(const QUrl& url) {
    return test::makeSummary({.title = QStringLiteral("Skerry Point"),
                              .content = {{QStringLiteral("Harbour"), QStringLiteral("- A lighthouse")}},
                              .url = url});
}

QUrl uniqueURL() {
    return QUrl(QStringLiteral("https://example.com/harbour/%1?a=%25&b=?")
                    .arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
}

// The engine with the real store, database and local model stack in a fresh HOME.
class EmbeddingEngineTest : public TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        ASSERT_TRUE(m_folder.isValid());
        model = std::make_unique<LocalModelPeer>(m_folder.path());
        model->answer = [](const QString& prompt) {
            if (prompt.contains(QStringLiteral("suggested questions")))
                return QStringList{
                    QStringLiteral("Question: What colour is the lighthouse?\n"),
                    QStringLiteral("Question:  Who retired?  \nQuestion: When do ferries leave?")};
            return QStringList{QStringLiteral("OK")};
        };
        database = std::make_unique<SQLDatabase>(SQLDatabaseOptions{false, m_folder.filePath("db"), {}});
        vectors = std::make_unique<VectorDB>(model->factory, VectorDBOptions{m_folder.filePath("vectors")});
        source = std::make_shared<DownloaderContentSource>(
            ContentDownloader({.network = makeNetworkAccessManager()}));
        engine = std::make_shared<EmbeddingEngine>(
            EmbeddingEngine::Environment{model->factory, source, *vectors, *database, model->defaults});
    }

    void TearDown() override {
        engine.reset();
        vectors.reset();
        database.reset();
        model.reset();
        TempHomeTest::TearDown();
    }

    // Stores the summary and its downloaded text, as the summary engine leaves them.
    Summary storeWithText(const QString& text, QUrl url = uniqueURL()) {
        const Summary summary = pageSummary(url);
        await(database->saveSummaries({summary}));
        SummaryTempURLProcessor::saveTmpSummaryContent(text, url);
        return summary;
    }

    void runToEnd(const Summary& summary) {
        engine->createChats(summary);
        EXPECT_TRUE(engine->isEmbedding(summary.id()));
        waitUntil([&] { return !engine->isEmbedding(summary.id()); }, 20s);
    }

    Summary stored(const QString& id) { return await(database->appData()).summaries.value(id); }

    QTemporaryDir m_folder;
    std::unique_ptr<LocalModelPeer> model;
    std::unique_ptr<SQLDatabase> database;
    std::unique_ptr<VectorDB> vectors;
    std::shared_ptr<DownloaderContentSource> source;
    std::shared_ptr<EmbeddingEngine> engine;
};

// The whole run: the text embedded under the summary's id, the questions
// written, the temporary text gone, the summary marked, the lines logged.
TEST_F(EmbeddingEngineTest, EmbedsWritesQuestionsAndMarksTheSummary) {
    LogCapture log;
    const Summary summary = storeWithText(kSource);
    const QString tmpPath = SummaryTempURLProcessor::tmpSummaryContentPath(summary.url());
    runToEnd(summary);

    EXPECT_EQ(await(vectors->collectionID(summary)), summary.id());
    const QStringList found =
        await(vectors->search(summary.id(), QStringLiteral("What colour is the lighthouse?"), 1));
    ASSERT_EQ(found.size(), 1);
    EXPECT_TRUE(found[0].startsWith(QLatin1String(kLighthousePassage))) << found[0].toStdString();

    const QString file = QDir(Utilities::chatsDirectory()).filePath(summary.id() + QStringLiteral(".json"));
    EXPECT_EQ(
        readFile(file),
        QStringLiteral(R"(["What colour is the lighthouse?","Who retired?","When do ferries leave?"])"));
    EXPECT_EQ(EmbeddingEngine::getSavedChatSuggestionsIfAvailable(summary.id()),
              (QStringList{QStringLiteral("What colour is the lighthouse?"), QStringLiteral("Who retired?"),
                           QStringLiteral("When do ferries leave?")}));
    EXPECT_FALSE(QFileInfo::exists(tmpPath));
    EXPECT_TRUE(stored(summary.id()).hasSavedEmbeddings());
    EXPECT_TRUE(engine->unEmbeddableResources().isEmpty());

    // The suggestion prompt went out as the system prompt, the source text as the question.
    const QStringList prompts = model->completionPrompts();
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_TRUE(prompts[0].contains(QString::fromUtf8(Texts::kSuggestionPrompt)));
    EXPECT_TRUE(prompts[0].contains(QLatin1String(kBakeryPassage)));

    EXPECT_TRUE(
        log.contains(QStringLiteral("Running background task to embed summary Skerry Point, ") + summary.id(),
                     LogLevel::kDetail));
    EXPECT_TRUE(log.contains(QStringLiteral("Starting chat suggestion generation"), LogLevel::kDetail));
    EXPECT_TRUE(log.contains(QStringLiteral("Generated chat suggestions"), LogLevel::kCompletion));
    EXPECT_TRUE(log.contains(QStringLiteral("Finished saving embeddings for ") + summary.id() +
                                 QStringLiteral(" Skerry Point"),
                             LogLevel::kCompletion));
}

// A second call while the first runs starts nothing; an edit stored meanwhile
// survives the update that marks the summary.
TEST_F(EmbeddingEngineTest, OneTaskPerSummaryAndEditsMadeMeanwhileSurvive) {
    LogCapture log;
    const Summary summary = storeWithText(kSource);
    model->holdCompletions(true);
    engine->createChats(summary);
    waitUntil([&] { return model->completionPrompts().size() == 1; }, 20s);

    engine->createChats(summary);
    EXPECT_TRUE(
        log.contains(QStringLiteral("Already embedding ") + summary.id() + QStringLiteral(" not embedding"),
                     LogLevel::kRecoverable));

    Summary edited = summary;
    edited.setTitle(QStringLiteral("Renamed by the user"));
    await(database->updateSummaries({edited}));
    model->holdCompletions(false);
    waitUntil([&] { return !engine->isEmbedding(summary.id()); }, 20s);

    const Summary after = stored(summary.id());
    EXPECT_EQ(after.title(), QStringLiteral("Renamed by the user"));
    EXPECT_TRUE(after.hasSavedEmbeddings());
    EXPECT_EQ(model->completionPrompts().size(), 1);
}

// The system cleaned the temporary folder: the page is fetched again, its text
// saved, embedded, and deleted at the end.
TEST_F(EmbeddingEngineTest, FetchesTheTextAgainWhenTheTemporaryFileIsGone) {
    DownloadTestServer web;
    web.serve("/notes.txt",
              {.status = 200, .contentType = "text/plain; charset=utf-8", .body = kSource.toStdString()});
    const QUrl url = web.url("/notes.txt");
    const Summary summary = pageSummary(url);
    await(database->saveSummaries({summary}));
    SummaryTempURLProcessor::deleteTmpSummaryContent(url);

    runToEnd(summary);

    EXPECT_EQ(web.requests(), std::vector<std::string>{"/notes.txt"});
    EXPECT_TRUE(stored(summary.id()).hasSavedEmbeddings());
    EXPECT_FALSE(QFileInfo::exists(SummaryTempURLProcessor::tmpSummaryContentPath(url)));
    const QStringList found =
        await(vectors->search(summary.id(), QStringLiteral("mackerel herring quay"), 1));
    ASSERT_EQ(found.size(), 1);
    EXPECT_TRUE(found[0].trimmed().startsWith(QLatin1String(kFishermenPassage))) << found[0].toStdString();
}

// Deleted before embedding: the text goes, nothing is stored, nothing recorded or logged as failed.
TEST_F(EmbeddingEngineTest, ASummaryDeletedMeanwhileEndsQuietly) {
    LogCapture log;
    const QUrl url = uniqueURL();
    const Summary summary = pageSummary(url);
    SummaryTempURLProcessor::saveTmpSummaryContent(kSource, url);

    runToEnd(summary);

    EXPECT_FALSE(QFileInfo::exists(SummaryTempURLProcessor::tmpSummaryContentPath(url)));
    EXPECT_THROW((void)await(vectors->collectionID(summary)), VDBError);
    EXPECT_TRUE(engine->unEmbeddableResources().isEmpty());
    EXPECT_EQ(log.countStartingWith(QStringLiteral("Failed to save embeddings"), LogLevel::kFailure), 0);
    EXPECT_EQ(model->embeddingRequests(), 0);
}

// A failed run is recorded and keeps the text; the next run succeeds and clears the record.
TEST_F(EmbeddingEngineTest, AFailureIsRecordedAndALaterRunClearsIt) {
    LogCapture log;
    const Summary summary = storeWithText(kSource);
    model->failEmbeddings(1, 503);

    runToEnd(summary);
    ASSERT_TRUE(engine->unEmbeddableResources().contains(summary.id()));
    EXPECT_EQ(engine->unEmbeddableResources().find(summary.id())->kind(),
              ViewAppropriateError::Kind::chatGenerationFailed);
    EXPECT_TRUE(QFileInfo::exists(SummaryTempURLProcessor::tmpSummaryContentPath(summary.url())));
    EXPECT_FALSE(stored(summary.id()).hasSavedEmbeddings());
    EXPECT_EQ(log.countStartingWith(QStringLiteral("Failed to save embeddings for Skerry Point: "),
                                    LogLevel::kFailure),
              1);
    EXPECT_FALSE(EmbeddingEngine::getSavedChatSuggestionsIfAvailable(summary.id()).has_value());

    runToEnd(summary);
    EXPECT_TRUE(engine->unEmbeddableResources().isEmpty());
    EXPECT_TRUE(stored(summary.id()).hasSavedEmbeddings());
}

// The local server's undecodable reply is quoted in the failure line, when it is UTF-8.
TEST_F(EmbeddingEngineTest, AnUndecodableServerReplyIsQuoted) {
    const struct {
        std::string body;
        QString quoted;
    } cases[] = {
        {R"({"vector":"none"})", QStringLiteral(R"({"vector":"none"})")},
        {std::string("\xff\xfe{", 3), QStringLiteral("Invalid JSON")},
    };
    for (const auto& c : cases) {
        LogCapture log;
        const Summary summary = storeWithText(kSource);
        model->failEmbeddings(1, 200, c.body);
        runToEnd(summary);
        EXPECT_EQ(log.countStartingWith(QStringLiteral("Failed to save embeddings for Skerry Point, ") +
                                            c.quoted + QStringLiteral(": "),
                                        LogLevel::kFailure),
                  1)
            << log.messages().join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(EmbeddingEngineTest, HandlesOnlyFinishedSummaries) {
    const Summary summary = storeWithText(kSource);
    EXPECT_FALSE(await(engine->respondToStateChange(ClassificationChange{Classification::reading})));
    EXPECT_FALSE(engine->isEmbedding(summary.id()));
    EXPECT_TRUE(await(engine->respondToStateChange(SummaryFinishedChange{summary})));
    EXPECT_TRUE(engine->isEmbedding(summary.id()));
    waitUntil([&] { return !engine->isEmbedding(summary.id()); }, 20s);
    EXPECT_EQ(engine->managedID(), QStringLiteral("EmbeddingEngine"));
}

// A run ended between storing its summaries and marking them embedded (killed
// after the store): the next start embeds each of them, a page's from its
// kept text and a meeting's from its transcript, so the chat over all
// summaries finds them. An entry without a summary has nothing to embed; a
// summary marked embedded is left alone.
TEST_F(EmbeddingEngineTest, SummariesAnEarlierRunDidNotEmbedAreEmbeddedAtTheNextStart) {
    const Summary page = storeWithText(kSource);
    const QString transcriptPath =
        QDir(Utilities::transcriptsDirectory()).filePath(QStringLiteral("Budget.txt"));
    ASSERT_TRUE(QDir().mkpath(Utilities::transcriptsDirectory()));
    {
        QFile transcript(transcriptPath);
        ASSERT_TRUE(transcript.open(QIODevice::WriteOnly));
        transcript.write("The quarterly budget review approved funding for seventeen greenhouse heaters and "
                         "postponed the orchard irrigation contract until the auditors finish their report.");
    }
    const Summary meeting =
        test::makeSummary({.title = QStringLiteral("Budget"),
                           .content = {{QStringLiteral("Budget"), QStringLiteral("- Heaters")}},
                           .url = QUrl::fromLocalFile(transcriptPath),
                           .type = SummaryType::meeting});
    const Summary unsummarized = test::makeSummary({.title = QStringLiteral("Given up"),
                                                    .url = QUrl::fromLocalFile(transcriptPath),
                                                    .type = SummaryType::meeting});
    const Summary embedded = test::makeSummary({.title = QStringLiteral("Done before"),
                                                .content = {{QStringLiteral("A"), QStringLiteral("- B")}},
                                                .url = uniqueURL(),
                                                .hasSavedEmbeddings = true});
    await(database->saveSummaries({meeting, unsummarized, embedded}));
    EXPECT_TRUE(await(vectors->search(QStringLiteral("greenhouse heaters orchard"), 3)).isEmpty());

    QSignalSpy done(engine.get(), &EmbeddingEngine::missedSummariesEmbedded);
    engine->embedMissedSummaries();
    engine->embedMissedSummaries(); // only the first call does anything
    waitUntil([&] { return done.count() > 0; }, 30s);
    EXPECT_EQ(done.count(), 1);

    EXPECT_TRUE(stored(page.id()).hasSavedEmbeddings());
    EXPECT_TRUE(stored(meeting.id()).hasSavedEmbeddings());
    EXPECT_FALSE(stored(unsummarized.id()).hasSavedEmbeddings());
    EXPECT_THROW((void)await(vectors->collectionID(unsummarized)), VDBError);
    EXPECT_THROW((void)await(vectors->collectionID(embedded)), VDBError);
    EXPECT_TRUE(engine->unEmbeddableResources().isEmpty());
    EXPECT_EQ(model->completionPrompts().size(), 2) << "one question prompt for each summary embedded";

    // What the chat over all summaries retrieves.
    const QStringList meetingFound = await(vectors->search(QStringLiteral("greenhouse heaters orchard"), 3));
    ASSERT_FALSE(meetingFound.isEmpty());
    EXPECT_TRUE(meetingFound[0].startsWith(QLatin1String("The quarterly budget review")))
        << meetingFound[0].toStdString();
    const QStringList pageFound = await(vectors->search(QStringLiteral("lighthouse crimson lantern"), 3));
    ASSERT_FALSE(pageFound.isEmpty());
    EXPECT_TRUE(pageFound[0].startsWith(QLatin1String(kLighthousePassage))) << pageFound[0].toStdString();
}

// The model cannot be had at that start: the first failure is recorded and
// the others wait for a later start instead of failing one by one.
TEST_F(EmbeddingEngineTest, MissedSummariesWaitWhileTheModelCannotBeHad) {
    LogCapture log;
    const Summary first = storeWithText(kSource);
    const Summary second = storeWithText(kSource);
    model->failEmbeddings(1, 503);

    QSignalSpy done(engine.get(), &EmbeddingEngine::missedSummariesEmbedded);
    engine->embedMissedSummaries();
    waitUntil([&] { return done.count() > 0; }, 30s);
    EXPECT_EQ(log.countStartingWith(QString::fromLatin1(Texts::kRunningEmbeddingTask)), 1)
        << "the second is not tried";
    EXPECT_EQ(engine->unEmbeddableResources().size(), 1);
    EXPECT_FALSE(stored(first.id()).hasSavedEmbeddings());
    EXPECT_FALSE(stored(second.id()).hasSavedEmbeddings());
    EXPECT_TRUE(log.contains(QString::fromLatin1(Texts::kMissedSummariesWait) + QStringLiteral(" 1"),
                             LogLevel::kRecoverable));

    // The next start.
    auto restarted = std::make_shared<EmbeddingEngine>(
        EmbeddingEngine::Environment{model->factory, source, *vectors, *database, model->defaults});
    QSignalSpy again(restarted.get(), &EmbeddingEngine::missedSummariesEmbedded);
    restarted->embedMissedSummaries();
    waitUntil([&] { return again.count() > 0; }, 30s);
    EXPECT_TRUE(stored(first.id()).hasSavedEmbeddings());
    EXPECT_TRUE(stored(second.id()).hasSavedEmbeddings());
}

// The text is cut to the budget of the selected model (less the prompt, plus
// ten) before it is sent, even to the hosted model.
TEST_F(EmbeddingEngineTest, TheTextIsCutToTheModelsBudget) {
    HostedAPITestServer hosted;
    hosted.chat.pieces = {"Question: Why?"};
    model->defaults.setValue(SettingsKey::openAIBaseURL, QString::fromStdString(hosted.baseURL()));
    await(model->secrets.write(QString::fromUtf8(serviceKeyNames(ServiceKey::openAI).secretName),
                               QStringLiteral("test-key")));

    QString text;
    while (text.size() < 20000)
        text += QStringLiteral("word ");
    text.truncate(20000);
    const struct {
        qint64 currentModel;
        int kept;
    } cases[] = {{4, 15849}, {-1, 3533}, {5, 7657}};
    for (const auto& c : cases) {
        model->defaults.setCurrentModel(c.currentModel);
        const Summary summary = pageSummary(uniqueURL());
        // A marker just past the cut: it must not be sent.
        QString marked = text;
        marked[c.kept] = QLatin1Char('#');
        const int promptsBefore = static_cast<int>(model->completionPrompts().size());
        const int hostedBefore = static_cast<int>(hosted.requests().size());
        await(engine->generateChatSuggestions(summary, marked));
        QString sent;
        if (model->completionPrompts().size() > promptsBefore)
            sent = model->completionPrompts().last();
        else if (static_cast<int>(hosted.requests().size()) > hostedBefore)
            sent = QString::fromStdString(hosted.requests().back().body);
        EXPECT_TRUE(sent.contains(text.left(c.kept))) << c.currentModel;
        EXPECT_FALSE(sent.contains(QLatin1Char('#'))) << c.currentModel;
        const auto questions = EmbeddingEngine::getSavedChatSuggestionsIfAvailable(summary.id());
        ASSERT_TRUE(questions.has_value());
        EXPECT_FALSE(questions->isEmpty());
    }
}

TEST(EmbeddingEngineTexts, PromptAndBudgets) {
    const QString prompt = QString::fromUtf8(Texts::kSuggestionPrompt);
    EXPECT_EQ(prompt.size(), EmbeddingEngine::kSuggestionPromptLength);
    EXPECT_EQ(prompt.split(QLatin1Char('\n')).size(), 6);
    EXPECT_FALSE(prompt.endsWith(QLatin1Char('\n')));

    const std::pair<qint64, int> budgets[] = {{-1, 4068}, {0, 4068}, {1, 4068}, {2, 4068}, {3, 4068},
                                              {4, 16384}, {5, 8192}, {6, 4068}, {7, 8192}, {8, 4068}};
    for (const auto& [currentModel, budget] : budgets)
        EXPECT_EQ(EmbeddingEngine::characterBudget(currentModel), budget) << currentModel;
}

TEST(EmbeddingEngineQuestions, EveryQuestionLineInOrder) {
    const struct {
        QString answer;
        QStringList questions;
    } cases[] = {
        {QStringLiteral("Question: A?\nQuestion: B?\r\nQuestion:C?\nQuestion: D?"),
         {QStringLiteral("A?"), QStringLiteral("B?"), QStringLiteral("C?"), QStringLiteral("D?")}},
        {QStringLiteral("Here are some thoughts.\nquestion: lower case is not one"), {}},
        {QStringLiteral("1. Question: Why?   Question: How?"), {QStringLiteral("Why?   Question: How?")}},
        {QStringLiteral("Question:\nQuestion: Next"), {QString(), QStringLiteral("Next")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EmbeddingEngine::parseQuestions(c.answer), c.questions) << c.answer.toStdString();
}

class SavedSuggestionsTest : public TempHomeTest {};

TEST_F(SavedSuggestionsTest, MissingEmptyUndecodableAndUnnamable) {
    LogCapture log;
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    EXPECT_FALSE(EmbeddingEngine::getSavedChatSuggestionsIfAvailable(id).has_value());
    EXPECT_TRUE(log.records().empty());

    const auto write = [&](const QByteArray& bytes) {
        QFile file(QDir(Utilities::chatsDirectory()).filePath(id + QStringLiteral(".json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write("[]");
    EXPECT_EQ(EmbeddingEngine::getSavedChatSuggestionsIfAvailable(id), QStringList{});
    write("[\"A\", 3]");
    EXPECT_FALSE(EmbeddingEngine::getSavedChatSuggestionsIfAvailable(id).has_value());
    write("not json");
    EXPECT_FALSE(EmbeddingEngine::getSavedChatSuggestionsIfAvailable(id).has_value());
    EXPECT_EQ(log.records().size(), 2u);
    for (const LogRecord& record : log.records())
        EXPECT_EQ(record.level, LogLevel::kFailure);

    EXPECT_FALSE(EmbeddingEngine::getSavedChatSuggestionsIfAvailable(QStringLiteral("../") + id).has_value());
    EXPECT_THROW((void)EmbeddingEngine::suggestionsFilePath(QStringLiteral("a/b")), ChatFileError);
    EXPECT_THROW((void)EmbeddingEngine::suggestionsFilePath(QString()), ChatFileError);
}

} // namespace
