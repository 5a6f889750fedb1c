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

QCoro::Task<GeneratedAnswer> withUnknownEnding(QCoro::Task<QString> generation) {
    QString text = co_await std::move(generation);
    co_return GeneratedAnswer{std::move(text), FinishReason::unknown};
}

} // namespace

QCoro::Task<GeneratedAnswer> LanguageModel::generateAnswer(QString prompt, int chunk,
                                                           ChunkTokenCallback onToken) {
    return withUnknownEnding(generateResponse(std::move(prompt), chunk, std::move(onToken)));
}

QCoro::Task<GeneratedAnswer> LanguageModel::generateAnswer(QString prompt, TokenCallback onToken) {
    return withUnknownEnding(generateResponse(std::move(prompt), std::move(onToken)));
}

QCoro::Task<int> LanguageModel::chunkTokenLimit(QString /*content*/) {
    co_return contextLimit();
}

QCoro::Task<std::optional<qint64>> LanguageModel::chunkTokenBudget() {
    co_return std::nullopt;
}

QCoro::Task<std::optional<qint64>> LanguageModel::countTokens(QString /*text*/) {
    co_return std::nullopt;
}

QCoro::Task<QString> textOf(QCoro::Task<GeneratedAnswer> generation) {
    GeneratedAnswer answer = co_await std::move(generation);
    co_return std::move(answer.text);
}

TokenCallback tokenCallback(std::function<void(QString piece)> receive) {
    return [receive = std::move(receive)](QString piece) { return deliver(receive, std::move(piece)); };
}

ChunkTokenCallback chunkTokenCallback(std::function<void(QString piece, int chunk)> receive) {
    return [receive = std::move(receive)](QString piece, int chunk) {
        return deliverWithChunk(receive, std::move(piece), chunk);
    };
}

} // namespace kavro
