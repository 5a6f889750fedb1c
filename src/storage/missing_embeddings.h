#pragma once

// A summary that was never embedded (deleted before its embedding ran, or
// whose embedding failed) has no collection in the vector store, so deleting
// its embeddings fails with "no such collection": there was nothing to delete.
//
//   try { co_await vectorDB.deleteSummary(id); }
//   catch (...) { if (!isMissingCollection(std::current_exception())) throw; }

#include <exception>

namespace kavro {

// Whether `error` says only that the collection to delete does not exist.
[[nodiscard]] bool isMissingCollection(const std::exception_ptr& error);

} // namespace kavro
