#pragma once

// ImportQueue: the Today panel's own road into summarising. Files dropped on
// the panel or chosen with its upload button, and links pasted into its link
// field, wait here and are summarised one at a time: the content is fetched
// and cleaned, summarised by a summariser of the queue's own, saved as a new
// summary, embedded (with its suggested questions) and announced through
// `summaryImported`, so the dashboard can open it. Progress and failures are
// shown as notification pills; the progress pills carry the cancel action.
//
//   ImportQueue queue(environment);
//   queue.offerDroppedURLs(mimeData->urls());       // a drop: returns at once
//   queue.offerChosenFile(url);                     // the upload button's importer
//   if (queue.submitLink(field->text())) ...        // "Go": true when the link was queued
//   connect(&queue, &ImportQueue::summaryImported, ...);
//
// Main thread only. The environment's collaborators must outlive the queue.

#include <QList>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>

namespace kavro {

class AppNotifications;
class ContentDownloader;
class EmbeddingEngine;
class LanguageModelFactory;
class SQLDatabase;
class SummaryEngine;
class ThemeIDProvider;
struct Summary;

struct ImportQueueEnvironment {
    SQLDatabase& database;
    // Rebuilds its map of summarised pages after a save; may be null.
    SummaryEngine* summaryEngine = nullptr;
    EmbeddingEngine& embeddingEngine;
    // The theme of a new summary (the appearance manager).
    ThemeIDProvider& themes;
    AppNotifications& notifications;
    std::shared_ptr<const LanguageModelFactory> languageModelFactory;
    // Fetches and cleans each item; null: a downloader of the queue's own.
    std::shared_ptr<const ContentDownloader> downloader;
    // Sends one product-analytics event without properties; may be empty.
    std::function<void(const QString& event)> analytics;
};

class ImportQueue final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImportQueue)

public:
    explicit ImportQueue(ImportQueueEnvironment environment, QObject* parent = nullptr);
    ~ImportQueue() override;

    // Files (or folders) dropped on the panel. Returns at once.
    void offerDroppedURLs(const QList<QUrl>& urls);
    // The file chosen in the upload button's importer.
    void offerChosenFile(const QUrl& url);
    // The importer ended with an error of its own.
    void importerFailed(const QString& description);
    // The paste-link field's "Go": queues a usable link and returns true; an
    // unusable one gives the invalid-link pill and returns false.
    bool submitLink(const QString& link);

    // An item is being fetched or summarised.
    [[nodiscard]] bool isProcessing() const;
    // Items waiting, not counting the one in progress.
    [[nodiscard]] qsizetype waitingCount() const;

signals:
    void processingChanged(bool processing);
    // A new summary was saved; the dashboard opens it when none is open.
    void summaryImported(const Summary& summary);
};

} // namespace kavro
