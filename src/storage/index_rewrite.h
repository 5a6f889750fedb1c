#pragma once

// Writes a new saved index of all documents from vectors read in passes, in
// four steps that each have one job: the lists are trained on an even sample
// (or the saved lists are kept), every vector is given its list, the number
// of lists a search must probe is measured, and the vectors are put in their
// places in the file. Memory stays within a few pieces of vectors, the
// centroids and a few numbers per vector, whatever the library's size.
//
//   SavedVectors vectors(...);                    // an IndexVectors
//   IndexRewrite rewrite(d, layout);
//   if (rewrite.run(vectors, {}, path, &stop))    // trains: no saved lists given
//       rewrite.commit();                         // the file takes the place of `path`
//
// Not thread-safe. Failures: FileSystemError, FaissError.

#include "storage/ivf_layout.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace faiss {
struct IndexFlat;
struct IndexFlatL2;
} // namespace faiss

namespace kavro {

class IvfFlatFileWriter;
class ProbeCalibration;

// A piece of the vectors an index is written from: `count` rows of d floats
// with their labels (0 .. count of all - 1), and each row's list in the saved
// index when it comes from there (null when none does).
struct VectorPiece {
    const float* vectors = nullptr;
    const std::int64_t* labels = nullptr;
    const std::int64_t* savedLists = nullptr;
    size_t count = 0;
};

// Where the vectors of a new index come from; read once per pass.
class IndexVectors {
public:
    virtual ~IndexVectors() = default;
    [[nodiscard]] virtual size_t count() const = 0;
    // Every vector once, in pieces; `visit` returns false to stop the pass
    // (then so does this).
    virtual bool forEach(const std::function<bool(const VectorPiece&)>& visit) = 0;
};

class IndexRewrite final {
public:
    // The lists of the saved index, kept when they still suit the library.
    struct SavedLists {
        const faiss::IndexFlat* quantizer = nullptr;
        size_t probes = 0;
    };

    IndexRewrite(qint64 width, const IvfLayout& layout);
    ~IndexRewrite();
    IndexRewrite(const IndexRewrite&) = delete;
    IndexRewrite& operator=(const IndexRewrite&) = delete;

    // Writes the partial file for `path`; false when `stop` turned true first
    // (nothing is left behind then). Without saved lists the lists are trained.
    bool run(IndexVectors& vectors, const SavedLists& saved, const QString& path,
             const std::atomic<bool>* stop = nullptr);
    // The written file in place of `path`.
    void commit();

    [[nodiscard]] bool trained() const { return m_trained; }
    [[nodiscard]] size_t probes() const { return m_probes; }
    [[nodiscard]] size_t listCount() const;

private:
    [[nodiscard]] bool stopped() const;
    // Trains the lists on an even sample; keeps a few sampled vectors for the calibration.
    bool train(IndexVectors& vectors, size_t lists);
    // Gives every vector its list; measures the exact neighbours of the calibration's queries.
    bool assign(IndexVectors& vectors, bool keepSavedLists);
    // Puts every vector in its place in the file.
    bool write(IndexVectors& vectors, const QString& path);

    qint64 m_width;
    IvfLayout m_layout;
    const std::atomic<bool>* m_stop = nullptr;
    std::unique_ptr<faiss::IndexFlatL2> m_quantizer;
    bool m_trained = false;
    size_t m_probes = 0;
    std::unique_ptr<ProbeCalibration> m_calibration;
    // The list of each vector, by label.
    std::vector<std::int32_t> m_lists;
    std::unique_ptr<IvfFlatFileWriter> m_writer;
};

} // namespace kavro
