#pragma once

// The interface of every text-generation model: the local llama.cpp server
// (Llama), the hosted chat-completion service (OpenAICloud) and the
// backend-hosted model. Callers never drive a model directly: they wrap it in
// an LLM.
//
// Generation streams: the model awaits `onToken` for every piece of the answer
// before it reads the next one, and returns the whole answer (all pieces
// joined in order). generateAnswer() also says how the answer ended, so a
// caller can tell an answer cut off at the model's token limit (logged by the
// model at level 3) from a whole one; generateResponse() gives the text alone. A callback that throws ends
// the generation, which rethrows that error; an implementation must then stop its transfer (abort the network
// reply), not let it run on.
//
// Implementations are held by shared_ptr and kept alive by their callers for
// the length of each call; their configuration never changes after creation,
// so one object may serve several calls at once. Calls run on the thread (and
// event loop) of the caller.

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace kavro {

// One chunk of an embedded text and its vector.
struct EmbeddedChunk {
    QString chunk;
    QList<double> embedding;
    friend bool operator==(const EmbeddedChunk&, const EmbeddedChunk&) = default;
};

// How a generated answer ended, as far as the model's server said.
enum class FinishReason {
    unknown,  // the server did not say (or the model cannot tell)
    complete, // the model ended its answer, or met a stop word
    length,   // the token limit cut the answer off
};

// A whole answer and how it ended.
struct GeneratedAnswer {
    QString text;
    FinishReason finishReason = FinishReason::unknown;

    // True when the answer was cut off at the token limit.
    [[nodiscard]] bool isCut() const { return finishReason == FinishReason::length; }
    friend bool operator==(const GeneratedAnswer&, const GeneratedAnswer&) = default;
};

// Receives one piece of a streamed answer.
using TokenCallback = std::function<QCoro::Task<void>(QString piece)>;
// Receives one piece and the chunk number the generation was given.
using ChunkTokenCallback = std::function<QCoro::Task<void>(QString piece, int chunk)>;

// The text of a generated answer, for models that answer generateResponse
// through generateAnswer.
[[nodiscard]] QCoro::Task<QString> textOf(QCoro::Task<GeneratedAnswer> generation);

// Adapts a plain function to a token callback, for callers with nothing to await.
[[nodiscard]] TokenCallback tokenCallback(std::function<void(QString piece)> receive);
[[nodiscard]] ChunkTokenCallback chunkTokenCallback(std::function<void(QString piece, int chunk)> receive);

class LanguageModel {
public:
    virtual ~LanguageModel() = default;

    // The name in log lines: "OpenAI", or the local model's display name.
    [[nodiscard]] virtual QString name() const = 0;
    // Context size in tokens.
    [[nodiscard]] virtual int contextLimit() const = 0;

    // Answers `prompt`, passing every piece with `chunk` to `onToken`.
    [[nodiscard]] virtual QCoro::Task<QString> generateResponse(QString prompt, int chunk,
                                                                ChunkTokenCallback onToken) = 0;
    // Answers `prompt`, passing every piece to `onToken`.
    [[nodiscard]] virtual QCoro::Task<QString> generateResponse(QString prompt, TokenCallback onToken) = 0;

    // The same two, saying also how the answer ended. The models of this
    // module override them (and answer generateResponse through them); the
    // defaults wrap generateResponse and report FinishReason::unknown.
    [[nodiscard]] virtual QCoro::Task<GeneratedAnswer> generateAnswer(QString prompt, int chunk,
                                                                      ChunkTokenCallback onToken);
    [[nodiscard]] virtual QCoro::Task<GeneratedAnswer> generateAnswer(QString prompt, TokenCallback onToken);

    // The longest chunk of `content` (a cleaned text to be processed chunk by
    // chunk), in tokens of four characters, that one prompt can carry: what
    // the model's context holds besides the prompt around the chunk and the
    // answer. The default is contextLimit(); the local model asks its server.
    [[nodiscard]] virtual QCoro::Task<int> chunkTokenLimit(QString content);
    // How many of the model's own tokens one chunk may have: what the
    // context holds besides the prompt around the chunk and the answer. None
    // when the model cannot count its tokens (the default), and then chunks
    // are sized by chunkTokenLimit() alone.
    [[nodiscard]] virtual QCoro::Task<std::optional<qint64>> chunkTokenBudget();
    // How many of the model's own tokens `text` makes; none when the model
    // cannot say (the default).
    [[nodiscard]] virtual QCoro::Task<std::optional<qint64>> countTokens(QString text);

    // Cuts `text` into chunks of at most `maxLength` characters and embeds
    // each; the order of the pairs is the implementation's.
    [[nodiscard]] virtual QCoro::Task<QList<EmbeddedChunk>> getEmbeddings(QString text, int maxLength) = 0;

protected:
    LanguageModel() = default;
    LanguageModel(const LanguageModel&) = default;
    LanguageModel& operator=(const LanguageModel&) = default;
};

} // namespace kavro
