#pragma once

// Writes an inverted-file index with flat lists (faiss's IndexIVFFlat, the
// kind of the cache file "all") straight to its file, list by list, so an
// index larger than memory is written from vectors read piece by piece. The
// bytes are faiss's own format, exactly what faiss::write_index writes for the
// same index; faiss reads the file back, memory-mapped or not.
//
// The file is written as "<path>.partial", flushed to disk, and only then
// renamed over `path`; a writer dropped before commit() (or a process killed
// while it writes) leaves `path` as it was and at most a partial file, which
// removePartialFiles() clears away.
//
//   IvfFlatFileWriter writer(path, quantizer, {3, 2});   // 2 lists: 3 and 2 vectors
//   writer.writeVectors(list0, 3); writer.writeLabels(labels0, 3);
//   writer.writeVectors(list1, 2); writer.writeLabels(labels1, 2);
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
    // of vectors each list will hold.
    IvfFlatFileWriter(QString path, const faiss::IndexFlat& quantizer, std::vector<size_t> listSizes);
    // Removes the partial file unless committed.
    ~IvfFlatFileWriter();
    IvfFlatFileWriter(const IvfFlatFileWriter&) = delete;
    IvfFlatFileWriter& operator=(const IvfFlatFileWriter&) = delete;

    // The vectors of the list being written (width d each), in label order of
    // that list, in as many pieces as wanted; then the list's labels. Lists
    // come in order; empty ones are skipped by themselves.
    void writeVectors(const float* vectors, size_t count);
    void writeLabels(const Label* labels, size_t count);

    // Every list complete: flushes the file to disk (once).
    void flushToDisk();
    // Flushes (unless done) and puts the file in place of `path`.
    void commit();

    [[nodiscard]] static QString partialPath(const QString& path);

private:
    void write(const void* data, size_t bytes);
    // Moves past lists that are complete (or empty).
    void skipFinishedLists();

    QString m_path;
    QFile m_file;
    size_t m_width;
    std::vector<size_t> m_listSizes;
    size_t m_list = 0;
    size_t m_vectorsWritten = 0;
    size_t m_labelsWritten = 0;
    bool m_flushed = false;
    bool m_committed = false;
};

} // namespace kavro
