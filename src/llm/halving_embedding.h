#pragma once

// The vectors of one chunk, when the server may refuse a chunk as too long for
// one pass (a passage in a denser script, code, a table of numbers): the
// refused chunk is cut in halves (TextChunker::halves) and each half is
// embedded the same way, so one chunk may give several vectors. The local
// server and the hosted service both take this road; each says how it embeds
// one chunk and how its refusal reads. A chunk too short to halve fails with
// the refusal.
//
//   co_await embedHalvingRefused(text, [client](QString part) { return embedOnce(client, part); },
//                                [](const std::exception_ptr& failure) { return saysTooLong(failure); });
//
// Thread: that of the embedder.

#include "llm/language_model.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>

#include <exception>
#include <functional>

namespace kavro {

// Embeds one chunk, or fails.
using ChunkEmbedder = std::function<QCoro::Task<QList<EmbeddedChunk>>(QString text)>;
// Whether a failure of the embedder is the server refusing the chunk as too long.
using TooLongRefusal = std::function<bool(const std::exception_ptr& failure)>;

[[nodiscard]] QCoro::Task<QList<EmbeddedChunk>> embedHalvingRefused(QString text, ChunkEmbedder embed,
                                                                     TooLongRefusal refusedAsTooLong);

} // namespace kavro
