#include "storage/sqlite_connection.h"

#include <sqlite3.h>

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavro {

namespace {

constexpr int kBusyTimeoutMilliseconds = 5000;

} // namespace

SQLiteError::SQLiteError(int resultCode, QString message)
    : Error(QStringLiteral("%1 (code: %2)").arg(message).arg(resultCode))
    , m_resultCode(resultCode) {}

QString SQLiteError::domain() const {
    return QStringLiteral("SQLite");
}

namespace {

// A database holds what the user read: it is the user's alone (0600). SQLite
// gives its -wal, -shm and -journal files the database file's mode when it
// creates them, so the file is made (or tightened) before SQLite opens it;
// companions left by an older version are tightened too.
void keepPrivate(const QByteArray& fileName) {
    if (fileName.isEmpty() || fileName == ":memory:" || fileName.startsWith("file:"))
        return;
    const int fd = ::open(fileName.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd >= 0) {
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
            ::fchmod(fd, info.st_mode & S_IRWXU);
        ::close(fd);
    }
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const QByteArray companion = fileName + suffix;
        struct stat info {};
        if (::lstat(companion.constData(), &info) == 0 && S_ISREG(info.st_mode) &&
            (info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
            ::chmod(companion.constData(), info.st_mode & S_IRWXU);
    }
}

} // namespace

SqliteConnection::SqliteConnection(const QString& path, Access access) {
    const QByteArray fileName = path.isEmpty() ? QByteArray() : QFile::encodeName(path);
    if (access == Access::readWrite)
        keepPrivate(fileName);
    const int flags =
        access == Access::readWrite ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
    const int rc =
        sqlite3_open_v2(fileName.constData() == nullptr ? "" : fileName.constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString message =
            m_db != nullptr ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw SQLiteError(rc, message);
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, kBusyTimeoutMilliseconds);
}

qint64 SqliteConnection::pagesRead() const {
    int current = 0;
    int highest = 0;
    sqlite3_db_status(m_db, SQLITE_DBSTATUS_CACHE_MISS, &current, &highest, 0);
    return current;
}

void SqliteConnection::readThrough(const char* sql) {
    auto statement = prepare(sql);
    while (statement.step()) {
    }
}

QString SqliteConnection::filePath() const {
    const char* name = sqlite3_db_filename(m_db, "main");
    return name != nullptr ? QFile::decodeName(name) : QString();
}

SqliteConnection::~SqliteConnection() {
    sqlite3_close_v2(m_db);
}

void SqliteConnection::raise(int resultCode) const {
    throw SQLiteError(resultCode, QString::fromUtf8(sqlite3_errmsg(m_db)));
}

void SqliteConnection::execute(const char* sql) {
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        raise(rc);
}

SqliteStatement SqliteConnection::prepare(std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    const int rc = sqlite3_prepare_v2(m_db, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    if (rc != SQLITE_OK)
        raise(rc);
    ++m_statementsPrepared;
    return SqliteStatement(*this, statement);
}

std::optional<int> SqliteConnection::userVersion() {
    try {
        auto statement = prepare("PRAGMA user_version");
        if (!statement.step())
            return std::nullopt;
        return static_cast<int>(statement.columnInt64(0));
    } catch (const SQLiteError&) {
        return std::nullopt;
    }
}

void SqliteConnection::setUserVersion(int version) noexcept {
    // PRAGMA takes no bound parameters; the version is our own integer.
    const QByteArray sql = "PRAGMA user_version = " + QByteArray::number(version);
    sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, nullptr);
}

QStringList SqliteConnection::columnNames(const QString& table) {
    auto statement = prepare("SELECT \"name\" FROM pragma_table_info(?)");
    statement.bindText(1, table);
    QStringList names;
    while (statement.step())
        names.append(QString::fromUtf8(statement.columnText(0)));
    return names;
}

bool SqliteConnection::inTransaction() const {
    return sqlite3_get_autocommit(m_db) == 0;
}

SqliteStatement::SqliteStatement(SqliteConnection& connection, sqlite3_stmt* statement)
    : m_connection(&connection)
    , m_statement(statement) {}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(m_statement);
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_connection(other.m_connection)
    , m_statement(std::exchange(other.m_statement, nullptr)) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(m_statement);
        m_connection = other.m_connection;
        m_statement = std::exchange(other.m_statement, nullptr);
    }
    return *this;
}

void SqliteStatement::bindUtf8Text(int index, QByteArrayView utf8) {
    // An empty view may have no data pointer; SQLite would then bind NULL.
    const char* data = utf8.data() != nullptr ? utf8.data() : "";
    const int rc = sqlite3_bind_text64(m_statement, index, data, static_cast<sqlite3_uint64>(utf8.size()),
                                       SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK)
        m_connection->raise(rc);
}

void SqliteStatement::bindText(int index, const QString& text) {
    bindUtf8Text(index, text.toUtf8());
}

void SqliteStatement::bindBlob(int index, QByteArrayView bytes) {
    const char* data = bytes.data() != nullptr ? bytes.data() : "";
    const int rc = sqlite3_bind_blob64(m_statement, index, data, static_cast<sqlite3_uint64>(bytes.size()),
                                       SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        m_connection->raise(rc);
}

void SqliteStatement::bindInt64(int index, qint64 value) {
    const int rc = sqlite3_bind_int64(m_statement, index, value);
    if (rc != SQLITE_OK)
        m_connection->raise(rc);
}

void SqliteStatement::bindNull(int index) {
    const int rc = sqlite3_bind_null(m_statement, index);
    if (rc != SQLITE_OK)
        m_connection->raise(rc);
}

bool SqliteStatement::step() {
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    m_connection->raise(rc);
}

void SqliteStatement::run() {
    while (step()) {
    }
}

void SqliteStatement::reset() noexcept {
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

int SqliteStatement::columnCount() const {
    return sqlite3_column_count(m_statement);
}

QString SqliteStatement::columnName(int index) const {
    return QString::fromUtf8(sqlite3_column_name(m_statement, index));
}

int SqliteStatement::columnType(int index) const {
    return sqlite3_column_type(m_statement, index);
}

QByteArrayView SqliteStatement::columnText(int index) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, index));
    return QByteArrayView(text, sqlite3_column_bytes(m_statement, index));
}

QByteArrayView SqliteStatement::columnBlob(int index) const {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(m_statement, index));
    return QByteArrayView(bytes, sqlite3_column_bytes(m_statement, index));
}

qint64 SqliteStatement::columnInt64(int index) const {
    return sqlite3_column_int64(m_statement, index);
}

double SqliteStatement::columnDouble(int index) const {
    return sqlite3_column_double(m_statement, index);
}

bool SqliteStatement::holdsBlob(int index) const {
    return index >= 0 && index < columnCount() && columnType(index) == SQLITE_BLOB;
}

void SqliteStatement::throwUnexpectedNull(int index) const {
    const QString name = index >= 0 && index < columnCount() ? columnName(index) : QString::number(index);
    throw SQLiteError(SQLITE_MISMATCH, QStringLiteral("Unexpected null value for column \"%1\"").arg(name));
}

SqliteTransaction::SqliteTransaction(SqliteConnection& connection)
    : m_connection(connection) {
    m_connection.execute("BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction() {
    if (!m_done && m_connection.inTransaction())
        sqlite3_exec(m_connection.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteTransaction::commit() {
    m_connection.execute("COMMIT");
    m_done = true;
}

} // namespace kavro
