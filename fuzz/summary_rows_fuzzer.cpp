// Row reading and row recovery on a real SQLite table: an intact row is
// damaged column by column with any values of any storage class; a row that
// does not read is either rebuilt and written back so that it reads next
// time as what recovery returned, or left exactly as it was. The other row
// and the number of rows never change.

#include "fuzz_support.h"

#include "foundation/clock.h"
#include "storage/sqlite_connection.h"
#include "storage/summary_row.h"
#include "storage/summary_table.h"

#include <QDate>
#include <QTimeZone>

#include <optional>

#include <sqlite3.h>

using namespace kavro;
using namespace kavro::fuzz;

namespace {

Summary intact(const QString& id) {
    return Summary(id, QStringLiteral("Title ") + id,
                   {{QStringLiteral("Key points"), QStringLiteral("First")}},
                   {{42, QStringLiteral("Speaker 1"), QStringLiteral("Said something")}},
                   QUrl(QStringLiteral("https://example.com/a/") + id), SummaryType::pdf,
                   QDateTime(QDate(2024, 5, 1), QTime(13, 45, 30, 250), QTimeZone::utc()), 3, 1200,
                   QDateTime(QDate(2024, 5, 2), QTime(8, 0, 0, 5), QTimeZone::utc()), true);
}

// Every cell of a row as storage class and bytes.
QByteArray rawRow(SqliteConnection& db, qint64 rowId) {
    auto select = db.prepare(R"(SELECT * FROM "summaries" WHERE rowid = ?)");
    select.bindInt64(1, rowId);
    if (!select.step())
        return "missing";
    QByteArray row;
    for (int i = 0; i < select.columnCount(); ++i) {
        const int type = select.columnType(i);
        row += QByteArray::number(type) + ':';
        if (type == SQLITE_INTEGER)
            row += QByteArray::number(select.columnInt64(i));
        else if (type == SQLITE_FLOAT)
            row += QByteArray::number(select.columnDouble(i), 'g', 17);
        else if (type == SQLITE_TEXT)
            row += select.columnText(i).toByteArray().toHex();
        else if (type == SQLITE_BLOB)
            row += select.columnBlob(i).toByteArray().toHex();
        row += '|';
    }
    return row;
}

qint64 rowCount(SqliteConnection& db) {
    auto count = db.prepare(R"(SELECT count(*) FROM "summaries")");
    (void)count.step();
    return count.columnInt64(0);
}

qint64 rowIdOf(SqliteConnection& db, const QString& id) {
    auto select = db.prepare(R"(SELECT rowid FROM "summaries" WHERE "id" = ?)");
    select.bindText(1, id);
    return select.step() ? select.columnInt64(0) : -1;
}

// Sets one column of the row to a value of the storage class the input picks.
void damage(SqliteConnection& db, qint64 rowId, FuzzInput& input) {
    const int column = input.integer(0, SummaryRow::kColumnCount - 1);
    const int type = input.integer(0, 3);
    const QByteArray value = input.field();
    auto update =
        db.prepare(QStringLiteral(R"(UPDATE "summaries" SET "%1" = ? WHERE rowid = ?)")
                       .arg(QLatin1String(SummaryRow::kColumnNames[static_cast<std::size_t>(column)]))
                       .toStdString());
    switch (type) {
    case 0: {
        qint64 number = 0;
        for (const char c : value.left(8))
            number = (number << 8) | static_cast<unsigned char>(c);
        update.bindInt64(1, number);
        break;
    }
    case 1:
        // Any bytes as text, valid UTF-8 or not.
        update.bindUtf8Text(1, value);
        break;
    case 2:
        update.bindBlob(1, value);
        break;
    default:
        update.bindText(1, QString::fromUtf8(value));
        break;
    }
    update.bindInt64(2, rowId);
    try {
        update.run();
    } catch (const SQLiteError&) {
        // A constraint refused it (the id of the other row): the row stays as it was.
    }
}

} // namespace

KAVRO_FUZZ_QUIET_INITIALIZER

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    SqliteConnection db{QString()};
    SummaryTable::createTable(db);
    {
        SummaryTable::RowWriter writer(db);
        writer.persist(QStringLiteral("OTHER"), intact(QStringLiteral("OTHER")));
        writer.persist(QStringLiteral("DAMAGED"), intact(QStringLiteral("DAMAGED")));
    }
    const qint64 other = rowIdOf(db, QStringLiteral("OTHER"));
    const qint64 damaged = rowIdOf(db, QStringLiteral("DAMAGED"));
    for (int count = input.integer(1, 4); count > 0 && !input.empty(); --count)
        damage(db, damaged, input);

    const QByteArray otherBefore = rawRow(db, other);
    const QByteArray damagedBefore = rawRow(db, damaged);
    const SummaryTable::LoadedSummaries loaded = SummaryTable::loadSummaries(db);
    fuzzCheck(loaded.appData.summaries.size() + loaded.damagedRows.size() == 2, "every row is read or listed",
              damagedBefore);

    ManualClock clock;
    SummaryTable::RecoveryDates dates(clock);
    for (const qint64 rowId : loaded.damagedRows) {
        fuzzCheck(rowId == damaged, "only the damaged row is listed", damagedBefore);
        try {
            const Summary recovered = SummaryTable::recoverRow(db, rowId, dates);
            const SummaryTable::LoadedSummaries again = SummaryTable::loadSummaries(db);
            fuzzCheck(again.damagedRows.isEmpty(), "a recovered row reads next time", damagedBefore);
            fuzzCheck(again.appData.summaries.contains(recovered.id()),
                      "the recovered row is there by its id", damagedBefore);
            // The table is read listed (without the sections); opening the summary reads it whole.
            fuzzCheck(encodeJSONValue(again.appData.summaries.value(recovered.id())) ==
                          encodeJSONValue(recovered.listed()),
                      "the row is listed as what recovery returned", damagedBefore);
            const std::optional<Summary> opened = SummaryTable::loadSummary(db, recovered.id(), dates);
            fuzzCheck(opened && encodeJSONValue(*opened) == encodeJSONValue(recovered),
                      "the row reads whole as what recovery returned", damagedBefore);
        } catch (const Error&) {
            fuzzCheck(rawRow(db, damaged) == damagedBefore, "a row that cannot be rebuilt is left alone",
                      damagedBefore);
        }
    }
    fuzzCheck(rowCount(db) == 2, "no row is added or lost", damagedBefore);
    fuzzCheck(rawRow(db, other) == otherBefore, "the other row is untouched", damagedBefore);
    return 0;
}
