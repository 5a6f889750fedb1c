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
};

} // namespace kavro
