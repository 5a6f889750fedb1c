#include "chat/search_popup_view_model.h"
#include "chat/summary_search_index.h"

#include "chat/chat_texts.h"
#include "chat/retrieval_provider_carbon.h"
#include "chat/search_model.h"
#include "foundation/log.h"
#include "foundation/secret_store.h"
#include "foundation/utilities.h"
#include "retrieval_test_server.h"
#include "storage/sql_database.h"
#include "summarization/embedding_engine.h"
#include "support/test_summary.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

using namespace kavro;
using namespace kavro::test;
using namespace std::chrono_literals;

namespace {

namespace Texts = ChatTexts;
using Server = RetrievalTestServer;

const QDateTime kOpenedAt = QDateTime::currentDateTimeUtc();

// The real provider, counting the document searches that began and ended.
class CountingProvider final : public RAGProvider {
public:
    explicit CountingProvider(std::shared_ptr<RAGProvider> inner)
        : m_inner(std::move(inner)) {}
    [[nodiscard]] std::optional<QString> getAccessToken() const override { return m_inner->getAccessToken(); }
    [[nodiscard]] QCoro::Task<QStringList> getContext(QString query, int k) override {
        return m_inner->getContext(std::move(query), k);
    }
    [[nodiscard]] QCoro::Task<QList<VectorisedFile>> getFiles(QString query, int k) override {
        ++began;
        std::exception_ptr failure;
        QList<VectorisedFile> files;
        try {
            auto search = m_inner->getFiles(std::move(query), k);
            files = co_await std::move(search);
        } catch (...) {
            failure = std::current_exception();
        }
        ++ended;
        if (failure)
            std::rethrow_exception(failure);
        co_return files;
    }
    std::atomic<int> began{0};
    std::atomic<int> ended{0};

private:
    std::shared_ptr<RAGProvider> m_inner;
};

// Modified `minutesAgo` before the popup opened; `content` under "Notes".
Summary summaryAged(const QString& title, int minutesAgo, const QString& content = {}) {
    return test::makeSummary({.title = title,
                              .content = content.isEmpty()
                                             ? QList<SummaryContentPiece>{}
                                             : QList<SummaryContentPiece>{{QStringLiteral("Notes"), content}},
                              .modified = kOpenedAt.addSecs(-60LL * minutesAgo)});
}

void writeSuggestions(const Summary& summary, const QByteArray& json) {
    QFile file(QDir(Utilities::chatsDirectory()).filePath(summary.id() + QStringLiteral(".json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(json);
}

QStringList titlesOf(const QList<Summary>& summaries) {
    QStringList list;
    for (const Summary& summary : summaries)
        list << summary.title();
    return list;
}

QStringList fileNames(const QList<VectorisedFile>& files) {
    QStringList list;
    for (const VectorisedFile& file : files)
        list << file.fileName;
    return list;
}

// A popup's view model over a real database and the loopback retrieval service.
class SearchPopupViewModelTest : public TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        qunsetenv("KAVRO_CARBON_API_KEY");
        database = std::make_unique<SQLDatabase>(SQLDatabaseOptions{false, m_folder.path(), {}});
        await(secrets.write(QStringLiteral("carbon-api-key"), QString::fromLatin1(Server::kAPIKey)));
        server.setDocuments({
            Server::document(QStringLiteral("Budget sheet for the year"), QStringLiteral("Budget"),
                             QStringLiteral("https://drive.example/budget"), QStringLiteral("GOOGLE_DRIVE")),
            Server::document(QStringLiteral("Slow report"), QStringLiteral("Slow"),
                             QStringLiteral("https://notion.example/slow"), QStringLiteral("NOTION")),
            Server::document(QStringLiteral("Fast figures"), QStringLiteral("Fast"),
                             QStringLiteral("https://dropbox.example/fast"), QStringLiteral("DROPBOX")),
        });
        auto carbon = CarbonRAGProvider::create(QString::fromLatin1(Server::kCustomerID),
                                                {.secrets = &secrets, .baseURL = server.baseURL()});
        // Its first refresh writes to the secret store, which must outlive it.
        waitUntil([&] { return carbon->isStarted(); });
        provider = std::make_shared<CountingProvider>(std::move(carbon));
        providers.replace(provider);
        model = std::make_unique<SearchPopupViewModel>(
            SearchPopupViewModel::Environment{&providers, 500ms, 200ms, {}});
    }

    void TearDown() override {
        model.reset();
        database.reset();
        TempHomeTest::TearDown();
    }

    void save(const QList<Summary>& summaries) { await(database->saveSummaries(summaries)); }

    void openPopup() {
        model->setup(database.get(), &search, &EmbeddingEngine::getSavedChatSuggestionsIfAvailable);
        QSignalSpy loaded(model.get(), &SearchPopupViewModel::chatSuggestionChanged);
        model->load();
        waitUntil([&] { return loaded.count() > 0; });
    }

    // Types a query and waits until it has been scored.
    void type(const QString& text) {
        QSignalSpy scored(&search, &SearchModel::searchScoresChanged);
        search.setSearchText(text);
        waitUntil([&] { return scored.count() > 0; });
    }

    QTemporaryDir m_folder;
    std::unique_ptr<SQLDatabase> database;
    Server server;
    MemorySecretStore secrets;
    std::shared_ptr<CountingProvider> provider;
    RetrievalProviderSlot providers;
    SearchModel search;
    std::unique_ptr<SearchPopupViewModel> model;
};

TEST_F(SearchPopupViewModelTest, LoadWithoutSetupOnlyLogs) {
    save({summaryAged(QStringLiteral("a"), 1)});
    LogCapture log;
    QSignalSpy changed(model.get(), &SearchPopupViewModel::summariesChanged);
    model->load();
    search.setSearchText(QStringLiteral("a"));
    EXPECT_EQ(log.count(QString::fromLatin1(Texts::kSearchPopupNotSetUp), 1), 1);
    EXPECT_EQ(QString::fromLatin1(Texts::kSearchPopupNotSetUp),
              QStringLiteral("Database or searchModel or summaryEngine  not setup"));
    processEventsFor(50ms); // nothing was started that could change anything
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(model->summaries().isEmpty());
    EXPECT_EQ(provider->began, 0);
}

// The snapshot is sorted latest first; the suggestions come from the files of
// the top results, first question each, at most three; a summary saved later
// waits for the next load.
TEST_F(SearchPopupViewModelTest, LoadsSummariesTopResultsAndSuggestions) {
    QList<Summary> summaries;
    for (int i = 0; i < 8; ++i)
        summaries.append(summaryAged(QStringLiteral("s%1").arg(i), 10 * ((i * 3) % 8)));
    save(summaries);
    // By recency: s0 s3 s6 s1 s4 s7 | s2 s5.
    writeSuggestions(summaries[3], R"(["Why three?","Second","Third"])");
    writeSuggestions(summaries[6], R"([])");
    writeSuggestions(summaries[4], R"(["About four?"])");
    writeSuggestions(summaries[2], R"(["Not among the top six"])");
    writeSuggestions(summaries[1], R"({"not": "a list"})");
    openPopup();

    EXPECT_EQ(titlesOf(model->summaries()), (QStringList{"s0", "s3", "s6", "s1", "s4", "s7", "s2", "s5"}));
    EXPECT_EQ(titlesOf(model->topResults()), (QStringList{"s0", "s3", "s6", "s1", "s4", "s7"}));
    ASSERT_EQ(model->chatSuggestion().size(), 2);
    EXPECT_EQ(model->chatSuggestion()[0].summary, summaries[3]);
    EXPECT_EQ(model->chatSuggestion()[0].suggestion, QStringLiteral("Why three?"));
    EXPECT_EQ(model->chatSuggestion()[1].suggestion, QStringLiteral("About four?"));

    save({summaryAged(QStringLiteral("newest"), -1)});
    EXPECT_EQ(model->summaries().size(), 8);
    QSignalSpy reloaded(model.get(), &SearchPopupViewModel::summariesChanged);
    model->load();
    waitUntil([&] { return reloaded.count() > 0; });
    EXPECT_EQ(model->summaries().first().title(), QStringLiteral("newest"));
}

// The index is built once and then follows the database summary by summary:
// after any run of saves, updates and deletions it holds what a fresh build
// of the table holds, in the same order, having prepared only what changed.
TEST_F(SearchPopupViewModelTest, TheSearchIndexFollowsEachChangeAsAFreshBuildWouldHoldIt) {
    QList<Summary> summaries;
    for (int i = 0; i < 12; ++i)
        summaries.append(
            summaryAged(QStringLiteral("Summary %1").arg(i), i, QStringLiteral("Text %1").arg(i)));
    save(summaries);
    SummarySearchIndex index(*database);
    EXPECT_FALSE(index.snapshot()) << "nothing is prepared before it is asked for";
    EXPECT_EQ(index.preparedCount(), 0);
    index.prepare();
    waitUntil([&] { return index.isReady(); });
    EXPECT_EQ(index.preparedCount(), 12);
    const SummarySearchIndex::Snapshot before = index.snapshot();

    Summary edited = summaries[7];
    edited.setTitle(QStringLiteral("Edited Title"));
    edited.setUserModificationDate(kOpenedAt.addSecs(60)); // now the most recent
    Summary retitled = summaries[2];
    retitled.setTitle(QStringLiteral("Retitled, Same Date"));
    await(database->updateSummaries({edited, retitled}));
    await(database->deleteSummaries({summaries[0].id(), summaries[11].id()}));
    save({summaryAged(QStringLiteral("Newcomer"), 5, QStringLiteral("Fresh text"))});
    await(database->undo()); // the newcomer goes again
    save({summaryAged(QStringLiteral("Oldest"), 500)});

    // Each saved or updated summary prepared once: 2 updated, 1 saved (then taken back), 1 saved.
    EXPECT_EQ(index.preparedCount(), 12 + 2 + 1 + 1);
    SummarySearchIndex fresh(*database);
    fresh.prepare();
    waitUntil([&] { return fresh.isReady(); });
    const SummarySearchIndex::Snapshot now = index.snapshot();
    const SummarySearchIndex::Snapshot expected = fresh.snapshot();
    ASSERT_EQ(now->size(), expected->size());
    for (size_t i = 0; i < now->size(); ++i) {
        EXPECT_EQ((*now)[i]->summary.id(), (*expected)[i]->summary.id()) << i;
        EXPECT_EQ((*now)[i]->title, (*expected)[i]->title) << i;
        const QString id = (*now)[i]->summary.id();
        EXPECT_EQ(now->wordsOf(id), expected->wordsOf(id)) << i;
        EXPECT_FALSE(now->wordsOf(id).empty()) << i;
    }
    EXPECT_EQ(now->wordsOf(summaries[0].id()), WordCounts()) << "a deleted summary's words are gone";
    EXPECT_EQ((*now)[0]->title, QByteArray("edited title"));
    // A snapshot handed out earlier never changes.
    EXPECT_EQ(before->size(), 12U);
    EXPECT_EQ((*before)[0]->summary.id(), summaries[0].id());
}

// The popup opened, and a word typed, while the library is still being read:
// once it is in, the answers are those of a popup opened afterwards.
TEST_F(SearchPopupViewModelTest, AQueryTypedWhileTheLibraryLoadsIsAnsweredFromTheWholeLibrary) {
    QList<Summary> summaries;
    for (int i = 0; i < SQLDatabase::kFirstPageRows + 30; ++i)
        summaries.append(
            summaryAged(QStringLiteral("Summary %1").arg(i), i,
                        i % 7 == 0 ? QStringLiteral("harbour harbour") : QStringLiteral("quay")));
    save(summaries);
    database = std::make_unique<SQLDatabase>(SQLDatabaseOptions{false, m_folder.path(), {}});
    ASSERT_TRUE(database->isLoading());
    SummarySearchIndex index(*database);
    model = std::make_unique<SearchPopupViewModel>(
        SearchPopupViewModel::Environment{&providers, 500ms, 0ms, &index});
    model->setup(database.get(), &search, &EmbeddingEngine::getSavedChatSuggestionsIfAvailable);
    model->load();
    search.setSearchText(QStringLiteral("harbour"));
    // Results show before the query's scores land: wait for both.
    waitUntil([&] {
        return !database->isLoading() && index.isReady() && !model->topResults().isEmpty() &&
               !search.searchScores().isEmpty();
    });
    const QStringList whileLoading = titlesOf(model->topResults());
    const SearchRanking::Scores scores = search.searchScores();

    SearchModel later;
    SearchPopupViewModel afterwards(SearchPopupViewModel::Environment{&providers, 500ms, 0ms, {}});
    afterwards.setup(database.get(), &later, &EmbeddingEngine::getSavedChatSuggestionsIfAvailable);
    afterwards.load();
    QSignalSpy scored(&later, &SearchModel::searchScoresChanged);
    later.setSearchText(QStringLiteral("harbour"));
    waitUntil([&] {
        return afterwards.summaries().size() == summaries.size() && !afterwards.topResults().isEmpty() &&
               !later.searchScores().isEmpty();
    });
    EXPECT_EQ(whileLoading, titlesOf(afterwards.topResults()));
    EXPECT_EQ(scores, later.searchScores());
    EXPECT_EQ(model->summaries().size(), summaries.size());
}

// Opening the popup again takes the kept index: nothing is prepared anew,
// and what was saved in between is there.
TEST_F(SearchPopupViewModelTest, AnotherOpeningTakesTheKeptIndexWithoutPreparingItAgain) {
    save({summaryAged(QStringLiteral("First"), 2), summaryAged(QStringLiteral("Second"), 1)});
    SummarySearchIndex index(*database);
    model = std::make_unique<SearchPopupViewModel>(
        SearchPopupViewModel::Environment{&providers, 500ms, 200ms, &index});
    openPopup();
    waitUntil([&] { return model->summaries().size() == 2; });
    EXPECT_EQ(index.preparedCount(), 2);

    save({summaryAged(QStringLiteral("Third"), 0)});
    SearchModel again;
    SearchPopupViewModel reopened(SearchPopupViewModel::Environment{&providers, 500ms, 200ms, &index});
    reopened.setup(database.get(), &again, &EmbeddingEngine::getSavedChatSuggestionsIfAvailable);
    reopened.load();
    EXPECT_EQ(titlesOf(reopened.summaries()), (QStringList{"Third", "Second", "First"}))
        << "the kept index gives its snapshot at once";
    EXPECT_EQ(index.preparedCount(), 3);
}

// Scoring runs off the main thread: asking for it returns before the scores
// are in; they land once it is done.
TEST_F(SearchPopupViewModelTest, ScoringAnswersLaterAndOnlyForTheLatestQuery) {
    const Summary budget = summaryAged(QStringLiteral("Budget"), 1, QStringLiteral("budget"));
    save({budget, summaryAged(QStringLiteral("Plan"), 2, QStringLiteral("plan"))});
    openPopup();
    waitUntil([&] { return model->summaries().size() == 2; });
    type(QStringLiteral("zzz")); // past the scoring of the query the popup opened with
    QSignalSpy scored(&search, &SearchModel::searchScoresChanged);
    model->scoreSummaries(QStringLiteral("budget"));
    model->scoreSummaries(QStringLiteral("plan"));
    EXPECT_EQ(scored.count(), 0);
    EXPECT_EQ(search.searchScores().value(budget.id()), 0) << "still the scores of the query before";
    waitUntil([&] { return scored.count() > 0; });
    waitUntil([&] { return model->isIdle(); }); // both scorings have ended
    EXPECT_EQ(scored.count(), 1) << "the scores of the earlier query never land";
    EXPECT_EQ(titlesOf(model->topResults()), QStringList{"Plan"});
}

TEST_F(SearchPopupViewModelTest, AnEmptyDatabaseGivesEmptyLists) {
    openPopup();
    EXPECT_TRUE(model->summaries().isEmpty());
    EXPECT_TRUE(model->topResults().isEmpty());
    EXPECT_TRUE(model->chatSuggestion().isEmpty());
}

// The query is scored once it rests; the arrow keys and Return act on the
// results; Escape empties the query and dismisses; the chat silences the keys.
TEST_F(SearchPopupViewModelTest, ScoringSelectionAndKeys) {
    const Summary budget = summaryAged(QStringLiteral("Budget"), 3, QStringLiteral("budget and budget"));
    const Summary plan = summaryAged(QStringLiteral("Plan"), 2, QStringLiteral("the budget"));
    const Summary other = summaryAged(QStringLiteral("Other"), 1, QStringLiteral("nothing"));
    save({budget, plan, other});
    openPopup();
    QSignalSpy opened(model.get(), &SearchPopupViewModel::openSummaryRequested);
    QSignalSpy dismissed(model.get(), &SearchPopupViewModel::dismissRequested);

    // An empty query: the keys go to the query field.
    EXPECT_FALSE(model->handleKey(Key::downArrow));

    type(QStringLiteral("BUDGET"));
    EXPECT_EQ(search.searchScores().value(budget.id()), 300);
    EXPECT_EQ(search.searchScores().value(plan.id()), 100);
    EXPECT_EQ(search.searchScores().value(other.id()), 0);
    EXPECT_EQ(titlesOf(model->topResults()), (QStringList{"Budget", "Plan"}));
    EXPECT_FALSE(model->selectedSummary()) << "chat across summaries: nothing selected after scoring";
    EXPECT_FALSE(model->handleKey(Key::a));

    const struct {
        KeyCode key;
        const char* selected;
    } walk[] = {{Key::downArrow, "Budget"},
                {Key::downArrow, "Plan"},
                {Key::downArrow, "Budget"},
                {Key::upArrow, "Plan"}};
    for (const auto& step : walk) {
        EXPECT_TRUE(model->handleKey(step.key));
        EXPECT_EQ(model->selectedSummary()->title(), QString::fromLatin1(step.selected));
    }
    model->pressReturn();
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened[0][0].value<Summary>(), plan);
    EXPECT_EQ(dismissed.count(), 1);

    // Nothing selected: Return enters the chat, where the keys rest.
    model->setSelectedSummary(std::nullopt);
    model->pressReturn();
    EXPECT_TRUE(model->isChatPresented());
    EXPECT_FALSE(model->handleKey(Key::downArrow));
    EXPECT_FALSE(model->selectedSummary());
    model->pressReturn();
    EXPECT_EQ(opened.count(), 1);
    model->pressEscape();
    EXPECT_TRUE(search.searchText().isEmpty());
    EXPECT_EQ(dismissed.count(), 2);
    model->setChatPresented(false);

    // Without chat across summaries the best result is selected after scoring,
    // and Return with nothing selected does nothing.
    model->setChatAcrossSummariesEnabled(false);
    type(QStringLiteral("plan"));
    EXPECT_EQ(model->selectedSummary()->title(), QStringLiteral("Plan"));
    type(QStringLiteral("zzz"));
    EXPECT_FALSE(model->selectedSummary());
    EXPECT_FALSE(model->handleKey(Key::downArrow) && model->selectedSummary());
    model->pressReturn();
    EXPECT_FALSE(model->isChatPresented());
    EXPECT_EQ(opened.count(), 1);

    // Emptying the query clears the scores and keeps the selection.
    type(QStringLiteral("budget"));
    const std::optional<Summary> selected = model->selectedSummary();
    type(QString());
    EXPECT_TRUE(search.searchScores().isEmpty());
    EXPECT_EQ(model->selectedSummary(), selected);
    EXPECT_EQ(model->topResults().size(), 3);
}

// Documents are searched 500 ms after the query rests, blanks included;
// an empty query empties them without a search; a failure keeps them.
TEST_F(SearchPopupViewModelTest, SearchesConnectedDocumentsOnceTheQueryRests) {
    openPopup();
    // Two edits well within the pause: one search, of the query as it rested.
    search.setSearchText(QStringLiteral("bud"));
    search.setSearchText(QStringLiteral("budget"));
    waitUntil([&] { return !model->fileSearchResult().isEmpty() && !model->isSearchingForConnectedSync(); });
    EXPECT_EQ(fileNames(model->fileSearchResult()), QStringList{QStringLiteral("Budget")});
    EXPECT_EQ(server.searches(), (QList<std::pair<QString, int>>{{QStringLiteral("budget"), 10}}));

    search.setSearchText(QStringLiteral("   "));
    waitUntil([&] { return server.searches().size() == 2 && provider->ended == 2; });
    EXPECT_EQ(server.searches().last(), std::make_pair(QStringLiteral("   "), 10));

    // A failure after a success keeps the earlier documents.
    LogCapture log;
    search.setSearchText(QStringLiteral("budget sheet"));
    waitUntil([&] { return provider->ended == 3; });
    server.failPath(QStringLiteral("/embeddings"), 500);
    search.setSearchText(QStringLiteral("budget year"));
    waitUntil([&] { return provider->ended == 4 && !model->isSearchingForConnectedSync(); });
    EXPECT_EQ(fileNames(model->fileSearchResult()), QStringList{QStringLiteral("Budget")});
    EXPECT_EQ(log.countStartingWith(QStringLiteral("The retrieval service answered"), 1), 1);

    const int searchesBefore = provider->began;
    search.setSearchText(QString());
    waitUntil([&] { return model->fileSearchResult().isEmpty(); });
    EXPECT_EQ(provider->began, searchesBefore);
    EXPECT_FALSE(model->isSearchingForConnectedSync());
}

// A slow answer for an older query never replaces the newer query's
// documents, nor clears the flag of a search still running.
TEST_F(SearchPopupViewModelTest, AStaleAnswerNeverReplacesANewerOne) {
    openPopup();
    server.holdQuery(QStringLiteral("slow"));
    search.setSearchText(QStringLiteral("slow"));
    waitUntil([&] { return server.searches().size() == 1; });
    EXPECT_TRUE(model->isSearchingForConnectedSync());
    search.setSearchText(QStringLiteral("fast"));
    waitUntil([&] { return provider->ended == 1; });
    EXPECT_EQ(fileNames(model->fileSearchResult()), QStringList{QStringLiteral("Fast")});
    EXPECT_FALSE(model->isSearchingForConnectedSync());
    server.releaseQuery();
    waitUntil([&] { return provider->ended == 2; });
    EXPECT_EQ(fileNames(model->fileSearchResult()), QStringList{QStringLiteral("Fast")});

    // Emptied while a search runs: its answer does not bring documents back.
    server.holdQuery(QStringLiteral("slow"));
    search.setSearchText(QStringLiteral("slow"));
    waitUntil([&] { return server.searches().size() == 3; });
    search.setSearchText(QString());
    waitUntil([&] { return model->fileSearchResult().isEmpty() && !model->isSearchingForConnectedSync(); });
    EXPECT_FALSE(model->isIdle()) << "the held search still runs: a teardown waits for it";
    server.releaseQuery();
    waitUntil([&] { return model->isIdle(); });
    EXPECT_EQ(provider->ended, 3);
    EXPECT_TRUE(model->fileSearchResult().isEmpty());
}

} // namespace
