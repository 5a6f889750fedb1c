#include "llm/halving_embedding.h"

#include "foundation/log.h"
#include "llm/grapheme_boundaries.h"
#include "llm/llm_texts.h"
#include "llm/text_chunker.h"

#include <optional>
#include <utility>

namespace kavro {

QCoro::Task<QList<EmbeddedChunk>> embedHalvingRefused(QString text, ChunkEmbedder embed,
                                                      TooLongRefusal refusedAsTooLong) {
    std::exception_ptr failure;
    QList<EmbeddedChunk> embedded;
    try {
        QCoro::Task<QList<EmbeddedChunk>> once = embed(text);
        embedded = co_await std::move(once);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return embedded;
    std::optional<std::pair<QString, QString>> parts;
    if (refusedAsTooLong(failure))
        parts = TextChunker::halves(text);
    if (!parts)
        std::rethrow_exception(failure);
    KLOG_WITH(LLMTexts::kJoined, LogLevel::kRecoverable, LLMTexts::kChunkRefused,
              GraphemeBoundaries(text).count(), LLMTexts::kEmbeddingInParts);
    QCoro::Task<QList<EmbeddedChunk>> first = embedHalvingRefused(std::move(parts->first), embed, refusedAsTooLong);
    QList<EmbeddedChunk> pairs = co_await std::move(first);
    QCoro::Task<QList<EmbeddedChunk>> second =
        embedHalvingRefused(std::move(parts->second), embed, refusedAsTooLong);
    pairs.append(co_await std::move(second));
    co_return pairs;
}

} // namespace kavro
