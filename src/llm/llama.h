#pragma once

// The local model: a LanguageModel answered by the llama.cpp server that the
// ServerProcessHandler runs on the loopback interface. Completions stream from
// "/completion"; each chunk of an embedded text gets its vector from
// "/embedding". Nothing here starts or retries the server: a server that is
// down fails the call with the client's error. Made with the handler's
// status, every call first waits while the server is starting and then
// addresses the port it listens on.
//
//   auto model = std::make_shared<Llama>(LLMModel::zephyr, systemPrompt, handler.status());
//   QString answer = co_await model->generateResponse(prompt, onToken);
//
// Embedding requests run a few at a time (kMaxConcurrentEmbeddingRequests) and
// their pairs come back in chunk order. The object never changes after
// creation, so one Llama may serve several calls at once, each on the thread
// that makes it.

#include "llm/language_model.h"
#include "llm/llama_wire_format.h"
#include "llm/llm_errors.h"
#include "llm/llm_model.h"
#include "llm/server_process_handler.h"

#include <memory>

namespace kavro {

class LocalServerStatus;

class Llama final : public LanguageModel {
public:
    using LlamaError = kavro::LlamaError;
    using LlamaErrorCase = kavro::LlamaErrorCase;

    // Embedding requests of one call in flight at the same time.
    static constexpr int kMaxConcurrentEmbeddingRequests = 4;
    // The most tokens an answer may have ("n_predict"); the context keeps room for them.
    static constexpr qint64 kAnswerTokens = 1024;
    // Tokens a chunk's budget keeps spare for where the chunk meets the
    // template: counted alone, it may come to a token or two fewer.
    static constexpr qint64 kJoinTokens = 8;

    // Talks to the server at "http://127.0.0.1:" + `port`.
    Llama(LLMModel model, QString systemPrompt, int port = kLlamaRunnerPort);
    // Talks to the server `status` describes, once it is no longer starting.
    Llama(LLMModel model, QString systemPrompt, std::shared_ptr<LocalServerStatus> status);

    // The model's display name.
    [[nodiscard]] QString name() const override { return m_name; }
    // The model's context size.
    [[nodiscard]] int contextLimit() const override { return m_contextLimit; }
    [[nodiscard]] const QString& systemPrompt() const { return m_systemPrompt; }
    [[nodiscard]] LLMModel model() const { return m_model; }
    // The server's address as of now.
    [[nodiscard]] QString baseURLString() const;

    // Fills the model's template with the system prompt and `prompt`, streams
    // the completion and awaits `onToken` for every result, empty ones
    // included. Throws the client's error or the callback's, or
    // LLMError::promptExceedsContext (logged with the sizes) when the prompt
    // and its answer do not fit the server's context: found before sending
    // (the server counts the prompt's tokens), or reported by the server as
    // "truncated". A server that cannot say its context or count tokens is
    // asked to answer anyway.
    [[nodiscard]] QCoro::Task<QString> generateResponse(QString prompt, int chunk,
                                                        ChunkTokenCallback onToken) override;
    [[nodiscard]] QCoro::Task<QString> generateResponse(QString prompt, TokenCallback onToken) override;
    // The same; the answer says it was cut off when the server stopped at
    // its token limit (then also logged at level 3).
    [[nodiscard]] QCoro::Task<GeneratedAnswer> generateAnswer(QString prompt, int chunk,
                                                              ChunkTokenCallback onToken) override;
    [[nodiscard]] QCoro::Task<GeneratedAnswer> generateAnswer(QString prompt, TokenCallback onToken) override;

    // Chunks at line feeds and full stops (at most `maxLength` characters, no
    // overlap) and embeds each. Pairs in chunk order. A chunk the server
    // refuses as too long for one pass is embedded in halves instead (split
    // at the whitespace nearest the middle), each giving its own pair. When
    // any other request fails no further one is sent, the running ones are
    // waited for, and the call throws that failure.
    [[nodiscard]] QCoro::Task<QList<EmbeddedChunk>> getEmbeddings(QString text, int maxLength) override;

    // The server's real context ("/props"), less the filled template around a
    // chunk and the answer's tokens, in tokens of four characters of
    // `content` as the server counts them ("/tokenize"), with a tenth to
    // spare; never more than contextLimit().
    [[nodiscard]] QCoro::Task<int> chunkTokenLimit(QString content) override;
    // The server's real context less the filled template around a chunk, the
    // answer's tokens and kJoinTokens, as the server counts them; none from a
    // server that cannot say its context or count tokens.
    [[nodiscard]] QCoro::Task<std::optional<qint64>> chunkTokenBudget() override;
    // The server's count of `text` alone (no start token); none when it cannot count.
    [[nodiscard]] QCoro::Task<std::optional<qint64>> countTokens(QString text) override;

    // Temperature 0.7, 1024 tokens to predict, streamed; for mixtral also
    // repeat penalty 1.0 and no newline penalty.
    [[nodiscard]] sllama::CompletionSettings completionSettings(QString prompt) const;

private:
    int m_contextLimit;
    QString m_name;
    QString m_systemPrompt;
    LLMModel m_model;
    int m_port;
    std::shared_ptr<LocalServerStatus> m_status; // null: the fixed port
};

} // namespace kavro
