#pragma once

// The saved index of all documents ("index_cache/all"), opened memory-mapped
// through faiss's on-disk inverted lists: opening it reads its header, the
// lists' centroids and sizes, not its vectors. A small file (64 MB: one whose
// every list every search reads, IvfLayout::exactScanBytes) is searched where
// it is mapped, on the calling thread: no copy, and its pages stay mapped for
// the next search (clean pages of the file, which the system takes back when
// it needs memory). A larger one is searched, and every file rewritten, by reading
// the lists needed with plain reads into small buffers, on a few threads,
// which leaves nothing of the file resident.
//
//   auto file = SavedIndexFile::open(path, d, count);
//   NearestVectors nearest(k);
//   file->scan(query, file->probedLists(query), isKept, idOf, nearest);
//
// Not thread-safe (scan() of a large file runs a few threads of its own and waits for them).
// Read failures are FileSystemError, faiss failures FaissError.

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace faiss {
struct IndexFlat;
struct IndexIVFFlat;
struct OnDiskInvertedLists;
} // namespace faiss

namespace kavro {

class NearestVectors;

class SavedIndexFile final {
public:
    using Label = std::int64_t;
    // The largest file searched where it is mapped, by default.
    static constexpr qint64 kResidentBytes = 64LL * 1024 * 1024;

    // Maps the file; null when it is missing, not an inverted-file index
    // with flat lists and the L2 metric of `width`, does not hold `count`
    // vectors, or has a list that does not lie inside it. A file of up to
    // `residentBytes` is searched where it is mapped and keeps its pages.
    [[nodiscard]] static std::unique_ptr<SavedIndexFile> open(const QString& path, qint64 width, qint64 count,
                                                              qint64 residentBytes = kResidentBytes);
    ~SavedIndexFile();
    SavedIndexFile(const SavedIndexFile&) = delete;
    SavedIndexFile& operator=(const SavedIndexFile&) = delete;

    [[nodiscard]] size_t listCount() const;
    [[nodiscard]] size_t listSize(size_t list) const;
    // How many lists a search reads (saved with the file).
    [[nodiscard]] size_t probes() const;
    [[nodiscard]] const faiss::IndexFlat& quantizer() const;
    [[nodiscard]] qint64 fileSize() const;

    // The lists a search for `query` reads: the nearest `probes()`, or every list.
    [[nodiscard]] std::vector<size_t> probedLists(const float* query) const;
    // Reads `count` vectors of `list` from its `first` on, and their labels.
    void read(size_t list, size_t first, size_t count, float* vectors, Label* labels) const;
    // Reads every label of `list` (listSize(list) of them).
    void readLabels(size_t list, Label* labels) const;
    // Every saved vector, list after list, in pieces of at most `step`;
    // `visit(list, vectors, labels, count)` returns false to stop (then so does this).
    bool forEachPiece(size_t step,
                      const std::function<bool(size_t, const float*, const Label*, size_t)>& visit) const;
    // Compares `query` with every vector of `lists` whose label is `kept`,
    // into `nearest` under the id `idOf(label)`; in a large file, on a few
    // threads for many vectors. Returns the number of vectors read.
    size_t scan(const float* query, const std::vector<size_t>& lists, const std::function<bool(Label)>& kept,
                const std::function<qint64(Label)>& idOf, NearestVectors& nearest) const;
    // Lets go of the pages of the mapping this process touched (large files only).
    void releaseMappedPages() const;
    // Whether searches read the file where it is mapped, keeping its pages.
    [[nodiscard]] bool isKeptResident() const;

private:
    SavedIndexFile(QString path, std::unique_ptr<faiss::IndexIVFFlat> index, int file, qint64 residentBytes);
    [[nodiscard]] const faiss::OnDiskInvertedLists& lists() const;
    void readAt(void* into, size_t bytes, size_t offset) const;
    size_t scanMapped(const float* query, const std::vector<size_t>& lists,
                      const std::function<bool(Label)>& kept, const std::function<qint64(Label)>& idOf,
                      NearestVectors& nearest) const;

    QString m_path;
    std::unique_ptr<faiss::IndexIVFFlat> m_index;
    // The same file as the mapping, opened for plain reads.
    int m_file = -1;
    size_t m_width;
    qint64 m_residentBytes;
    // Where the scanning threads read the file into, one pair per thread,
    // kept between searches: fresh memory costs a page fault per page, every time.
    mutable std::vector<std::unique_ptr<float[]>> m_scanBuffers;
    mutable std::vector<std::unique_ptr<Label[]>> m_labelBuffers;
};

} // namespace kavro
