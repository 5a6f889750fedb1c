#pragma once

// A thin RAII layer over the SQLite C API: a connection, prepared statements
// with bound parameters (the only way values reach SQL), and transactions.
// A connection is used by one thread at a time; errors are SQLiteError.
//
//   SqliteConnection db(path);
//   auto insert = db.prepare(R"(INSERT INTO "t" ("a") VALUES (?))");
//   insert.bindText(1, text);
//   insert.run();

#include "foundation/kavro_error.h"
#include "storage/data_expressible_value.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace kavro {

// A failure reported by SQLite: its extended result code and message.
class SQLiteError final : public Error {
public:
    SQLiteError(int resultCode, QString message);

    [[nodiscard]] int resultCode() const { return m_resultCode; }
    [[nodiscard]] QString domain() const override;
    [[nodiscard]] int code() const override { return m_resultCode; }

private:
    int m_resultCode;
};

class SqliteStatement;

class SqliteConnection final {
public:
    enum class Access { readWrite, readOnly };

    // Opens the file at `path`, creating it when missing; an empty path opens a
    // private temporary database that disappears with the connection.
    // readOnly opens only an existing file and never writes to it.
    explicit SqliteConnection(const QString& path, Access access = Access::readWrite);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Runs statements that take no parameters.
    void execute(const char* sql);
    [[nodiscard]] SqliteStatement prepare(std::string_view sql);

    // None when it cannot be read.
    [[nodiscard]] std::optional<int> userVersion();
    // Failures are ignored: the next start-up reads the old version and checks again.
    void setUserVersion(int version) noexcept;
    // The column names of a table, in order ("PRAGMA table_info").
    [[nodiscard]] QStringList columnNames(const QString& table);
    [[nodiscard]] bool inTransaction() const;
    // Pages this connection had to read because its cache did not hold them.
    [[nodiscard]] qint64 pagesRead() const;
    // Statements compiled by prepare() so far, for tests that count work.
    [[nodiscard]] qint64 statementsPrepared() const { return m_statementsPrepared; }
    // Runs a query to its end for the pages it reads; its rows are dropped.
    void readThrough(const char* sql);
    // The file of the connection; empty for a private temporary database.
    [[nodiscard]] QString filePath() const;

    [[nodiscard]] sqlite3* handle() const { return m_db; }
    // Throws the connection's current error for result code `resultCode`.
    [[noreturn]] void raise(int resultCode) const;

private:
    sqlite3* m_db = nullptr;
    qint64 m_statementsPrepared = 0;
};

class SqliteStatement final {
public:
    SqliteStatement(SqliteConnection& connection, sqlite3_stmt* statement);
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Parameters count from 1.
    void bindUtf8Text(int index, QByteArrayView utf8);
    void bindText(int index, const QString& text);
    void bindBlob(int index, QByteArrayView bytes);
    void bindInt64(int index, qint64 value);
    void bindNull(int index);

    // A list of DataExpressibleValue elements, bound as its BLOB envelope.
    template <DataExpressibleValue T>
    void bindList(int index, const QList<T>& list) {
        bindBlob(index, DataExpressible<QList<T>>::encode(list));
    }

    // True when a row is ready to be read, false when the statement is done.
    [[nodiscard]] bool step();
    // Steps to the end, for statements that return no rows.
    void run();
    // Makes the statement ready to run again, with no parameters bound.
    void reset() noexcept;

    // Columns count from 0. Read the type before the value: reading converts.
    [[nodiscard]] int columnCount() const;
    [[nodiscard]] QString columnName(int index) const;
    // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL.
    [[nodiscard]] int columnType(int index) const;
    [[nodiscard]] QByteArrayView columnText(int index) const;
    [[nodiscard]] QByteArrayView columnBlob(int index) const;
    [[nodiscard]] qint64 columnInt64(int index) const;
    [[nodiscard]] double columnDouble(int index) const;

    // The list a BLOB cell holds in the list envelope; none when the cell holds
    // no BLOB (NULL, text, a number). A BLOB that is no envelope reads as the empty list.
    template <DataExpressibleValue T>
    [[nodiscard]] std::optional<QList<T>> optionalListColumn(int index) const {
        if (!holdsBlob(index))
            return std::nullopt;
        return DataExpressible<QList<T>>::decode(columnBlob(index));
    }
    // As optionalListColumn, but a cell without a BLOB is an unexpected-null error naming the column.
    template <DataExpressibleValue T>
    [[nodiscard]] QList<T> listColumn(int index) const {
        if (!holdsBlob(index))
            throwUnexpectedNull(index);
        return DataExpressible<QList<T>>::decode(columnBlob(index));
    }

private:
    [[nodiscard]] bool holdsBlob(int index) const;
    [[noreturn]] void throwUnexpectedNull(int index) const;

    SqliteConnection* m_connection;
    sqlite3_stmt* m_statement;
};

// BEGIN IMMEDIATE on construction; rolled back on destruction unless committed.
class SqliteTransaction final {
public:
    explicit SqliteTransaction(SqliteConnection& connection);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    void commit();

private:
    SqliteConnection& m_connection;
    bool m_done = false;
};

} // namespace kavro
