#include "storage/summary_table.h"

#include "foundation/log.h"
#include "foundation/worker_call.h"
#include "storage/sqlite_connection.h"
#include "storage/storage_texts.h"
#include "storage/summary_row.h"

#include <sqlite3.h>

#include <QFuture>
#include <QThreadPool>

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

} // namespace

void createTable(SqliteConnection& db) {
    db.execute(kCreateStatement);
}

LoadedSummaries loadSummaries(SqliteConnection& db, QThreadPool* decoders) {
    auto statement = db.prepare(kSelectListed);
    const SummaryRow::ColumnIndexes indexes = SummaryRow::columnIndexes(statement);
    std::vector<QFuture<Outcome<DecodedChunk>>> pending;
    RowChunk chunk;
    chunk.rows.reserve(kRowsPerChunk);
    while (statement.step()) {
        copyRow(chunk, statement.columnInt64(0), SummaryRow::cellsOf(statement, indexes));
        if (chunk.rows.size() == kRowsPerChunk) {
            const qsizetype lastSize = chunk.bytes.size();
            pending.push_back(startOnWorker(decoders != nullptr ? decoders : QThreadPool::globalInstance(),
                                            [full = std::move(chunk)] { return decodeChunk(full); }));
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
