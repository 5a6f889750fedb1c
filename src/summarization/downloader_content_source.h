#pragma once

// The summary handlers' content source in the application: the content
// downloader for fetching and cleaning, the temporary summary text processor
// for the text the embedding engine reads later.
//
//   auto source = std::make_shared<DownloaderContentSource>(
//       ContentDownloader({.network = makeNetworkAccessManager()}));
//
// Thread contract: as the content downloader's (a thread with an event loop).

#include "summarization/content_downloader.h"
#include "summarization/summary_content_source.h"

namespace kavro {

class DownloaderContentSource final : public SummaryContentSource {
public:
    explicit DownloaderContentSource(ContentDownloader downloader);

    [[nodiscard]] QCoro::Task<DownloadedContent> downloadAndClean(QUrl url) override;
    void saveTmpSummaryContent(const QString& content, const QUrl& summaryURL) override;
    void deleteTmpSummaryContent(const QUrl& summaryURL) override;

    // The stored kind of a downloaded source: the two share their numbering.
    [[nodiscard]] static SummaryType summaryType(ContentDownloader::ResultType type);

private:
    ContentDownloader m_downloader;
};

} // namespace kavro
