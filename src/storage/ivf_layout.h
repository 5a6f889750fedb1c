#pragma once

// How the saved index of all documents is laid out for the library it holds.
//
// A small library is kept in 2 lists that every search reads whole: exact
// answers, and the whole file is small. Once the vectors take more than
// `exactScanBytes`, the file gets about 4 sqrt(n) lists (the low end of what
// faiss advises) and a search reads only the lists nearest to its query: the
// probed share of the file shrinks as the library grows. A search reads its
// lists from storage, seldom from the page cache, so small lists are what
// keep a chat quick; comparing the query with more centroids costs far less.
// How many lists a search probes is measured on the library itself when the
// lists are trained (ProbeCalibration): the fewest that find `recall` of the
// true nearest neighbours of sample documents.
//
//   const IvfLayout layout;
//   const size_t lists = layout.listCount(documents, width);
//
// Plain values; thread-safe to read.

#include <QtGlobal>

#include <cstddef>

namespace kavro {

struct IvfLayout {
    // The fewest lists a saved index has (and every one of them probed).
    static constexpr size_t kExactLists = 2;
    // Lists per square root of the documents.
    static constexpr double kListsPerRoot = 4;
    // Documents per list the lists are trained on, at most: enough for lists
    // of fairly even size (a search reads its lists whole, so a large one
    // costs), few enough that the sample of a large library stays a few
    // hundred megabytes.
    static constexpr size_t kTrainingVectorsPerList = 16;
    // The fewest training vectors, so a few lists still train on a fair sample.
    static constexpr size_t kLeastTrainingVectors = 512;

    // Up to this size of the saved vectors every list is read by every search.
    qint64 exactScanBytes = 64LL * 1024 * 1024;
    // The share of true nearest neighbours the probed lists must find.
    double recall = 0.98;
    // Neighbours per sample document the recall is measured on.
    int recallAt = 10;
    // The probes measured are multiplied by this: a question lies farther
    // from the library than the library's own documents, which the
    // calibration asks with, so its neighbours spread over more lists.
    size_t probeMargin = 2;
    // Sample documents the probe count is measured on.
    size_t calibrationQueries = 64;

    [[nodiscard]] bool probesEveryList(qint64 documents, qint64 width) const {
        return documents * width * static_cast<qint64>(sizeof(float)) <= exactScanBytes;
    }
    // The lists for `documents` vectors of `width` floats.
    [[nodiscard]] size_t listCount(qint64 documents, qint64 width) const;
    // The vectors the lists are trained on.
    [[nodiscard]] static size_t trainingVectors(size_t lists, qint64 documents);
    // Whether lists trained for `trainedOn` documents, `lists` of them, no
    // longer suit `documents`: they are trained again at the next write.
    [[nodiscard]] bool outgrown(size_t lists, qint64 trainedOn, qint64 documents, qint64 width) const;
};

} // namespace kavro
