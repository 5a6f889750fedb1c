#pragma once

// Reads the embeddings the vector database engine stores as JSON text
// ("[0.6,0.8,0,0]") straight into one matrix of floats, the form faiss
// trains and adds from. The texts are parsed as flat arrays of plain numbers,
// the only form the engine writes, without a general JSON reader; anything
// else (another width, a damaged text) leaves its row out.
//
// Rows are streamed: the statement is stepped on the calling thread, its
// texts are copied in small batches to a few parser threads that write each
// vector into its row of the matrix, so neither all texts nor a second copy of
// the vectors is ever held. Rows keep the statement's order.
//
// Thread contract: a reader and its statement are used by one thread; the
// parser threads it starts end before read() returns.
//
//   EmbeddingMatrixReader reader(1536);
//   auto statement = db.prepare(R"(SELECT "id", "embedding" FROM "documents" ORDER BY "id")");
//   const EmbeddingMatrix matrix = reader.read(statement, expectedRows);

#include <QByteArrayView>

#include <QtGlobal>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace kavro {

class SqliteStatement;

// Vectors of one width, one row after another, and the document of each row.
struct EmbeddingMatrix {
    std::vector<qint64> ids;
    std::unique_ptr<float[]> vectors; // ids.size() rows of `width` floats
    size_t width = 0;

    [[nodiscard]] size_t rows() const { return ids.size(); }
    [[nodiscard]] const float* row(size_t index) const { return vectors.get() + index * width; }
};

class EmbeddingMatrixReader final {
public:
    explicit EmbeddingMatrixReader(size_t width);

    // Reads every row of `statement` (column 0 the id, column 1 the embedding
    // text) whose embedding is a flat array of exactly `width` numbers.
    // `expectedRows` sizes the matrix up front; more rows are still read.
    // Rows left out are counted in leftOut().
    [[nodiscard]] EmbeddingMatrix read(SqliteStatement& statement, size_t expectedRows);
    // The same for at most `maxRows` further rows of `statement`, which stays
    // where it stopped, so a table larger than memory is read piece by piece;
    // `finished` tells whether the statement has no rows left.
    [[nodiscard]] EmbeddingMatrix readSome(SqliteStatement& statement, size_t maxRows, bool& finished);
    [[nodiscard]] qint64 leftOut() const { return m_leftOut; }
    // The ids of the rows left out so far, in statement order.
    [[nodiscard]] const std::vector<qint64>& leftOutIDs() const { return m_leftOutIDs; }

    // Appends the numbers of one embedding text to `into`; their count, or
    // none (and `into` as it was) when the text is not a flat JSON array of
    // finite numbers.
    [[nodiscard]] static std::optional<size_t> append(QByteArrayView text, std::vector<float>& into);
    // Parses one embedding text into `row`; true only when it holds exactly
    // `width` numbers.
    [[nodiscard]] static bool parseRow(QByteArrayView text, float* row, size_t width);

private:
    [[nodiscard]] EmbeddingMatrix readRows(SqliteStatement& statement, size_t expectedRows,
                                           std::optional<size_t> maxRows, bool& finished);

    size_t m_width;
    qint64 m_leftOut = 0;
    std::vector<qint64> m_leftOutIDs;
};

} // namespace kavro
