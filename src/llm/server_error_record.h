#pragma once

// The error record a model server sends in place of an answer: in the body of
// a reply with an error status, or inside a streamed reply that began with
// 200 (the request turned out too long for the context, the model failed).
// Servers word it three ways, all read here:
//
//   {"error": {"code": 400, "message": "...", "type": "invalid_request_error"}}   (both APIs)
//   {"error": "text"}                                                            (older servers)
//   {"code": 400, "message": "...", "type": "..."}                               (an "error: " line's
//   payload)
//
//   if (std::optional<ServerErrorRecord> error = ServerErrorRecord::read(payload))
//       throw HostedAPIError(error->code.value_or(status), error->message, error->type);

#include <QByteArray>
#include <QString>

#include <optional>

namespace kavro {

struct ServerErrorRecord {
    std::optional<int> code; // the code the record carries, when it carries one
    QString message;         // never empty: a record without text is no error record
    QString type;

    // The record `json` holds, or nothing when it holds none (a result, not JSON).
    [[nodiscard]] static std::optional<ServerErrorRecord> read(const QByteArray& json);

    // Whether a server's message refuses an input as too long for one pass,
    // in one of the wordings of LLMTexts::kTooLongWordings: the local
    // server's (longer than its micro-batch, or than its context), the hosted
    // service's ("This model's maximum context length is 8192 tokens, however
    // you requested ...") and Ollama's ("the input length exceeds the context
    // length").
    [[nodiscard]] static bool saysInputTooLong(const QString& message);
    // Whether a refusal with HTTP status `status` (or the code its record
    // carries) and `message` refuses the input as too long: by its words, or
    // by 413 (Payload Too Large), which text-embedding servers and the proxies
    // in front of services answer for a body too large, with or without a
    // message of their own.
    [[nodiscard]] static bool refusesAsTooLong(int status, const QString& message);
};

} // namespace kavro
