#include "ui/dashboard/import_queue.h"

#include "foundation/app_notifications.h"
#include "foundation/detached_work.h"
#include "foundation/failure_cases.h"
#include "foundation/log.h"
#include "foundation/view_appropriate_error.h"
#include "llm/llm_errors.h"
#include "storage/summary.h"
#include "summarization/content_downloader.h"
#include "summarization/content_summarizer.h"
#include "summarization/summarization_errors.h"
#include "summarization/summary_importer.h"
#include "ui/dashboard/dashboard_errors.h"
#include "ui/dashboard/dashboard_texts.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>

#include <cerrno>
#include <optional>
#include <utility>

namespace kavro {

namespace Texts = DashboardTexts::Import;

static_assert(ImportQueue::kMaximumFileBytes == ContentDownloader::kDefaultMaximumBodyBytes,
              "a file the queue takes must be one the downloader reads");

// One queued file or link, from the start of its download to its end. The
// cancel actions of its pills hold it weakly: cancelling stops this item's
// own summariser and nothing else.
struct ImportQueue::Item {
    QUrl url;
    bool cancelled = false;
    // Held only while the summary is being written, then released.
    std::shared_ptr<ContentSummarizer> summarizer;

    void cancel() {
        if (cancelled)
            return;
        cancelled = true;
        KLOG(LogLevel::kLifecycle, QString(Texts::importCancelled), url);
        if (summarizer)
            summarizer->stopProcessing();
    }
};

// The one "summarizing" pill of the queue. The pill host toggles on every
// post of a waiting message with our duplicate id (it shows one when none is
// up and takes the shown one down otherwise), so every post here is paired
// with what is up; a message posted with nothing to withdraw would stay up
// for good.
struct ImportQueue::Pill {
    bool shown = false;
    // The item whose cancel the shown pill carries; null when it carries none.
    std::weak_ptr<Item> owner;
};

namespace {

QString text(QLatin1String value) {
    return QString(value);
}

QString utf8(const char* value) {
    return QString::fromUtf8(value);
}

QString fileNameOf(const QUrl& url) {
    const QString name = url.isLocalFile() ? QFileInfo(url.toLocalFile()).fileName() : QString();
    return name.isEmpty() ? url.toDisplayString() : name;
}

} // namespace

ImportQueue::ImportQueue(ImportQueueEnvironment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_pill(std::make_unique<Pill>()) {}

ImportQueue::~ImportQueue() {
    // Nobody is left to store what the summariser writes, nor to take the pill down later.
    if (m_current && m_current->summarizer) {
        m_current->summarizer->stopProcessing();
        m_environment.importer->discard(m_current->url);
    }
    if (m_pill->shown)
        postCloseMessage();
}

QStringList ImportQueue::acceptedMimeTypes() {
    // Plain text (which also stands for generic text here), PDF, Markdown
    // under both its registered and its older name, and the two files that
    // hold a URL: a Windows internet shortcut and a text/uri-list file.
    static const QStringList accepted = [] {
        const QMimeDatabase mimes;
        QStringList names;
        for (const char* name : {"text/plain", "application/pdf", "text/markdown", "text/x-markdown",
                                 "application/x-mswinurl", "text/uri-list"}) {
            const QMimeType type = mimes.mimeTypeForName(QString::fromLatin1(name));
            // An alias resolves to its canonical name; a type the system does
            // not know is left out, like an unknown type identifier.
            if (type.isValid() && !names.contains(type.name()))
                names.append(type.name());
        }
        return names;
    }();
    return accepted;
}

bool ImportQueue::isUsableLink(const QUrl& url) {
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

QString ImportQueue::describeForUser(const std::exception_ptr& error) {
    // The invalid-link error has no sentence of its own: the generic one stands for it.
    if (failureIs<TodayViewError>(error))
        return utf8(Texts::invalidURLDescription);
    return errorText(error);
}

bool ImportQueue::isProcessing() const {
    return m_processingQueueItem;
}

qsizetype ImportQueue::waitingCount() const {
    return m_summarizationQueue.size();
}

// ---- Offering ----------------------------------------------------------

void ImportQueue::offerDroppedURLs(const QList<QUrl>& urls) {
    m_saidModelMissing.clear(); // a new offer: what is missing may be said again
    // The entries of the drop, in order: each dropped file, and in place of
    // each dropped folder the entries directly in it, hidden ones left out.
    // Symbolic links are not followed, so a link could not lead the queue
    // out of what the user dropped (or round in a circle).
    QList<QUrl> entries;
    const auto offer = [&entries](const QFileInfo& info) {
        const QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
        if (info.isSymLink())
            KLOG(LogLevel::kLifecycle, text(Texts::passingFile), url, text(Texts::symbolicLinkNotFollowed));
        else
            entries.append(url);
    };
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        const QFileInfo info(url.toLocalFile());
        if (info.isDir() && !info.isSymLink()) {
            const QDir folder(info.absoluteFilePath());
            if (!folder.isReadable())
                continue;
            for (const QFileInfo& entry :
                 folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name))
                offer(entry);
        } else {
            offer(info);
        }
    }

    const qsizetype left = std::max<qsizetype>(0, entries.size() - kMaximumItemsPerDrop);
    if (left > 0)
        entries.resize(kMaximumItemsPerDrop);

    for (const QUrl& entry : std::as_const(entries)) {
        try {
            addToQueue(entry);
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            postImportErrorPill(describeForUser(error));
            KLOG(LogLevel::kRecoverable, text(Texts::failedToLoadFile), error, entry);
            continue;
        }
        capture(Texts::uploadFromComputerEvent);
    }

    if (left > 0) {
        KLOG(LogLevel::kRecoverable, text(Texts::dropCapped), kMaximumItemsPerDrop, left);
        postPill(text(Texts::dropCappedPrefix) + QString::number(kMaximumItemsPerDrop) +
                     text(Texts::dropCappedMiddle) + QString::number(left) + text(Texts::dropCappedSuffix),
                 kDropCappedLifetime, NotificationState::notify, false, {});
    }
}

void ImportQueue::offerChosenFile(const QUrl& url) {
    m_saidModelMissing.clear();
    try {
        addToQueue(url);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        postImportErrorPill(describeForUser(error));
        KLOG(LogLevel::kFailure, text(Texts::unableToImportFile), error);
        return;
    }
    capture(Texts::uploadFromComputerEvent);
}

void ImportQueue::importerFailed(const QString& description) {
    postImportErrorPill(description);
    KLOG(LogLevel::kFailure, text(Texts::unableToImportFile), description);
}

bool ImportQueue::submitLink(const QString& link) {
    m_saidModelMissing.clear();
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    if (!isUsableLink(url)) {
        postImportErrorPill(
            describeForUser(std::make_exception_ptr(TodayViewError(TodayViewErrorCase::invalidURL))));
        return false;
    }
    enqueue(url);
    capture(Texts::pasteLinkEvent);
    return true;
}

void ImportQueue::addToQueue(const QUrl& url) {
    KLOG(LogLevel::kDetail,
         text(Texts::attemptingToAddPrefix) + url.toString() + text(Texts::attemptingToAddSuffix));

    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    const QFileInfo info(path);
    if (!path.isEmpty() && info.isSymLink()) {
        KLOG(LogLevel::kLifecycle, text(Texts::passingFile), url, text(Texts::symbolicLinkNotFollowed));
        return;
    }
    if (path.isEmpty() || !info.exists())
        throw FileSystemError(
            utf8(Texts::fileMissingPrefix) + fileNameOf(url) + utf8(Texts::fileMissingSuffix), ENOENT);

    // A pipe or a device has no content to sniff (and reading one could block).
    const QMimeType type =
        info.isFile() || info.isDir() ? QMimeDatabase().mimeTypeForFile(info) : QMimeType();
    if (!type.isValid()) {
        KLOG(LogLevel::kLifecycle, text(Texts::passingFile), url, text(Texts::noContentType));
        return;
    }
    if (!acceptedMimeTypes().contains(type.name())) {
        KLOG(LogLevel::kLifecycle, text(Texts::passingFile), url, text(Texts::unsupportedContentType),
             type.name());
        return;
    }
    if (info.size() > kMaximumFileBytes)
        throw FileSystemError(
            utf8(Texts::fileTooLargePrefix) + fileNameOf(url) + utf8(Texts::fileTooLargeSuffix), EFBIG);

    enqueue(url);
    updateQueueLength();
    KLOG(LogLevel::kCompletion, text(Texts::addedPrefix) + url.toString() + text(Texts::addedSuffix));
}

void ImportQueue::enqueue(const QUrl& url) {
    m_summarizationQueue.append(url);
    startQueueTask();
}

void ImportQueue::updateQueueLength() {
    const qsizetype count = m_summarizationQueue.size() + (m_processingQueueItem ? 1 : 0);
    KLOG(LogLevel::kLifecycle, text(Texts::updatingQueueLength) + QString::number(count));
    if (count < 2)
        return;
    // The count pill takes the place of the pill shown now. With none shown
    // (the item in progress is still being fetched) there is nothing to
    // replace: its progress pill comes when the download ends.
    if (!m_pill->shown)
        return;
    postCloseMessage();
    postPill(text(Texts::countPrefix) + QString::number(count) + text(Texts::countSuffix), 0,
             NotificationState::processing, true, cancelActionFor(m_current));
    m_pill->shown = true;
    m_pill->owner = m_current;
}

// ---- Processing --------------------------------------------------------

void ImportQueue::startQueueTask() {
    // Runs at once up to the item's first wait, so an item in progress is
    // known before the caller goes on.
    startDetached(processSummarizationQueue(QPointer<ImportQueue>(this)),
                  "Processing the import queue failed:");
}

QCoro::Task<void> ImportQueue::processSummarizationQueue(QPointer<ImportQueue> self) {
    if (!self)
        co_return;
    KLOG(LogLevel::kDetail, text(Texts::processingQueuePrefix) +
                                QString::number(self->m_summarizationQueue.size()) +
                                text(Texts::processingQueueSuffix));
    if (self->m_processingQueueItem) {
        KLOG(LogLevel::kRecoverable, text(Texts::alreadyLoading));
        co_return;
    }
    if (self->m_summarizationQueue.isEmpty()) {
        KLOG(LogLevel::kRecoverable, text(Texts::queueIsEmpty));
        co_return;
    }
    auto item = std::make_shared<Item>();
    item->url = self->m_summarizationQueue.takeFirst();
    co_await handleFileImport(self, std::move(item));
}

QCoro::Task<void> ImportQueue::handleFileImport(QPointer<ImportQueue> self, std::shared_ptr<Item> item) {
    try {
        KLOG(LogLevel::kDetail, text(Texts::handleFileImport));
        KLOG(LogLevel::kDetail,
             text(Texts::importingPrefix) + item->url.toString() + text(Texts::importingSuffix));
        self->m_current = item;
        self->setProcessing(true);

        const std::shared_ptr<const SummaryImporter> importer = self->m_environment.importer;
        auto downloaded = std::make_shared<DownloadedContent>();
        try {
            *downloaded = co_await importer->download(item->url);
        } catch (...) {
            if (!self)
                co_return;
            if (!item->cancelled)
                self->failedToImportFile(std::current_exception());
            self->endItem(item);
            co_return;
        }
        // Cancelled from the count pill while the content was being fetched,
        // or the dashboard went: the text kept for it has no use.
        if (!self || item->cancelled) {
            importer->discard(item->url);
            if (self)
                self->endItem(item);
            co_return;
        }

        self->postProgressPill(item);

        // The callback holds the item weakly: the item owns the summariser,
        // and the summariser owns the callback.
        const std::weak_ptr<Item> weakItem = item;
        item->summarizer =
            importer->summarize(downloaded->content,
                                [self, weakItem, downloaded](std::optional<QList<SummaryContentPiece>> pieces,
                                                             std::exception_ptr error) {
                                    return finishItem(self, weakItem, downloaded,
                                                      pieces.value_or(QList<SummaryContentPiece>{}), error);
                                });
    } catch (...) {
        KLOG(LogLevel::kFailure, text(Texts::unableToImportFile), std::current_exception());
    }
}

QCoro::Task<void> ImportQueue::finishItem(QPointer<ImportQueue> self, std::weak_ptr<Item> weakItem,
                                          std::shared_ptr<const DownloadedContent> downloaded,
                                          QList<SummaryContentPiece> pieces, std::exception_ptr error) {
    const std::shared_ptr<Item> item = weakItem.lock();
    if (!self || !item)
        co_return;
    try {
        const QUrl url = item->url;
        // The item is no longer in progress: the next one may start while
        // this one is stored.
        if (self->m_current == item)
            self->releaseCurrentItem();
        item->summarizer.reset();

        const std::shared_ptr<const SummaryImporter> importer = self->m_environment.importer;
        if (item->cancelled) {
            // Nothing is stored; the cancel took its pill down.
            importer->discard(url);
            self->endItem(item);
            co_return;
        }

        if (error) {
            importer->discard(url);
            self->summaryFailed(error);
            self->endItem(item);
            co_return;
        }

        // The importer is held across the waits: a summary stored is embedded
        // and indexed even when the dashboard goes meanwhile.
        std::optional<Summary> summary;
        try {
            summary = co_await importer->save(QPointer<const QObject>(self.data()), url, *downloaded,
                                              std::move(pieces));
            if (!summary)
                co_return;
        } catch (...) {
            if (!self)
                co_return;
            const std::exception_ptr failure = std::current_exception();
            // Written, but nothing: a failed summary, as a summariser's error is.
            if (failureIs<SummaryError>(failure))
                self->summaryFailed(failure);
            else
                self->failedToImportFile(failure);
            self->endItem(item);
            co_return;
        }

        co_await importer->refreshSummarizedPages();
        if (!self)
            co_return;
        emit self->summaryImported(*summary);
        self->endItem(item);
    } catch (...) {
        KLOG(LogLevel::kFailure, text(Texts::unableToImportFile), std::current_exception());
    }
}

void ImportQueue::summaryFailed(const std::exception_ptr& error) {
    KLOG(LogLevel::kLifecycle, text(Texts::failedToSummarize) + errorText(error));
    const std::pair<int, int> codes =
        ViewAppropriateError(ViewAppropriateError::Kind::summaryGenerationFailed, error)
            .generateInternalErrorCode();
    postPill(text(Texts::summaryErrorPrefix) + QString::number(codes.first) + QLatin1Char('-') +
                 QString::number(codes.second) + text(Texts::summaryErrorSuffix),
             kSummaryErrorLifetime, NotificationState::error, false, {});
}

void ImportQueue::failedToImportFile(const std::exception_ptr& error) {
    KLOG(LogLevel::kFailure, text(Texts::unableToImportFile), error);
    if (failureIs<ModelUnavailableError>(error)) {
        // What is missing is said once for a whole batch, not once per file,
        // and not at all where the panel says it already.
        const QString missing = describeForUser(error);
        if (m_saidModelMissing == missing || m_standingNotice == missing)
            return;
        m_saidModelMissing = missing;
        postPill(missing, kModelMissingLifetime, NotificationState::error, false, {});
        return;
    }
    postImportErrorPill(describeForUser(error));
}

void ImportQueue::setStandingNotice(const QString& sentence) {
    m_standingNotice = sentence;
}

void ImportQueue::endItem(const std::shared_ptr<Item>& item) {
    if (m_current == item)
        releaseCurrentItem();
    withdrawPillOf(item);
    emit itemEnded(item->url);
    startQueueTask();
}

void ImportQueue::releaseCurrentItem() {
    if (m_current)
        m_current->summarizer.reset();
    m_current.reset();
    setProcessing(false);
}

void ImportQueue::setProcessing(bool processing) {
    if (m_processingQueueItem == processing)
        return;
    m_processingQueueItem = processing;
    emit processingChanged(processing);
}

// ---- Pills and analytics -----------------------------------------------

void ImportQueue::postPill(const QString& message, double lifetime, NotificationState state,
                           bool waitUntilDuplicate, std::function<void()> action) {
    NotificationConfig config = NotificationConfig::make(message, state, lifetime);
    config.waitUntilDuplicate = waitUntilDuplicate;
    config.duplicateID = waitUntilDuplicate ? text(Texts::summarizingDuplicateID) : QString();
    config.action = std::move(action);
    m_environment.notifications.dispatchPill(config);
}

void ImportQueue::postProgressPill(const std::shared_ptr<Item>& item) {
    if (m_pill->shown)
        postCloseMessage();
    postPill(text(Texts::summarizing), 0, NotificationState::processing, true, cancelActionFor(item));
    m_pill->shown = true;
    m_pill->owner = item;
}

void ImportQueue::postCloseMessage() {
    postPill(text(Texts::summarizing), 0, NotificationState::processing, true, {});
    m_pill->shown = false;
    m_pill->owner.reset();
}

void ImportQueue::withdrawPillOf(const std::shared_ptr<Item>& item) {
    if (!m_pill->shown)
        return;
    const std::shared_ptr<Item> owner = m_pill->owner.lock();
    // A pill of no live item, or any pill once nothing is left to do, goes too.
    const bool idle = m_current == nullptr && m_summarizationQueue.isEmpty();
    if (owner == item || owner == nullptr || idle)
        postCloseMessage();
}

void ImportQueue::postImportErrorPill(const QString& description) {
    postPill(description, kImportErrorLifetime, NotificationState::error, false, {});
}

std::function<void()> ImportQueue::cancelActionFor(const std::shared_ptr<Item>& item) {
    return [self = QPointer<ImportQueue>(this), weakItem = std::weak_ptr<Item>(item)] {
        const std::shared_ptr<Item> cancelled = weakItem.lock();
        if (!cancelled)
            return;
        cancelled->cancel();
        // The host keeps a waiting pill whose action ran: take it down.
        if (self)
            self->withdrawPillOf(cancelled);
    };
}

void ImportQueue::capture(QLatin1String event) const {
    if (m_environment.analytics)
        m_environment.analytics(QString(event));
}

} // namespace kavro
