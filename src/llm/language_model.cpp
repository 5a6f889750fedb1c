#include "llm/language_model.h"

namespace kavro {

namespace {

QCoro::Task<void> deliver(std::function<void(QString)> receive, QString piece) {
    receive(std::move(piece));
    co_return;
}

QCoro::Task<void> deliverWithChunk(std::function<void(QString, int)> receive, QString piece, int chunk) {
    receive(std::move(piece), chunk);
    co_return;
}

} // namespace

TokenCallback tokenCallback(std::function<void(QString piece)> receive) {
    return [receive = std::move(receive)](QString piece) { return deliver(receive, std::move(piece)); };
}

ChunkTokenCallback chunkTokenCallback(std::function<void(QString piece, int chunk)> receive) {
    return [receive = std::move(receive)](QString piece, int chunk) {
        return deliverWithChunk(receive, std::move(piece), chunk);
    };
}

} // namespace kavro
