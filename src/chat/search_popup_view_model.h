#pragma once

// The state of the search popup that outlives one drawing of it: all stored
// summaries (a snapshot taken when the popup opens), the text scores and top
// results for the query, the documents of the connected cloud sources that
// match it, up to three suggested questions, the selected result, and what
// the arrow keys, Return and Escape do.
//
//   SearchPopupViewModel model({.providers = &providers});
//   model.setup(&database, &searchModel, &EmbeddingEngine::getSavedChatSuggestionsIfAvailable);
//   model.load();                          // when the popup is shown
//   connect(&model, &SearchPopupViewModel::topResultsChanged, view, &View::update);
//   if (model.handleKey(Key::downArrow)) event->accept();
//   connect(&model, &SearchPopupViewModel::openSummaryRequested, dashboard, &Dashboard::open);
//
// load() takes a snapshot of the summary search index (latest modification
// first; the index is kept between openings and follows the database, so
// taking it costs next to nothing; until the index is first built, the most
// recent summaries show meanwhile), reads the suggested questions of the top
// results off the main thread, and follows the query: 200 ms after it last
// changed, every summary of the snapshot is scored (SummarySearchIndex::rank,
// from the index's words, never the texts) on the index's threads, so typing
// never waits for it, and once the scores of
// the latest query are in, the selection is reset (none while chat across
// summaries is enabled, else the best result); 500 ms after it last changed,
// a non-empty query (blanks count) is searched in the connected documents
// with the current retrieval provider (k = 10), an empty one empties the
// documents at once. Searches may overlap; each carries a generation, so only
// the latest query's answer or failure lands, and the searching flag follows
// the latest search alone. A failed search is logged and keeps the earlier
// documents.
//
// Keys (off while the chat is shown): with a query, the down and up arrows
// move the selection through the top results (SearchRanking::step) and are
// consumed; everything else passes. Return opens the selected summary or,
// with chat across summaries enabled and nothing selected, enters the chat.
// Escape empties the query and asks to dismiss, in either mode.
//
// Threads: main thread; the scoring and the suggestion files run on the
// search index's threads.

#include "chat/retrieval_provider.h"
#include "chat/search_ranking.h"
#include "chat/summary_search_index.h"
#include "foundation/detached_work.h"
#include "foundation/key_code.h"
#include "foundation/worker_call.h"
#include "storage/summary.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QThreadPool;
class QTimer;

namespace kavro {

class SQLDatabase;
class SearchModel;

// A suggested question with the summary it is about.
struct ChatSuggestion {
    Summary summary;
    QString suggestion;
    friend bool operator==(const ChatSuggestion&, const ChatSuggestion&) = default;
};

class SearchPopupViewModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SearchPopupViewModel)

public:
    // Suggestions kept at most, and summaries whose suggestions are read.
    static constexpr int kSuggestionCount = 3;
    // Documents asked of the retrieval provider per query.
    static constexpr int kDocumentCount = 10;

    // The saved suggested questions of a summary id, or none (the embedding
    // engine's getSavedChatSuggestionsIfAvailable). Called on a worker thread.
    using SuggestionReader = std::function<std::optional<QStringList>(const QString& summaryID)>;

    struct Environment {
        // The current retrieval provider; null searches nothing.
        QPointer<RetrievalProviderSlot> providers;
        std::chrono::milliseconds documentSearchDelay{500};
        std::chrono::milliseconds scoringDelay{200};
        // The summaries as the popup searches them, kept by whoever opens the
        // popup again and again; null: the model keeps one of its own.
        QPointer<SummarySearchIndex> index;
    };

    explicit SearchPopupViewModel(Environment environment, QObject* parent = nullptr);
    ~SearchPopupViewModel() override;

    // Stores the dependencies (each must outlive this model) and writes
    // "SearchPopupViewModel Init" to standard output. Starts nothing.
    void setup(SQLDatabase* database, SearchModel* searchModel, SuggestionReader suggestions);
    // Takes the snapshot and follows the query (see above). Without setup()
    // it logs "Database or searchModel or summaryEngine  not setup" (level 1)
    // and does nothing else.
    void load();

    // All summaries of the snapshot, latest modification first (a list made
    // on each call: for tests; the popup asks only whether there are any).
    [[nodiscard]] QList<Summary> summaries() const;
    [[nodiscard]] bool hasSummaries() const;
    // At most six summaries for the current scores (SearchRanking::topResults).
    [[nodiscard]] QList<Summary> topResults() const { return m_topResults; }
    [[nodiscard]] const QList<VectorisedFile>& fileSearchResult() const { return m_fileSearchResult; }
    [[nodiscard]] bool isSearchingForConnectedSync() const { return m_isSearching; }
    // Whether the results may still change for the query held now: a
    // scoring or a document search waits for the typing to rest, or runs.
    [[nodiscard]] bool isCatchingUp() const;
    [[nodiscard]] const QList<ChatSuggestion>& chatSuggestion() const { return m_chatSuggestion; }

    // The result the keys act on; rows set it on hover and click.
    [[nodiscard]] const std::optional<Summary>& selectedSummary() const { return m_selected; }
    void setSelectedSummary(std::optional<Summary> summary);

    // The "chat_across_summaries_enabled" flag; on unless told otherwise.
    [[nodiscard]] bool chatAcrossSummariesEnabled() const { return m_chatAcrossSummaries; }
    void setChatAcrossSummariesEnabled(bool enabled);
    // Whether the popup shows its chat; the keys rest meanwhile.
    [[nodiscard]] bool isChatPresented() const { return m_chatPresented; }
    void setChatPresented(bool presented);

    // A key-down; true when it was consumed.
    bool handleKey(KeyCode key);
    // Return: opens the selected summary or enters the chat (see above).
    void pressReturn();
    // Escape: empties the query, then asks to dismiss.
    void pressEscape();
    // Scores every summary for `query` off the main thread and, once done,
    // resets the selection (what the query's 200 ms debounce runs).
    void scoreSummaries(const QString& query);
    // Whether the work started off the main thread or over the network (the
    // scoring, the suggestions, the document searches) has all ended.
    [[nodiscard]] bool isIdle() const { return m_detached.isIdle(); }

signals:
    void summariesChanged();
    void topResultsChanged();
    void fileSearchResultChanged();
    void isSearchingForConnectedSyncChanged();
    void chatSuggestionChanged();
    void selectedSummaryChanged();
    void chatPresentedChanged();
    // Intents for the popup: open a summary (then dismiss), close the popup.
    void openSummaryRequested(const kavro::Summary& summary);
    void dismissRequested();

private:
    void searchConnectedDocuments(const QString& text);
    static QCoro::Task<void> runDocumentSearch(QPointer<SearchPopupViewModel> self, quint64 generation,
                                               std::shared_ptr<RAGProvider> provider, QString text);
    void takeSnapshot(SummarySearchIndex::Snapshot snapshot);
    void readSuggestions();
    static QCoro::Task<void> finishReadingSuggestions(QPointer<SearchPopupViewModel> self, quint64 load,
                                                      QFuture<Outcome<QList<ChatSuggestion>>> reading);
    static QCoro::Task<void> finishScoring(QPointer<SearchPopupViewModel> self, quint64 generation,
                                           QFuture<Outcome<SearchRanking::Ranking>> scoring);
    void applyRanking(SearchRanking::Ranking ranking);
    void replaceScores(SearchRanking::Scores scores);
    // The scores changed from elsewhere than this model's scoring.
    void followScores();
    void resetSelection();
    [[nodiscard]] QThreadPool& workPool();
    void setSearching(bool searching);
    void openSummary(const Summary& summary);

    Environment m_environment;
    QPointer<SQLDatabase> m_database;
    QPointer<SearchModel> m_searchModel;
    SuggestionReader m_suggestions;

    std::unique_ptr<SummarySearchIndex> m_ownIndex;
    std::unique_ptr<QThreadPool> m_fallbackPool;
    // The summaries of this opening; null until the index has given them
    // (m_recent shows meanwhile).
    SummarySearchIndex::Snapshot m_snapshot;
    QList<Summary> m_recent;
    QList<Summary> m_topResults;
    // Numbers each scoring and each load; an answer for an older one is dropped.
    quint64 m_scoringGeneration = 0;
    quint64 m_scoredGeneration = 0; // the generation whose scores are held
    quint64 m_loadNumber = 0;
    bool m_applyingScores = false;
    QMetaObject::Connection m_waitingForIndex;
    QList<VectorisedFile> m_fileSearchResult;
    bool m_isSearching = false;
    QList<ChatSuggestion> m_chatSuggestion;
    std::optional<Summary> m_selected;
    bool m_chatAcrossSummaries = true;
    bool m_chatPresented = false;

    // The query's debounces.
    std::unique_ptr<QTimer> m_documentSearchDelay;
    std::unique_ptr<QTimer> m_scoringDelay;
    // Numbers each delivered query; a search answering for an older one is stale.
    quint64 m_documentGeneration = 0;
    DetachedWork m_detached;
    bool m_loaded = false;
};

} // namespace kavro
