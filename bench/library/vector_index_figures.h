#pragma once

// The figures of the vector store's saved index of all documents, each
// measured by a process of its own (so one's memory and page cache do not
// colour another's):
//
//   measureChatIndex     bytes read from storage by a search over all passages
//                        with the library's files dropped from the page cache
//                        (the first search, which opens the saved index, and
//                        later ones), against the index file's size; the
//                        recall of the search against an exact search over
//                        the same saved vectors; the index's lists and probes
//   measureIndexRewrite  the deferred rewrite of the saved index (lists
//                        trained again) and a full rebuild from the stored
//                        embeddings: time and peak resident memory of each
//
// Each prints its figures through `print(key, value, unit, label)`, drops the
// library's files from the page cache through `dropFromPageCache(folder)`, and
// returns the process's exit code.

#include <QString>

#include <functional>

namespace kavro::bench {

using FigurePrinter = std::function<void(const char* key, double value, const char* unit, const char* label)>;
using PageCacheDropper = std::function<void(const QString& folder)>;

int measureChatIndex(const QString& folder, const FigurePrinter& print,
                     const PageCacheDropper& dropFromPageCache);
int measureIndexRewrite(const QString& folder, const FigurePrinter& print);

} // namespace kavro::bench
