#include "storage/migrations.h"

#include "foundation/log.h"
#include "storage/sqlite_connection.h"
#include "storage/storage_texts.h"

namespace kavro::Migrations {

namespace {

constexpr int kRecordMigrationVersion = 2;
constexpr int kTranscriptMigrationVersion = 3;
constexpr int kMigrationLogLevel = LogLevel::kLifecycle;

// A version that cannot be read is below every migration's number.
bool isAtLeast(SqliteConnection& db, int version) {
    const auto current = db.userVersion();
    return current && *current >= version;
}

} // namespace

void removeLastKnownRecordData(SqliteConnection& db) {
    if (isAtLeast(db, kRecordMigrationVersion)) {
        KLOG(kMigrationLogLevel, StorageTexts::kSkippingRecordMigration);
        return;
    }
    if (!db.columnNames(QStringLiteral("summaries")).contains(QStringLiteral("lastKnownRecordData"))) {
        KLOG(kMigrationLogLevel, StorageTexts::kSkippingRecordMigration);
        db.setUserVersion(kRecordMigrationVersion);
        return;
    }
    SqliteTransaction transaction(db);
    db.execute(R"(ALTER TABLE "summaries" DROP COLUMN "lastKnownRecordData")");
    db.setUserVersion(kRecordMigrationVersion);
    transaction.commit();
    KLOG(kMigrationLogLevel, StorageTexts::kCompletedRecordMigration);
}

void transcriptMigration(SqliteConnection& db) {
    if (isAtLeast(db, kTranscriptMigrationVersion)) {
        KLOG(kMigrationLogLevel, StorageTexts::kSkippingTranscriptMigration);
        return;
    }
    if (db.columnNames(QStringLiteral("summaries")).contains(QStringLiteral("source"))) {
        KLOG(kMigrationLogLevel, StorageTexts::kSkippingTranscriptMigration);
        db.setUserVersion(kTranscriptMigrationVersion);
        return;
    }
    SqliteTransaction transaction(db);
    db.execute(R"(ALTER TABLE "summaries" RENAME COLUMN "pieces" TO "content")");
    db.execute(R"(ALTER TABLE "summaries" ADD COLUMN "source" TEXT NOT NULL DEFAULT '[]')");
    db.setUserVersion(kTranscriptMigrationVersion);
    transaction.commit();
    KLOG(kMigrationLogLevel, StorageTexts::kCompletedTranscriptMigration);
}

void run(SqliteConnection& db) {
    removeLastKnownRecordData(db);
    transcriptMigration(db);
}

} // namespace kavro::Migrations
