#pragma once

// The wrapper every caller puts around a LanguageModel (one per task):
//
//   LLM llm(factory.model(...));
//   llm.streamResponse(prompt, onToken, onComplete);           // fire and forget
//   auto packets = co_await llm.chunkAndProcess(text, 0, stop, onToken);
//   auto vectors = co_await llm.getEmbeddings(text, 512);
//
// Chunk-and-process cleans a long text and cuts it into overlapping windows
// sized so that one, two or three of them cover it (within the model's context
// limit), then sends each as a prompt of its own, strictly one after another.

#include "llm/language_model.h"
#include "llm/llm_errors.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

namespace kavro {

// A stop request shared between the owner of a task and the task: copies
// share one flag. Safe to set from any thread.
class StopFlag final {
public:
    StopFlag()
        : m_flag(std::make_shared<std::atomic<bool>>(false)) {}

    void stop() const { m_flag->store(true, std::memory_order_relaxed); }
    [[nodiscard]] bool isStopped() const { return m_flag->load(std::memory_order_relaxed); }

private:
    std::shared_ptr<std::atomic<bool>> m_flag;
};

class LLM final {
public:
    using LLMError = kavro::LLMError;
    using LLMErrorCase = kavro::LLMErrorCase;

    // One processed chunk: the model's whole answer and the chunk sent as the
    // prompt; `cut` when the model's token limit cut the answer off.
    struct ResponsePacket {
        QString content;
        QString chunk;
        bool cut = false;
        friend bool operator==(const ResponsePacket&, const ResponsePacket&) = default;
    };

    // Receives the whole answer, or an empty text and the failure.
    using CompletionCallback = std::function<QCoro::Task<void>(QString answer, std::exception_ptr error)>;
    // Receives the whole answer and how it ended, or an empty one and the failure.
    using GenerationCallback =
        std::function<QCoro::Task<void>(GeneratedAnswer answer, std::exception_ptr error)>;

    // Tokens of the overlap between consecutive windows, and characters per token.
    static constexpr int kOverlapTokens = 60;
    static constexpr int kTokenLength = 4;
    // Texts shorter than this (in characters) are one chunk; shorter than
    // kTwoWindowLimit, two overlapping windows; longer, three.
    static constexpr qsizetype kOneWindowLimit = 3200;
    static constexpr qsizetype kTwoWindowLimit = 6400;

    explicit LLM(std::shared_ptr<LanguageModel> languageModel);

    [[nodiscard]] const std::shared_ptr<LanguageModel>& languageModel() const { return m_languageModel; }

    // Starts generating on the current thread's event loop and returns at once;
    // `onToken` is awaited for every piece. `onComplete` is called exactly once,
    // with the answer, or with an empty text and the error of the model or of
    // `onToken`. Nothing is logged and nothing is thrown. The task keeps the
    // model alive; the callbacks must guard what they capture.
    void streamResponse(QString prompt, TokenCallback onToken, CompletionCallback onComplete) const;
    // The same, for a caller that must tell a cut answer (GeneratedAnswer::isCut)
    // from a whole one, e.g. to show that a reply stops short.
    void streamGeneration(QString prompt, TokenCallback onToken, GenerationCallback onComplete) const;

    // chunkAndProcess with the chunk size the model can take for this content
    // (LanguageModel::chunkTokenLimit: for the local model, its server's real
    // context less the prompt around the chunk and the answer). A model that
    // counts its own tokens (LanguageModel::countTokens) has the overlap
    // measured in them: neighbours share 60 of its tokens, or a quarter of
    // the smaller window where that is less, so a text it counts densely
    // (emoji, a script of many tokens a character) shares fewer characters.
    // Every window is counted: one holding more than a chunk may have (a
    // passage in a denser script, code, a table of numbers, a run of emoji)
    // is laid again as windows spread by what their characters likely cost,
    // down to single characters (logged at level 5); one that fits but shares
    // more than that with the window before starts later; one that lies
    // within another is left out. So a page whose density varies is
    // summarised whole, and about once.
    [[nodiscard]] QCoro::Task<QList<ResponsePacket>> chunkAndProcess(QString content,
                                                                     int chunksAlreadyProcessed,
                                                                     StopFlag stopProcessing,
                                                                     ChunkTokenCallback endpointCall) const;
    // One packet per chunk, in order (each says whether its answer was cut
    // off at the token limit); chunk numbers start at 0 (so
    // `chunksAlreadyProcessed` has no effect). Throws LLMError::processingStopped
    // when `stopProcessing` is set before or during the run (a set flag also
    // ends the chunk being generated, at its next piece), or the model's error
    // (logged) on the first chunk that fails; nothing is returned then. An empty
    // text gives no packet.
    [[nodiscard]] QCoro::Task<QList<ResponsePacket>> chunkAndProcess(QString content, int contextLimit,
                                                                     int chunksAlreadyProcessed,
                                                                     StopFlag stopProcessing,
                                                                     ChunkTokenCallback endpointCall) const;

    // The model's embeddings, failures included, unchanged.
    [[nodiscard]] QCoro::Task<QList<EmbeddedChunk>> getEmbeddings(QString text, int maxLength) const;

    // Tidies runs of full stops, never running two words together: a double
    // stop before whitespace becomes one ("years.. The" gives "years. The";
    // an ellipsis stays); stops set apart by whitespace (". . .", dot
    // leaders) and runs of six stops or more become one separator, a
    // whitespace character (a line feed where one stood) between two words
    // ("Loading......done" gives "Loading done", "Chapter 1 . . . . 12"
    // gives "Chapter 1 12") and nothing at either end of the text; six stops
    // or more ending a word are an ellipsis ("waited...... and" gives
    // "waited... and"). A stop touching a word stays that word's ("the U.S.
    // .NET", "Save as .txt. .csv" are left as they are).
    [[nodiscard]] static QString cleanText(const QString& text);

    // Window size in tokens for a cleaned text of `characterCount` characters:
    // below 3,200 characters, enough tokens for the whole text (one window);
    // otherwise the size at which two (below 6,400) or three windows sharing
    // 60 tokens cover it. Never more than `contextLimit`.
    [[nodiscard]] static int chunkSize(qsizetype characterCount, int contextLimit);

    // The prompts chunk-and-process sends for `content` to a model that cannot
    // count its tokens: cleaned, sized and cut into windows that start and
    // end at word boundaries, neighbours sharing 60 tokens, never more than a
    // quarter of a window. A non-empty text too short for more than one
    // window is sent whole, as one chunk.
    [[nodiscard]] static QStringList processingChunks(const QString& content, int contextLimit);
    // The same for a text already cleaned.
    [[nodiscard]] static QStringList chunksOfCleanedText(const QString& cleaned, int contextLimit);

private:
    std::shared_ptr<LanguageModel> m_languageModel;
};

} // namespace kavro
