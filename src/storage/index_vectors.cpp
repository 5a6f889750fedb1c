#include "storage/index_vectors.h"

#include "foundation/kavro_error.h"
#include "storage/embedding_matrix_reader.h"
#include "storage/saved_index_file.h"
#include "storage/sqlite_connection.h"

#include <QDir>

#include <algorithm>
#include <cerrno>

namespace kavro {

namespace {

[[noreturn]] void spillError(const QFile& file) {
    throw FileSystemError(QStringLiteral("Could not write the index's temporary file %1: %2")
                              .arg(file.fileName(), file.errorString()),
                          errno != 0 ? errno : EIO);
}

} // namespace

KeptVectors::KeptVectors(const SavedIndexFile* saved, std::vector<std::int64_t> savedLabels,
                         const float* held, std::vector<std::int64_t> heldLabels, size_t width)
    : m_saved(saved)
    , m_savedLabels(std::move(savedLabels))
    , m_held(held)
    , m_heldLabels(std::move(heldLabels))
    , m_width(width) {
    m_count = m_heldLabels.size() +
              static_cast<size_t>(std::count_if(m_savedLabels.cbegin(), m_savedLabels.cend(),
                                                [](std::int64_t label) { return label >= 0; }));
}

bool KeptVectors::forEach(const std::function<bool(const VectorPiece&)>& visit) {
    // Pieces gather rows of several lists: the lists' assignment and the
    // calibration work best on many rows at once.
    std::vector<float> vectors;
    std::vector<std::int64_t> labels;
    std::vector<std::int64_t> lists;
    vectors.reserve(kVectorsPerPiece * m_width);
    const auto flush = [&] {
        const bool going =
            labels.empty() || visit({vectors.data(), labels.data(), lists.data(), labels.size()});
        vectors.clear();
        labels.clear();
        lists.clear();
        return going;
    };
    if (m_saved != nullptr) {
        const bool going =
            m_saved->forEachPiece(kVectorsPerPiece, [&](size_t list, const float* read,
                                                        const std::int64_t* readLabels, size_t count) {
                for (size_t row = 0; row < count; ++row) {
                    const std::int64_t old = readLabels[row];
                    if (old < 0 || static_cast<size_t>(old) >= m_savedLabels.size() ||
                        m_savedLabels[static_cast<size_t>(old)] < 0)
                        continue;
                    vectors.insert(vectors.end(), read + row * m_width, read + (row + 1) * m_width);
                    labels.push_back(m_savedLabels[static_cast<size_t>(old)]);
                    lists.push_back(static_cast<std::int64_t>(list));
                    if (labels.size() == kVectorsPerPiece && !flush())
                        return false;
                }
                return true;
            });
        if (!going || !flush())
            return false;
    }
    for (size_t first = 0; first < m_heldLabels.size(); first += kVectorsPerPiece) {
        const size_t count = std::min(kVectorsPerPiece, m_heldLabels.size() - first);
        if (!visit({m_held + first * m_width, m_heldLabels.data() + first, nullptr, count}))
            return false;
    }
    return true;
}

SpilledVectors::SpilledVectors(SqliteConnection& db, size_t width, const QString& folder)
    : m_width(width)
    , m_file(std::make_unique<QTemporaryFile>(
          QDir(folder).filePath(QStringLiteral("all-vectors-XXXXXX.partial")))) {
    if (!m_file->open())
        spillError(*m_file);
    auto statement = db.prepare(R"(SELECT "id", "embedding" FROM "documents" ORDER BY "id")");
    EmbeddingMatrixReader reader(width);
    bool finished = false;
    while (!finished) {
        const EmbeddingMatrix rows = reader.readSome(statement, kVectorsPerPiece, finished);
        const auto bytes = static_cast<qint64>(rows.rows() * width * sizeof(float));
        if (bytes > 0 && m_file->write(reinterpret_cast<const char*>(rows.vectors.get()), bytes) != bytes)
            spillError(*m_file);
        m_ids.insert(m_ids.end(), rows.ids.cbegin(), rows.ids.cend());
    }
    if (!m_file->flush())
        spillError(*m_file);
    m_leftOut = reader.leftOutIDs();
    std::sort(m_leftOut.begin(), m_leftOut.end());
}

bool SpilledVectors::forEach(const std::function<bool(const VectorPiece&)>& visit) {
    std::vector<float> vectors(kVectorsPerPiece * m_width);
    std::vector<std::int64_t> labels(kVectorsPerPiece);
    if (!m_file->seek(0))
        spillError(*m_file);
    for (size_t first = 0; first < m_ids.size(); first += kVectorsPerPiece) {
        const size_t count = std::min(kVectorsPerPiece, m_ids.size() - first);
        const auto bytes = static_cast<qint64>(count * m_width * sizeof(float));
        if (m_file->read(reinterpret_cast<char*>(vectors.data()), bytes) != bytes)
            spillError(*m_file);
        for (size_t row = 0; row < count; ++row)
            labels[row] = static_cast<std::int64_t>(first + row);
        if (!visit({vectors.data(), labels.data(), nullptr, count}))
            return false;
    }
    return true;
}

std::vector<float> SpilledVectors::all() {
    std::vector<float> vectors;
    forEach([&](const VectorPiece& piece) {
        vectors.insert(vectors.end(), piece.vectors, piece.vectors + piece.count * m_width);
        return true;
    });
    return vectors;
}

} // namespace kavro
