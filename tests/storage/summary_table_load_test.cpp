#include "storage/summary_table.h"

#include "storage/data_expressible_value.h"
#include "storage/sqlite_connection.h"

#include "storage_test_support.h"

#include <QMap>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace kavro;
using kavro::test::completeSummary;
using kavro::test::fieldsOf;

namespace {

constexpr int kRows = 60;

// The whole table read the plain way: one connection reading every row, as
// when a transaction is open on it.
SummaryTable::LoadedSummaries readThroughOne(SqliteConnection& db) {
    db.execute("BEGIN");
    SummaryTable::LoadedSummaries loaded = SummaryTable::loadSummaries(db);
    db.execute("COMMIT");
    return loaded;
}

class SummaryTableLoad : public ::testing::Test {
protected:
    void SetUp() override { m_pool.setMaxThreadCount(3); }

    // `rows` summaries; their row ids multiplied by `spread` so that few rows
    // can span many row ids; a few rows damaged and a few deleted.
    std::unique_ptr<SqliteConnection> table(const QString& path, qint64 spread, int rows = kRows) {
        auto db = std::make_unique<SqliteConnection>(path);
        if (!path.isEmpty())
            db->execute("PRAGMA journal_mode = WAL");
        SummaryTable::createTable(*db);
        {
            SqliteTransaction transaction(*db);
            SummaryTable::RowWriter writer(*db);
            for (int i = 0; i < rows; ++i) {
                const QString id = QStringLiteral("S%1").arg(i, 3, 10, QLatin1Char('0'));
                writer.persist(id, completeSummary(id, QStringLiteral("Title %1").arg(i)));
            }
            transaction.commit();
        }
        const QByteArray spreadText = QByteArray::number(spread);
        db->execute(QByteArray(R"(UPDATE "summaries" SET rowid = rowid * )" + spreadText).constData());
        db->execute(
            R"(UPDATE "summaries" SET "content" = 'not JSON' WHERE "id" IN ('S003', 'S031', 'S058'))");
        db->execute(R"(UPDATE "summaries" SET "date" = 'no date' WHERE "id" = 'S044')");
        db->execute(R"(DELETE FROM "summaries" WHERE "id" IN ('S010', 'S011', 'S012', 'S040'))");
        return db;
    }

    QThreadPool m_pool;
};

TEST_F(SummaryTableLoad, ALargeFileIsReadInPartsSideBySideAndGivesWhatOneConnectionReads) {
    const struct {
        const char* name;
        int rows;
        qint64 spread;
        int connections;
    } cases[] = {
        // As many parts as three threads take, damaged rows in three of them.
        {"60 rows over 30,000 row ids", kRows, 500, 12},
        // Every row id present: a row at the edge of a part is neither lost nor read twice.
        {"4,200 rows, one after the other", 4200, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const auto db = table(dir.filePath(QStringLiteral("kavro.sqlite")), c.spread, c.rows);
        const SummaryTable::LoadedSummaries plain = readThroughOne(*db);
        ASSERT_EQ(plain.connections, 1);
        ASSERT_EQ(plain.appData.summaries.size(), c.rows - 4 - 4);
        ASSERT_EQ(plain.damagedRows,
                  (QList<qint64>{4 * c.spread, 32 * c.spread, 45 * c.spread, 59 * c.spread}));

        const SummaryTable::LoadedSummaries parts = SummaryTable::loadSummaries(*db, &m_pool);
        EXPECT_EQ(parts.connections, c.connections);
        EXPECT_EQ(parts.damagedRows, plain.damagedRows);
        EXPECT_EQ(fieldsOf(parts.appData), fieldsOf(plain.appData));
    }
}

TEST_F(SummaryTableLoad, OneConnectionReadsWhereOthersCannotSeeTheRowsOrWouldNotPay) {
    const struct {
        const char* name;
        bool inFile;
        qint64 spread;
        bool inTransaction;
        int threads;
    } cases[] = {
        {"a temporary database", false, 400, false, 3},
        {"a file spanning few row ids", true, 1, false, 3},
        {"a transaction open on the connection", true, 400, true, 3},
        {"a pool of one thread", true, 400, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const auto db = table(c.inFile ? dir.filePath(QStringLiteral("kavro.sqlite")) : QString(), c.spread);
        if (c.inTransaction)
            db->execute("BEGIN");
        QThreadPool pool;
        pool.setMaxThreadCount(c.threads);
        const SummaryTable::LoadedSummaries loaded = SummaryTable::loadSummaries(*db, &pool);
        EXPECT_EQ(loaded.connections, 1);
        EXPECT_EQ(loaded.appData.summaries.size(), kRows - 4 - 4);
        EXPECT_EQ(loaded.damagedRows.size(), 4);
        if (c.inTransaction)
            db->execute("COMMIT");
    }
}

} // namespace
