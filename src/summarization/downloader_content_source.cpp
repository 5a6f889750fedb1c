#include "summarization/downloader_content_source.h"

#include "summarization/summary_temp_url_processor.h"

namespace kavro {

namespace {

QCoro::Task<DownloadedContent> download(ContentDownloader downloader, QUrl url) {
    const ContentDownloader::Results results = co_await downloader.downloadAndClean(std::move(url));
    co_return DownloadedContent{results.title, results.content,
                                DownloaderContentSource::summaryType(results.type)};
}

} // namespace

DownloaderContentSource::DownloaderContentSource(ContentDownloader downloader)
    : m_downloader(std::move(downloader)) {}

QCoro::Task<DownloadedContent> DownloaderContentSource::downloadAndClean(QUrl url) {
    // A copy of the downloader travels with the download, so this source may go first.
    return download(m_downloader, std::move(url));
}

void DownloaderContentSource::saveTmpSummaryContent(const QString& content, const QUrl& summaryURL) {
    SummaryTempURLProcessor::saveTmpSummaryContent(content, summaryURL);
}

void DownloaderContentSource::deleteTmpSummaryContent(const QUrl& summaryURL) {
    SummaryTempURLProcessor::deleteTmpSummaryContent(summaryURL);
}

SummaryType DownloaderContentSource::summaryType(ContentDownloader::ResultType type) {
    return summaryTypeFromRawValue(ContentDownloader::Results::rawValue(type)).value_or(SummaryType::article);
}

} // namespace kavro
