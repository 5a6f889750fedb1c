#include "summarization/summary_handler.h"

#include "foundation/failure_cases.h"
#include "foundation/log.h"
#include "summarization/content_summarizer.h"
#include "summarization/summarization_errors.h"
#include "summarization/summarization_texts.h"
#include "summarization/summary_engine.h"
#include "summarization/summary_pipeline.h"

namespace kavro {

namespace {

using namespace SummarizationTexts;

} // namespace

SummaryEngine* SummaryHandler::parent() const {
    return m_parent.data();
}

SummaryHandler::SummaryHandler(QUrl url, QList<SummarySourcePiece> sourcePieces, SummaryEngine& parent,
                               quint64 generation, QString summaryID)
    : m_url(std::move(url))
    , m_generation(generation)
    , m_summaryID(std::move(summaryID))
    , m_parent(&parent)
    , m_sourcePieces(std::move(sourcePieces)) {}

SummaryHandler::~SummaryHandler() = default;

std::shared_ptr<ContentSummarizer> SummaryHandler::makeSummarizer(std::weak_ptr<SummaryHandler> weak,
                                                                  SummaryEngine& parent,
                                                                  ProgressCallback progress) {
    return parent.environment().pipeline->makeSummarizer(
        std::move(progress),
        [weak = std::move(weak)](std::optional<QList<SummaryContentPiece>> pieces, std::exception_ptr error) {
            return onDone(weak, std::move(pieces), std::move(error));
        });
}

QCoro::Task<void> SummaryHandler::downloadAndSummarize() {
    const auto self = shared_from_this();
    if (!m_parent)
        co_return;
    const std::shared_ptr<const SummaryPipeline> pipeline = m_parent->environment().pipeline;
    std::exception_ptr failure;
    // No model could write it: said at once, whichever road brought the summary.
    try {
        co_await pipeline->ensureModelUsable();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        KLOG(LogLevel::kRecoverable, text(kSummaryCannotStart), failure);
        co_await fail(failure);
        std::rethrow_exception(failure);
    }
    DownloadedContent results;
    try {
        results = co_await pipeline->download(url());
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        KLOG(LogLevel::kFailure, text(kDownloadFailed), url(), failure);
        if (showsDownloadFailure())
            co_await fail(failure);
        else
            endIfCurrent(failure);
        std::rethrow_exception(failure);
    }
    if (!m_parent || !m_parent->isCurrent(generation()))
        co_return;
    m_downloadResults = results;
    if (m_summarizer) {
        modelAsked();
        m_summarizer->dispatchContentSummarization(results.content);
    }
}

bool SummaryHandler::endIfCurrent(const std::exception_ptr& error) {
    SummaryEngine* engine = m_parent.data();
    if (engine == nullptr || !engine->isCurrent(generation()))
        return false;
    engine->summaryFailed(generation(), error);
    // A finished summary still on screen keeps the lock it holds.
    engine->releaseLockUnlessShowing();
    return true;
}

QCoro::Task<void> SummaryHandler::fail(std::exception_ptr error) {
    const auto self = shared_from_this();
    if (!endIfCurrent(error))
        co_return;
    co_await showFailure(std::move(error));
}

QCoro::Task<void> SummaryHandler::onDone(std::weak_ptr<SummaryHandler> weak,
                                         std::optional<QList<SummaryContentPiece>> pieces,
                                         std::exception_ptr error) {
    const auto self = weak.lock();
    if (!self || !self->m_parent || !self->m_parent->isCurrent(self->generation())) {
        KLOG(LogLevel::kDetail, text(kIgnoringReplacedHandler));
        co_return;
    }
    // A stop the owner asked for; the summariser's other failures are failures.
    if (failureHasCase<CSError>(error, CSErrorCase::processingStopped)) {
        KLOG(LogLevel::kLifecycle, text(kSummaryCancelled));
        self->endIfCurrent();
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
