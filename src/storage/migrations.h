#pragma once

// Upgrades of older summary files, keyed on SQLite's user version; a new file
// is created with the current schema and passes both as skipped.
//
//   version 2: the column "lastKnownRecordData" is dropped.
//   version 3: the column "pieces" becomes "content" and "source" is added,
//              holding '[]' in every older row.
//
// Each upgrade runs in one transaction together with the new version number,
// so a file is never left half-upgraded. Both throw SQLiteError.

namespace kavro {

class SqliteConnection;

namespace Migrations {

inline constexpr int kCurrentVersion = 3;

void removeLastKnownRecordData(SqliteConnection& db);
void transcriptMigration(SqliteConnection& db);
// Both, in order.
void run(SqliteConnection& db);

} // namespace Migrations

} // namespace kavro
