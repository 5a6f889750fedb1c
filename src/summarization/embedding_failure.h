#pragma once

// The log line of a failed embedding run. Kept apart from the engine: it
// looks inside the local model server's client errors, whose headers do not
// mix with the storage headers the engine needs.

#include <QString>

#include <exception>

namespace kavro {

// "Failed to save embeddings for <title>:"; when the local server's reply did
// not decode, "Failed to save embeddings for <title>, <reply>:" with the reply
// as UTF-8 ("Invalid JSON" when it is not UTF-8).
[[nodiscard]] QString embeddingFailureMessage(const QString& title, const std::exception_ptr& error);

} // namespace kavro
