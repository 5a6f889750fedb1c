#include "summarization/background_summary_handler.h"

#include "foundation/error_codes.h"
#include "foundation/log.h"
#include "foundation/view_appropriate_error.h"
#include "mediator/iris_manager.h"
#include "mediator/iris_view_state.h"
#include "summarization/content_summarizer.h"
#include "summarization/summarization_texts.h"
#include "summarization/summary_engine.h"

namespace kavro {

namespace {

using namespace SummarizationTexts;

} // namespace

BackgroundSummaryHandler::BackgroundSummaryHandler(QUrl url, QList<SummarySourcePiece> sourcePieces,
                                                   SummaryEngine& parent, quint64 generation)
    : SummaryHandler(std::move(url), generation)
    , m_parent(&parent)
    , m_sourcePieces(std::move(sourcePieces)) {}

BackgroundSummaryHandler::~BackgroundSummaryHandler() = default;

std::shared_ptr<BackgroundSummaryHandler>
BackgroundSummaryHandler::create(QUrl url, QList<SummarySourcePiece> sourcePieces, SummaryEngine& parent,
                                 quint64 generation) {
    std::shared_ptr<BackgroundSummaryHandler> handler(
        new BackgroundSummaryHandler(std::move(url), std::move(sourcePieces), parent, generation));
    const std::weak_ptr<BackgroundSummaryHandler> weak = handler;
    handler->m_summarizer = std::make_shared<ContentSummarizer>(
        [](QString, QString, bool) -> QCoro::Task<void> { co_return; },
        [weak](std::optional<QList<SummaryContentPiece>> pieces, std::exception_ptr error) {
            return onDone(weak, std::move(pieces), std::move(error));
        },
        parent.environment().languageModelFactory);
    return handler;
}

void BackgroundSummaryHandler::invalidate() {
    m_summarizer.reset();
}

QCoro::Task<void> BackgroundSummaryHandler::dispatchSummarization() {
    const auto self = shared_from_this();
    KLOG(LogLevel::kDetail, text(kStartingSummaryGeneration));
    if (isStarted())
        co_return;
    setStarted(true);
    co_await downloadAndSummarize();
}

QCoro::Task<void> BackgroundSummaryHandler::restartSummarization() {
    const auto self = shared_from_this();
    KLOG(LogLevel::kLifecycle, text(kRestartingSummary));
    co_await downloadAndSummarize();
}

QCoro::Task<void> BackgroundSummaryHandler::cancelSummarization() {
    setStarted(false);
    KLOG(LogLevel::kLifecycle, text(kCancellingSummary));
    if (m_summarizer)
        m_summarizer->stopProcessing();
    co_return;
}

QCoro::Task<void> BackgroundSummaryHandler::downloadAndSummarize() {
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
        // Nothing was shown: the handler only ends, so the engine does not wait for it.
        if (m_parent && m_parent->isCurrent(generation())) {
            m_parent->summaryFailed(generation());
            m_parent->releaseLock();
        }
        std::rethrow_exception(failure);
    }
    if (!m_parent || !m_parent->isCurrent(generation()))
        co_return;
    m_downloadResults = results;
    if (m_summarizer)
        m_summarizer->dispatchContentSummarization(results.content);
}

QCoro::Task<void> BackgroundSummaryHandler::fail(std::exception_ptr error) {
    const auto self = shared_from_this();
    SummaryEngine* parent = m_parent.data();
    if (parent == nullptr || !parent->isCurrent(generation()))
        co_return;
    IrisManager& iris = parent->environment().irisManager;
    parent->summaryFailed(generation());
    parent->releaseLock();
    // An empty summary ends quietly: nothing was on screen.
    if (failureIs<SummaryError>(error))
        co_return;
    KLOG(LogLevel::kFailure, text(kSummarizationFailed), error);
    co_await iris.updateState(IrisViewState::error(
        ViewAppropriateError(ViewAppropriateError::Kind::summaryGenerationFailed, error)));
}

QCoro::Task<void> BackgroundSummaryHandler::onDone(std::weak_ptr<BackgroundSummaryHandler> weak,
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

} // namespace kavro
