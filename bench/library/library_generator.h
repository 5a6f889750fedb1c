#pragma once

// Writes a library of `size` summaries into a folder, the way years of use
// leave it: the summary database ("kavro.sqlite", every row in the table's
// exact format), the vector store ("vectorDB.sqlite": one collection per
// summary, ten passages of up to 512 characters each with an embedding of
// width 1536 as JSON text) and its saved index ("index_cache"), built by the
// engine itself. Rows are written straight into the tables, in large
// transactions, which is what keeps building a large library quick.
//
// Summaries are dated two hours apart going back from now, a dozen a day, so
// today and this week always hold some.

#include "storage/summary.h"

#include <QString>

namespace kavro::bench {

// The summary of position `index` (0 the newest) of a library made at `now`.
[[nodiscard]] Summary librarySummary(int index, const QDateTime& now);
// A summary like those of the library, dated `date`, for additions.
[[nodiscard]] Summary newLibrarySummary(const QDateTime& date, int seed);

// Builds the library in `folder` unless a complete one of that size is
// there; prints what it does. Returns false when it could not.
bool ensureLibrary(const QString& folder, int size);

} // namespace kavro::bench
