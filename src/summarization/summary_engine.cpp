#include "summarization/summary_engine.h"

#include "foundation/clock.h"
#include "foundation/interval_timer.h"
#include "foundation/log.h"
#include "foundation/view_appropriate_error.h"
#include "llm/model_failure.h"
#include "llm/owner_bound_wait.h"
#include "mediator/iris_manager.h"
#include "mediator/iris_view_state.h"
#include "mediator/mediator.h"
#include "storage/database.h"
#include "storage/missing_embeddings.h"
#include "storage/vector_db.h"
#include "summarization/background_summary_handler.h"
#include "summarization/foreground_summary_handler.h"
#include "summarization/summarization_texts.h"
#include "summarization/summary_failure_causes.h"
#include "summarization/summary_pipeline.h"

#include <QStringList>

#include <chrono>

namespace kavro {

namespace {

using namespace SummarizationTexts;

// A state as log lines show it.
QString describe(const MediatorStateChange& state) {
    if (const auto* change = std::get_if<ClassificationChange>(&state))
        return QStringLiteral("classification(%1)").arg(rawValue(change->classification));
    if (const auto* change = std::get_if<SleepChange>(&state))
        return QStringLiteral("sleep(%1, %2)")
            .arg(change->url ? change->url->toString() : QStringLiteral("nil"),
                 rawValue(change->classification));
    if (const auto* change = std::get_if<SummaryAvailableChange>(&state))
        return QStringLiteral("summaryAvailable(%1, %2 pieces)")
            .arg(change->url.toString())
            .arg(change->source.size());
    if (const auto* change = std::get_if<SummaryStartedChange>(&state))
        return QStringLiteral("summaryStarted(%1)").arg(change->url.toString());
    if (const auto* change = std::get_if<SummaryFailedChange>(&state))
        return QStringLiteral("summaryFailed(%1%2)")
            .arg(change->url.toString(), change->transient ? QStringLiteral(", transient") : QString());
    return QStringLiteral("summaryFinished(%1)").arg(std::get<SummaryFinishedChange>(state).summary.id());
}

QString describe(const QList<MediatorStateChange>& states) {
    QStringList parts;
    for (const auto& state : states)
        parts.append(describe(state));
    return u'[' + parts.join(QStringLiteral(", ")) + u']';
}

// Holds the pipeline for as long as the listing runs.
QCoro::Task<void> listAsWaiting(std::shared_ptr<const SummaryPipeline> pipeline, QUrl url,
                                QList<SummarySourcePiece> source, QString id) {
    co_await pipeline->listAsWaiting(std::move(url), std::move(source), std::move(id));
}

} // namespace

SummaryEngine::SummaryEngine(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment)) {}

SummaryEngine::~SummaryEngine() {
    if (m_currentHandler)
        m_currentHandler->invalidate();
}

QString SummaryEngine::managedID() const {
    return kManagedID;
}

void SummaryEngine::setMediator(Mediator* mediator) {
    if (Mediator* previous = this->mediator())
        disconnect(previous, &Mediator::taskLockTakenOver, this, &SummaryEngine::taskLockTakenOver);
    ManagedObject::setMediator(mediator);
    if (mediator != nullptr)
        connect(mediator, &Mediator::taskLockTakenOver, this, &SummaryEngine::taskLockTakenOver);
}

bool SummaryEngine::isWriting() const {
    return m_currentHandler && m_currentHandler->isStarted() && m_currentHandler != m_shownHandler;
}

bool SummaryEngine::isInProgress() const {
    return (m_currentHandler && m_currentHandler->isStarted()) || m_shownHandler != nullptr;
}

void SummaryEngine::showingFinished() {
    if (m_shownHandler && m_shownHandler != m_currentHandler)
        m_shownHandler->invalidate();
    m_shownHandler = m_currentHandler;
    m_restartShown = false;
    // The card only shows what is stored: a meeting may take the panel from it.
    if (Mediator* mediator = this->mediator())
        mediator->yieldTaskLock(*this);
    // Content handed over meanwhile is summarised behind the card.
    startProcessingQueue();
}

void SummaryEngine::forgetShownSummary() {
    m_restartShown = false;
    const std::shared_ptr<SummaryHandler> shown = std::exchange(m_shownHandler, nullptr);
    if (!shown)
        return;
    if (shown == m_currentHandler)
        setCurrentHandler(nullptr);
    else
        shown->invalidate();
}

void SummaryEngine::taskLockTakenOver(const QString& previousHolder) {
    if (previousHolder != managedID() || !m_shownHandler)
        return;
    // The panel is the new holder's now; nothing of the card is left to reset.
    KLOG(LogLevel::kLifecycle, text(kFinishedSummaryGaveWay));
    forgetShownSummary();
    startProcessingQueue();
}

bool SummaryEngine::isCurrent(quint64 generation) const {
    return m_currentHandler && m_currentHandler->generation() == generation;
}

std::unique_ptr<IntervalTimer> SummaryEngine::makeTimer() const {
    if (m_environment.makeTimer)
        return m_environment.makeTimer();
    return std::make_unique<QtIntervalTimer>();
}

void SummaryEngine::releaseLock() {
    if (Mediator* mediator = this->mediator())
        mediator->releaseTaskLock(*this);
}

void SummaryEngine::releaseLockUnlessShowing() {
    if (!m_shownHandler)
        releaseLock();
}

void SummaryEngine::submit(MediatorStateChange state) {
    if (Mediator* mediator = this->mediator())
        mediator->submitStateUpdate(std::move(state));
}

QCoro::Task<void> SummaryEngine::updateIris(IrisViewState state) {
    return m_environment.irisManager.updateState(std::move(state));
}

void SummaryEngine::setCurrentHandler(std::shared_ptr<SummaryHandler> handler) {
    // A new offer or summary takes the panel: the failed one shown there goes.
    const bool forgetsFailed = handler != nullptr && m_failedHandler != nullptr && handler != m_failedHandler;
    if (forgetsFailed)
        m_failedHandler.reset();
    // Swapped out first, so that nothing the old handler does on its way out sees it as current.
    std::shared_ptr<SummaryHandler> replaced = std::exchange(m_currentHandler, std::move(handler));
    if (replaced)
        replaced->invalidate();
    // A summary let go without ending (a stop no summariser reported) is no longer written.
    if (replaced && replaced != m_currentHandler)
        setWriting(replaced->summaryID(), false);
    if (replaced != m_currentHandler || forgetsFailed)
        emit currentHandlerChanged();
}

void SummaryEngine::keepFailedSummary(std::shared_ptr<SummaryHandler> handler) {
    if (!handler || handler == m_currentHandler)
        return;
    // Its error takes the place of a finished summary set aside on screen,
    // and frees the lock that summary held, as every failure does.
    if (m_shownHandler && m_shownHandler != m_currentHandler) {
        forgetShownSummary();
        releaseLock();
    }
    m_failedHandler = std::move(handler);
    m_asleepURL = m_failedHandler->url();
    m_asleepUntil = m_environment.clock.now().addMSecs(
        std::chrono::duration_cast<std::chrono::milliseconds>(kFailedPageSleep).count());
    // Asleep here only: a page the classification engine put to sleep would
    // be reported as "none", and that empties the panel, error and all.
    emit currentHandlerChanged();
}

void SummaryEngine::forgetFailedSummary() {
    if (!m_failedHandler)
        return;
    m_failedHandler.reset();
    emit currentHandlerChanged();
}

bool SummaryEngine::isAsleep(const QUrl& url) const {
    return url == m_asleepURL && m_asleepUntil.isValid() && m_environment.clock.now() < m_asleepUntil;
}

void SummaryEngine::startReadingSummarizedURLs() {
    m_detached.start(refreshFor(QPointer<SummaryEngine>(this)), "Failed to read the summarized URLs");
    if (m_environment.failureCauses)
        m_detached.start(loadFailureCausesFor(QPointer<SummaryEngine>(this)),
                         "Failed to read the summarized URLs");
}

QCoro::Task<void> SummaryEngine::loadFailureCausesFor(QPointer<SummaryEngine> self) {
    if (!self)
        co_return;
    const std::shared_ptr<SummaryFailureCauses> causes = self->m_environment.failureCauses;
    co_await causes->load();
    if (!self)
        co_return;
    const LocalAppData data = co_await self->m_environment.database.appData();
    if (!self)
        co_return;
    for (const QString& id : causes->summaryIDs()) {
        const auto stored = data.summaries.constFind(id);
        if (stored == data.summaries.cend() || !stored->isWithoutSummary())
            causes->forget(id);
        else
            emit self->summaryProgressChanged(id);
    }
}

std::optional<QString> SummaryEngine::recordedFailureCause(const QString& summaryID) const {
    if (!m_environment.failureCauses)
        return std::nullopt;
    return m_environment.failureCauses->cause(summaryID);
}

QCoro::Task<void> SummaryEngine::refreshFor(QPointer<SummaryEngine> self) {
    if (self)
        co_await self->refreshSummarizedURLMap();
}

QCoro::Task<bool> SummaryEngine::respondToStateChange(MediatorStateChange state) {
    // A finished summary something else took off the screen holds nothing back.
    if (m_shownHandler &&
        m_environment.irisManager.irisViewState().kind() != IrisViewState::Case::finishedSummary)
        forgetShownSummary();
    // Content waits only for a summary being written, never for one on screen.
    const bool content = std::holds_alternative<SummaryAvailableChange>(state);
    if (content ? isWriting() : isInProgress()) {
        if (content || std::holds_alternative<ClassificationChange>(state)) {
            KLOG(LogLevel::kLifecycle, text(kAddingStateToQueue), describe(state));
            enqueue(std::move(state));
        }
        co_return false;
    }
    co_return co_await processState(std::move(state));
}

void SummaryEngine::enqueue(MediatorStateChange state) {
    // Only the newest of consecutive classifications still says what the user does.
    if (std::holds_alternative<ClassificationChange>(state) && !m_queue.isEmpty() &&
        std::holds_alternative<ClassificationChange>(m_queue.constLast())) {
        m_queue.last() = std::move(state);
        return;
    }
    // A meeting waiting its turn is listed as waiting: an entry being written.
    if (const auto* content = std::get_if<SummaryAvailableChange>(&state)) {
        setWriting(content->summaryID, true);
        if (!content->summaryID.isEmpty() && !content->source.isEmpty() &&
            !m_entryRequests.contains(content->summaryID))
            m_detached.start(
                listAsWaiting(m_environment.pipeline, content->url, content->source, content->summaryID),
                kCouldNotListWaiting);
    }
    m_queue.append(std::move(state));
    if (m_queue.size() <= kMaxQueuedStates)
        return;
    // Full: an older classification gives way first (the newest still says what
    // the user does); content to summarise only when nothing else is left.
    qsizetype victim = 0;
    for (qsizetype i = 0; i + 1 < m_queue.size(); ++i) {
        if (std::holds_alternative<ClassificationChange>(m_queue[i])) {
            victim = i;
            break;
        }
    }
    KLOG(LogLevel::kRecoverable, text(kQueueFullDropping), describe(m_queue[victim]));
    const MediatorStateChange dropped = m_queue.takeAt(victim);
    if (const auto* content = std::get_if<SummaryAvailableChange>(&dropped)) {
        m_entryRequests.remove(content->summaryID);
        setWriting(content->summaryID, false);
    }
}

void SummaryEngine::setWriting(const QString& summaryID, bool writing) {
    if (summaryID.isEmpty())
        return;
    bool changed = false;
    if (writing) {
        changed = m_failures.remove(summaryID) > 0;
        if (!m_writing.contains(summaryID)) {
            m_writing.insert(summaryID);
            changed = true;
        }
    } else {
        changed = m_writing.remove(summaryID);
    }
    if (changed)
        emit summaryProgressChanged(summaryID);
}

QCoro::Task<bool> SummaryEngine::processState(MediatorStateChange state) {
    QPointer<SummaryEngine> self(this);
    if (const auto* change = std::get_if<ClassificationChange>(&state)) {
        if (change->classification == Classification::reading) {
            const QUrl url = co_await m_environment.currentURL();
            if (!self)
                co_return false;
            // A private window in front: no offer of it, nor of the page before it.
            if (url.isEmpty()) {
                co_await withdrawOffer();
                co_return false;
            }
            // A summary started while the address was read: this state waits its turn.
            if (isInProgress()) {
                KLOG(LogLevel::kLifecycle, text(kAddingStateToQueue), describe(state));
                enqueue(std::move(state));
                co_return false;
            }
            if (m_summarizedURLMap.contains(url)) {
                KLOG(LogLevel::kLifecycle,
                     text(kNotSummarizing) + url.toString() + text(kSummarizedInThePast));
                co_return false;
            }
            // Its error is on screen: a new offer would take its place before it could be read.
            if (isAsleep(url)) {
                KLOG(LogLevel::kLifecycle, text(kNotSummarizing) + url.toString() + text(kFailedMomentsAgo));
                co_return false;
            }
            co_await updateIris(IrisViewState::summaryAvailable());
            if (!self)
                co_return false;
            if (isInProgress()) {
                enqueue(std::move(state));
                co_return false;
            }
            setCurrentHandler(ForegroundSummaryHandler::create(url, *this, ++m_lastGeneration));
            KLOG(LogLevel::kLifecycle, text(kStartingForegroundProcessing), url);
            co_return true;
        }
        if (change->classification == Classification::other ||
            change->classification == Classification::none) {
            if (!(m_currentHandler && m_currentHandler->isStarted()))
                setCurrentHandler(nullptr);
        }
        co_return false;
    }

    if (auto* change = std::get_if<SummaryAvailableChange>(&state)) {
        KLOG(LogLevel::kLifecycle, text(kStartingBackgroundProcessing), change->url);
        // The finished summary stays on screen, set aside, until this one replaces it.
        if (m_currentHandler && m_currentHandler == m_shownHandler) {
            KLOG(LogLevel::kLifecycle, text(kSummarizingBesideFinished), change->url);
            m_currentHandler.reset();
            emit currentHandlerChanged();
        }
        const bool withdrawsOffer = m_currentHandler && !m_currentHandler->isStarted();
        auto handler = BackgroundSummaryHandler::create(change->url, change->source, *this,
                                                        ++m_lastGeneration, change->summaryID);
        if (m_entryRequests.remove(change->summaryID))
            handler->setRequester(BackgroundSummaryHandler::Requester::entry);
        setCurrentHandler(handler);
        setWriting(change->summaryID, true);
        // The offer's button would do nothing while the background summary runs.
        if (withdrawsOffer) {
            co_await updateIris(IrisViewState::none());
            if (!self)
                co_return true;
        }
        co_await handler->dispatchSummarization();
        co_return true;
    }
    co_return false;
}

void SummaryEngine::startProcessingQueue() {
    m_detached.start(processQueueLater(QPointer<SummaryEngine>(this)), kFailedToProcessQueue);
}

QCoro::Task<void> SummaryEngine::processQueueLater(QPointer<SummaryEngine> self) {
    // Whoever asked carries on first. An engine destroyed before the next turn
    // of the event loop (or with no turn left) ends the wait there and then:
    // a plain timer would never resume this frame, and it would never be freed.
    static_cast<void>(co_await OwnerBoundWait(self.data(), std::chrono::milliseconds(0)));
    if (self)
        co_await self->processQueue();
}

QCoro::Task<void> SummaryEngine::processQueue() {
    QPointer<SummaryEngine> self(this);
    KLOG(LogLevel::kLifecycle, text(kCheckingSummaryQueue));
    // The restart asked of the summary on screen while another was written.
    if (m_restartShown && !isWriting()) {
        m_restartShown = false;
        try {
            co_await restartSummary();
        } catch (...) {
            KLOG(LogLevel::kFailure, text(kFailedToProcessQueue), std::current_exception());
        }
        co_return;
    }
    // A summary begun in the meantime takes the queue up again when it ends.
    if (m_queue.isEmpty() || isWriting()) {
        KLOG(LogLevel::kLifecycle, text(kNoItemsInQueue));
        co_return;
    }
    // With a finished summary on screen, or another engine's task in the
    // panel, an offer would cover it: only content to summarise goes on.
    const Mediator* mediator = this->mediator();
    const bool panelTaken =
        mediator != nullptr && mediator->taskLockHolder().value_or(managedID()) != managedID();
    qsizetype next = 0;
    if (isInProgress() || panelTaken) {
        next = -1;
        for (qsizetype i = 0; i < m_queue.size() && next < 0; ++i) {
            if (std::holds_alternative<SummaryAvailableChange>(m_queue[i]))
                next = i;
        }
        if (next < 0) {
            KLOG(LogLevel::kLifecycle, text(kNoItemsInQueue));
            co_return;
        }
    }
    KLOG(LogLevel::kLifecycle, text(kFoundItemInQueue));
    MediatorStateChange state = m_queue.takeAt(next);
    std::exception_ptr failure;
    try {
        (void)co_await processState(std::move(state));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !self)
        co_return;
    KLOG(LogLevel::kFailure, text(kFailedToProcessQueue), failure, text(kQueueLeft), describe(m_queue));
    if (!m_queue.isEmpty())
        startProcessingQueue();
}

QCoro::Task<void> SummaryEngine::refreshSummarizedURLMap() {
    QPointer<SummaryEngine> self(this);
    const LocalAppData data = co_await m_environment.database.appData();
    if (!self)
        co_return;
    m_summarizedURLMap.clear();
    for (const Summary& summary : data.summaries)
        m_summarizedURLMap.insert(summary.url(), summary.id());
}

QCoro::Task<void> SummaryEngine::finishSummary(quint64 generation, QList<SummaryContentPiece> pieces,
                                               QUrl url, DownloadedContent downloadResults,
                                               QList<SummarySourcePiece> sourcePieces) {
    QPointer<SummaryEngine> self(this);
    if (!isCurrent(generation)) {
        KLOG(LogLevel::kDetail, text(kIgnoringReplacedHandler));
        co_return;
    }
    SummaryPipeline::requireContent(pieces);
    const std::shared_ptr<const SummaryPipeline> pipeline = m_environment.pipeline;
    const QString summaryID = m_currentHandler->summaryID();
    const auto background = std::dynamic_pointer_cast<BackgroundSummaryHandler>(m_currentHandler);
    const bool forEntry = background && background->requester() == BackgroundSummaryHandler::Requester::entry;
    if (forEntry) {
        // Deleted while it was written: a summary would bring the entry back.
        const bool kept = co_await pipeline->isStored(summaryID);
        if (!self || !isCurrent(generation))
            co_return;
        if (!kept) {
            KLOG(LogLevel::kRecoverable, text(kEntryGoneDroppingSummary), summaryID);
            pipeline->discardText(url);
            setCurrentHandler(nullptr);
            startProcessingQueue();
            co_return;
        }
    }
    // Asked for where its entry is listed, it shows there, not in the panel;
    // nor while the user waits for the summary on screen to be written again.
    Mediator* mediator = this->mediator();
    bool shown = false;
    if (!forEntry && !m_restartShown) {
        shown = mediator != nullptr && mediator->gainTaskLock(*this);
        if (!shown) {
            // Another engine holds the panel (a meeting): the summary is kept, only not shown.
            KLOG(LogLevel::kRecoverable, text(kUnableToGainTaskLock));
            releaseLock();
        }
    }

    SummaryPipeline::Finished finished{url, std::move(downloadResults), std::move(pieces),
                                       std::move(sourcePieces), summaryID};
    // The embedding engine takes a stored summary from the mediator.
    auto storing =
        pipeline->store(QPointer<const QObject>(this), std::move(finished), [self](const Summary& summary) {
            if (self)
                self->submit(SummaryFinishedChange{summary});
        });
    const std::optional<Summary> stored = co_await std::move(storing);
    if (!self || !stored)
        co_return;
    const Summary& summary = *stored;
    if (m_environment.failureCauses)
        m_environment.failureCauses->forget(summary.id());
    setWriting(summaryID, false);
    co_await refreshSummarizedURLMap();
    if (!self)
        co_return;

    if (shown && isCurrent(generation)) {
        co_await updateIris(IrisViewState::finishedSummary(makeViewableSummary(summary)));
        if (!self)
            co_return;
        if (isCurrent(generation))
            showingFinished();
    } else if (isCurrent(generation)) {
        if (!forEntry)
            KLOG(LogLevel::kRecoverable, text(kSavedWithoutShowing), summary.id());
        setCurrentHandler(nullptr);
        startProcessingQueue();
    }
    KLOG(LogLevel::kCompletion, text(kFinishedFetchingAndCreating));
}

void SummaryEngine::summaryStarted(quint64 generation) {
    if (isCurrent(generation))
        submit(SummaryStartedChange{m_currentHandler->url()});
}

void SummaryEngine::summaryFailed(quint64 generation, const std::exception_ptr& error) {
    if (!isCurrent(generation)) {
        KLOG(LogLevel::kDetail, text(kIgnoringReplacedHandler));
        return;
    }
    KLOG(LogLevel::kLifecycle, text(kSummaryFailed));
    const QUrl url = m_currentHandler->url();
    const QString summaryID = m_currentHandler->summaryID();
    if (error && !summaryID.isEmpty()) {
        m_failures.insert(summaryID, error);
        // Kept for the next start: its entry says why there too.
        if (m_environment.failureCauses)
            m_environment.failureCauses->record(
                summaryID, m_environment.describeFailure ? m_environment.describeFailure(error) : QString());
    }
    setWriting(summaryID, false);
    // Kept only until the summary is stored; a summary that will not be has no use for it.
    m_environment.pipeline->discardText(url);
    setCurrentHandler(nullptr);
    // Whoever offered the content (a meeting's transcript) stops waiting for
    // it, or tries again later when the failure may pass.
    submit(SummaryFailedChange{url, isTransientModelFailure(error)});
    startProcessingQueue();
}

QCoro::Task<void> SummaryEngine::invalidateSummary(quint64 generation, QUrl url) {
    if (!isCurrent(generation)) {
        KLOG(LogLevel::kDetail, text(kIgnoringReplacedHandler));
        co_return;
    }
    QPointer<SummaryEngine> self(this);
    KLOG(LogLevel::kLifecycle, text(kInvalidateSummary), url);
    setCurrentHandler(nullptr);
    submit(SleepChange{url, Classification::reading});
    co_await updateIris(IrisViewState::none());
    if (!self)
        co_return;
    releaseLock();
    KLOG(LogLevel::kCompletion, text(kDoneInvalidatingSummary), url);
    startProcessingQueue();
}

QCoro::Task<std::optional<QUrl>> SummaryEngine::dismissAvailableSummaryView() {
    QPointer<SummaryEngine> self(this);
    KLOG(LogLevel::kLifecycle, text(kDismissAvailable));
    std::optional<QUrl> url;
    if (m_currentHandler)
        url = m_currentHandler->url();
    submit(SleepChange{url, Classification::reading});
    // Closing an offer never ends a summary that is being written.
    if (!(m_currentHandler && m_currentHandler->isStarted()))
        setCurrentHandler(nullptr);
    co_await updateIris(IrisViewState::none());
    if (!self)
        co_return url;
    releaseLock();
    co_await refreshSummarizedURLMap();
    if (!self)
        co_return url;
    KLOG(LogLevel::kCompletion, text(kDoneDismissingSummary));
    startProcessingQueue();
    co_return url;
}

QCoro::Task<void> SummaryEngine::dismissFinishedSummaryView(Summary packet) {
    QPointer<SummaryEngine> self(this);
    KLOG(LogLevel::kLifecycle, text(kDismissFinished));
    submit(SleepChange{packet.url(), Classification::reading});
    forgetShownSummary();
    // A summary written behind the card goes on.
    if (!isWriting())
        setCurrentHandler(nullptr);
    co_await updateIris(IrisViewState::none());
    if (!self)
        co_return;
    releaseLock();
    co_await refreshSummarizedURLMap();
    if (!self)
        co_return;
    KLOG(LogLevel::kCompletion, text(kDoneDismissingSummary));
    startProcessingQueue();
}

QCoro::Task<void> SummaryEngine::userDeleteSummary(Summary packet) {
    QPointer<SummaryEngine> self(this);
    releaseLock();
    m_environment.pipeline->discardText(packet.url());
    forgetShownSummary();
    // A summary written behind the card goes on.
    if (!isWriting())
        setCurrentHandler(nullptr);

    std::exception_ptr failure;
    try {
        QStringList ids{packet.id()};
        co_await m_environment.database.deleteSummaries(std::move(ids));
        if (self) {
            try {
                co_await m_environment.vectorDB.deleteSummary(packet.id());
            } catch (...) {
                if (!isMissingCollection(std::current_exception()))
                    throw;
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        KLOG(LogLevel::kFailure, text(kFailedToDeleteSummary), packet.id(), failure);
        co_await updateIris(
            IrisViewState::error(ViewAppropriateError(ViewAppropriateError::Kind::deletionFailed, failure)));
        if (self)
            releaseLock();
        co_return;
    }
    co_await updateIris(IrisViewState::none());
    if (!self)
        co_return;
    co_await refreshSummarizedURLMap();
    if (!self)
        co_return;
    startProcessingQueue();
}

QCoro::Task<void> SummaryEngine::createSummary() {
    QPointer<SummaryEngine> self(this);
    // A summary under way or on screen: the press came late, and changes nothing.
    if (isInProgress())
        co_return;
    const QUrl url = co_await m_environment.currentURL();
    // Accepted (or a summary begun) while the address was read.
    if (!self || isInProgress())
        co_return;
    // A private window came to the front since the offer was made.
    if (url.isEmpty()) {
        co_await withdrawOffer();
        co_return;
    }
    std::shared_ptr<SummaryHandler> handler = m_currentHandler;
    // Content handed over, about to be summarised: no offer is left to press.
    if (handler && !std::dynamic_pointer_cast<ForegroundSummaryHandler>(handler))
        co_return;
    if (!handler) {
        // The offer was withdrawn between the panel showing it and the press
        // (its page read as something else a moment, its time up): the user
        // asked for the page in view all the same, as the offer would have
        // given it. Not while another engine holds the panel, where the
        // offer would only wait, unseen, to expire.
        const Mediator* mediator = this->mediator();
        const std::optional<QString> holder = mediator != nullptr ? mediator->taskLockHolder() : std::nullopt;
        if (mediator == nullptr || (holder.has_value() && *holder != managedID())) {
            KLOG(LogLevel::kRecoverable, text(kUnableToGainTaskLock));
            co_return;
        }
        KLOG(LogLevel::kLifecycle, text(kStartingWithdrawnOffer), url);
        handler = ForegroundSummaryHandler::create(url, *this, ++m_lastGeneration);
        setCurrentHandler(handler);
    }
    handler->setUrl(url);
    co_await handler->dispatchSummarization();
}

QCoro::Task<void> SummaryEngine::withdrawOffer() {
    if (!m_currentHandler || m_currentHandler->isStarted())
        co_return;
    KLOG(LogLevel::kLifecycle, text(kWithdrawingOfferOfPrivateWindow));
    setCurrentHandler(nullptr);
    co_await updateIris(IrisViewState::none());
}

QCoro::Task<void> SummaryEngine::releaseTaskLock() {
    releaseLock();
    co_return;
}

QCoro::Task<void> SummaryEngine::restartSummary() {
    if (m_shownHandler && m_shownHandler != m_currentHandler) {
        // The summary on screen was set aside for content handed over: its
        // restart waits for that summary, then it is current again.
        if (isWriting()) {
            KLOG(LogLevel::kLifecycle, text(kRestartWaits));
            m_restartShown = true;
            co_return;
        }
        setCurrentHandler(m_shownHandler);
    }
    if (m_shownHandler && m_shownHandler == m_currentHandler) {
        // Written again, it holds the panel until it is finished: no meeting takes it meanwhile.
        if (Mediator* mediator = this->mediator())
            (void)mediator->gainTaskLock(*this);
        m_shownHandler.reset();
        m_restartShown = false;
    }
    const std::shared_ptr<SummaryHandler> handler = m_currentHandler;
    if (!handler) {
        // The failed summary whose error the panel shows: it runs again in full.
        const std::shared_ptr<SummaryHandler> failed = m_failedHandler;
        if (!failed)
            co_return;
        Mediator* mediator = this->mediator();
        if (mediator == nullptr || !mediator->gainTaskLock(*this)) {
            KLOG(LogLevel::kRecoverable, text(kUnableToGainTaskLock));
            releaseLock();
            co_return;
        }
        m_failedHandler.reset();
        m_asleepUntil = QDateTime();
        failed->setStarted(true);
        failed->setHoldingForUI(true);
        // Nobody tries it again later: however it ends, the panel shows it.
        if (const auto background = std::dynamic_pointer_cast<BackgroundSummaryHandler>(failed))
            background->setRequester(BackgroundSummaryHandler::Requester::panel);
        setCurrentHandler(failed);
        setWriting(failed->summaryID(), true);
        co_await failed->restartSummarization();
        co_return;
    }
    // An offer whose start failed has nothing to restart yet: starting it again
    // takes the task lock and reads the page's address afresh.
    if (!handler->isStarted()) {
        co_await createSummary();
        co_return;
    }
    setWriting(handler->summaryID(), true);
    co_await handler->restartSummarization();
}

void SummaryEngine::summarizeAgain(QString summaryID) {
    if (summaryID.isEmpty() || isSummarizing(summaryID))
        return;
    KLOG(LogLevel::kLifecycle, text(kSummarizingEntryAgain), summaryID);
    m_entryRequests.insert(summaryID);
    setWriting(summaryID, true);
    m_detached.start(summarizeAgainFor(QPointer<SummaryEngine>(this), std::move(summaryID)),
                     kFailedToSummarizeEntryAgain);
}

QCoro::Task<void> SummaryEngine::summarizeAgainFor(QPointer<SummaryEngine> self, QString summaryID) {
    if (!self)
        co_return;
    std::optional<Summary> entry;
    std::exception_ptr failure;
    try {
        entry = co_await self->m_environment.database.loadSummary(summaryID);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure || !entry || !entry->isWithoutSummary()) {
        if (failure) {
            KLOG(LogLevel::kFailure, text(kFailedToSummarizeEntryAgain), failure);
            self->m_failures.insert(summaryID, failure);
        } else {
            KLOG(LogLevel::kLifecycle, text(kEntryNeedsNoSummary), summaryID);
        }
        self->m_entryRequests.remove(summaryID);
        self->setWriting(summaryID, false);
        co_return;
    }
    SummaryAvailableChange content{entry->url(), entry->source(), summaryID};
    if (self->isWriting()) {
        KLOG(LogLevel::kLifecycle, text(kAddingStateToQueue), describe(content));
        self->enqueue(std::move(content));
        co_return;
    }
    try {
        (void)co_await self->processState(std::move(content));
    } catch (...) {
        // The summary's failure (its download's) is logged and kept where it ended.
    }
}

QCoro::Task<void> SummaryEngine::cancelSummary() {
    QPointer<SummaryEngine> self(this);
    releaseLock();
    const std::shared_ptr<SummaryHandler> handler = m_currentHandler;
    // The user closed the page's summary: the page is not offered again while it stays in front,
    // as after closing its offer.
    if (std::dynamic_pointer_cast<ForegroundSummaryHandler>(handler))
        submit(SleepChange{handler->url(), Classification::reading});
    std::exception_ptr failure;
    if (handler) {
        try {
            co_await handler->cancelSummarization();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // A cancel always leaves the panel empty, also when no handler was left to
    // stop it (the summary had already ended) or stopping failed: the loading
    // indicator must never stay up for good.
    if (self && m_environment.irisManager.irisViewState().kind() == IrisViewState::Case::generatingSummary)
        co_await updateIris(IrisViewState::none());
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace kavro
