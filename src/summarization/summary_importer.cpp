#include "summarization/summary_importer.h"

#include "storage/sql_database.h"
#include "summarization/content_downloader.h"
#include "summarization/downloader_content_source.h"
#include "summarization/embedding_engine.h"
#include "summarization/summary_engine.h"
#include "summarization/theme_id_provider.h"

#include <QDateTime>

namespace kavro {

SummaryImporter::SummaryImporter(Environment environment)
    : m_environment(std::move(environment))
    , m_source(std::make_shared<DownloaderContentSource>(m_environment.downloader ? *m_environment.downloader
                                                                                  : ContentDownloader())) {}

SummaryImporter::~SummaryImporter() = default;

QCoro::Task<DownloadedContent> SummaryImporter::download(QUrl url) const {
    // The source's download holds a downloader of its own, so nothing here is needed once it runs.
    return m_source->downloadAndClean(std::move(url));
}

void SummaryImporter::keepText(const DownloadedContent& content, const QUrl& url) const {
    m_source->saveTmpSummaryContent(content.content, url);
}

std::shared_ptr<ContentSummarizer>
SummaryImporter::summarize(const QString& content,
                           ContentSummarizer::DoneSummarizationCallback onDone) const {
    // Nothing is shown of the pieces while they are written.
    auto summarizer =
        std::make_shared<ContentSummarizer>([](QString, QString, bool) -> QCoro::Task<void> { co_return; },
                                            std::move(onDone), m_environment.languageModelFactory);
    summarizer->dispatchContentSummarization(content);
    return summarizer;
}

QCoro::Task<std::optional<Summary>> SummaryImporter::save(QPointer<const QObject> requester, QUrl url,
                                                          DownloadedContent content,
                                                          QList<SummaryContentPiece> pieces) const {
    const QPointer<SQLDatabase> database(&m_environment.database);
    const QPointer<EmbeddingEngine> embedding(&m_environment.embeddingEngine);
    const qint64 theme = co_await m_environment.themes.getThemeID(m_environment.database);
    if (!requester || !database)
        co_return std::nullopt;
    const QDateTime now = QDateTime::currentDateTime();
    Summary summary;
    summary.setTitle(content.title);
    summary.setContent(std::move(pieces));
    summary.setSource({});
    summary.setUrl(url);
    summary.setSummaryType(content.type);
    summary.setDate(now);
    summary.setThemeColor(theme);
    summary.setOriginalWordLength(wordCount(content.content));
    summary.setUserModificationDate(now);
    summary.setHasSavedEmbeddings(false);
    QList<Summary> batch;
    batch.append(summary);
    co_await database->saveSummaries(std::move(batch));
    if (embedding)
        embedding->createChats(summary);
    co_return summary;
}

QCoro::Task<void> SummaryImporter::refreshSummarizedPages() const {
    const QPointer<SummaryEngine> summaryEngine(m_environment.summaryEngine);
    if (summaryEngine)
        co_await summaryEngine->refreshSummarizedURLMap();
}

qint64 SummaryImporter::wordCount(const QString& text) {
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
