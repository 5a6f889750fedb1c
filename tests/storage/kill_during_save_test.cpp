#include "storage/sql_database.h"

#include "storage_test_support.h"
#include "support/test_support.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kavro;

namespace {

constexpr int kBatchSize = 200;
constexpr int kBatchesBeforeKill = 3;

// The highest batch number the child reported as committed, or -1.
int lastCommitted(const QByteArray& output) {
    int last = -1;
    static const QRegularExpression line(QStringLiteral("^committed (\\d+)$"),
                                         QRegularExpression::MultilineOption);
    auto matches = line.globalMatch(QString::fromUtf8(output));
    while (matches.hasNext())
        last = std::max(last, matches.next().captured(1).toInt());
    return last;
}

TEST(KillDuringSave, EveryCommittedBatchSurvivesAndNoBatchIsHalfWritten) {
    QTemporaryDir dir;
    QProcess child;
    child.start(QStringLiteral(KAVRO_KILL_CHILD), {dir.path(), QString::number(kBatchSize)});
    ASSERT_TRUE(kavro::test::waitForStarted(child));

    QByteArray output;
    while (lastCommitted(output) < kBatchesBeforeKill) {
        ASSERT_TRUE(kavro::test::waitForReadyRead(child)) << child.readAllStandardError().toStdString();
        output += child.readAllStandardOutput();
    }
    // The child is already writing the next batch.
    child.kill();
    ASSERT_TRUE(kavro::test::waitForFinished(child));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    output += child.readAllStandardOutput();
    const int committed = lastCommitted(output);

    const QString path = dir.filePath(QString::fromLatin1(SQLDatabase::kFileName));
    {
        test::RawDatabase raw(path);
        EXPECT_EQ(raw.value(QStringLiteral("PRAGMA integrity_check")), "ok");
        const auto perBatch = raw.rows(QStringLiteral(
            R"(SELECT substr("id", 2, instr("id", '-') - 2) AS batch, count(*) FROM "summaries" GROUP BY batch)"));
        QMap<int, qint64> counts;
        for (const auto& row : perBatch)
            counts.insert(row[0].toInt(), row[1].toLongLong());
        for (int batch = 0; batch <= committed; ++batch)
            EXPECT_EQ(counts.value(batch), kBatchSize) << "batch " << batch;
        // A batch whose commit landed just before the kill may be whole, never partial.
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (it.key() > committed) {
                EXPECT_EQ(it.value(), kBatchSize) << "batch " << it.key();
            }
        }
    }

    SQLDatabase database(SQLDatabaseOptions{false, dir.path(), nullptr});
    const LocalAppData loaded = test::await(database.appData());
    EXPECT_GE(loaded.summaries.size(), (committed + 1) * kBatchSize);
    EXPECT_EQ(loaded.summaries.size() % kBatchSize, 0);
    EXPECT_TRUE(database.isWritable());
}

} // namespace
