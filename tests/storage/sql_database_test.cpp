#include "storage/sql_database.h"

#include "foundation/clock.h"
#include "foundation/log.h"
#include "storage/date_text.h"
#include "storage/sqlite_connection.h"
#include "storage/storage_texts.h"
#include "storage/summary_table.h"

#include "storage_test_support.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

using namespace kavro;
using kavro::test::await;
using kavro::test::completeSummary;
using kavro::test::fieldsOf;
using kavro::test::RawDatabase;

namespace {

namespace Texts = StorageTexts;

// Every stored summary with all its fields, for exact comparisons.
class SQLDatabaseTest : public ::testing::Test {
protected:
    [[nodiscard]] QString folder() const { return m_dir.path(); }
    [[nodiscard]] QString filePath() const {
        return m_dir.filePath(QString::fromLatin1(SQLDatabase::kFileName));
    }

    // A database on the test's folder whose start-up has finished.
    std::unique_ptr<SQLDatabase> open() {
        auto database = std::make_unique<SQLDatabase>(SQLDatabaseOptions{false, folder(), m_clock});
        (void)await(database->appData());
        return database;
    }

    QTemporaryDir m_dir;
    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>();
    LogCapture m_log;
};

using SQLDatabaseHomeTest = test::TempHomeTest;

TEST_F(SQLDatabaseHomeTest, AFreshInstallCreatesTheFileInTheDocumentsFolderAtVersionThree) {
    LogCapture log;
    SQLDatabase database;
    EXPECT_TRUE(await(database.appData()).summaries.isEmpty());

    const QString path = QDir(homePath()).filePath(QStringLiteral("Documents/Kavro/kavro.sqlite"));
    ASSERT_TRUE(QFile::exists(path));
    RawDatabase raw(path);
    QString expectedSchema = QString::fromUtf8(SummaryTable::kCreateStatement);
    expectedSchema.replace(QStringLiteral("CREATE TABLE IF NOT EXISTS"), QStringLiteral("CREATE TABLE"));
    EXPECT_EQ(raw.value(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'summaries'")).toString(),
              expectedSchema);
    EXPECT_EQ(raw.value(QStringLiteral("SELECT type FROM sqlite_master WHERE name = 'summaries'")).toString(),
              "table");
    EXPECT_EQ(raw.value(QStringLiteral("PRAGMA user_version")).toLongLong(), 3);
    EXPECT_EQ(raw.value(QStringLiteral("PRAGMA journal_mode")).toString(), "wal");

    EXPECT_EQ(log.messages().filter(QRegularExpression(QStringLiteral("Migration|database|Database"))),
              (QStringList{Texts::kStartingMigrations, Texts::kSkippingRecordMigration,
                           Texts::kSkippingTranscriptMigration, Texts::kInitializedDatabase}));
    EXPECT_TRUE(log.contains(Texts::kSkippingRecordMigration, 3));
    EXPECT_TRUE(log.contains(Texts::kInitializedDatabase, 3));
    EXPECT_TRUE(database.isWritable());
    EXPECT_TRUE(database.storageError().isEmpty());
}

TEST_F(SQLDatabaseHomeTest, AThrowAwayDatabaseLeavesNoFileBehind) {
    SQLDatabase database(SQLDatabaseOptions{.inMemory = true, .directory = {}, .clock = {}});
    await(database.saveSummaries({completeSummary(QStringLiteral("A"))}));
    EXPECT_EQ(await(database.appData()).summaries.size(), 1);
    EXPECT_FALSE(QDir(homePath()).exists(QStringLiteral("Documents/Kavro/kavro.sqlite")));
}

TEST_F(SQLDatabaseTest, ASavedRowHoldsTheExactColumnTextAndReadsBackWhole) {
    Summary summary(QStringLiteral("4F9C2B1E-0000-4000-8000-00000000ABCD"), QStringLiteral("Café / \"news\""),
                    {{QStringLiteral("Key / points"), QStringLiteral("line 1\nline 2")}},
                    {{-3, QStringLiteral("Ann"), QStringLiteral("tab\there")}},
                    QUrl(QStringLiteral("https://example.com/a/b?q=1&r=é")), SummaryType::video,
                    QDateTime(QDate(2024, 5, 1), QTime(13, 45, 30, 250), QTimeZone::utc()), 5, 1234,
                    distantPast(), false);
    summary.setRawSummaryType(9);
    {
        auto database = open();
        await(database->saveSummaries({summary}));
    }
    EXPECT_TRUE(m_log.contains(QString::fromUtf8(Texts::kSavingSummary) + summary.id(), 3));

    RawDatabase raw(filePath());
    const auto rows = raw.rows(QStringLiteral(
        R"(SELECT "id", "title", "content", typeof("content"), "source", typeof("source"), "url", "date", )"
        R"("themeColor", "_summaryType", "originalWordLength", "userModificationDate", "hasSavedEmbeddings" )"
        R"(FROM "summaries")"));
    ASSERT_EQ(rows.size(), 1);
    const QVariantList& row = rows.front();
    EXPECT_EQ(row[0], summary.id());
    EXPECT_EQ(row[1], "Café / \"news\"");
    EXPECT_EQ(row[2], R"([{"header":"Key \/ points","content":"line 1\nline 2"}])");
    EXPECT_EQ(row[3], "text");
    EXPECT_EQ(row[4], R"([{"location":-3,"header":"Ann","content":"tab\there"}])");
    EXPECT_EQ(row[5], "text");
    EXPECT_EQ(row[6], R"("https:\/\/example.com\/a\/b?q=1&r=%C3%A9")");
    EXPECT_EQ(row[7], "2024-05-01T13:45:30.250");
    EXPECT_EQ(row[8].toLongLong(), 5);
    EXPECT_EQ(row[9].toLongLong(), 9);
    EXPECT_EQ(row[10].toLongLong(), 1234);
    EXPECT_EQ(row[11], "0001-01-01T00:00:00.000");
    EXPECT_EQ(row[12].toLongLong(), 0);

    auto reopened = open();
    const LocalAppData loaded = await(reopened->appData());
    ASSERT_TRUE(loaded.summaries.contains(summary.id()));
    test::expectListedFields(loaded.summaries.value(summary.id()), summary);
    const std::optional<Summary> whole = await(reopened->loadSummary(summary.id()));
    ASSERT_TRUE(whole.has_value());
    test::expectSameFields(*whole, summary);
    EXPECT_EQ(whole->summaryType(), SummaryType::article);
}

// An older file: the columns "pieces" (and at version 1 "lastKnownRecordData") instead of "content" and
// "source".
void makeOldFile(const QString& path, int version, bool withPieces = true) {
    RawDatabase raw(path);
    raw.exec(
        QStringLiteral(R"(CREATE TABLE "summaries" ("id" TEXT PRIMARY KEY NOT NULL, "title" TEXT NOT NULL, )"
                       R"(%1 "url" TEXT NOT NULL, "date" TEXT NOT NULL, "themeColor" INTEGER NOT NULL, )"
                       R"("_summaryType" INTEGER NOT NULL, "originalWordLength" INTEGER NOT NULL, )"
                       R"("userModificationDate" TEXT NOT NULL DEFAULT '0001-01-01T00:00:00.000', )"
                       R"("hasSavedEmbeddings" INTEGER NOT NULL DEFAULT 0%2))")
            .arg(withPieces ? QStringLiteral(R"("pieces" BLOB NOT NULL,)") : QString(),
                 version < 2 ? QStringLiteral(R"(, "lastKnownRecordData" BLOB)") : QString()));
    for (int i = 1; i <= 2; ++i) {
        raw.exec(
            QStringLiteral(
                R"(INSERT INTO "summaries" ("id", "title", %1 "url", "date", "themeColor", )"
                R"("_summaryType", "originalWordLength", "userModificationDate", )"
                R"("hasSavedEmbeddings"%2) VALUES ('OLD-%3', 'Old %3', %4 '"https:\/\/old.example\/%3"', )"
                R"('2023-01-02T03:04:05.006', 2, 1, 300, '2023-01-03T00:00:00.000', 1%5))")
                .arg(withPieces ? QStringLiteral(R"("pieces",)") : QString(),
                     version < 2 ? QStringLiteral(R"(, "lastKnownRecordData")") : QString())
                .arg(i)
                .arg(withPieces ? QStringLiteral(R"('[{"header":"H%1","content":"C"}]',)").arg(i) : QString(),
                     version < 2 ? QStringLiteral(", X'0102'") : QString()));
    }
    raw.exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

struct MigrationCase {
    int version;
    QStringList expectedLog;
};

void PrintTo(const MigrationCase& c, std::ostream* out) {
    *out << "version " << c.version;
}

class SQLDatabaseMigration : public SQLDatabaseTest, public ::testing::WithParamInterface<MigrationCase> {};

TEST_P(SQLDatabaseMigration, UpgradesOlderFilesKeepingEveryRow) {
    makeOldFile(filePath(), GetParam().version);
    auto database = open();

    RawDatabase raw(filePath());
    EXPECT_EQ(raw.value(QStringLiteral("PRAGMA user_version")).toLongLong(), 3);
    QStringList columns;
    for (const auto& row : raw.rows(QStringLiteral("SELECT name FROM pragma_table_info('summaries')")))
        columns << row[0].toString();
    EXPECT_EQ(columns,
              (QStringList{"id", "title", "content", "url", "date", "themeColor", "_summaryType",
                           "originalWordLength", "userModificationDate", "hasSavedEmbeddings", "source"}));
    EXPECT_EQ(raw.value(QStringLiteral(R"(SELECT "source" FROM "summaries" WHERE "id" = 'OLD-2')")), "[]");

    EXPECT_EQ(m_log.messages().filter(QStringLiteral("Migration")), GetParam().expectedLog);
    const LocalAppData loaded = database->viewModel();
    ASSERT_EQ(loaded.summaries.size(), 2);
    const Summary old = *await(database->loadSummary(QStringLiteral("OLD-2")));
    test::expectListedFields(loaded.summaries.value(QStringLiteral("OLD-2")), old);
    EXPECT_EQ(old.content(), (QList<SummaryContentPiece>{{QStringLiteral("H2"), QStringLiteral("C")}}));
    EXPECT_TRUE(old.source().isEmpty());
    EXPECT_EQ(old.url(), QUrl(QStringLiteral("https://old.example/2")));
    EXPECT_EQ(old.userModificationDate(), *parseDateText("2023-01-03T00:00:00.000"));
    EXPECT_TRUE(old.hasSavedEmbeddings());
    EXPECT_EQ(old.summaryType(), SummaryType::pdf);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, SQLDatabaseMigration,
    ::testing::Values(
        MigrationCase{1, {Texts::kCompletedRecordMigration, Texts::kCompletedTranscriptMigration}},
        MigrationCase{0, {Texts::kCompletedRecordMigration, Texts::kCompletedTranscriptMigration}},
        MigrationCase{2, {Texts::kSkippingRecordMigration, Texts::kCompletedTranscriptMigration}}),
    [](const auto& info) { return "version" + std::to_string(info.param.version); });

TEST_F(SQLDatabaseTest, AFailedMigrationKeepsTheRowsAndSaysSo) {
    makeOldFile(filePath(), 1, false);
    auto database = open();

    EXPECT_EQ(m_log.countStartingWith(Texts::kFailedToSetupStep2, 1), 1);
    EXPECT_TRUE(database->viewModel().summaries.isEmpty());
    test::waitUntil([&] { return !database->storageError().isEmpty(); });
    EXPECT_TRUE(database->storageError().startsWith(QString::fromUtf8(Texts::kSummariesNotLoaded)));
    EXPECT_TRUE(database->isWritable());
    RawDatabase raw(filePath());
    EXPECT_EQ(raw.value(QStringLiteral("PRAGMA user_version")).toLongLong(), 2);
    EXPECT_EQ(raw.value(QStringLiteral(R"(SELECT count(*) FROM "summaries")")).toLongLong(), 2);
}

// Starting the write-ahead log (its header written and synced, the folder
// synced) is done at start-up, once the table is loaded, not by the user's
// first save; it leaves the file's version and rows as they were.
TEST_F(SQLDatabaseTest, StartUpBeginsTheWriteAheadLogSoTheFirstSaveDoesNot) {
    const QString log = filePath() + QStringLiteral("-wal");
    {
        auto database = open();
        await(database->saveSummaries({test::completeSummary(QStringLiteral("KEPT"))}));
    }
    ASSERT_FALSE(QFile::exists(log)) << "closing folds the log into the file";
    auto database = open();
    EXPECT_GT(QFileInfo(log).size(), 0) << "begun before any save";
    EXPECT_TRUE(database->viewModel().summaries.contains(QStringLiteral("KEPT")));
    EXPECT_EQ(RawDatabase(filePath()).value(QStringLiteral("PRAGMA user_version")).toInt(), 3);
}

// The writes are compiled at start-up too, once the table is loaded: the
// first save after a start compiles no more than any later one.
TEST_F(SQLDatabaseTest, StartUpPreparesTheWritesSoTheFirstSaveCompilesNoMoreThanALaterOne) {
    {
        auto database = open();
        await(database->saveSummaries({test::completeSummary(QStringLiteral("KEPT"))}));
    }
    auto database = open();
    test::waitUntil([&] { return !database->isLoading(); });
    const auto compiledBy = [&](const QString& id) {
        const qint64 before = await(database->statementsPrepared());
        await(database->saveSummaries({test::completeSummary(id)}));
        return await(database->statementsPrepared()) - before;
    };
    const qint64 first = compiledBy(QStringLiteral("FIRST"));
    EXPECT_EQ(first, compiledBy(QStringLiteral("SECOND")));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(database->viewModel().summaries.size(), 3);
}

TEST_F(SQLDatabaseTest, TheOldFileMovesWithItsUncheckpointedLog) {
    // A snapshot of an old file taken while its last commit was only in the write-ahead log.
    QTemporaryDir staging;
    const QString stagedPath = staging.filePath(QStringLiteral("kavro.sql"));
    {
        RawDatabase writer(stagedPath);
        writer.exec(QStringLiteral("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0"));
        writer.exec(QString::fromUtf8(SummaryTable::kCreateStatement) +
                    QStringLiteral("; PRAGMA user_version = 3"));
        writer.exec(QStringLiteral(
            R"(INSERT INTO "summaries" VALUES ('MOVED', 'Moved', '[]', '[]', '"https:\/\/a.example"', )"
            R"('2024-01-01T00:00:00.000', 0, 0, 10, '2024-01-02T00:00:00.000', 0))"));
        ASSERT_TRUE(QFile::exists(stagedPath + QStringLiteral("-wal")));
        for (const QString& suffix : {QString(), QStringLiteral("-wal")})
            ASSERT_TRUE(
                QFile::copy(stagedPath + suffix, m_dir.filePath(QStringLiteral("kavro.sql") + suffix)));
    }

    auto database = open();
    EXPECT_TRUE(database->viewModel().summaries.contains(QStringLiteral("MOVED")));
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("kavro.sql"))));
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("kavro.sql-wal"))));
    EXPECT_EQ(m_log.countStartingWith(Texts::kFailedToMoveDatabase), 0);
}

TEST_F(SQLDatabaseTest, WithBothFilesTheOldOneIsRemovedAndTheNewOneKept) {
    {
        auto first = open();
        await(first->saveSummaries({completeSummary(QStringLiteral("NEW"))}));
    }
    const QMap<QString, QString> before = RawDatabase(filePath()).snapshot();
    makeOldFile(m_dir.filePath(QStringLiteral("kavro.sql")), 2);

    auto database = open();
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("kavro.sql"))));
    EXPECT_EQ(database->viewModel().summaries.keys(), QStringList{QStringLiteral("NEW")});
    EXPECT_EQ(RawDatabase(filePath()).snapshot(), before);
}

struct OpenFailureCase {
    const char* name;
    // Prepares the test's folder; gives the folder to open the database in.
    std::function<QString(const QString& folder)> arrange;
    const char* expectedLog;
};

void PrintTo(const OpenFailureCase& c, std::ostream* out) {
    *out << c.name;
}

class SQLDatabaseOpenFailure : public SQLDatabaseTest,
                               public ::testing::WithParamInterface<OpenFailureCase> {};

TEST_P(SQLDatabaseOpenFailure, RefusesWritesAndTellsTheApp) {
    const QString databaseFolder = GetParam().arrange(folder());
    const QByteArray before = [&] {
        QFile file(filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    SQLDatabase database(SQLDatabaseOptions{false, databaseFolder, m_clock});
    QSignalSpy status(&database, &SQLDatabase::statusChanged);
    EXPECT_TRUE(await(database.appData()).summaries.isEmpty());
    test::waitUntil([&] { return status.count() == 1; });
    EXPECT_FALSE(database.isWritable());
    EXPECT_TRUE(database.storageError().startsWith(QString::fromUtf8(Texts::kDatabaseUnavailable)))
        << database.storageError().toStdString();
    EXPECT_EQ(m_log.countStartingWith(Texts::kFailedToInitializeStep1, 1), 1);
    EXPECT_EQ(m_log.countStartingWith(GetParam().expectedLog, 1), 1);

    EXPECT_THROW(await(database.saveSummaries({completeSummary(QStringLiteral("A"))})),
                 DatabaseUnavailableError);
    EXPECT_THROW(await(database.updateSummaries({completeSummary(QStringLiteral("A"))})),
                 DatabaseUnavailableError);
    EXPECT_THROW(await(database.deleteSummaries({QStringLiteral("A")})), DatabaseUnavailableError);
    EXPECT_TRUE(await(database.appData()).summaries.isEmpty());
    await(database.undo());

    QFile file(filePath());
    if (file.open(QIODevice::ReadOnly)) {
        EXPECT_EQ(file.readAll(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SQLDatabaseOpenFailure,
    ::testing::Values(OpenFailureCase{"notADatabase",
                                      [](const QString& folder) {
                                          QFile file(QDir(folder).filePath(QStringLiteral("kavro.sqlite")));
                                          EXPECT_TRUE(file.open(QIODevice::WriteOnly));
                                          file.write(
                                              QByteArray("my own notes, not a database\n").repeated(200));
                                          return folder;
                                      },
                                      Texts::kFailedToInitializeStep1},
                      OpenFailureCase{"aFolderInItsPlace",
                                      [](const QString& folder) {
                                          EXPECT_TRUE(QDir(folder).mkpath(QStringLiteral("kavro.sqlite")));
                                          return folder;
                                      },
                                      Texts::kFailedToInitializeStep1},
                      OpenFailureCase{"noFolderCanBeMade",
                                      [](const QString& folder) {
                                          QFile blocker(QDir(folder).filePath(QStringLiteral("blocker")));
                                          EXPECT_TRUE(blocker.open(QIODevice::WriteOnly));
                                          return QDir(folder).filePath(QStringLiteral("blocker/Kavro"));
                                      },
                                      Texts::kFailedToCreateDirectories}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SQLDatabaseTest, SavingReplacesAndSkippedIdsWriteNothing) {
    auto database = open();
    await(database->saveSummaries(
        {completeSummary(QStringLiteral("A")), completeSummary(QStringLiteral("B"))}));
    await(database->saveSummaries({completeSummary(QStringLiteral("A"), QStringLiteral("Second title"))}));

    RawDatabase raw(filePath());
    EXPECT_EQ(raw.rows(QStringLiteral(R"(SELECT "title" FROM "summaries" WHERE "id" = 'A')")).size(), 1);
    EXPECT_EQ(raw.value(QStringLiteral(R"(SELECT "title" FROM "summaries" WHERE "id" = 'A')")),
              "Second title");
    EXPECT_EQ(database->viewModel().summaries.value(QStringLiteral("A")).title(), "Second title");

    // A row the database does not hold in memory is not touched by a delete of its id.
    raw.exec(QStringLiteral(
        R"(INSERT INTO "summaries" SELECT 'STRAY', "title", "content", "source", "url", )"
        R"("date", "themeColor", "_summaryType", "originalWordLength", "userModificationDate", )"
        R"("hasSavedEmbeddings" FROM "summaries" WHERE "id" = 'B')"));
    const auto before = raw.snapshot();
    await(database->updateSummaries({completeSummary(QStringLiteral("GHOST"))}));
    await(database->deleteSummaries({QStringLiteral("STRAY")}));
    EXPECT_EQ(raw.snapshot(), before);
    EXPECT_TRUE(m_log.contains(QStringLiteral("Deleting Summaries [\"STRAY\"]"), 3));
    EXPECT_FALSE(database->viewModel().summaries.contains(QStringLiteral("GHOST")));

    // Neither registered an undo step: undo takes back the title change.
    await(database->undo());
    EXPECT_EQ(raw.value(QStringLiteral(R"(SELECT "title" FROM "summaries" WHERE "id" = 'A')")), "A title");
}

struct UndoCase {
    const char* name;
    std::function<QCoro::Task<void>(SQLDatabase&)> operation;
};

void PrintTo(const UndoCase& c, std::ostream* out) {
    *out << c.name;
}

class SQLDatabaseUndo : public SQLDatabaseTest, public ::testing::WithParamInterface<UndoCase> {};

TEST_P(SQLDatabaseUndo, UndoRestoresExactlyWhatTheWriteChangedAndRedoRepeatsIt) {
    auto database = open();
    Summary edit = completeSummary(QStringLiteral("EDIT"));
    edit.setHasSavedEmbeddings(false);
    await(database->saveSummaries({completeSummary(QStringLiteral("KEEP")), edit}));

    RawDatabase raw(filePath());
    const auto diskBefore = raw.snapshot();
    const auto memoryBefore = fieldsOf(database->viewModel());
    await(GetParam().operation(*database));
    const auto diskAfter = raw.snapshot();
    const auto memoryAfter = fieldsOf(database->viewModel());
    ASSERT_NE(diskAfter, diskBefore);
    EXPECT_EQ(fieldsOf(await(database->appData())), memoryAfter);

    await(database->undo());
    EXPECT_EQ(raw.snapshot(), diskBefore);
    EXPECT_EQ(fieldsOf(database->viewModel()), memoryBefore);
    EXPECT_EQ(fieldsOf(await(database->appData())), memoryBefore);

    await(database->redo());
    EXPECT_EQ(raw.snapshot(), diskAfter);
    EXPECT_EQ(fieldsOf(database->viewModel()), memoryAfter);

    await(database->undo());
    EXPECT_EQ(raw.snapshot(), diskBefore);
    // One step further back takes back the first save.
    await(database->undo());
    EXPECT_TRUE(raw.snapshot().isEmpty());
    EXPECT_TRUE(database->viewModel().summaries.isEmpty());
}

Summary edited(const QString& title) {
    Summary summary = completeSummary(QStringLiteral("EDIT"), title);
    summary.setUserModificationDate(QDateTime::fromSecsSinceEpoch(1'720'000'000, QTimeZone::utc()));
    summary.setHasSavedEmbeddings(true);
    return summary;
}

INSTANTIATE_TEST_SUITE_P(
    Operations, SQLDatabaseUndo,
    ::testing::Values(
        UndoCase{"saveNew",
                 [](SQLDatabase& db) {
                     return db.saveSummaries({completeSummary(QStringLiteral("NEW-1")),
                                              completeSummary(QStringLiteral("NEW-2"))});
                 }},
        UndoCase{"saveOverStored",
                 [](SQLDatabase& db) { return db.saveSummaries({edited(QStringLiteral("v2"))}); }},
        UndoCase{"saveSameIdTwice",
                 [](SQLDatabase& db) {
                     return db.saveSummaries({completeSummary(QStringLiteral("NEW-1")),
                                              edited(QStringLiteral("v2")), edited(QStringLiteral("v3"))});
                 }},
        UndoCase{"updateStoredAndUnknown",
                 [](SQLDatabase& db) {
                     return db.updateSummaries(
                         {edited(QStringLiteral("v2")), completeSummary(QStringLiteral("GHOST"))});
                 }},
        UndoCase{"deleteStoredAndUnknown",
                 [](SQLDatabase& db) {
                     return db.deleteSummaries(
                         {QStringLiteral("EDIT"), QStringLiteral("GHOST"), QStringLiteral("KEEP")});
                 }},
        UndoCase{"deleteSameIdTwice",
                 [](SQLDatabase& db) {
                     return db.deleteSummaries({QStringLiteral("EDIT"), QStringLiteral("EDIT")});
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// A summary whose sections hold more text than a preview keeps.
Summary longSummary(const QString& id) {
    Summary summary = completeSummary(id);
    summary.setContent(
        {{QStringLiteral("First"), QString(Summary::kPreviewCharacters - 20, QLatin1Char('a'))},
         {QStringLiteral("Second"), QString(400, QLatin1Char('b'))},
         {QStringLiteral("Third"), QStringLiteral("never previewed")}});
    return summary;
}

TEST_F(SQLDatabaseTest, TheListsHoldNoBodiesAndOpeningASummaryReadsItsBodyOnce) {
    const QList<Summary> stored = {longSummary(QStringLiteral("A")), longSummary(QStringLiteral("B")),
                                   completeSummary(QStringLiteral("C"))};
    {
        auto database = open();
        await(database->saveSummaries(stored));
        // A write hands the views the listed copy too, never the body.
        EXPECT_FALSE(database->viewModel().summaries.value(QStringLiteral("A")).hasBody());
    }
    auto database = open();
    const LocalAppData listed = await(database->appData());
    ASSERT_EQ(listed.summaries.size(), stored.size());
    ASSERT_EQ(database->viewModel().summaries.size(), stored.size());
    for (const Summary& summary : stored) {
        for (const Summary& shown :
             {listed.summaries.value(summary.id()), database->viewModel().summaries.value(summary.id())}) {
            SCOPED_TRACE(summary.id().toStdString());
            EXPECT_FALSE(shown.hasBody());
            EXPECT_TRUE(shown.content().isEmpty());
            EXPECT_TRUE(shown.source().isEmpty());
            EXPECT_EQ(shown.title(), summary.title());
            EXPECT_EQ(shown.url(), summary.url());
            EXPECT_EQ(shown.userModificationDate(), summary.userModificationDate());
            EXPECT_EQ(shown.preview(), Summary::previewOf(summary.content()));
        }
    }
    // The preview: the first sections up to its length, the last one cut there.
    const QList<SummaryContentPiece> preview = listed.summaries.value(QStringLiteral("A")).preview();
    ASSERT_EQ(preview.size(), 2);
    EXPECT_EQ(preview[0], stored[0].content()[0]);
    EXPECT_EQ(preview[1].header, QStringLiteral("Second"));
    EXPECT_EQ(preview[1].content, QString(20, QLatin1Char('b')));
    EXPECT_EQ(await(database->bodiesLoaded()), 0);

    const std::optional<Summary> whole = await(database->loadSummary(QStringLiteral("A")));
    ASSERT_TRUE(whole.has_value());
    EXPECT_TRUE(whole->hasBody());
    test::expectSameFields(*whole, stored[0]);
    EXPECT_EQ(await(database->bodiesLoaded()), 1);
    EXPECT_FALSE(await(database->loadSummary(QStringLiteral("GHOST"))).has_value());
}

struct ListedWriteCase {
    const char* name;
    std::function<QCoro::Task<void>(SQLDatabase&, Summary listed)> write;
    std::function<void(Summary& expected)> change;
};

void PrintTo(const ListedWriteCase& c, std::ostream* out) {
    *out << c.name;
}

class SQLDatabaseListedWrite : public SQLDatabaseTest,
                               public ::testing::WithParamInterface<ListedWriteCase> {};

TEST_P(SQLDatabaseListedWrite, WritingASummaryWhoseBodyWasNeverLoadedKeepsTheBody) {
    const Summary original = longSummary(QStringLiteral("A"));
    {
        auto database = open();
        await(database->saveSummaries({original}));
    }
    auto database = open();
    RawDatabase raw(filePath());
    const QString bodies = QStringLiteral(R"(SELECT "content", "source" FROM "summaries" WHERE "id" = 'A')");
    const auto bodyBefore = raw.rows(bodies);
    const auto diskBefore = raw.snapshot();

    const Summary listed = database->viewModel().summaries.value(QStringLiteral("A"));
    ASSERT_FALSE(listed.hasBody());
    await(GetParam().write(*database, listed));

    Summary expected = original;
    GetParam().change(expected);
    EXPECT_EQ(raw.rows(bodies), bodyBefore);
    const std::optional<Summary> whole = await(database->loadSummary(QStringLiteral("A")));
    ASSERT_TRUE(whole.has_value());
    test::expectSameFields(*whole, expected);
    const Summary shown = database->viewModel().summaries.value(QStringLiteral("A"));
    EXPECT_FALSE(shown.hasBody());
    EXPECT_EQ(shown.title(), expected.title());
    EXPECT_EQ(shown.themeColor(), expected.themeColor());
    EXPECT_EQ(shown.preview(), Summary::previewOf(original.content()));

    // Undo brings back the row as it was, body and all; redo the change.
    await(database->undo());
    EXPECT_EQ(raw.snapshot(), diskBefore);
    await(database->redo());
    test::expectSameFields(*await(database->loadSummary(QStringLiteral("A"))), expected);
}

INSTANTIATE_TEST_SUITE_P(Writes, SQLDatabaseListedWrite,
                         ::testing::Values(ListedWriteCase{"updateTitle",
                                                           [](SQLDatabase& db, Summary listed) {
                                                               listed.setTitle(QStringLiteral("Renamed"));
                                                               return db.updateSummaries({listed});
                                                           },
                                                           [](Summary& expected) {
                                                               expected.setTitle(QStringLiteral("Renamed"));
                                                           }},
                                           ListedWriteCase{
                                               "saveColour",
                                               [](SQLDatabase& db, Summary listed) {
                                                   listed.setThemeColor(9);
                                                   return db.saveSummaries({listed});
                                               },
                                               [](Summary& expected) { expected.setThemeColor(9); }},
                                           ListedWriteCase{"twoWritesInOneBatch",
                                                           [](SQLDatabase& db, Summary listed) {
                                                               Summary first = listed;
                                                               first.setTitle(QStringLiteral("Renamed"));
                                                               Summary second = first;
                                                               second.setHasSavedEmbeddings(false);
                                                               return db.updateSummaries({first, second});
                                                           },
                                                           [](Summary& expected) {
                                                               expected.setTitle(QStringLiteral("Renamed"));
                                                               expected.setHasSavedEmbeddings(false);
                                                           }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SQLDatabaseTest, AListedSummaryIsNeverStoredWithoutItsBody) {
    auto database = open();
    await(database->saveSummaries({longSummary(QStringLiteral("A"))}));
    const Summary listed = database->viewModel().summaries.value(QStringLiteral("A"));
    await(database->deleteSummaries({QStringLiteral("A")}));

    // Deleted meanwhile: writing the listed copy back has no body to store, so nothing is written.
    RawDatabase raw(filePath());
    await(database->saveSummaries({listed}));
    EXPECT_TRUE(raw.snapshot().isEmpty());
    EXPECT_TRUE(database->viewModel().summaries.isEmpty());

    // The deletion's undo brings the body back from the file as it was.
    await(database->undo());
    test::expectSameFields(*await(database->loadSummary(QStringLiteral("A"))),
                           longSummary(QStringLiteral("A")));
}

TEST_F(SQLDatabaseTest, UndoWithNothingToUndoDoesNothing) {
    auto database = open();
    await(database->undo());
    await(database->redo());
    EXPECT_TRUE(database->viewModel().summaries.isEmpty());
}

TEST_F(SQLDatabaseTest, AFailedSaveChangesNeitherTheFileNorTheCopies) {
    auto database = open();
    await(database->saveSummaries({completeSummary(QStringLiteral("A"))}));
    RawDatabase raw(filePath());
    raw.exec(
        QStringLiteral(R"(CREATE TRIGGER "refuse" BEFORE INSERT ON "summaries" WHEN NEW."title" = 'refused' )"
                       R"(BEGIN SELECT RAISE(ABORT, 'refused by the test'); END)"));
    const auto diskBefore = raw.snapshot();
    const auto memoryBefore = fieldsOf(database->viewModel());

    try {
        await(database->saveSummaries({completeSummary(QStringLiteral("B")),
                                       completeSummary(QStringLiteral("A"), "refused"),
                                       completeSummary(QStringLiteral("C"))}));
        FAIL() << "the save did not fail";
    } catch (const SQLiteError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("refused by the test")));
    }
    EXPECT_EQ(raw.snapshot(), diskBefore);
    EXPECT_EQ(fieldsOf(database->viewModel()), memoryBefore);
    EXPECT_EQ(fieldsOf(await(database->appData())), memoryBefore);

    // No step was recorded for it: undo takes back the first save.
    await(database->undo());
    EXPECT_TRUE(raw.snapshot().isEmpty());
}

TEST_F(SQLDatabaseTest, CopiesArePublishedOnTheMainThreadInTheOrderOfTheWrites) {
    auto database = open();
    QList<QMap<QString, QString>> published;
    QObject::connect(database.get(), &SQLDatabase::viewModelChanged, database.get(), [&] {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        QMap<QString, QString> titles;
        for (const Summary& summary : database->viewModel().summaries)
            titles.insert(summary.id(), summary.title());
        published.append(titles);
    });

    // Asked for one after the other without waiting in between.
    auto first = database->saveSummaries({completeSummary(QStringLiteral("A"))});
    auto second = database->saveSummaries({completeSummary(QStringLiteral("B"))});
    auto third = database->updateSummaries({completeSummary(QStringLiteral("A"), QStringLiteral("A2"))});
    auto fourth = database->deleteSummaries({QStringLiteral("B")});
    await(std::move(first));
    // Once a write has been awaited, the views already show it.
    EXPECT_TRUE(database->viewModel().summaries.contains(QStringLiteral("A")));
    await(std::move(second));
    await(std::move(third));
    await(std::move(fourth));

    using Titles = QMap<QString, QString>;
    EXPECT_EQ(published, (QList<Titles>{Titles{{"A", "A title"}}, Titles{{"A", "A title"}, {"B", "A title"}},
                                        Titles{{"A", "A2"}, {"B", "A title"}}, Titles{{"A", "A2"}}}));
}

TEST_F(SQLDatabaseTest, StartUpShowsTheRowsWrittenLastFirstAndThenExactlyTheWholeTable) {
    constexpr int kStored = SQLDatabase::kFirstPageRows + 36;
    const auto name = [](int i) { return QStringLiteral("S%1").arg(i, 3, 10, QLatin1Char('0')); };
    {
        auto database = open();
        QList<Summary> summaries;
        for (int i = 0; i < kStored; ++i)
            summaries.append(completeSummary(name(i)));
        await(database->saveSummaries(summaries));
        // Rewritten last: the newest write, whatever its id.
        await(database->updateSummaries({completeSummary(name(5), QStringLiteral("Edited"))}));
    }
    // The very last write does not read: it is repaired with the whole
    // table, not shown ahead of it.
    RawDatabase(filePath())
        .exec(QStringLiteral(
            R"(INSERT INTO "summaries" SELECT 'BROKEN', "title", 'not json', "source", "url", "date", )"
            R"("themeColor", "_summaryType", "originalWordLength", "userModificationDate", "hasSavedEmbeddings" )"
            R"(FROM "summaries" WHERE "id" = 'S000')"));

    SQLDatabase database(SQLDatabaseOptions{false, folder(), m_clock});
    ASSERT_TRUE(database.isLoading());
    QStringList events;
    QStringList firstPage;
    QObject::connect(&database, &SQLDatabase::firstPageChanged, &database, [&] {
        events.append(QStringLiteral("first page"));
        EXPECT_TRUE(database.isLoading());
        EXPECT_TRUE(database.viewModel().summaries.isEmpty());
        for (const Summary& summary : database.firstPage())
            firstPage.append(summary.id() + QLatin1Char(':') + summary.title());
    });
    QObject::connect(
        &database, &SQLDatabase::summariesChanged, &database, [&](const SummaryChanges& changes) {
            events.append(changes.wholeTable ? QStringLiteral("whole table") : QStringLiteral("change"));
            // Whoever follows the whole table finds loading over.
            EXPECT_FALSE(database.isLoading());
        });
    QObject::connect(&database, &SQLDatabase::loadingChanged, &database, [&](bool loading) {
        events.append(QStringLiteral("loaded"));
        EXPECT_FALSE(loading);
        EXPECT_TRUE(database.firstPage().isEmpty());
    });
    const LocalAppData awaited = await(database.appData());
    QCoreApplication::processEvents();

    EXPECT_EQ(events, (QStringList{"first page", "whole table", "loaded"}));
    QStringList expectedPage{name(5) + QStringLiteral(":Edited")};
    for (int i = kStored - 1; expectedPage.size() < SQLDatabase::kFirstPageRows - 1; --i) {
        if (i != 5)
            expectedPage.append(name(i) + QStringLiteral(":A title"));
    }
    EXPECT_EQ(firstPage, expectedPage);

    // Every consumer then sees what one reading of the whole file gives.
    SqliteConnection connection(filePath());
    const SummaryTable::LoadedSummaries oneShot = SummaryTable::loadSummaries(connection);
    EXPECT_TRUE(oneShot.damagedRows.isEmpty());
    EXPECT_EQ(database.viewModel().summaries.size(), kStored + 1);
    EXPECT_EQ(fieldsOf(database.viewModel()), fieldsOf(oneShot.appData));
    EXPECT_EQ(fieldsOf(awaited), fieldsOf(oneShot.appData));
    EXPECT_FALSE(database.isLoading());
}

QCoro::Task<void> saveBatch(SQLDatabase* database, int batch, int size) {
    QList<Summary> summaries;
    for (int i = 0; i < size; ++i)
        summaries.append(completeSummary(QStringLiteral("T%1-%2").arg(batch).arg(i)));
    co_await database->saveSummaries(std::move(summaries));
}

TEST_F(SQLDatabaseTest, ConcurrentSavesFromSeveralTasksAreAllKeptWhole) {
    constexpr int kTasks = 8;
    constexpr int kBatch = 25;
    auto database = open();
    QList<qsizetype> publishedSizes;
    QObject::connect(database.get(), &SQLDatabase::viewModelChanged, database.get(),
                     [&] { publishedSizes.append(database->viewModel().summaries.size()); });

    std::vector<QCoro::Task<void>> tasks;
    for (int t = 0; t < kTasks; ++t)
        tasks.push_back(saveBatch(database.get(), t, kBatch));
    for (auto& task : tasks)
        await(std::move(task));

    QList<qsizetype> expectedSizes;
    for (int t = 1; t <= kTasks; ++t)
        expectedSizes.append(t * kBatch);
    EXPECT_EQ(publishedSizes, expectedSizes);
    RawDatabase raw(filePath());
    EXPECT_EQ(raw.value(QStringLiteral(R"(SELECT count(*) FROM "summaries")")).toLongLong(), kTasks * kBatch);

    database.reset();
    auto reopened = open();
    const LocalAppData loaded = reopened->viewModel();
    ASSERT_EQ(loaded.summaries.size(), kTasks * kBatch);
    test::expectListedFields(loaded.summaries.value(QStringLiteral("T7-24")),
                             completeSummary(QStringLiteral("T7-24")));
    test::expectSameFields(*await(reopened->loadSummary(QStringLiteral("T7-24"))),
                           completeSummary(QStringLiteral("T7-24")));
}

} // namespace
