#pragma once

// One row of "summaries" as the table code sees it: the eleven cells by
// column, each with its storage class, whether it came straight from a
// statement or from a copy made for decoding elsewhere. Internal to storage.

#include "storage/summary.h"

#include <QByteArrayView>

#include <array>
#include <optional>

namespace kavro {

class SqliteStatement;

namespace SummaryRow {

enum Column : int {
    id,
    title,
    content,
    source,
    url,
    date,
    themeColor,
    summaryType,
    originalWordLength,
    userModificationDate,
    hasSavedEmbeddings,
    kColumnCount
};

// The column names, by Column.
extern const std::array<const char*, kColumnCount> kColumnNames;

// A cell of a table without the column.
inline constexpr int kMissing = -1;

struct Cell {
    int type = kMissing;  // SQLITE_INTEGER, SQLITE_TEXT, ..., or kMissing
    QByteArrayView bytes; // text or blob
    qint64 integer = 0;
};

using Cells = std::array<Cell, kColumnCount>;
// Where each column stands in a statement's result; kMissing when absent.
using ColumnIndexes = std::array<int, kColumnCount>;

[[nodiscard]] ColumnIndexes columnIndexes(const SqliteStatement& statement);
// The current row of `statement`; the views live until its next step.
[[nodiscard]] Cells cellsOf(const SqliteStatement& statement, const ColumnIndexes& indexes);

// `bytes` as text when they are UTF-8 that is written back as the same bytes.
// Invalid bytes would read as U+FFFD, and ids that differ only in them alike.
[[nodiscard]] std::optional<QString> exactText(QByteArrayView bytes);

// The summary the row holds in the written form; throws RowDecodingError
// when a column is missing, of another storage class, or does not parse, or
// when the id is not valid UTF-8.
[[nodiscard]] Summary decode(const Cells& cells);

// The summary the row holds, listed (Summary::listed): its preview read from
// "content", whose whole text must still be JSON; "source" is not read.
// Throws RowDecodingError like decode().
[[nodiscard]] Summary decodeListed(const Cells& cells);

// Binds, from parameter 1 on, every value but the id and the two piece
// columns, in the order rows are written, then the id: an update of a row
// that leaves its body as stored.
void bindListedFields(SqliteStatement& statement, const Summary& summary);

// Binds the eleven values from parameter 1 on, in the order rows are written
// (the summary's JSON key order).
void bind(SqliteStatement& statement, const Summary& summary);

// The row as "[name: value, ...]" for the log, long texts shortened and blobs by size.
[[nodiscard]] QString describe(const SqliteStatement& statement);

} // namespace SummaryRow

} // namespace kavro
