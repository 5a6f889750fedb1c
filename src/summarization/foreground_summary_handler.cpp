#include "summarization/foreground_summary_handler.h"

#include "foundation/clock.h"
#include "foundation/detached_work.h"
#include "foundation/failure_cases.h"
#include "foundation/interval_timer.h"
#include "foundation/log.h"
#include "foundation/user_defaults.h"
#include "foundation/view_appropriate_error.h"
#include "mediator/iris_manager.h"
#include "mediator/iris_view_state.h"
#include "mediator/mediator.h"
#include "summarization/content_summarizer.h"
#include "summarization/summarization_errors.h"
#include "summarization/summarization_texts.h"
#include "summarization/summary_engine.h"
#include "summarization/summary_pipeline.h"

#include <QCoro/QCoroTimer>

#include <chrono>
#include <cmath>

namespace kavro {

namespace {

using namespace SummarizationTexts;

} // namespace

ForegroundSummaryHandler::ForegroundSummaryHandler(QUrl url, SummaryEngine& parent, quint64 generation)
    : SummaryHandler(std::move(url), {}, parent, generation) {}

ForegroundSummaryHandler::~ForegroundSummaryHandler() = default;

std::shared_ptr<ForegroundSummaryHandler> ForegroundSummaryHandler::create(QUrl url, SummaryEngine& parent,
                                                                           quint64 generation) {
    std::shared_ptr<ForegroundSummaryHandler> handler(
        new ForegroundSummaryHandler(std::move(url), parent, generation));
    const std::weak_ptr<ForegroundSummaryHandler> weak = handler;
    handler->setSummarizer(makeProgressSummarizer(weak, parent));
    handler->setHoldingForUI(true);

    const double seconds = parent.environment().defaults.createSummaryTimeout();
    const auto interval = std::chrono::milliseconds(std::llround(std::max(seconds, 0.0) * 1000.0));
    handler->m_timeoutTimer = parent.makeTimer();
    handler->m_timeoutTimer->start(interval, [weak] { startDetached(expire(weak), kInvalidateSummary); });
    return handler;
}

std::shared_ptr<ContentSummarizer>
ForegroundSummaryHandler::makeProgressSummarizer(const std::weak_ptr<ForegroundSummaryHandler>& weak,
                                                 SummaryEngine& parent) {
    return makeSummarizer(weak, parent, [weak](QString header, QString content, bool final) {
        return onProgress(weak, std::move(header), std::move(content), final);
    });
}

QCoro::Task<void> ForegroundSummaryHandler::expire(std::weak_ptr<ForegroundSummaryHandler> weak) {
    // Out of the timer's own call first: withdrawing the offer stops that timer.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    const auto self = weak.lock();
    if (!self || self->isStarted() || self->parent() == nullptr)
        co_return;
    try {
        self->setHoldingForUI(false);
        co_await self->parent()->invalidateSummary(self->generation(), self->url());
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
    setSummarizer(nullptr);
}

QCoro::Task<void> ForegroundSummaryHandler::dispatchSummarization() {
    const auto self = shared_from_this();
    KLOG(LogLevel::kDetail, text(kStartingSummaryGeneration));
    SummaryEngine* engine = parent();
    Mediator* mediator = engine != nullptr ? engine->mediator() : nullptr;
    if (mediator == nullptr || !mediator->gainTaskLock(*engine)) {
        // Another engine holds the panel: the offer stays, and so does its timer.
        KLOG(LogLevel::kRecoverable, text(kUnableToGainTaskLock));
        if (engine != nullptr)
            engine->releaseLock();
        co_return;
    }
    if (m_timeoutTimer)
        m_timeoutTimer->stop();
    setStarted(true);
    setHoldingForUI(true);
    co_await engine->environment().irisManager.updateState(IrisViewState::generatingSummary());
    co_await downloadAndSummarize();
}

QCoro::Task<void> ForegroundSummaryHandler::showFailure(std::exception_ptr error) {
    const auto self = shared_from_this();
    SummaryEngine* engine = parent();
    if (engine == nullptr)
        co_return;
    IrisManager& iris = engine->environment().irisManager;
    if (failureIs<SummaryError>(error)) {
        co_await iris.resetState();
    } else {
        KLOG(LogLevel::kFailure, text(kSummarizationFailed), error);
        // Kept for the error view's Retry.
        engine->keepFailedSummary(self);
        co_await iris.updateState(IrisViewState::error(
            ViewAppropriateError(ViewAppropriateError::Kind::summaryGenerationFailed, error)));
    }
}

QCoro::Task<void> ForegroundSummaryHandler::onProgress(std::weak_ptr<ForegroundSummaryHandler> weak,
                                                       QString header, QString content, bool final) {
    const auto self = weak.lock();
    SummaryEngine* engine = self ? self->parent() : nullptr;
    if (engine == nullptr || !engine->isCurrent(self->generation()))
        co_return;
    if (final) {
        if (self->m_currentSummaryPart) {
            self->m_previousParts.append(SummaryContentPiece{std::move(header), std::move(content)});
            self->m_currentSummaryPart.reset();
        }
        co_return;
    }
    self->m_currentSummaryPart = SummaryContentPiece{std::move(header), std::move(content)};
    if (!self->downloadResults())
        co_return;
    const DownloadedContent& download = *self->downloadResults();
    QList<SummaryContentPiece> parts = self->m_previousParts;
    parts.append(*self->m_currentSummaryPart);
    const QDateTime now = engine->environment().clock.now();
    // A new identity every time, so the panel takes every update as a change.
    Summary partial(newSummaryIdentifier(), download.title, std::move(parts), {}, self->url(), download.type,
                    now, 0, SummaryPipeline::countWords(download.content), now, false);
    co_await engine->environment().irisManager.updateState(
        IrisViewState::generatingSummary(makeViewableSummary(std::move(partial))));
}

QCoro::Task<void> ForegroundSummaryHandler::restartSummarization() {
    const auto self = shared_from_this();
    KLOG(LogLevel::kLifecycle, text(kRestartingSummary));
    m_previousParts.clear();
    m_currentSummaryPart.reset();
    SummaryEngine* engine = parent();
    if (engine == nullptr)
        co_return;
    // A failed summary gave its summariser up when it ended.
    if (!summarizer())
        setSummarizer(
            makeProgressSummarizer(std::static_pointer_cast<ForegroundSummaryHandler>(self), *engine));
    co_await engine->environment().irisManager.updateState(IrisViewState::generatingSummary());
    co_await downloadAndSummarize();
}

QCoro::Task<void> ForegroundSummaryHandler::cancelSummarization() {
    const auto self = shared_from_this();
    setHoldingForUI(false);
    setStarted(false);
    KLOG(LogLevel::kLifecycle, text(kCancellingSummary));
    if (summarizer())
        summarizer()->stopProcessing();
    m_previousParts.clear();
    m_currentSummaryPart.reset();
    SummaryEngine* engine = parent();
    if (engine == nullptr || !engine->isCurrent(generation()))
        co_return;
    IrisManager& iris = engine->environment().irisManager;
    QPointer<SummaryEngine> guard(engine);
    engine->summaryFailed(generation());
    co_await iris.resetState();
    if (guard)
        guard->releaseLock();
}

} // namespace kavro
