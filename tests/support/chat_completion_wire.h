#pragma once

// The hosted chat-completion service's wire format, for the loopback peers
// that speak it (the language-model tests' scripted server and the
// end-to-end test's peer): the records of a streamed reply, an error record
// and an embeddings reply, each as the service sends it.

#include "support/wire_text.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <string>

namespace kavro::test::chat_completion_wire {

// The service's error record: {"error": {"message", "type", "code": null}}.
inline std::string errorRecord(const char* message, const char* type = "invalid_request_error") {
    return compact(QJsonObject{
        {QStringLiteral("error"), QJsonObject{{QStringLiteral("message"), QString::fromLatin1(message)},
                                              {QStringLiteral("type"), QString::fromLatin1(type)},
                                              {QStringLiteral("code"), QJsonValue()}}}});
}

// One "chat.completion.chunk" event with `choices`, and any `extra` members.
inline std::string chunkEvent(const QJsonArray& choices, const QJsonObject& extra = {}) {
    QJsonObject chunk{{QStringLiteral("id"), QStringLiteral("chatcmpl-1")},
                      {QStringLiteral("object"), QStringLiteral("chat.completion.chunk")},
                      {QStringLiteral("created"), 1700000000},
                      {QStringLiteral("model"), QStringLiteral("gpt-3.5-turbo-16k")},
                      {QStringLiteral("system_fingerprint"), QStringLiteral("b4747-3f4d2a1")},
                      {QStringLiteral("choices"), choices}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        chunk.insert(it.key(), it.value());
    return "data: " + compact(chunk) + "\n\n";
}

// The event of the single choice with `delta`, ending with `finishReason` (null: not yet).
inline std::string deltaEvent(const QJsonObject& delta, const QJsonValue& finishReason = QJsonValue(),
                              const QJsonObject& extra = {}) {
    return chunkEvent(QJsonArray{QJsonObject{{QStringLiteral("index"), 0},
                                             {QStringLiteral("delta"), delta},
                                             {QStringLiteral("logprobs"), QJsonValue()},
                                             {QStringLiteral("finish_reason"), finishReason}}},
                      extra);
}

// The first event: the assistant's role, with empty content or a null one.
inline std::string roleEvent(bool emptyContent = true) {
    return deltaEvent(
        QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")},
                    {QStringLiteral("content"), emptyContent ? QJsonValue(QString()) : QJsonValue()}});
}

// A piece of the answer.
inline std::string pieceEvent(const QString& piece) {
    return deltaEvent(QJsonObject{{QStringLiteral("content"), piece}});
}

// The last record before kDoneEvent: an empty delta and why the answer ends.
inline std::string finishEvent(const QString& reason = QStringLiteral("stop"),
                               const QJsonObject& extra = {}) {
    return deltaEvent(QJsonObject(), reason, extra);
}

inline constexpr char kDoneEvent[] = "data: [DONE]\n\n";

// The reply to an embeddings request: `data` (one record per input) for `model`.
inline std::string embeddingsReply(const QJsonArray& data, const QJsonValue& model) {
    return compact(QJsonObject{{QStringLiteral("object"), QStringLiteral("list")},
                               {QStringLiteral("data"), data},
                               {QStringLiteral("model"), model},
                               {QStringLiteral("usage"), QJsonObject{{QStringLiteral("prompt_tokens"), 1},
                                                                     {QStringLiteral("total_tokens"), 1}}}});
}

// One record of an embeddings reply.
inline QJsonObject embeddingRecord(const QJsonArray& embedding, int index = 0) {
    return QJsonObject{{QStringLiteral("object"), QStringLiteral("embedding")},
                       {QStringLiteral("index"), index},
                       {QStringLiteral("embedding"), embedding}};
}

} // namespace kavro::test::chat_completion_wire
