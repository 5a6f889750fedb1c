#pragma once

// Writes an inverted-file index with flat lists (faiss's IndexIVFFlat, the
// kind of the cache file "all") straight to its file, so an index larger than
// memory is written from vectors read piece by piece. Every list's size is
// known up front, so each vector goes straight to its place in its list, in
// whatever order the vectors come. The bytes are faiss's own format, exactly
// what faiss::write_index writes for the same index; faiss reads the file
// back, memory-mapped or not.
//
// The file is written as "<path>.partial", flushed to disk, and only then
// renamed over `path`; a writer dropped before commit() (or a process killed
// while it writes) leaves `path` as it was and at most a partial file, which
// the index's next load clears away.
//
//   IvfFlatFileWriter writer(path, quantizer, {3, 2}, 1);   // 2 lists: 3 and 2 vectors, 1 probed
//   writer.add(1, 7, vector);                                // list 1, label 7
//   ...                                                      // all 5 vectors
//   writer.commit();
//
// Not thread-safe; throws FileSystemError when the file cannot be written.

#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace faiss {
struct IndexFlat;
}

namespace kavro {

class IvfFlatFileWriter final {
public:
    using Label = std::int64_t; // faiss's label type

    // `quantizer` holds one trained centroid per list; `listSizes` the number
    // of vectors each list will hold; `probes` how many lists a search reads
    // (faiss's nprobe, saved in the file's header).
    IvfFlatFileWriter(QString path, const faiss::IndexFlat& quantizer, std::vector<size_t> listSizes,
                      size_t probes);
    // Removes the partial file unless committed.
    ~IvfFlatFileWriter();
    IvfFlatFileWriter(const IvfFlatFileWriter&) = delete;
    IvfFlatFileWriter& operator=(const IvfFlatFileWriter&) = delete;

    // Puts a vector (width d) with its label in the next free place of `list`.
    void add(size_t list, Label label, const float* vector);

    // Every list complete: writes the labels and flushes the file to disk (once).
    void flushToDisk();
    // Flushes (unless done) and puts the file in place of `path`.
    void commit();

    [[nodiscard]] static QString partialPath(const QString& path);

private:
    void write(const void* data, size_t bytes);
    void writeAt(const void* data, size_t bytes, size_t offset);

    QString m_path;
    QFile m_file;
    size_t m_codeSize;
    std::vector<size_t> m_listSizes;
    // Where each list's vectors start in the file; its labels follow them.
    std::vector<size_t> m_listOffsets;
    // Each list's labels, held until the end: far smaller than its vectors.
    std::vector<std::vector<Label>> m_labels;
    bool m_flushed = false;
    bool m_committed = false;
};

} // namespace kavro
