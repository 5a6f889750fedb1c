#pragma once

// ImportQueue: the Today panel's view model of its imports. Files dropped on
// the panel or chosen with its upload button, and links pasted into its link
// field, wait here and are summarised one at a time by the summary importer
// (fetched and cleaned, summarised by a summariser of the item's own, saved
// as a new summary and embedded), then announced through `summaryImported`,
// so the dashboard can open it. The queue decides what is taken, keeps the
// order and the cancel of each item, and shows progress and failures as
// notification pills; the progress pills carry the cancel action.
//
//   ImportQueue queue(environment);
//   queue.offerDroppedURLs(mimeData->urls());       // a drop: returns at once
//   queue.offerChosenFile(url);                     // the upload button's importer
//   if (queue.submitLink(field->text())) ...        // "Go": true when the link was queued
//   connect(&queue, &ImportQueue::summaryImported, ...);
//
// What is taken:
//   - files whose content type (QMimeDatabase, by name and content) is exactly
//     one of acceptedMimeTypes(): plain text, PDF, Markdown and the URL files
//     (a Windows internet shortcut, a text/uri-list file). Types that merely
//     derive from text (HTML, rich text, source code) are passed over, with a
//     log line and nothing shown; so are folders and symbolic links, which are
//     never followed;
//   - files of at most kMaximumFileBytes (the downloader's own cap); a larger
//     one gets an error pill and is not queued;
//   - from a drop, the files directly in a dropped folder (hidden ones left
//     out; subfolders are passed over, not entered), and of all a drop's
//     entries only the first kMaximumItemsPerDrop, with a pill telling how
//     many were left;
//   - pasted links with the http or https scheme and a host, queued without a
//     type check; anything else gives the invalid-link pill.
//
// Each item carries its own cancel token: the cancel action of a progress or
// count pill stops the item that was in progress when the pill was posted,
// never a later one, and the queue then goes on with the next item. A new
// summary is saved first and embedded only once the save succeeded, so a
// failed save leaves no vectors behind. A summariser that writes nothing is
// a failed summary, as it is for the page in view. An item that ends without
// a stored summary (failed or cancelled) leaves no temporary text behind.
// Where no language model could summarise at all, nothing is fetched and one
// pill says what is missing and where to set it, once for the items of one
// offer (a drop of many files, say), unless the panel's notice says it
// already (setStandingNotice()).
//
// Main thread only. The environment's collaborators must outlive the queue;
// destroying the queue stops the summariser of the item in progress and takes
// its pill down.

#include <QCoro/QCoroTask>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <exception>
#include <functional>
#include <memory>

namespace kavro {

class AppNotifications;
class SummaryImporter;
enum class NotificationState;
class Summary;
struct DownloadedContent;
struct SummaryContentPiece;

struct ImportQueueEnvironment {
    // The road each item takes; held by the item's steps across their waits.
    std::shared_ptr<const SummaryImporter> importer;
    AppNotifications& notifications;
    // Sends one product-analytics event without properties; may be empty.
    std::function<void(const QString& event)> analytics;
};

class ImportQueue final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImportQueue)

public:
    // The largest file taken: the downloader's own cap on a body (32 MiB).
    static constexpr qint64 kMaximumFileBytes = qint64{32} * 1024 * 1024;
    // The most entries one drop offers: a folder of thousands of files is
    // more likely a slip than a wish to summarise them all.
    static constexpr int kMaximumItemsPerDrop = 50;
    // The pills' lifetimes in seconds.
    static constexpr double kImportErrorLifetime = 5;
    // What is missing when no model could summarise: longer, it says where to set it.
    static constexpr double kModelMissingLifetime = 10;
    static constexpr double kSummaryErrorLifetime = 10;
    static constexpr double kDropCappedLifetime = 5;

    explicit ImportQueue(ImportQueueEnvironment environment, QObject* parent = nullptr);
    ~ImportQueue() override;

    // Files (or folders) dropped on the panel. Returns at once.
    void offerDroppedURLs(const QList<QUrl>& urls);
    // The file chosen in the upload button's importer.
    void offerChosenFile(const QUrl& url);
    // The importer ended with an error of its own.
    void importerFailed(const QString& description);
    // What the panel says already, in a notice that stays (what is missing
    // where no model can summarise); a failure that would say the same
    // posts no pill. Empty: nothing is said.
    void setStandingNotice(const QString& sentence);
    // The paste-link field's "Go": queues a usable link and returns true; an
    // unusable one gives the invalid-link pill and returns false.
    bool submitLink(const QString& link);

    // An item is being fetched or summarised.
    [[nodiscard]] bool isProcessing() const;
    // Items waiting, not counting the one in progress.
    [[nodiscard]] qsizetype waitingCount() const;

    // The content types taken from files, as canonical MIME type names.
    [[nodiscard]] static QStringList acceptedMimeTypes();
    // Whether a pasted link can be queued: http or https with a host.
    [[nodiscard]] static bool isUsableLink(const QUrl& url);
    // The description an import error pill shows for `error`.
    [[nodiscard]] static QString describeForUser(const std::exception_ptr& error);

signals:
    void processingChanged(bool processing);
    // A new summary was saved; the dashboard opens it when none is open.
    void summaryImported(const Summary& summary);
    // An item's road ended: saved, failed or cancelled.
    void itemEnded(const QUrl& url);

private:
    struct Item;
    struct Pill;

    // Checks one file and queues it when it is taken; throws when the file
    // cannot be examined or is too large.
    void addToQueue(const QUrl& url);
    void updateQueueLength();
    void enqueue(const QUrl& url);
    // The task a change of the queue starts: takes the next item when idle.
    void startQueueTask();
    static QCoro::Task<void> processSummarizationQueue(QPointer<ImportQueue> self);
    static QCoro::Task<void> handleFileImport(QPointer<ImportQueue> self, std::shared_ptr<Item> item);
    // Runs when an item's summariser has ended, with its pieces or its error.
    static QCoro::Task<void> finishItem(QPointer<ImportQueue> self, std::weak_ptr<Item> weakItem,
                                        std::shared_ptr<const DownloadedContent> downloaded,
                                        QList<SummaryContentPiece> pieces, std::exception_ptr error);
    // Logs and shows an import failure; the caller ends its own item.
    void failedToImportFile(const std::exception_ptr& error);
    // Logs and shows a summary that could not be written (the summary error
    // pill with the error's codes); the caller ends its own item.
    void summaryFailed(const std::exception_ptr& error);
    void setProcessing(bool processing);
    // The item is no longer in progress: the next one may start.
    void releaseCurrentItem();
    // The item's road ended: its pill goes, the next item is taken.
    void endItem(const std::shared_ptr<Item>& item);
    void postPill(const QString& message, double lifetime, NotificationState state, bool waitUntilDuplicate,
                  std::function<void()> action);
    void postProgressPill(const std::shared_ptr<Item>& item);
    // Takes the shown pill down.
    void postCloseMessage();
    // Takes the shown pill down when it is the item's (or nobody's).
    void withdrawPillOf(const std::shared_ptr<Item>& item);
    void postImportErrorPill(const QString& description);
    [[nodiscard]] std::function<void()> cancelActionFor(const std::shared_ptr<Item>& item);
    void capture(QLatin1String event) const;

    ImportQueueEnvironment m_environment;
    QList<QUrl> m_summarizationQueue;
    // The item from the start of its download until it fails, is cancelled or
    // its done step begins.
    std::shared_ptr<Item> m_current;
    bool m_processingQueueItem = false;
    std::unique_ptr<Pill> m_pill;
    // What is missing, as said for the items of the latest offer; each offer starts with none.
    QString m_saidModelMissing;
    QString m_standingNotice;
};

} // namespace kavro
