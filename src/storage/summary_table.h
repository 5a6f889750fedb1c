#pragma once

// The table "summaries": its exact schema, the form of its rows, and reading,
// writing and repairing them.
//
// A row holds one summary under the summary's JSON keys. Pieces are stored as
// JSON text (arrays of objects), the url as its absolute string written as one
// JSON string (quotes included, "/" escaped), dates as date text
// (2024-05-01T13:45:30.250, UTC), the flag as 0 or 1, the raw kind unchanged.

#include "storage/summary.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QThreadPool;

namespace kavro {

class Clock;
class SqliteConnection;
class SqliteStatement;

// A row that does not read as a summary, and why.
class RowDecodingError final : public Error {
public:
    using Error::Error;
};

namespace SummaryTable {

inline constexpr char kCreateStatement[] =
    R"(CREATE TABLE IF NOT EXISTS "summaries" ("id" TEXT PRIMARY KEY NOT NULL, "title" TEXT NOT NULL, )"
    R"("content" BLOB NOT NULL, "source" BLOB NOT NULL, "url" TEXT NOT NULL, "date" TEXT NOT NULL, )"
    R"("themeColor" INTEGER NOT NULL, "_summaryType" INTEGER NOT NULL, "originalWordLength" INTEGER NOT NULL, )"
    R"("userModificationDate" TEXT NOT NULL DEFAULT '0001-01-01T00:00:00.000', )"
    R"("hasSavedEmbeddings" INTEGER NOT NULL DEFAULT 0))";

void createTable(SqliteConnection& db);

// The columns the lists of summaries read: every column but "source"
// ("content" gives the preview). A macro, so that statements can be spelled at compile time.
#define SUMMARY_TABLE_LISTED_COLUMNS                                                                         \
    R"("id", "title", "content", "url", "date", "themeColor", "_summaryType", "originalWordLength", )"       \
    R"("userModificationDate", "hasSavedEmbeddings")"
inline constexpr char kListedColumns[] = SUMMARY_TABLE_LISTED_COLUMNS;

struct LoadedSummaries {
    LocalAppData appData;
    // Rows that did not read, by row id, in table order; they are not in appData.
    QList<qint64> damagedRows;
    // The connections that read rows.
    int connections = 1;
};

// Reads the whole table, listed (Summary::listed; "source" is not read), row
// by row: a row that does not read is listed as damaged, never hides the
// others. The work is shared with the threads of `decoders` (the global pool
// when null). A large table of a file is read in parts of row ids side by
// side, each through a read-only connection of its own opened on a thread of
// `decoders`, and the parts are taken into the table in order as they come
// in; a part whose connection cannot be opened is read through `db`.
// Otherwise (a temporary database, a transaction open on `db`, a small
// table, a pool of one thread) `db` reads every row while the threads decode
// them. Throws SQLiteError when the table cannot be read at all.
[[nodiscard]] LoadedSummaries loadSummaries(SqliteConnection& db, QThreadPool* decoders = nullptr);

// At most `count` of the rows written last (highest row id first), listed, decoded on
// this thread; rows that do not read are left out. Cheap whatever the size of
// the table: what a view can show before the whole table is read.
[[nodiscard]] QList<Summary> loadLatestRows(SqliteConnection& db, int count);

// The replacement dates of repaired rows: taken from the clock the first time
// each is needed, then reused.
class RecoveryDates final {
public:
    explicit RecoveryDates(const Clock& clock)
        : m_clock(clock) {}
    [[nodiscard]] QDateTime date();
    [[nodiscard]] QDateTime modificationDate();

private:
    const Clock& m_clock;
    std::optional<QDateTime> m_date;
    std::optional<QDateTime> m_modificationDate;
};

// Rebuilds the row with row id `rowId` from whatever of it still reads (pieces
// as JSON text first, then as a BLOB list envelope; the url as a JSON string
// first, then as plain text), filling in replacements for the rest, writes it
// back and returns it. An id that is text but not valid UTF-8 is replaced by a
// new one (and the embeddings flag cleared), so two such rows never share an
// id. Fails, leaving the row unchanged, when its id is no text or the row
// cannot be written.
Summary recoverRow(SqliteConnection& db, qint64 rowId, RecoveryDates& dates);

// The whole summary stored under `id`, body included; none when there is no
// such row. A row that does not read is repaired first (recoverRow). Throws
// SQLiteError.
[[nodiscard]] std::optional<Summary> loadSummary(SqliteConnection& db, const QString& id,
                                                 RecoveryDates& dates);

// The searchable texts of the rows after row id `afterRowId`, at most `count`
// rows, in row id order: a page of a walk over the whole table that other
// work may come between. A row whose id is not text is left out, and one
// whose sections do not read has none.
struct Text {
    QString id;
    QString title;
    QString markdownText;
};
struct TextPage {
    QList<Text> texts;
    // Where the next page starts.
    qint64 lastRowId = 0;
    // Rows walked over, read or left out.
    int rows = 0;
    bool atEnd = true;
};
[[nodiscard]] TextPage loadTexts(SqliteConnection& db, qint64 afterRowId, int count);
// The texts of the rows of `ids`, in that order; ids without a readable row are left out.
[[nodiscard]] QList<Text> loadTextsOf(SqliteConnection& db, const QStringList& ids);

// The piece that stands in for pieces that were lost.
[[nodiscard]] SummaryContentPiece recoveredContentPiece();
[[nodiscard]] QUrl recoveredUrl();

// Writes rows with statements prepared once.
class RowWriter final {
public:
    explicit RowWriter(SqliteConnection& db);
    ~RowWriter();
    RowWriter(const RowWriter&) = delete;
    RowWriter& operator=(const RowWriter&) = delete;

    // The row of `id`: inserted or replaced with `summary`, or deleted (if
    // present) when there is none. A listed summary updates the row's other
    // columns and leaves its body as stored (no row, nothing written).
    // Throws SQLiteError.
    void persist(const QString& id, const std::optional<Summary>& summary);

private:
    std::unique_ptr<SqliteStatement> m_insert;
    std::unique_ptr<SqliteStatement> m_updateListed;
    std::unique_ptr<SqliteStatement> m_delete;
};

} // namespace SummaryTable

} // namespace kavro
