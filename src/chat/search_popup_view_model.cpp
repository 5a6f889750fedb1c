#include "chat/search_popup_view_model.h"

#include "chat/chat_texts.h"
#include "chat/search_model.h"
#include "foundation/log.h"
#include "foundation/worker_call.h"
#include "storage/sql_database.h"

#include <QCoro/QCoroFuture>

#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace kavro {

namespace {

namespace Texts = ChatTexts;

} // namespace

SearchPopupViewModel::SearchPopupViewModel(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_documentSearchDelay(std::make_unique<QTimer>())
    , m_scoringDelay(std::make_unique<QTimer>()) {
    // A coarse timer may fire up to 5 % early; the pause in typing is measured exactly.
    m_documentSearchDelay->setTimerType(Qt::PreciseTimer);
    m_scoringDelay->setTimerType(Qt::PreciseTimer);
    m_documentSearchDelay->setSingleShot(true);
    m_documentSearchDelay->setInterval(m_environment.documentSearchDelay);
    connect(m_documentSearchDelay.get(), &QTimer::timeout, this, [this] {
        if (m_searchModel)
            searchConnectedDocuments(m_searchModel->searchText());
    });
    m_scoringDelay->setSingleShot(true);
    m_scoringDelay->setInterval(m_environment.scoringDelay);
    connect(m_scoringDelay.get(), &QTimer::timeout, this, [this] {
        if (m_searchModel)
            scoreSummaries(m_searchModel->searchText());
    });
}

SearchPopupViewModel::~SearchPopupViewModel() = default;

void SearchPopupViewModel::setup(SQLDatabase* database, SearchModel* searchModel,
                                 SuggestionReader suggestions) {
    m_database = database;
    m_searchModel = searchModel;
    m_suggestions = std::move(suggestions);
    std::fputs(Texts::kSearchPopupViewModelInit, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void SearchPopupViewModel::load() {
    if (!m_database || !m_searchModel || !m_suggestions) {
        KLOG(LogLevel::kFailure, QString::fromLatin1(Texts::kSearchPopupNotSetUp));
        return;
    }
    if (!m_loaded) {
        m_loaded = true;
        // Every query is delivered once it has rested, the one held now included.
        connect(m_searchModel, &SearchModel::searchTextChanged, m_documentSearchDelay.get(),
                qOverload<>(&QTimer::start));
        connect(m_searchModel, &SearchModel::searchTextChanged, m_scoringDelay.get(),
                qOverload<>(&QTimer::start));
        connect(m_searchModel, &SearchModel::searchScoresChanged, this, &SearchPopupViewModel::followScores);
    }
    m_documentSearchDelay->start();
    m_scoringDelay->start();

    SummarySearchIndex* index = m_environment.index.data();
    if (index == nullptr) {
        if (!m_ownIndex)
            m_ownIndex = std::make_unique<SummarySearchIndex>(*m_database);
        index = m_ownIndex.get();
    }
    ++m_loadNumber;
    disconnect(m_waitingForIndex);
    index->prepare();
    if (SummarySearchIndex::Snapshot snapshot = index->snapshot()) {
        takeSnapshot(std::move(snapshot));
        return;
    }
    // The index is being built for the first time: the latest summaries show meanwhile.
    m_snapshot.reset();
    m_recent = index->mostRecent(SearchRanking::kTopResultCount);
    m_waitingForIndex = connect(index, &SummarySearchIndex::ready, this, [this, index] {
        disconnect(m_waitingForIndex);
        takeSnapshot(index->snapshot());
    });
    // The suggestions are read once the snapshot is there, after it.
    followScores();
}

QThreadPool& SearchPopupViewModel::workPool() {
    // The index's threads once there is an index; never Qt's global pool,
    // which painting waits on.
    if (SummarySearchIndex* index = m_environment.index ? m_environment.index.data() : m_ownIndex.get())
        return index->pool();
    if (!m_fallbackPool)
        m_fallbackPool = std::make_unique<QThreadPool>();
    return *m_fallbackPool;
}

void SearchPopupViewModel::takeSnapshot(SummarySearchIndex::Snapshot snapshot) {
    m_snapshot = std::move(snapshot);
    m_recent.clear();
    emit summariesChanged();
    followScores();
    readSuggestions();
    // A query typed while the index was being built is scored now.
    if (m_searchModel && !m_searchModel->searchText().isEmpty() && !m_scoringDelay->isActive())
        scoreSummaries(m_searchModel->searchText());
}

QList<Summary> SearchPopupViewModel::summaries() const {
    if (!m_snapshot)
        return m_recent;
    QList<Summary> summaries;
    summaries.reserve(static_cast<qsizetype>(m_snapshot->size()));
    for (const auto& entry : m_snapshot->entries)
        summaries.append(entry->summary);
    return summaries;
}

bool SearchPopupViewModel::hasSummaries() const {
    return m_snapshot ? !m_snapshot->entries.empty() : !m_recent.isEmpty();
}

void SearchPopupViewModel::followScores() {
    if (m_applyingScores)
        return;
    const SearchRanking::Scores* scores =
        m_searchModel && !m_searchModel->searchScores().isEmpty() ? &m_searchModel->searchScores() : nullptr;
    // Without scores the results are the latest summaries: the snapshot's first ones.
    if (m_snapshot) {
        m_topResults = SearchRanking::topResults(m_snapshot->entries, scores);
    } else {
        const QHash<QString, int> byID = scores ? scores->toHash() : QHash<QString, int>();
        m_topResults = SearchRanking::topResults(m_recent, scores ? &byID : nullptr);
    }
    emit topResultsChanged();
}

void SearchPopupViewModel::readSuggestions() {
    const quint64 load = m_loadNumber;
    QFuture<Outcome<QList<ChatSuggestion>>> reading =
        startOnWorker(&workPool(), [results = m_topResults, suggestions = m_suggestions] {
            QList<ChatSuggestion> found;
            for (const Summary& summary : results) {
                if (found.size() >= kSuggestionCount)
                    break;
                std::optional<QStringList> questions;
                try {
                    questions = suggestions(summary.id());
                } catch (...) {
                    KLOG(LogLevel::kFailure, std::current_exception());
                }
                if (questions && !questions->isEmpty())
                    found.append(ChatSuggestion{summary, questions->first()});
            }
            return found;
        });
    m_detached.start(finishReadingSuggestions(QPointer<SearchPopupViewModel>(this), load, std::move(reading)),
                     "Reading the suggested questions failed:");
}

QCoro::Task<void>
SearchPopupViewModel::finishReadingSuggestions(QPointer<SearchPopupViewModel> self, quint64 load,
                                               QFuture<Outcome<QList<ChatSuggestion>>> reading) {
    QList<ChatSuggestion> suggestions;
    try {
        suggestions = unwrap(co_await reading);
    } catch (...) {
        KLOG(LogLevel::kFailure, std::current_exception());
        co_return;
    }
    if (!self || load != self->m_loadNumber)
        co_return;
    self->m_chatSuggestion = std::move(suggestions);
    emit self->chatSuggestionChanged();
}

void SearchPopupViewModel::searchConnectedDocuments(const QString& text) {
    // Whatever is still under way now answers for an older query.
    const quint64 generation = ++m_documentGeneration;
    if (text.isEmpty()) {
        setSearching(false);
        if (!m_fileSearchResult.isEmpty()) {
            m_fileSearchResult.clear();
            emit fileSearchResultChanged();
        }
        return;
    }
    std::shared_ptr<RAGProvider> provider =
        m_environment.providers ? m_environment.providers->current() : std::shared_ptr<RAGProvider>();
    if (!provider)
        return;
    setSearching(true);
    m_detached.start(
        runDocumentSearch(QPointer<SearchPopupViewModel>(this), generation, std::move(provider), text),
        "Searching the connected documents failed:");
}

QCoro::Task<void> SearchPopupViewModel::runDocumentSearch(QPointer<SearchPopupViewModel> self,
                                                          quint64 generation,
                                                          std::shared_ptr<RAGProvider> provider,
                                                          QString text) {
    QList<VectorisedFile> files;
    std::exception_ptr failure;
    try {
        auto search = provider->getFiles(std::move(text), kDocumentCount);
        files = co_await std::move(search);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || generation != self->m_documentGeneration)
        co_return;
    if (failure) {
        KLOG(LogLevel::kFailure, failure);
    } else {
        self->m_fileSearchResult = std::move(files);
        emit self->fileSearchResultChanged();
    }
    self->setSearching(false);
}

void SearchPopupViewModel::setSearching(bool searching) {
    if (m_isSearching == searching)
        return;
    m_isSearching = searching;
    emit isSearchingForConnectedSyncChanged();
}

bool SearchPopupViewModel::isCatchingUp() const {
    return m_scoringDelay->isActive() || m_documentSearchDelay->isActive() || m_isSearching ||
           m_scoredGeneration != m_scoringGeneration;
}

void SearchPopupViewModel::scoreSummaries(const QString& query) {
    if (!m_searchModel)
        return;
    const quint64 generation = ++m_scoringGeneration;
    if (query.isEmpty()) {
        m_scoredGeneration = generation;
        replaceScores({});
        return;
    }
    if (!m_snapshot)
        return; // scored once the index has given the snapshot
    QThreadPool* pool = &workPool();
    QFuture<Outcome<SearchRanking::Ranking>> scoring =
        startOnWorker(pool, [query, snapshot = m_snapshot, pool] {
            return SummarySearchIndex::rank(query, snapshot, pool);
        });
    m_detached.start(finishScoring(QPointer<SearchPopupViewModel>(this), generation, std::move(scoring)),
                     "Scoring the summaries failed:");
}

QCoro::Task<void> SearchPopupViewModel::finishScoring(QPointer<SearchPopupViewModel> self, quint64 generation,
                                                      QFuture<Outcome<SearchRanking::Ranking>> scoring) {
    SearchRanking::Ranking ranking;
    try {
        ranking = unwrap(co_await scoring);
    } catch (...) {
        KLOG(LogLevel::kFailure, std::current_exception());
        co_return;
    }
    if (!self)
        co_return;
    // A scoring that ended before it was awaited resumes here at once; its
    // scores still land from the event loop, never inside the call that asked
    // for them, so a query typed right after it still supersedes it.
    QMetaObject::invokeMethod(
        self.data(),
        [self, generation, ranking = std::move(ranking)]() mutable {
            // Only the latest query's scores land.
            if (!self || generation != self->m_scoringGeneration || !self->m_searchModel)
                return;
            self->m_scoredGeneration = generation;
            self->applyRanking(std::move(ranking));
        },
        Qt::QueuedConnection);
}

void SearchPopupViewModel::applyRanking(SearchRanking::Ranking ranking) {
    m_topResults = std::move(ranking.topResults);
    m_applyingScores = true;
    replaceScores(std::move(ranking.scores));
    m_applyingScores = false;
    emit topResultsChanged();
    resetSelection();
}

void SearchPopupViewModel::replaceScores(SearchRanking::Scores scores) {
    // The scores replaced are let go of on the pool: they may hold the last
    // reference to an older snapshot, which takes a while to free.
    SearchRanking::Scores replaced = m_searchModel->searchScores();
    m_searchModel->setSearchScores(std::move(scores));
    runOnWorker(&workPool(), [replaced = std::move(replaced)]() mutable { replaced = {}; });
}

void SearchPopupViewModel::resetSelection() {
    if (m_chatAcrossSummaries) {
        setSelectedSummary(std::nullopt);
        return;
    }
    setSelectedSummary(m_topResults.isEmpty() ? std::nullopt : std::optional<Summary>(m_topResults.first()));
}

void SearchPopupViewModel::setSelectedSummary(std::optional<Summary> summary) {
    // Summary equality is id and modification date; a different title is another value to show.
    const bool same =
        m_selected.has_value() == summary.has_value() && (!m_selected || (*m_selected == *summary));
    m_selected = std::move(summary);
    if (!same)
        emit selectedSummaryChanged();
}

void SearchPopupViewModel::setChatAcrossSummariesEnabled(bool enabled) {
    m_chatAcrossSummaries = enabled;
}

void SearchPopupViewModel::setChatPresented(bool presented) {
    if (m_chatPresented == presented)
        return;
    m_chatPresented = presented;
    emit chatPresentedChanged();
}

bool SearchPopupViewModel::handleKey(KeyCode key) {
    if (m_chatPresented || !m_searchModel || m_searchModel->searchText().isEmpty())
        return false;
    if (key != Key::downArrow && key != Key::upArrow)
        return false;
    const auto direction =
        key == Key::downArrow ? SearchRanking::Direction::down : SearchRanking::Direction::up;
    setSelectedSummary(SearchRanking::step(topResults(), m_selected, direction));
    return true;
}

void SearchPopupViewModel::pressReturn() {
    if (m_chatPresented)
        return;
    if (m_selected) {
        openSummary(*m_selected);
        return;
    }
    if (m_chatAcrossSummaries)
        setChatPresented(true);
}

void SearchPopupViewModel::pressEscape() {
    if (m_searchModel)
        m_searchModel->setSearchText(QString());
    emit dismissRequested();
}

void SearchPopupViewModel::openSummary(const Summary& summary) {
    const Summary chosen = summary;
    emit openSummaryRequested(chosen);
    emit dismissRequested();
}

} // namespace kavro
