#pragma once

// Decides when the page the user reads is offered for summarising, runs at
// most one summary at a time, holds back the states that arrive meanwhile,
// and stores and shows each finished summary. The first engine registered
// with the mediator, under "SummaryEngine".
//
// The current handler is the one offer or summary in progress: a foreground
// handler for a "reading" page (offered, then generated when the user accepts)
// or a background handler for a `summaryAvailable` state (a meeting transcript,
// generated unasked). While a handler has started, `classification` and
// `summaryAvailable` states wait in a first-in-first-out queue (consecutive
// classifications coalesce into the newest; at most kMaxQueuedStates wait);
// each time a summary ends or an offer is withdrawn, one waiting state is
// taken up again.
//
// A finished summary on screen only shows a result that is stored already, so
// it keeps nothing said in a meeting waiting: while it is shown, offers of
// pages still wait (as they do while a summary is written), but content
// handed over (`summaryAvailable`) is summarised at once behind it, the card
// staying on screen until the new summary replaces it; and the engine yields
// the task lock it holds for the card, so a meeting that starts takes the
// panel (the card goes as if closed). Restart of a card whose summary was set
// aside so waits for the summary being written. Content waiting its turn
// counts as being written (isSummarizing()).
//
// Every handler gets a new generation number. Handlers report with it, and
// reports of a handler that is no longer current change nothing. Every
// failure of a summary ends its handler and frees the task lock. A failed
// page summary whose error the panel shows is kept aside (failedSummary()):
// Retry makes it current again and summarises the page anew; Cancel, or any
// new offer or summary, lets it go. Its page sleeps for kFailedPageSleep, so
// the error is not replaced at once by a new offer of the same page.
//
// A stored entry kept without a summary (a meeting whose summary could not
// be made) is summarised again on the user's Retry where it is listed
// (summarizeAgain()): its content, read from its address, is summarised by a
// background handler, as a meeting's hand-over is, in its turn behind a
// summary being written or shown, and stored under the entry's identifier, replacing
// it. The engine tells, by identifier, which summaries are being written and
// why the latest of each failed in this run (isSummarizing(), lastFailure(),
// summaryProgressChanged()), whichever road brought them, so every view of an
// entry shows the same.
//
// The handlers fetch, summarise and store through the summary pipeline, the
// road every summary shares with the dashboard's imports. Each summary keeps
// its page's text in the temporary summary file until it is stored (the
// embedding engine deletes it then); a summary that fails or is cancelled
// deletes it at once. A stored summary reaches the embedding engine as the
// mediator's `summaryFinished` state.
//
//   SummaryEngine engine({iris, currentURL, pipeline, database, vectorDB, defaults, clock});
//   mediator.registerObject(enginePointer);
//   engine.startReadingSummarizedURLs();        // the first-run task
//   co_await engine.createSummary();            // "Create Summary" in the panel
//
// Threads: the engine, its queue, its map of summarised URLs and its handlers
// live on the thread that created it (the main thread), where the mediator
// delivers states; every operation must be called there.

#include "foundation/detached_work.h"
#include "mediator/managed_object.h"
#include "storage/summary.h"
#include "summarization/summary_content_source.h"

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QHash>
#include <QLatin1String>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace kavro {

class Clock;
class Database;
class IntervalTimer;
class IrisManager;
class SummaryFailureCauses;
class SummaryHandler;
class SummaryPipeline;
class UserDefaults;
class VectorDB;

class SummaryEngine final : public QObject, public ManagedObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SummaryEngine)

public:
    static constexpr QLatin1String kManagedID{"SummaryEngine"};
    // States waiting while a summary is in progress, at most.
    static constexpr qsizetype kMaxQueuedStates = 32;
    // How long a page whose summary failed is not offered again (the offer's sleep).
    static constexpr std::chrono::seconds kFailedPageSleep{5};

    struct Environment {
        IrisManager& irisManager;
        // The URL of the page in view (the workspace monitor's lookup); may
        // throw. An empty URL: the window in front is private, and nothing
        // of it may be offered or fetched.
        std::function<QCoro::Task<QUrl>()> currentURL;
        // Downloads, summarises and stores each summary.
        std::shared_ptr<const SummaryPipeline> pipeline;
        // The stored summaries: the map of summarised URLs, deletions.
        Database& database;
        // Where a deleted summary's embeddings go.
        VectorDB& vectorDB;
        // "createSummaryTimeout", read when an offer is made.
        const UserDefaults& defaults;
        // The sleep of a failed page, the dates of the summary being written.
        const Clock& clock;
        // The offer timers; none: Qt timers.
        std::function<std::unique_ptr<IntervalTimer>()> makeTimer;
        // Keeps why the latest summary of each entry failed across runs; none:
        // for this run only (lastFailure()).
        std::shared_ptr<SummaryFailureCauses> failureCauses = {};
        // A failure's cause in the words the user reads; none: not known (empty).
        std::function<QString(const std::exception_ptr&)> describeFailure = {};
    };

    explicit SummaryEngine(Environment environment, QObject* parent = nullptr);
    ~SummaryEngine() override;

    // "SummaryEngine".
    [[nodiscard]] QString managedID() const override;
    // Also hears when another engine takes over the task lock it yielded.
    void setMediator(Mediator* mediator) override;

    // Starts reading the map of summarised URLs (and the causes kept of
    // failed summaries) and returns at once.
    void startReadingSummarizedURLs();

    // The mediator's offer: queues it while a summary is in progress, else processState().
    [[nodiscard]] QCoro::Task<bool> respondToStateChange(MediatorStateChange state) override;
    // Acts on a state: an offer for "reading", a withdrawal for "other"/"none",
    // a background summary for `summaryAvailable`. True when handled.
    [[nodiscard]] QCoro::Task<bool> processState(MediatorStateChange state);
    // Takes up one waiting state, unless a summary is being written: while a
    // finished summary is on screen, or another engine holds the panel, only
    // content to summarise.
    [[nodiscard]] QCoro::Task<void> processQueue();
    // Rebuilds the map of summarised URLs from the store.
    [[nodiscard]] QCoro::Task<void> refreshSummarizedURLMap();

    // Reports of the handler numbered `generation`.
    // Stores the summary and shows it (when the task lock can be had); throws
    // SummaryError::summaryEmpty for no pieces (before asking for the task
    // lock), or the store's error.
    [[nodiscard]] QCoro::Task<void> finishSummary(quint64 generation, QList<SummaryContentPiece> pieces,
                                                  QUrl url, DownloadedContent downloadResults,
                                                  QList<SummarySourcePiece> sourcePieces);
    // The handler asks its model now: whoever offered the content hears of it.
    void summaryStarted(quint64 generation);
    // Ends the handler, deletes its page's temporary text and takes up a
    // waiting state; `error` (none for a stop) tells whoever offered the
    // content whether the failure may pass by itself.
    void summaryFailed(quint64 generation, const std::exception_ptr& error = {});
    // After summaryFailed(): keeps `handler` for Retry and puts its page to sleep.
    void keepFailedSummary(std::shared_ptr<SummaryHandler> handler);
    // Lets the kept failed summary go (the panel's Cancel).
    void forgetFailedSummary();
    // The failed summary Retry would restart; none after a new handler or Cancel.
    [[nodiscard]] const std::shared_ptr<SummaryHandler>& failedSummary() const { return m_failedHandler; }
    // Withdraws the handler's offer: the page sleeps, the panel empties.
    [[nodiscard]] QCoro::Task<void> invalidateSummary(quint64 generation, QUrl url);

    // The Iris panel's operations.
    [[nodiscard]] QCoro::Task<void> dismissFinishedSummaryView(Summary packet);
    // The URL of the withdrawn offer, if there was one.
    [[nodiscard]] QCoro::Task<std::optional<QUrl>> dismissAvailableSummaryView();
    [[nodiscard]] QCoro::Task<void> userDeleteSummary(Summary packet);
    // Starts the offered summary (for the page in view now); throws the URL
    // lookup's or the download's error. With a private window in front the
    // offer is withdrawn instead: nothing of it is fetched. A press that
    // comes as its offer is withdrawn (the panel still showed it) starts a
    // summary of the page in view all the same, unless another engine holds
    // the panel; nothing while a summary is under way or on screen.
    [[nodiscard]] QCoro::Task<void> createSummary();
    [[nodiscard]] QCoro::Task<void> releaseTaskLock();
    // Summarises the current handler's content again; an offer whose start
    // failed is started again instead. Without a current handler the kept
    // failed summary, if any, is made current and summarised again (when the
    // task lock can be had). Nothing otherwise.
    [[nodiscard]] QCoro::Task<void> restartSummary();
    // Summarises again the stored entry `summaryID` when it has no summary:
    // its content, read from its address, is summarised as a meeting's is
    // (after a summary in progress) and stored under `summaryID`, replacing
    // the entry; the panel shows nothing of it. Returns at once; how it goes
    // is told by isSummarizing(), lastFailure() and summaryProgressChanged().
    // Nothing while a summary for `summaryID` is being written.
    void summarizeAgain(QString summaryID);
    // Whether a summary to be stored under `summaryID` is being written or waits its turn.
    [[nodiscard]] bool isSummarizing(const QString& summaryID) const { return m_writing.contains(summaryID); }
    // Why the latest summary to be stored under `summaryID` failed in this
    // run; none before a failure, while a new one is written and once one is stored.
    [[nodiscard]] std::exception_ptr lastFailure(const QString& summaryID) const {
        return m_failures.value(summaryID);
    }
    // Why the latest summary to be stored under `summaryID` failed, as kept
    // across runs (empty: the cause was not known); none once one is stored,
    // or when none failed.
    [[nodiscard]] std::optional<QString> recordedFailureCause(const QString& summaryID) const;

    // Stops the summary being prepared; a panel still showing it is left empty
    // even when there was no handler to stop, or stopping failed (rethrown).
    // A page the user read is put to sleep (not offered again while it stays
    // in front), as when its offer is closed.
    [[nodiscard]] QCoro::Task<void> cancelSummary();

    // What the engine holds, for the panel and for tests.
    [[nodiscard]] const QHash<QUrl, QString>& summarizedURLMap() const { return m_summarizedURLMap; }
    [[nodiscard]] const QList<MediatorStateChange>& queue() const { return m_queue; }
    [[nodiscard]] const std::shared_ptr<SummaryHandler>& currentHandler() const { return m_currentHandler; }
    // The handler whose finished summary the panel shows (the current one, or
    // one set aside while content handed over is summarised); none otherwise.
    [[nodiscard]] const std::shared_ptr<SummaryHandler>& shownHandler() const { return m_shownHandler; }
    // Whether the handler numbered `generation` is the current one.
    [[nodiscard]] bool isCurrent(quint64 generation) const;
    // Whether the work the engine started on its own (reading the summarised
    // URLs, taking up the queue) has ended.
    [[nodiscard]] bool isIdle() const { return m_detached.isIdle(); }

    // For the handlers.
    [[nodiscard]] const Environment& environment() const { return m_environment; }
    [[nodiscard]] std::unique_ptr<IntervalTimer> makeTimer() const;
    // Frees the task lock when this engine holds it.
    void releaseLock();
    // The same, unless it holds the lock for a finished summary on screen.
    void releaseLockUnlessShowing();

signals:
    // Another handler (or none) became the current one, or the kept failed summary changed.
    void currentHandlerChanged();
    // isSummarizing() or lastFailure() of `summaryID` changed.
    void summaryProgressChanged(const QString& summaryID);

private:
    // Replaces the current handler, invalidating the one it replaces.
    void setCurrentHandler(std::shared_ptr<SummaryHandler> handler);
    // A summary is being generated (not only shown).
    [[nodiscard]] bool isWriting() const;
    // A summary is being generated or shown: offers of pages wait.
    [[nodiscard]] bool isInProgress() const;
    // The current handler's finished summary is on screen now.
    void showingFinished();
    // The finished summary on screen goes (closed, deleted, replaced, taken over).
    void forgetShownSummary();
    // Another engine took over the task lock this engine had yielded.
    void taskLockTakenOver(const QString& previousHolder);
    void enqueue(MediatorStateChange state);
    void startProcessingQueue();
    void submit(MediatorStateChange state);
    [[nodiscard]] QCoro::Task<void> updateIris(class IrisViewState state);

    // Marks a summary to be stored under `summaryID` as being written (which
    // forgets its last failure) or not, and tells of the change.
    void setWriting(const QString& summaryID, bool writing);

    static QCoro::Task<void> processQueueLater(QPointer<SummaryEngine> self);
    static QCoro::Task<void> summarizeAgainFor(QPointer<SummaryEngine> self, QString summaryID);
    static QCoro::Task<void> refreshFor(QPointer<SummaryEngine> self);
    // Reads the kept causes, drops those of entries summarised or gone, and tells the views.
    static QCoro::Task<void> loadFailureCausesFor(QPointer<SummaryEngine> self);

    // Drops an offer that has not started and empties the panel.
    [[nodiscard]] QCoro::Task<void> withdrawOffer();
    // Whether `url` is asleep after its summary failed.
    [[nodiscard]] bool isAsleep(const QUrl& url) const;

    Environment m_environment;
    std::shared_ptr<SummaryHandler> m_currentHandler;
    std::shared_ptr<SummaryHandler> m_shownHandler;
    // Restart was asked of the shown summary while another was being written.
    bool m_restartShown = false;
    std::shared_ptr<SummaryHandler> m_failedHandler;
    QUrl m_asleepURL;
    QDateTime m_asleepUntil;
    quint64 m_lastGeneration = 0;
    QHash<QUrl, QString> m_summarizedURLMap;
    QList<MediatorStateChange> m_queue;
    // Identifiers of the summaries being written or waiting their turn.
    QSet<QString> m_writing;
    // Entries summarizeAgain() asked for whose state waits to be taken up.
    QSet<QString> m_entryRequests;
    QHash<QString, std::exception_ptr> m_failures;
    DetachedWork m_detached;
};

} // namespace kavro
