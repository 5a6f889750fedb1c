#pragma once

// A LanguageModel whose answers are scripted, for testing what wraps a model.
// Every answer is streamed piece by piece, one event-loop turn apart, like a
// real transfer; the calls are recorded.

#include "llm/language_model.h"

#include <QCoro/QCoroTimer>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

namespace kavro::test {

// Tokens as a small byte-fallback vocabulary makes them (the fake
// llama-runner counts so too): ASCII in pieces of four characters, every
// UTF-8 byte of anything else a token of its own.
inline qint64 byteFallbackTokens(const QString& text) {
    qint64 ascii = 0;
    qint64 bytes = 0;
    for (const char32_t code : text.toUcs4()) {
        if (code < 0x80)
            ++ascii;
        else
            bytes += code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    }
    return (ascii + 3) / 4 + bytes;
}

class ScriptedModel final : public LanguageModel {
public:
    struct Call {
        QString prompt;
        int chunk; // -1 for the form without chunk numbers
    };

    // The answer to every prompt: these pieces, then "|" and the prompt's length.
    QStringList pieces{QStringLiteral("Sum"), QStringLiteral("mary")};
    // 0-based number of the generation call that fails (after its first piece), or -1.
    int failingCall = -1;
    int limit = 4068;
    QList<EmbeddedChunk> embeddings;
    bool failEmbeddings = false;

    std::vector<Call> calls;
    int piecesSent = 0;
    // What chunkTokenLimit() was asked about, in order.
    QStringList limitsAskedFor;
    // When set, the model counts its own tokens (`countOf`), and a chunk may
    // have `tokenBudget` of them; the texts counted, in order.
    std::optional<qint64> tokenBudget;
    std::function<qint64(const QString&)> countOf;
    QStringList countsAskedFor;

    [[nodiscard]] QString name() const override { return QStringLiteral("Scripted"); }
    [[nodiscard]] int contextLimit() const override { return limit; }

    QCoro::Task<QString> generateResponse(QString prompt, int chunk, ChunkTokenCallback onToken) override {
        return generate(this, std::move(prompt), chunk, std::move(onToken));
    }

    QCoro::Task<QString> generateResponse(QString prompt, TokenCallback onToken) override {
        return generate(this, std::move(prompt), -1,
                        [onToken](QString piece, int) { return onToken(std::move(piece)); });
    }

    QCoro::Task<QList<EmbeddedChunk>> getEmbeddings(QString text, int maxLength) override {
        return embed(this, std::move(text), maxLength);
    }

    // The context limit, as a model without a server of its own answers.
    QCoro::Task<int> chunkTokenLimit(QString content) override {
        limitsAskedFor.append(content);
        return LanguageModel::chunkTokenLimit(std::move(content));
    }

    QCoro::Task<std::optional<qint64>> chunkTokenBudget() override { return budget(this); }

    QCoro::Task<std::optional<qint64>> countTokens(QString text) override {
        return count(this, std::move(text));
    }

private:
    static QCoro::Task<std::optional<qint64>> budget(ScriptedModel* self) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_return self->tokenBudget;
    }

    static QCoro::Task<std::optional<qint64>> count(ScriptedModel* self, QString text) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        self->countsAskedFor.append(text);
        if (!self->countOf)
            co_return std::nullopt;
        co_return self->countOf(text);
    }

    static QCoro::Task<QString> generate(ScriptedModel* self, QString prompt, int chunk,
                                         ChunkTokenCallback onToken) {
        const int call = static_cast<int>(self->calls.size());
        self->calls.push_back(Call{prompt, chunk});
        QStringList answerPieces = self->pieces;
        answerPieces.append(QStringLiteral("|%1").arg(prompt.size()));
        QString answer;
        for (qsizetype i = 0; i < answerPieces.size(); ++i) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            if (call == self->failingCall && i == 1)
                throw std::runtime_error("the model failed");
            answer += answerPieces[i];
            ++self->piecesSent;
            co_await onToken(answerPieces[i], chunk);
        }
        co_return answer;
    }

    static QCoro::Task<QList<EmbeddedChunk>> embed(ScriptedModel* self, QString, int) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (self->failEmbeddings)
            throw std::runtime_error("embedding failed");
        // A copy: QCoro 0.8 moves from an lvalue given to co_return.
        co_return QList<EmbeddedChunk>(self->embeddings);
    }
};

} // namespace kavro::test
