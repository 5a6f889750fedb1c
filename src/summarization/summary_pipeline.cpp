#include "summarization/summary_pipeline.h"

#include "llm/language_model_factory.h"

#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/worker_call.h"
#include "storage/database.h"
#include "summarization/summarization_errors.h"
#include "summarization/summarization_texts.h"
#include "summarization/theme_id_provider.h"

#include <QCoro/QCoroFuture>

#include <QFileInfo>
#include <QStringList>
#include <QThreadPool>

namespace kavro {

SummaryPipeline::SummaryPipeline(Environment environment)
    : m_environment(std::move(environment)) {}

SummaryPipeline::~SummaryPipeline() = default;

QCoro::Task<void> SummaryPipeline::ensureModelUsable() const {
    // Held across the wait: the pipeline's owner may go meanwhile.
    const std::shared_ptr<const LanguageModelFactory> factory = m_environment.languageModelFactory;
    co_await factory->ensureUsable();
}

QCoro::Task<DownloadedContent> SummaryPipeline::download(QUrl url) const {
    // Held across the wait: the pipeline's owner may go meanwhile.
    const std::shared_ptr<SummaryContentSource> source = m_environment.contentSource;
    const DownloadedContent content = co_await source->downloadAndClean(url);
    // Written (and flushed to the disk) off the main thread: a busy disk never
    // holds up the window.
    auto saving = startOnWorker(QThreadPool::globalInstance(), [source, text = content.content, url] {
        source->saveTmpSummaryContent(text, url);
    });
    unwrap(co_await saving);
    co_return content;
}

void SummaryPipeline::discardText(const QUrl& url) const {
    m_environment.contentSource->deleteTmpSummaryContent(url);
}

std::shared_ptr<ContentSummarizer>
SummaryPipeline::makeSummarizer(ContentSummarizer::SummarizationCallback progress,
                                ContentSummarizer::DoneSummarizationCallback done) const {
    return std::make_shared<ContentSummarizer>(std::move(progress), std::move(done),
                                               m_environment.languageModelFactory);
}

namespace {

// Builds and saves the summary; none when `requester` went while the theme
// was chosen. Throws the store's error.
QCoro::Task<std::optional<Summary>> save(QPointer<const QObject> requester, Database& database,
                                         ThemeIDProvider& themes, const Clock& clock,
                                         SummaryPipeline::Finished finished) {
    const qint64 words = SummaryPipeline::countWords(finished.content.content);
    const qint64 theme = co_await themes.getThemeID(database);
    if (!requester)
        co_return std::nullopt;
    Summary summary(finished.id.isEmpty() ? newSummaryIdentifier() : finished.id, finished.content.title,
                    std::move(finished.pieces), std::move(finished.source), finished.url,
                    finished.content.type, clock.now(), theme, words, clock.now(), false);
    QList<Summary> batch;
    batch.append(summary);
    co_await database.saveSummaries(std::move(batch));
    std::optional<Summary> saved(std::move(summary));
    co_return std::move(saved);
}

} // namespace

QCoro::Task<std::optional<Summary>> SummaryPipeline::store(QPointer<const QObject> requester,
                                                           Finished finished, Announce announce) const {
    // Copied before the first wait: the pipeline's owner may go meanwhile.
    const std::shared_ptr<SummaryContentSource> source = m_environment.contentSource;
    const QUrl url = finished.url;
    std::exception_ptr failure;
    std::optional<Summary> stored;
    try {
        requireContent(finished.pieces);
        auto saving = save(std::move(requester), m_environment.database, m_environment.themes,
                           m_environment.clock, std::move(finished));
        stored = co_await std::move(saving);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!stored) {
        // Not stored (nothing written, the store failed, nobody left to take it): its text has no use.
        source->deleteTmpSummaryContent(url);
        if (failure)
            std::rethrow_exception(failure);
        co_return std::nullopt;
    }
    // Only a stored summary is embedded: a failed save leaves no vectors behind.
    if (announce)
        announce(*stored);
    co_return std::move(stored);
}

QCoro::Task<Summary> SummaryPipeline::storeWithoutSummary(Finished finished) const {
    finished.pieces.clear();
    // The pipeline's own collaborators outlive it; nobody's going ends this store.
    const QObject keeper;
    auto saving = save(QPointer<const QObject>(&keeper), m_environment.database, m_environment.themes,
                       m_environment.clock, std::move(finished));
    std::optional<Summary> stored = co_await std::move(saving);
    co_return std::move(*stored);
}

QCoro::Task<bool> SummaryPipeline::isStored(QString id) const {
    Database& database = m_environment.database;
    const std::optional<Summary> stored = co_await database.loadSummary(std::move(id));
    co_return stored.has_value();
}

QCoro::Task<bool> SummaryPipeline::isSummarized(QString id) const {
    Database& database = m_environment.database;
    const std::optional<Summary> stored = co_await database.loadSummary(std::move(id));
    co_return stored.has_value() && !stored->isWithoutSummary();
}

QCoro::Task<void> SummaryPipeline::listAsWaiting(QUrl url, QList<SummarySourcePiece> source,
                                                 QString id) const {
    if (co_await isStored(id))
        co_return;
    QStringList spoken;
    spoken.reserve(source.size());
    for (const SummarySourcePiece& piece : source)
        spoken.append(piece.content);
    Finished waiting{url,
                     DownloadedContent{QFileInfo(url.toLocalFile()).completeBaseName(),
                                       spoken.join(QLatin1Char(' ')), SummaryType::meeting},
                     {},
                     std::move(source),
                     std::move(id)};
    (void)co_await storeWithoutSummary(std::move(waiting));
}

void SummaryPipeline::requireContent(const QList<SummaryContentPiece>& pieces) {
    if (!pieces.isEmpty())
        return;
    KLOG(LogLevel::kFailure, SummarizationTexts::text(SummarizationTexts::kFailingBecauseSummaryWasEmpty));
    throw SummaryError(SummaryErrorCase::summaryEmpty);
}

qint64 SummaryPipeline::countWords(const QString& text) {
    qint64 words = 0;
    bool inWord = false;
    for (const QChar c : text) {
        const bool space = c.isSpace();
        if (!space && !inWord)
            ++words;
        inWord = !space;
    }
    return words;
}

} // namespace kavro
