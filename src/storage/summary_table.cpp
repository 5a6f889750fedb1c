#include "storage/summary_table.h"

#include "foundation/log.h"
#include "storage/sqlite_connection.h"
#include "storage/storage_texts.h"
#include "storage/summary_row.h"

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <vector>

namespace kavro::SummaryTable {

namespace {

// The eleven columns in the order rows are written (the summary's JSON key order).
constexpr char kInsertStatement[] =
    R"(INSERT OR REPLACE INTO "summaries" ("id", "title", "content", "source", "date", "themeColor", )"
    R"("originalWordLength", "hasSavedEmbeddings", "url", "_summaryType", "userModificationDate") )"
    R"(VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))";
constexpr char kDeleteStatement[] = R"(DELETE FROM "summaries" WHERE "id" = ?)";
constexpr char kSelectAll[] = R"(SELECT rowid, * FROM "summaries")";
constexpr char kSelectLatest[] = R"(SELECT rowid, * FROM "summaries" ORDER BY rowid DESC LIMIT ?)";

// Rows are decoded in chunks on the shared pool while the connection reads on:
// turning the JSON text into summaries costs as much as SQLite's own reading.
constexpr size_t kRowsPerChunk = 256;

struct CopiedCell {
    int type = SummaryRow::kMissing;
    qint64 integer = 0;
    qsizetype offset = 0;
    qsizetype size = 0;
};

struct CopiedRow {
    qint64 rowId = 0;
    std::array<CopiedCell, SummaryRow::kColumnCount> cells;
};

// Rows copied out of the statement; their texts and blobs share one buffer.
struct RowChunk {
    QByteArray bytes;
    std::vector<CopiedRow> rows;
};

struct DecodedChunk {
    QList<Summary> summaries;
    QList<qint64> damagedRows;
};

void copyRow(RowChunk& chunk, qint64 rowId, const SummaryRow::Cells& cells) {
    CopiedRow& row = chunk.rows.emplace_back();
    row.rowId = rowId;
    for (int column = 0; column < SummaryRow::kColumnCount; ++column) {
        const SummaryRow::Cell& cell = cells[column];
        row.cells[column] = {cell.type, cell.integer, chunk.bytes.size(), cell.bytes.size()};
        chunk.bytes.append(cell.bytes.data(), cell.bytes.size());
    }
}

DecodedChunk decodeChunk(const RowChunk& chunk) {
    DecodedChunk decoded;
    decoded.summaries.reserve(static_cast<qsizetype>(chunk.rows.size()));
    for (const CopiedRow& row : chunk.rows) {
        SummaryRow::Cells cells;
        for (int column = 0; column < SummaryRow::kColumnCount; ++column) {
            const CopiedCell& cell = row.cells[column];
            cells[column] = {cell.type, QByteArrayView(chunk.bytes.constData() + cell.offset, cell.size),
                             cell.integer};
        }
        try {
            decoded.summaries.append(SummaryRow::decode(cells));
        } catch (const RowDecodingError&) {
            decoded.damagedRows.append(row.rowId);
        }
    }
    return decoded;
}

} // namespace

void createTable(SqliteConnection& db) {
    db.execute(kCreateStatement);
}

LoadedSummaries loadSummaries(SqliteConnection& db, QThreadPool* decoders) {
    auto statement = db.prepare(kSelectAll);
    const SummaryRow::ColumnIndexes indexes = SummaryRow::columnIndexes(statement);
    std::vector<QFuture<DecodedChunk>> pending;
    RowChunk chunk;
    chunk.rows.reserve(kRowsPerChunk);
    while (statement.step()) {
        copyRow(chunk, statement.columnInt64(0), SummaryRow::cellsOf(statement, indexes));
        if (chunk.rows.size() == kRowsPerChunk) {
            const qsizetype lastSize = chunk.bytes.size();
            pending.push_back(
                QtConcurrent::run(decoders != nullptr ? decoders : QThreadPool::globalInstance(),
                                  [full = std::move(chunk)] { return decodeChunk(full); }));
            chunk = RowChunk();
            chunk.rows.reserve(kRowsPerChunk);
            chunk.bytes.reserve(lastSize + lastSize / 4);
        }
    }

    std::vector<DecodedChunk> decoded;
    decoded.reserve(pending.size() + 1);
    DecodedChunk last = decodeChunk(chunk);
    for (QFuture<DecodedChunk>& future : pending)
        decoded.push_back(future.takeResult());
    decoded.push_back(std::move(last));

    LoadedSummaries loaded;
    qsizetype total = 0;
    for (const DecodedChunk& part : decoded)
        total += part.summaries.size();
    loaded.appData.summaries.reserve(total);
    for (DecodedChunk& part : decoded) {
        for (Summary& summary : part.summaries) {
            QString id = summary.id();
            loaded.appData.summaries.insert(std::move(id), std::move(summary));
        }
        loaded.damagedRows.append(part.damagedRows);
    }
    return loaded;
}

QList<Summary> loadLatestRows(SqliteConnection& db, int count) {
    auto statement = db.prepare(kSelectLatest);
    statement.bindInt64(1, count);
    const SummaryRow::ColumnIndexes indexes = SummaryRow::columnIndexes(statement);
    QList<Summary> latest;
    while (statement.step()) {
        try {
            latest.append(SummaryRow::decode(SummaryRow::cellsOf(statement, indexes)));
        } catch (const RowDecodingError&) {
            // Repaired, or reported, when the whole table is read.
        }
    }
    return latest;
}

RowWriter::RowWriter(SqliteConnection& db)
    : m_insert(std::make_unique<SqliteStatement>(db.prepare(kInsertStatement)))
    , m_delete(std::make_unique<SqliteStatement>(db.prepare(kDeleteStatement))) {}

RowWriter::~RowWriter() = default;

void RowWriter::persist(const QString& id, const std::optional<Summary>& summary) {
    SqliteStatement& statement = summary ? *m_insert : *m_delete;
    if (summary) {
        KLOG(LogLevel::kLifecycle, StorageTexts::kSavingSummary + id);
        SummaryRow::bind(statement, *summary);
    } else {
        KLOG(LogLevel::kLifecycle, StorageTexts::kDeletingSummary + id);
        statement.bindText(1, id);
    }
    try {
        statement.run();
    } catch (...) {
        statement.reset();
        throw;
    }
    statement.reset();
}

} // namespace kavro::SummaryTable
