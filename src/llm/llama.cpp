#include "llm/llama.h"

#include "foundation/log.h"
#include "llm/llm_texts.h"
#include "llm/local_server_status.h"
#include "llm/sllama_client.h"
#include "llm/text_chunker.h"

#include <QCoro/QCoroAsyncGenerator>

#include <QNetworkAccessManager>

#include <algorithm>
#include <optional>
#include <vector>

namespace kavro {

namespace {

using namespace sllama;

using PieceSink = std::function<QCoro::Task<void>(QString piece)>;

QString baseURLFor(int port) {
    return QStringLiteral("http://127.0.0.1:") + QString::number(port);
}

// The server's address once it no longer starts.
QCoro::Task<QString> serverAddress(std::shared_ptr<LocalServerStatus> status, int port) {
    if (!status)
        co_return baseURLFor(port);
    co_await status->settled();
    co_return baseURLFor(status->port());
}

FinishReason finishReasonOf(StopReason reason) {
    switch (reason) {
    case StopReason::eos:
    case StopReason::word:
        return FinishReason::complete;
    case StopReason::limit:
        return FinishReason::length;
    case StopReason::none:
        break;
    }
    return FinishReason::unknown;
}

QCoro::Task<GeneratedAnswer> streamCompletion(std::shared_ptr<LocalServerStatus> status, int port,
                                              QString name, CompletionSettings settings, PieceSink deliver) {
    QString baseURLString = co_await serverAddress(std::move(status), port);
    const Client client(std::move(baseURLString), std::make_shared<QNetworkAccessManager>());
    auto events = client.stream(LlamaRequests::completion(std::move(settings)));
    GeneratedAnswer answer;
    // Leaving the loop early (a failing callback) destroys the generator, and
    // with it the transfer.
    QCORO_FOREACH(const CompletionResult& result, events) {
        answer.text += result.content;
        if (result.stop)
            answer.finishReason = finishReasonOf(result.stopReason());
        QCoro::Task<void> delivered = deliver(result.content);
        co_await std::move(delivered);
    }
    if (answer.isCut())
        KLOG_WITH(LLMTexts::kJoined, LogLevel::kLifecycle, LLMTexts::kAnswerOf, name,
                  LLMTexts::kCutOffAtLengthLimit);
    co_return answer;
}

// One embedding call: the chunks, their vectors as they arrive, and the first
// failure. Only touched from the call's own thread.
struct EmbeddingRun {
    QStringList chunks;
    std::vector<std::optional<QList<double>>> vectors;
    qsizetype next = 0;
    std::exception_ptr failure;
};

QCoro::Task<void> embedChunks(std::shared_ptr<EmbeddingRun> run, Client client) {
    const qsizetype count = run->chunks.size();
    while (!run->failure && run->next < count) {
        const qsizetype index = run->next++;
        KLOG_WITH(LLMTexts::kJoined, LogLevel::kDetail, LLMTexts::kEmbeddingChunk, index + 1, "/", count,
                  LLMTexts::kEllipsis);
        try {
            QCoro::Task<EmbeddingResults> request =
                client.request(LlamaRequests::embedding(EmbeddingSettings{run->chunks[index]}));
            EmbeddingResults result = co_await std::move(request);
            run->vectors[static_cast<std::size_t>(index)] = std::move(result.embedding);
            KLOG_WITH(LLMTexts::kJoined, LogLevel::kCompletion, LLMTexts::kDoneEmbeddingChunk, index + 1, "/",
                      count);
        } catch (...) {
            if (!run->failure)
                run->failure = std::current_exception();
        }
    }
}

QCoro::Task<QList<EmbeddedChunk>> embed(std::shared_ptr<LocalServerStatus> status, int port, QString text,
                                        int maxLength) {
    auto run = std::make_shared<EmbeddingRun>();
    run->chunks = TextChunker::chunk(text, {QStringLiteral("\n"), QStringLiteral(".")}, maxLength, 0);
    const qsizetype count = run->chunks.size();
    run->vectors.resize(static_cast<std::size_t>(count));
    KLOG_WITH(LLMTexts::kJoined, LogLevel::kDetail, LLMTexts::kCreatingEmbeddingsFor, count,
              LLMTexts::kChunksEllipsis);

    if (count == 0) {
        KLOG(LogLevel::kCompletion, LLMTexts::kFinishedCreatingEmbeddings);
        co_return QList<EmbeddedChunk>();
    }
    // A few requests at a time: every chunk at once would swamp the server
    // (and the connection pool) with a long text.
    QString baseURLString = co_await serverAddress(std::move(status), port);
    const Client client(std::move(baseURLString), std::make_shared<QNetworkAccessManager>());
    const qsizetype workers = std::min<qsizetype>(Llama::kMaxConcurrentEmbeddingRequests, count);
    std::vector<QCoro::Task<void>> running;
    running.reserve(static_cast<std::size_t>(workers));
    for (qsizetype i = 0; i < workers; ++i)
        running.push_back(embedChunks(run, client));
    for (auto& worker : running)
        co_await std::move(worker);
    if (run->failure)
        std::rethrow_exception(run->failure);

    QList<EmbeddedChunk> pairs;
    pairs.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        pairs.append(EmbeddedChunk{run->chunks[i], std::move(*run->vectors[static_cast<std::size_t>(i)])});
    KLOG(LogLevel::kCompletion, LLMTexts::kFinishedCreatingEmbeddings);
    co_return pairs;
}

} // namespace

Llama::Llama(LLMModel model, QString systemPrompt, int port)
    : m_contextLimit(contextSize(model))
    , m_name(displayName(model))
    , m_systemPrompt(std::move(systemPrompt))
    , m_model(model)
    , m_port(port) {}

Llama::Llama(LLMModel model, QString systemPrompt, std::shared_ptr<LocalServerStatus> status)
    : Llama(model, std::move(systemPrompt), status ? status->port() : kLlamaRunnerPort) {
    m_status = std::move(status);
}

QString Llama::baseURLString() const {
    return baseURLFor(m_status ? m_status->port() : m_port);
}

CompletionSettings Llama::completionSettings(QString prompt) const {
    CompletionSettings settings{
        .prompt = std::move(prompt),
        .temperature = 0.7,
        .n_predict = 1024,
        .stream = true,
    };
    if (m_model == LLMModel::mixtral) {
        settings.repeat_penalty = 1.0;
        settings.penalize_nl = false;
    }
    return settings;
}

QCoro::Task<GeneratedAnswer> Llama::generateAnswer(QString prompt, int chunk, ChunkTokenCallback onToken) {
    const QString filled = PromptProcessor::process(promptTemplate(m_model), m_systemPrompt, prompt);
    PieceSink deliver = [onToken = std::move(onToken), chunk](QString piece) {
        return onToken(std::move(piece), chunk);
    };
    return streamCompletion(m_status, m_port, m_name, completionSettings(filled), std::move(deliver));
}

QCoro::Task<GeneratedAnswer> Llama::generateAnswer(QString prompt, TokenCallback onToken) {
    const QString filled = PromptProcessor::process(promptTemplate(m_model), m_systemPrompt, prompt);
    return streamCompletion(m_status, m_port, m_name, completionSettings(filled), std::move(onToken));
}

QCoro::Task<QString> Llama::generateResponse(QString prompt, int chunk, ChunkTokenCallback onToken) {
    return textOf(generateAnswer(std::move(prompt), chunk, std::move(onToken)));
}

QCoro::Task<QString> Llama::generateResponse(QString prompt, TokenCallback onToken) {
    return textOf(generateAnswer(std::move(prompt), std::move(onToken)));
}

QCoro::Task<QList<EmbeddedChunk>> Llama::getEmbeddings(QString text, int maxLength) {
    return embed(m_status, m_port, std::move(text), maxLength);
}

} // namespace kavro
