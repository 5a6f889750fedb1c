#include "chat/search_popup_view_model.h"

#include "chat/chat_texts.h"
#include "chat/search_model.h"
#include "foundation/log.h"
#include "storage/sql_database.h"

#include <QCoro/QCoroFuture>

#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace kavro {

namespace {

namespace Texts = ChatTexts;

} // namespace

// What the loading worker hands back.
struct SearchPopupViewModel::Loaded {
    QList<Summary> summaries;
    QList<SearchRanking::Entry> index;
    QList<ChatSuggestion> suggestions;
};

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
        connect(m_searchModel, &SearchModel::searchScoresChanged, this,
                &SearchPopupViewModel::topResultsChanged);
    }
    m_documentSearchDelay->start();
    m_scoringDelay->start();

    // The snapshot: all the loading reads of the database.
    const QList<Summary> snapshot = m_database->viewModel().summaries.values();
    const QHash<QString, int> scores = m_searchModel->searchScores();
    QFuture<Loaded> loading = QtConcurrent::run(
        QThreadPool::globalInstance(), [snapshot, scores, suggestions = m_suggestions]() -> Loaded {
            Loaded loaded;
            loaded.summaries = snapshot;
            std::stable_sort(loaded.summaries.begin(), loaded.summaries.end(),
                             [](const Summary& a, const Summary& b) {
                                 return a.userModificationDate() > b.userModificationDate();
                             });
            loaded.index = SearchRanking::prepare(loaded.summaries);
            for (const Summary& summary : SearchRanking::topResults(loaded.summaries, &scores)) {
                if (loaded.suggestions.size() >= kSuggestionCount)
                    break;
                std::optional<QStringList> questions;
                try {
                    questions = suggestions(summary.id());
                } catch (...) {
                    KLOG(LogLevel::kFailure, std::current_exception());
                }
                if (questions && !questions->isEmpty())
                    loaded.suggestions.append(ChatSuggestion{summary, questions->first()});
            }
            return loaded;
        });
    [[maybe_unused]] auto finishing = finishLoading(QPointer<SearchPopupViewModel>(this), std::move(loading));
}

QCoro::Task<void> SearchPopupViewModel::finishLoading(QPointer<SearchPopupViewModel> self,
                                                      QFuture<Loaded> loading) {
    Loaded loaded;
    try {
        loaded = co_await loading;
    } catch (...) {
        KLOG(LogLevel::kFailure, std::current_exception());
        co_return;
    }
    if (!self)
        co_return;
    self->m_summaries = std::move(loaded.summaries);
    self->m_index = std::move(loaded.index);
    emit self->summariesChanged();
    emit self->topResultsChanged();
    self->m_chatSuggestion = std::move(loaded.suggestions);
    emit self->chatSuggestionChanged();
}

QList<Summary> SearchPopupViewModel::topResults() const {
    return SearchRanking::topResults(m_summaries, m_searchModel ? &m_searchModel->searchScores() : nullptr);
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
    [[maybe_unused]] auto searching =
        runDocumentSearch(QPointer<SearchPopupViewModel>(this), generation, std::move(provider), text);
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

void SearchPopupViewModel::scoreSummaries(const QString& query) {
    if (!m_searchModel)
        return;
    if (query.isEmpty()) {
        m_searchModel->setSearchScores({});
        return;
    }
    m_searchModel->setSearchScores(SearchRanking::score(query, m_index));
    if (m_chatAcrossSummaries) {
        setSelectedSummary(std::nullopt);
        return;
    }
    const QList<Summary> results = topResults();
    setSelectedSummary(results.isEmpty() ? std::nullopt : std::optional<Summary>(results.first()));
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
