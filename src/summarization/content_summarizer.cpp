#include "summarization/content_summarizer.h"

#include "foundation/detached_work.h"
#include "foundation/log.h"
#include "llm/language_model.h"
#include "llm/language_model_factory.h"
#include "llm/llm.h"
#include "llm/owner_bound_wait.h"
#include "summarization/summarization_texts.h"
#include "summarization/summary_output_parsing.h"

#include <QObject>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

namespace kavro {

namespace {

using namespace SummarizationTexts;

const QRegularExpression& headerCompletePattern() {
    static const QRegularExpression pattern(QString::fromUtf8(kHeaderCompletePattern),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression& headerPattern() {
    static const QRegularExpression pattern(QString::fromUtf8(kHeaderPattern),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

} // namespace

// What the summariser and its runs share: the callbacks, the factory and the
// stop flags of the runs still going.
struct ContentSummarizer::Shared {
    SummarizationCallback summarizationCallback;
    DoneSummarizationCallback doneSummarizationCallback;
    std::shared_ptr<const LanguageModelFactory> languageModelFactory;

    std::mutex mutex; // guards `runs`
    std::vector<std::weak_ptr<RunState>> runs;
};

// One run's streaming state, shared by the run and its piece handler.
struct ContentSummarizer::RunState {
    StopFlag stop;
    int currentChunk = -1;
    QString currentText;
    QString currentHeader;
};

ContentSummarizer::ContentSummarizer(SummarizationCallback summarizationCallback,
                                     DoneSummarizationCallback doneSummarizationCallback,
                                     std::shared_ptr<const LanguageModelFactory> languageModelFactory)
    : m_shared(std::make_shared<Shared>())
    , m_lifetime(std::make_unique<QObject>()) {
    m_shared->summarizationCallback = std::move(summarizationCallback);
    m_shared->doneSummarizationCallback = std::move(doneSummarizationCallback);
    m_shared->languageModelFactory = std::move(languageModelFactory);
}

ContentSummarizer::~ContentSummarizer() = default;

std::shared_ptr<ContentSummarizer::RunState> ContentSummarizer::startRun() {
    auto run = std::make_shared<RunState>();
    const std::lock_guard lock(m_shared->mutex);
    std::erase_if(m_shared->runs, [](const std::weak_ptr<RunState>& r) { return r.expired(); });
    m_shared->runs.push_back(run);
    return run;
}

void ContentSummarizer::stopProcessing() {
    const std::lock_guard lock(m_shared->mutex);
    for (const auto& weak : m_shared->runs) {
        if (const auto run = weak.lock())
            run->stop.stop();
    }
}

void ContentSummarizer::dispatchContentSummarization(QString content) {
    // The run's flag exists before this returns, so a stop right after it counts.
    auto run = startRun();
    auto model =
        m_shared->languageModelFactory->makeLanguageModel(content, QString::fromUtf8(kSummaryPrompt));
    startDetached(
        runDetached(m_shared, m_lifetime.get(), std::move(model), std::move(content), std::move(run)),
        kFailedToGenerateOnDeviceSummary);
}

QCoro::Task<void> ContentSummarizer::dispatchSummarization(std::shared_ptr<LanguageModel> languageModel,
                                                           QString content) {
    return summarize(m_shared, std::move(languageModel), std::move(content), startRun());
}

namespace {

// The pieces of one run, or its failure.
QCoro::Task<QList<SummaryContentPiece>> producePieces(std::shared_ptr<LanguageModel> model, QString content,
                                                      StopFlag stop, ChunkTokenCallback onPiece) {
    const QString modelName = model->name();
    KLOG(LogLevel::kLifecycle, QString::fromUtf8(kSummarizingUsing) + modelName);
    const LLM llm(std::move(model));
    const QList<LLM::ResponsePacket> packets =
        co_await llm.chunkAndProcess(std::move(content), 0, stop, std::move(onPiece));
    if (stop.isStopped())
        throw CSError(CSErrorCase::processingStopped);

    const QList<QList<SummaryContentPiece>> perPacket =
        SummaryOutputParsing::parseResponsesPerPacket(packets);
    QList<SummaryContentPiece> pieces;
    for (qsizetype i = 0; i < perPacket.size(); ++i) {
        if (perPacket[i].isEmpty())
            KLOG(LogLevel::kRecoverable,
                 QString::fromUtf8(kChunkGaveNoPiece) + QString::number(i) + QString::fromUtf8(kGaveNoPiece),
                 packets[i].content);
        pieces.append(perPacket[i]);
    }
    if (!packets.isEmpty() && pieces.isEmpty())
        throw CSError(CSErrorCase::rawConversionFailed, QString::fromUtf8(kNoAnswerParsed));

    KLOG(LogLevel::kCompletion, QString::fromUtf8(kFinishedGeneratingSummaryUsing) + modelName +
                                    QString::fromUtf8(kFound) + QString::number(pieces.size()) +
                                    QString::fromUtf8(kPieces));
    co_return pieces;
}

} // namespace

QCoro::Task<void> ContentSummarizer::summarize(std::shared_ptr<Shared> shared,
                                               std::shared_ptr<LanguageModel> model, QString content,
                                               std::shared_ptr<RunState> run) {
    const ChunkTokenCallback onPiece = [shared, run](QString piece, int chunk) {
        return handleToken(shared, run, std::move(piece), chunk);
    };
    QList<SummaryContentPiece> pieces;
    bool failed = false;
    try {
        pieces = co_await producePieces(std::move(model), std::move(content), run->stop, onPiece);
    } catch (...) {
        if (!run->stop.isStopped())
            throw;
        failed = true;
    }
    if (failed || run->stop.isStopped())
        throw CSError(CSErrorCase::processingStopped);
    if (shared->doneSummarizationCallback) {
        QCoro::Task<void> done = shared->doneSummarizationCallback(std::move(pieces), nullptr);
        co_await std::move(done);
    }
}

QCoro::Task<void> ContentSummarizer::runDetached(std::shared_ptr<Shared> shared, const QObject* summarizer,
                                                 std::shared_ptr<LanguageModel> model, QString content,
                                                 std::shared_ptr<RunState> run) {
    // The caller carries on first, whatever the model does. A summariser
    // destroyed before the next turn of the event loop (or with no turn left)
    // ends the wait there and then, and with it the run: a plain timer would
    // never resume this frame, and it would never be freed.
    const WaitEnd turn = co_await OwnerBoundWait(summarizer, std::chrono::milliseconds(0));
    if (turn == WaitEnd::ownerGone)
        co_return;

    const ChunkTokenCallback onPiece = [shared, run](QString piece, int chunk) {
        return handleToken(shared, run, std::move(piece), chunk);
    };
    std::optional<QList<SummaryContentPiece>> pieces;
    std::exception_ptr error;
    try {
        pieces = co_await producePieces(std::move(model), std::move(content), run->stop, onPiece);
        if (run->stop.isStopped())
            throw CSError(CSErrorCase::processingStopped);
    } catch (...) {
        pieces.reset();
        // However the stop surfaced (before the first chunk, or as the
        // model's stream cut short), the owner hears of it as a stop.
        error = run->stop.isStopped() ? std::make_exception_ptr(CSError(CSErrorCase::processingStopped))
                                      : std::current_exception();
        KLOG(LogLevel::kFailure, QString::fromUtf8(kFailedToGenerateOnDeviceSummary), error);
    }
    if (!shared->doneSummarizationCallback)
        co_return;
    try {
        QCoro::Task<void> done = shared->doneSummarizationCallback(std::move(pieces), error);
        co_await std::move(done);
    } catch (...) {
        KLOG(LogLevel::kFailure, QString::fromUtf8(kFailedToGenerateOnDeviceSummary),
             std::current_exception());
    }
}

QCoro::Task<void> ContentSummarizer::handleToken(std::shared_ptr<Shared> shared,
                                                 std::shared_ptr<RunState> run, QString token, int chunk) {
    if (run->stop.isStopped())
        throw CSError(CSErrorCase::processingStopped);

    if (chunk != run->currentChunk) {
        run->currentText = SummaryOutputParsing::cleanModelText(run->currentText, true);
        if (shared->summarizationCallback) {
            QCoro::Task<void> closing =
                shared->summarizationCallback(run->currentHeader, run->currentText, true);
            co_await std::move(closing);
        }
        run->currentText.clear();
        run->currentHeader.clear();
        run->currentChunk = chunk;
    }

    run->currentText += token;
    if (run->currentText.contains(headerCompletePattern())) {
        const QRegularExpressionMatch header = headerPattern().match(run->currentText);
        if (header.hasMatch()) {
            run->currentHeader = SummaryOutputParsing::cleanModelText(header.captured(1).trimmed(), false);
            run->currentText.clear();
        }
    }

    if (run->currentHeader.isEmpty())
        co_return;
    if (run->currentText == QStringLiteral("\n"))
        run->currentText.clear();
    // A stop asked for while the owner took the previous piece ends the run here.
    if (run->stop.isStopped())
        throw CSError(CSErrorCase::processingStopped);
    if (shared->summarizationCallback) {
        QCoro::Task<void> provisional =
            shared->summarizationCallback(run->currentHeader, run->currentText, false);
        co_await std::move(provisional);
    }
}

} // namespace kavro
