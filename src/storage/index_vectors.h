#pragma once

// The two places a new saved index of all documents is written from
// (IndexVectors of index_rewrite.h):
//
//   KeptVectors      the saved file's vectors that stay, read from the file
//                    list by list, and the documents held beside it in
//                    memory, under their new labels (the deferred rewrite)
//   SpilledVectors   every stored embedding, read from the database once,
//                    parsed and spilled to a temporary file in the cache
//                    folder, then read from there (the full rebuild)
//
// Both read in pieces of kVectorsPerPiece, so neither holds the library in memory.
// Not thread-safe. Failures: FileSystemError, SQLiteError.

#include "storage/index_rewrite.h"

#include <QString>
#include <QTemporaryFile>
#include <QtGlobal>

#include <cstdint>
#include <memory>
#include <vector>

namespace kavro {

class SavedIndexFile;
class SqliteConnection;

inline constexpr size_t kVectorsPerPiece = 4096;

class KeptVectors final : public IndexVectors {
public:
    // `savedLabels[label]`: the new label of a saved vector, -1 when it goes;
    // `held` rows of d floats with their new labels `heldLabels`.
    KeptVectors(const SavedIndexFile* saved, std::vector<std::int64_t> savedLabels, const float* held,
                std::vector<std::int64_t> heldLabels, size_t width);

    [[nodiscard]] size_t count() const override { return m_count; }
    bool forEach(const std::function<bool(const VectorPiece&)>& visit) override;

private:
    const SavedIndexFile* m_saved;
    std::vector<std::int64_t> m_savedLabels;
    const float* m_held;
    std::vector<std::int64_t> m_heldLabels;
    size_t m_width;
    size_t m_count = 0;
};

class SpilledVectors final : public IndexVectors {
public:
    // Reads every stored embedding of width d, by id; the ones that do not
    // read at that width are left out (leftOutIDs()).
    SpilledVectors(SqliteConnection& db, size_t width, const QString& folder);

    [[nodiscard]] size_t count() const override { return m_ids.size(); }
    bool forEach(const std::function<bool(const VectorPiece&)>& visit) override;

    // Label i stands for ids()[i], ascending.
    [[nodiscard]] const std::vector<qint64>& ids() const { return m_ids; }
    [[nodiscard]] const std::vector<qint64>& leftOutIDs() const { return m_leftOut; }
    // The vectors of every row, for a library too small for lists.
    [[nodiscard]] std::vector<float> all();

private:
    size_t m_width;
    std::unique_ptr<QTemporaryFile> m_file;
    std::vector<qint64> m_ids;
    std::vector<qint64> m_leftOut;
};

} // namespace kavro
