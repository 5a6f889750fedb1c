#include "summarization/foreground_summary_handler.h"

#include "foundation/clock.h"
#include "foundation/detached_work.h"
#include "foundation/error_codes.h"
#include "foundation/interval_timer.h"
#include "foundation/log.h"
#include "foundation/user_defaults.h"
#include "foundation/view_appropriate_error.h"
#include "mediator/iris_manager.h"
#include "mediator/iris_view_state.h"
#include "mediator/mediator.h"
#include "summarization/content_summarizer.h"
#include "summarization/summarization_texts.h"
#include "summarization/summary_engine.h"

#include <QCoro/QCoroTimer>

#include <chrono>
#include <cmath>

namespace kavro {

namespace {

using namespace SummarizationTexts;

} // namespace

ForegroundSummaryHandler::ForegroundSummaryHandler(QUrl url, SummaryEngine& parent, quint64 generation)
    : SummaryHandler(std::move(url), generation)
    , m_parent(&parent) {}

ForegroundSummaryHandler::~ForegroundSummaryHandler() = default;

std::shared_ptr<ForegroundSummaryHandler> ForegroundSummaryHandler::create(QUrl url, SummaryEngine& parent,
                                                                           quint64 generation) {
    std::shared_ptr<ForegroundSummaryHandler> handler(
        new ForegroundSummaryHandler(std::move(url), parent, generation));
    const std::weak_ptr<ForegroundSummaryHandler> weak = handler;
    handler->m_summarizer = makeSummarizer(weak, parent);
    handler->setHoldingForUI(true);

    const double seconds = parent.environment().defaults.createSummaryTimeout();
    const auto interval = std::chrono::milliseconds(std::llround(std::max(seconds, 0.0) * 1000.0));
    handler->m_timeoutTimer = parent.makeTimer();
    handler->m_timeoutTimer->start(interval, [weak] { startDetached(expire(weak), kInvalidateSummary); });
    return handler;
}

std::shared_ptr<ContentSummarizer>
ForegroundSummaryHandler::makeSummarizer(const std::weak_ptr<ForegroundSummaryHandler>& weak,
                                         SummaryEngine& parent) {
    return std::make_shared<ContentSummarizer>(
        [weak](QString header, QString content, bool final) {
            return onProgress(weak, std::move(header), std::move(content), final);
        },
        [weak](std::optional<QList<SummaryContentPiece>> pieces, std::exception_ptr error) {
            return onDone(weak, std::move(pieces), std::move(error));
        },
        parent.environment().languageModelFactory);
}

QCoro::Task<void> ForegroundSummaryHandler::expire(std::weak_ptr<ForegroundSummaryHandler> weak) {
    // Out of the timer's own call first: withdrawing the offer stops that timer.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    const auto self = weak.lock();
    if (!self || self->isStarted() || !self->m_parent)
        co_return;
    try {
        self->setHoldingForUI(false);
        co_await self->m_parent->invalidateSummary(self->generation(), self->url());
    } catch (...) {
        KLOG(LogLevel::kFailure, text(kInvalidateSummary), self->url(), std::current_exception());
    }
    if (self->m_timeoutTimer)
        self->m_timeoutTimer->stop();
}

void ForegroundSummaryHandler::invalidate() {
    // Stopped, not destroyed: invalidation may come from inside the timer's own tick.
    if (m_timeoutTimer)
        m_timeoutTimer->stop();
    m_summarizer.reset();
}

QCoro::Task<void> ForegroundSummaryHandler::dispatchSummarization() {
    const auto self = shared_from_this();
    KLOG(LogLevel::kDetail, text(kStartingSummaryGeneration));
    SummaryEngine* parent = m_parent.data();
    Mediator* mediator = parent != nullptr ? parent->mediator() : nullptr;
    if (mediator == nullptr || !mediator->gainTaskLock(*parent)) {
        // Another engine holds the panel: the offer stays, and so does its timer.
        KLOG(LogLevel::kRecoverable, text(kUnableToGainTaskLock));
        if (parent != nullptr)
            parent->releaseLock();
        co_return;
    }
    if (m_timeoutTimer)
        m_timeoutTimer->stop();
    setStarted(true);
    setHoldingForUI(true);
    co_await parent->environment().irisManager.updateState(IrisViewState::generatingSummary());
    co_await downloadAndSummarize();
}

QCoro::Task<void> ForegroundSummaryHandler::downloadAndSummarize() {
    const auto self = shared_from_this();
    if (!m_parent)
        co_return;
    const auto source = m_parent->environment().contentSource;
    std::exception_ptr failure;
    DownloadedContent results;
    try {
        results = co_await source->downloadAndClean(url());
        source->saveTmpSummaryContent(results.content, url());
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        KLOG(LogLevel::kFailure, text(kDownloadFailed), url(), failure);
        co_await fail(failure);
        std::rethrow_exception(failure);
    }
    if (!m_parent || !m_parent->isCurrent(generation()))
        co_return;
    m_downloadResults = results;
    if (m_summarizer)
        m_summarizer->dispatchContentSummarization(results.content);
}

QCoro::Task<void> ForegroundSummaryHandler::fail(std::exception_ptr error) {
    const auto self = shared_from_this();
    SummaryEngine* parent = m_parent.data();
    if (parent == nullptr || !parent->isCurrent(generation()))
        co_return;
    IrisManager& iris = parent->environment().irisManager;
    parent->summaryFailed(generation());
    parent->releaseLock();
    QPointer<SummaryEngine> guard(parent);
    if (failureIs<SummaryError>(error)) {
        co_await iris.resetState();
    } else {
        KLOG(LogLevel::kFailure, text(kSummarizationFailed), error);
        // Kept for the error view's Retry.
        parent->keepFailedSummary(self);
        co_await iris.updateState(IrisViewState::error(
            ViewAppropriateError(ViewAppropriateError::Kind::summaryGenerationFailed, error)));
    }
}

QCoro::Task<void> ForegroundSummaryHandler::onProgress(std::weak_ptr<ForegroundSummaryHandler> weak,
                                                       QString header, QString content, bool final) {
    const auto self = weak.lock();
    if (!self || !self->m_parent || !self->m_parent->isCurrent(self->generation()))
        co_return;
    if (final) {
        if (self->m_currentSummaryPart) {
            self->m_previousParts.append(SummaryContentPiece{std::move(header), std::move(content)});
            self->m_currentSummaryPart.reset();
        }
        co_return;
    }
    self->m_currentSummaryPart = SummaryContentPiece{std::move(header), std::move(content)};
    if (!self->m_downloadResults)
        co_return;
    const DownloadedContent& download = *self->m_downloadResults;
    QList<SummaryContentPiece> parts = self->m_previousParts;
    parts.append(*self->m_currentSummaryPart);
    const QDateTime now = self->m_parent->environment().clock.now();
    // A new identity every time, so the panel takes every update as a change.
    Summary partial(newSummaryIdentifier(), download.title, std::move(parts), {}, self->url(), download.type,
                    now, 0, SummaryEngine::countWords(download.content), now, false);
    co_await self->m_parent->environment().irisManager.updateState(
        IrisViewState::generatingSummary(makeViewableSummary(std::move(partial))));
}

QCoro::Task<void> ForegroundSummaryHandler::onDone(std::weak_ptr<ForegroundSummaryHandler> weak,
                                                   std::optional<QList<SummaryContentPiece>> pieces,
                                                   std::exception_ptr error) {
    const auto self = weak.lock();
    if (!self || !self->m_parent || !self->m_parent->isCurrent(self->generation())) {
        KLOG(LogLevel::kDetail, text(kIgnoringReplacedHandler));
        co_return;
    }
    if (error && isStop(error)) {
        KLOG(LogLevel::kLifecycle, text(kSummaryCancelled));
        self->m_parent->summaryFailed(self->generation());
        self->m_parent->releaseLock();
        co_return;
    }
    if (error) {
        co_await self->fail(error);
        co_return;
    }
    if (!pieces || !self->m_downloadResults)
        co_return;
    KLOG(LogLevel::kLifecycle, text(kEndingSummaryGeneration));
    std::exception_ptr failure;
    try {
        co_await self->m_parent->finishSummary(self->generation(), *pieces, self->url(),
                                               *self->m_downloadResults, self->m_sourcePieces);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        co_await self->fail(failure);
}

QCoro::Task<void> ForegroundSummaryHandler::restartSummarization() {
    const auto self = shared_from_this();
    KLOG(LogLevel::kLifecycle, text(kRestartingSummary));
    m_previousParts.clear();
    m_currentSummaryPart.reset();
    if (!m_parent)
        co_return;
    // A failed summary gave its summariser up when it ended.
    if (!m_summarizer)
        m_summarizer = makeSummarizer(self, *m_parent);
    co_await m_parent->environment().irisManager.updateState(IrisViewState::generatingSummary());
    co_await downloadAndSummarize();
}

QCoro::Task<void> ForegroundSummaryHandler::cancelSummarization() {
    const auto self = shared_from_this();
    setHoldingForUI(false);
    setStarted(false);
    KLOG(LogLevel::kLifecycle, text(kCancellingSummary));
    if (m_summarizer)
        m_summarizer->stopProcessing();
    m_previousParts.clear();
    m_currentSummaryPart.reset();
    SummaryEngine* parent = m_parent.data();
    if (parent == nullptr || !parent->isCurrent(generation()))
        co_return;
    IrisManager& iris = parent->environment().irisManager;
    QPointer<SummaryEngine> guard(parent);
    parent->summaryFailed(generation());
    co_await iris.resetState();
    if (guard)
        guard->releaseLock();
}

} // namespace kavro
