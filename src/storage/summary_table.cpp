#include "storage/summary_table.h"

#include "foundation/log.h"
#include "foundation/worker_call.h"
#include "storage/sqlite_connection.h"
#include "storage/storage_texts.h"
#include "storage/summary_row.h"

#include <sqlite3.h>

#include <QFuture>
#include <QThreadPool>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace kavro::SummaryTable {

namespace {

// The eleven columns in the order rows are written (the summary's JSON key order).
constexpr char kInsertStatement[] =
    R"(INSERT OR REPLACE INTO "summaries" ("id", "title", "content", "source", "date", "themeColor", )"
    R"("originalWordLength", "hasSavedEmbeddings", "url", "_summaryType", "userModificationDate") )"
    R"(VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))";
constexpr char kDeleteStatement[] = R"(DELETE FROM "summaries" WHERE "id" = ?)";
// Every column but the two piece columns, then the id (SummaryRow::bindListedFields).
constexpr char kUpdateListedStatement[] =
    R"(UPDATE "summaries" SET "title" = ?, "date" = ?, "themeColor" = ?, "originalWordLength" = ?, )"
    R"("hasSavedEmbeddings" = ?, "url" = ?, "_summaryType" = ?, "userModificationDate" = ? WHERE "id" = ?)";
constexpr char kSelectListed[] = "SELECT rowid, " SUMMARY_TABLE_LISTED_COLUMNS R"( FROM "summaries")";
constexpr char kSelectLatest[] =
    "SELECT rowid, " SUMMARY_TABLE_LISTED_COLUMNS R"( FROM "summaries" ORDER BY rowid DESC LIMIT ?)";
constexpr char kSelectOne[] = R"(SELECT rowid, * FROM "summaries" WHERE "id" = ?)";
constexpr char kSelectTextOf[] = R"(SELECT rowid, "id", "title", "content" FROM "summaries" WHERE "id" = ?)";
constexpr char kSelectTexts[] =
    R"(SELECT rowid, "id", "title", "content" FROM "summaries" WHERE rowid > ? ORDER BY rowid LIMIT ?)";

// Rows are decoded in chunks on the shared pool while the connection reads on:
// turning the JSON text into summaries costs as much as SQLite's own reading.
constexpr size_t kRowsPerChunk = 256;
constexpr char kSelectListedRange[] =
    "SELECT rowid, " SUMMARY_TABLE_LISTED_COLUMNS R"( FROM "summaries" WHERE rowid BETWEEN ? AND ?)";
constexpr char kSelectRowIdSpan[] = R"(SELECT min(rowid), max(rowid) FROM "summaries")";
// A table spanning fewer row ids than this is read through its own
// connection: opening others would cost more than they save.
constexpr qint64 kRowIdsPerPart = 2048;
// Parts per decoding thread: the parts read first are taken into the table
// while the later ones are still being read.
constexpr int kPartsPerThread = 4;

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
            decoded.summaries.append(SummaryRow::decodeListed(cells));
        } catch (const RowDecodingError&) {
            decoded.damagedRows.append(row.rowId);
        }
    }
    return decoded;
}

// The rows of row ids first..last, decoded as read.
DecodedChunk readRange(SqliteStatement& statement, qint64 first, qint64 last) {
    statement.bindInt64(1, first);
    statement.bindInt64(2, last);
    const SummaryRow::ColumnIndexes indexes = SummaryRow::columnIndexes(statement);
    DecodedChunk decoded;
    while (statement.step()) {
        try {
            decoded.summaries.append(SummaryRow::decodeListed(SummaryRow::cellsOf(statement, indexes)));
        } catch (const RowDecodingError&) {
            decoded.damagedRows.append(statement.columnInt64(0));
        }
    }
    statement.reset();
    return decoded;
}

// The rows of row ids first..last, decoded as read; none when no connection
// of its own could be opened on `path` (the caller then reads them).
std::optional<DecodedChunk> readPart(const QString& path, qint64 first, qint64 last) {
    std::optional<SqliteConnection> connection;
    std::optional<SqliteStatement> statement;
    try {
        connection.emplace(path, SqliteConnection::Access::readOnly);
        // Pages read from the mapping are not copied out of the page cache
        // first. The mapping goes with the connection at the end of the load,
        // and no one writes the file meanwhile.
        connection->execute("PRAGMA mmap_size = 2147418112");
        statement.emplace(connection->prepare(kSelectListedRange));
    } catch (const SQLiteError&) {
        return std::nullopt;
    }
    return readRange(*statement, first, last);
}

void take(LoadedSummaries& loaded, DecodedChunk& part) {
    for (Summary& summary : part.summaries) {
        QString id = summary.id();
        loaded.appData.summaries.insert(std::move(id), std::move(summary));
    }
    loaded.damagedRows.append(part.damagedRows);
}

// Reads the table through `db` alone, decoding on `decoders` meanwhile.
LoadedSummaries loadThroughOne(SqliteConnection& db, QThreadPool& decoders) {
    auto statement = db.prepare(kSelectListed);
    const SummaryRow::ColumnIndexes indexes = SummaryRow::columnIndexes(statement);
    std::vector<QFuture<Outcome<DecodedChunk>>> pending;
    RowChunk chunk;
    chunk.rows.reserve(kRowsPerChunk);
    while (statement.step()) {
        copyRow(chunk, statement.columnInt64(0), SummaryRow::cellsOf(statement, indexes));
        if (chunk.rows.size() == kRowsPerChunk) {
            const qsizetype lastSize = chunk.bytes.size();
            pending.push_back(
                startOnWorker(&decoders, [full = std::move(chunk)] { return decodeChunk(full); }));
            chunk = RowChunk();
            chunk.rows.reserve(kRowsPerChunk);
            chunk.bytes.reserve(lastSize + lastSize / 4);
        }
    }

    std::vector<DecodedChunk> decoded;
    decoded.reserve(pending.size() + 1);
    DecodedChunk last = decodeChunk(chunk);
    for (QFuture<Outcome<DecodedChunk>>& future : pending)
        decoded.push_back(unwrap(future.takeResult()));
    decoded.push_back(std::move(last));

    LoadedSummaries loaded;
    qsizetype total = 0;
    for (const DecodedChunk& part : decoded)
        total += part.summaries.size();
    loaded.appData.summaries.reserve(total);
    for (DecodedChunk& part : decoded)
        take(loaded, part);
    return loaded;
}

} // namespace

void createTable(SqliteConnection& db) {
    db.execute(kCreateStatement);
}

LoadedSummaries loadSummaries(SqliteConnection& db, QThreadPool* decoders) {
    QThreadPool& pool = decoders != nullptr ? *decoders : *QThreadPool::globalInstance();
    // Other connections see only what is committed, and a temporary database not at all.
    const QString path = db.filePath();
    if (path.isEmpty() || db.inTransaction() || pool.maxThreadCount() < 2)
        return loadThroughOne(db, pool);
    qint64 first = 0;
    qint64 last = 0;
    {
        auto span = db.prepare(kSelectRowIdSpan);
        // Row ids from 1 up, as SQLite gives them, keep the span below the largest integer.
        if (!span.step() || span.columnType(0) != SQLITE_INTEGER || span.columnInt64(0) < 1)
            return loadThroughOne(db, pool);
        first = span.columnInt64(0);
        last = span.columnInt64(1);
    }
    const qint64 rowIds = last - first + 1;
    const qint64 parts =
        std::min<qint64>(rowIds / kRowIdsPerPart, qint64{pool.maxThreadCount()} * kPartsPerThread);
    if (parts < 2)
        return loadThroughOne(db, pool);

    // The parts are read side by side, each through a read-only connection of
    // its own, and decoded as read: SQLite's reading, not only the decoding,
    // is shared among the threads. This connection holds no write open, and
    // this store is the file's only writer, so all read the same rows.
    std::vector<std::pair<qint64, qint64>> ranges;
    std::vector<QFuture<Outcome<std::optional<DecodedChunk>>>> pending;
    for (qint64 part = 0; part < parts; ++part) {
        const qint64 from = first + rowIds / parts * part;
        const qint64 to = part + 1 == parts ? last : first + rowIds / parts * (part + 1) - 1;
        ranges.emplace_back(from, to);
        pending.push_back(startOnWorker(&pool, [path, from, to] { return readPart(path, from, to); }));
    }
    LoadedSummaries loaded;
    loaded.connections = 0;
    std::optional<SqliteStatement> own;
    for (size_t part = 0; part < pending.size(); ++part) {
        std::optional<DecodedChunk> read = unwrap(pending[part].takeResult());
        if (read) {
            ++loaded.connections;
        } else {
            if (!own) {
                own.emplace(db.prepare(kSelectListedRange));
                ++loaded.connections;
            }
            read = readRange(*own, ranges[part].first, ranges[part].second);
        }
        // Rows are spread over the row ids about evenly: the first part tells how many there are.
        if (part == 0)
            loaded.appData.summaries.reserve(std::min(rowIds, read->summaries.size() * parts));
        take(loaded, *read);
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
            latest.append(SummaryRow::decodeListed(SummaryRow::cellsOf(statement, indexes)));
        } catch (const RowDecodingError&) {
            // Repaired, or reported, when the whole table is read.
        }
    }
    return latest;
}

std::optional<Summary> loadSummary(SqliteConnection& db, const QString& id, RecoveryDates& dates) {
    qint64 rowId = 0;
    {
        auto statement = db.prepare(kSelectOne);
        statement.bindText(1, id);
        if (!statement.step())
            return std::nullopt;
        rowId = statement.columnInt64(0);
        try {
            return SummaryRow::decode(SummaryRow::cellsOf(statement, SummaryRow::columnIndexes(statement)));
        } catch (const RowDecodingError& error) {
            KLOG(LogLevel::kRecoverable, StorageTexts::kSkippingDamagedRow, rowId, error);
        }
    }
    return recoverRow(db, rowId, dates);
}

namespace {

// The text of the current row of a statement selecting rowid, id, title and content.
std::optional<Text> textOf(const SqliteStatement& statement) {
    if (statement.columnType(1) != SQLITE_TEXT || statement.columnType(2) != SQLITE_TEXT)
        return std::nullopt;
    std::optional<QString> id = SummaryRow::exactText(statement.columnText(1));
    if (!id)
        return std::nullopt;
    const QByteArrayView title = statement.columnText(2);
    QList<SummaryContentPiece> content;
    try {
        if (statement.columnType(3) == SQLITE_TEXT)
            content = decodeJSON<QList<SummaryContentPiece>>(statement.columnText(3));
    } catch (const JsonDecodingError&) {
        // Its text is what the repaired row will hold; until then it has none.
    }
    const Summary summary(std::move(*id), QString::fromUtf8(title.data(), title.size()), std::move(content),
                          {}, QUrl(), SummaryType::article, QDateTime(), 0, 0, QDateTime(), false);
    return Text{summary.id(), summary.title(), summary.markdownText()};
}

} // namespace

TextPage loadTexts(SqliteConnection& db, qint64 afterRowId, int count) {
    auto statement = db.prepare(kSelectTexts);
    statement.bindInt64(1, afterRowId);
    statement.bindInt64(2, count);
    TextPage page;
    page.lastRowId = afterRowId;
    while (statement.step()) {
        page.lastRowId = statement.columnInt64(0);
        ++page.rows;
        if (std::optional<Text> text = textOf(statement))
            page.texts.append(std::move(*text));
    }
    page.atEnd = page.rows < count;
    return page;
}

QList<Text> loadTextsOf(SqliteConnection& db, const QStringList& ids) {
    auto statement = db.prepare(kSelectTextOf);
    QList<Text> texts;
    texts.reserve(ids.size());
    for (const QString& id : ids) {
        statement.bindText(1, id);
        if (statement.step()) {
            if (std::optional<Text> text = textOf(statement))
                texts.append(std::move(*text));
        }
        statement.reset();
    }
    return texts;
}

RowWriter::RowWriter(SqliteConnection& db)
    : m_insert(std::make_unique<SqliteStatement>(db.prepare(kInsertStatement)))
    , m_updateListed(std::make_unique<SqliteStatement>(db.prepare(kUpdateListedStatement)))
    , m_delete(std::make_unique<SqliteStatement>(db.prepare(kDeleteStatement))) {}

RowWriter::~RowWriter() = default;

void RowWriter::persist(const QString& id, const std::optional<Summary>& summary) {
    SqliteStatement& statement = !summary ? *m_delete : summary->hasBody() ? *m_insert : *m_updateListed;
    if (summary) {
        KLOG(LogLevel::kLifecycle, StorageTexts::kSavingSummary + id);
        if (summary->hasBody())
            SummaryRow::bind(statement, *summary);
        else
            SummaryRow::bindListedFields(statement, *summary);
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
