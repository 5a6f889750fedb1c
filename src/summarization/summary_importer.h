#pragma once

// The road of a file or link the user hands in to be summarised, outside the
// offers of the page in view (the dashboard's import queue drives it, one
// item at a time): the content is fetched and cleaned, its text kept in the
// temporary summary file for the embedding engine, summarised by a summariser
// of its own, and stored as a new summary in the next theme. Only a stored
// summary is embedded (with its suggested questions), so a failed save leaves
// no vectors behind; the summary engine then re-reads its map of summarised
// pages, so it no longer offers to summarise the same page.
//
//   auto importer = std::make_shared<const SummaryImporter>(environment);
//   const DownloadedContent content = co_await importer->download(url);
//   importer->keepText(content, url);
//   auto summarizer = importer->summarize(content.content, onDone);  // runs on; onDone gets its end
//   if (const auto summary = co_await importer->save(QPointer(owner), url, content, pieces))
//       co_await importer->refreshSummarizedPages();
//
// Main thread only. The environment's collaborators must outlive the
// importer; the importer itself must outlive the steps it runs (hold it by
// std::shared_ptr across a wait).

#include "storage/summary.h"
#include "summarization/content_summarizer.h"
#include "summarization/summary_content_source.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace kavro {

class ContentDownloader;
class EmbeddingEngine;
class LanguageModelFactory;
class SQLDatabase;
class SummaryEngine;
class ThemeIDProvider;

class SummaryImporter final {
public:
    struct Environment {
        SQLDatabase& database;
        // Re-reads its map of summarised pages after a save; may be null.
        SummaryEngine* summaryEngine = nullptr;
        EmbeddingEngine& embeddingEngine;
        // The theme of a new summary (the appearance manager).
        ThemeIDProvider& themes;
        std::shared_ptr<const LanguageModelFactory> languageModelFactory;
        // Fetches and cleans the content; null: a downloader of the importer's own.
        std::shared_ptr<const ContentDownloader> downloader;
    };

    explicit SummaryImporter(Environment environment);
    ~SummaryImporter();
    SummaryImporter(const SummaryImporter&) = delete;
    SummaryImporter& operator=(const SummaryImporter&) = delete;

    // Fetches and cleans `url`; throws the fetch's or the cleaner's error.
    [[nodiscard]] QCoro::Task<DownloadedContent> download(QUrl url) const;
    // Keeps the cleaned text as the temporary summary text of `url`; throws
    // the file system's error.
    void keepText(const DownloadedContent& content, const QUrl& url) const;
    // Starts a summariser of its own on `content`; its end (the pieces, or
    // the error, a stop included) goes to `onDone`. Held by the caller, who
    // stops it with stopProcessing().
    [[nodiscard]] std::shared_ptr<ContentSummarizer>
    summarize(const QString& content, ContentSummarizer::DoneSummarizationCallback onDone) const;
    // Stores the summary of `url` (its theme chosen after the newest stored
    // summary's) and starts its embedding once stored; throws the store's
    // error. None when `requester` or the store went while the theme was chosen.
    [[nodiscard]] QCoro::Task<std::optional<Summary>> save(QPointer<const QObject> requester, QUrl url,
                                                           DownloadedContent content,
                                                           QList<SummaryContentPiece> pieces) const;
    // Has the summary engine, if any, re-read its map of summarised pages.
    [[nodiscard]] QCoro::Task<void> refreshSummarizedPages() const;

    // The number of words of `text`: runs of characters between white space
    // of any kind (spaces, line breaks, tabs, Unicode spaces).
    [[nodiscard]] static qint64 wordCount(const QString& text);

private:
    Environment m_environment;
    std::shared_ptr<SummaryContentSource> m_source;
};

} // namespace kavro
