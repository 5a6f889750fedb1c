// Repair of rows that no longer read: whatever still reads is kept, the rest
// is replaced, and the row is written back in the current form.

#include "storage/summary_table.h"

#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/maker_contacts.h"
#include "storage/date_text.h"
#include "storage/sqlite_connection.h"
#include "storage/storage_texts.h"
#include "storage/summary_row.h"

#include <sqlite3.h>

namespace kavro::SummaryTable {

namespace {

using SummaryRow::Cell;
using SummaryRow::Cells;
namespace Column = SummaryRow;

constexpr char kSelectRow[] = R"(SELECT rowid, * FROM "summaries" WHERE rowid = ?)";
constexpr char kUpdateStatement[] =
    R"(UPDATE "summaries" SET "id" = ?, "title" = ?, "content" = ?, "source" = ?, "date" = ?, "themeColor" = ?, )"
    R"("originalWordLength" = ?, "hasSavedEmbeddings" = ?, "url" = ?, "_summaryType" = ?, )"
    R"("userModificationDate" = ? WHERE rowid = ?)";
constexpr int kRecoveryLogLevel = LogLevel::kLifecycle;

// Pieces as JSON text (the form rows are written in) first, then as the BLOB list envelope.
template <typename Piece>
std::optional<QList<Piece>> pieces(const Cell& cell) {
    if (cell.type == SQLITE_TEXT || cell.type == SQLITE_BLOB) {
        try {
            return decodeJSON<QList<Piece>>(cell.bytes);
        } catch (const JsonDecodingError&) {
        }
    }
    if (cell.type == SQLITE_BLOB)
        return DataExpressible<QList<Piece>>::tryDecode(cell.bytes);
    return std::nullopt;
}

std::optional<QString> text(const Cell& cell) {
    if (cell.type != SQLITE_TEXT)
        return std::nullopt;
    return QString::fromUtf8(cell.bytes.data(), cell.bytes.size());
}

std::optional<qint64> integer(const Cell& cell) {
    if (cell.type != SQLITE_INTEGER)
        return std::nullopt;
    return cell.integer;
}

std::optional<QDateTime> dateTime(const Cell& cell) {
    if (cell.type != SQLITE_TEXT)
        return std::nullopt;
    return parseDateText(cell.bytes);
}

// The url as the JSON string rows are written with, else plain text that is a whole address.
std::optional<QUrl> url(const Cell& cell) {
    if (cell.type != SQLITE_TEXT || cell.bytes.isEmpty())
        return std::nullopt;
    try {
        JsonStreamReader reader(cell.bytes);
        QUrl value = readUrl(reader);
        reader.finish();
        return value;
    } catch (const JsonDecodingError&) {
    }
    QUrl value(QString::fromUtf8(cell.bytes.data(), cell.bytes.size()), QUrl::StrictMode);
    if (!value.isValid() || value.scheme().isEmpty())
        return std::nullopt;
    return value;
}

} // namespace

QDateTime RecoveryDates::date() {
    if (!m_date)
        m_date = m_clock.now();
    return *m_date;
}

QDateTime RecoveryDates::modificationDate() {
    if (!m_modificationDate)
        m_modificationDate = m_clock.now();
    return *m_modificationDate;
}

SummaryContentPiece recoveredContentPiece() {
    const QString address = QString::fromLatin1(MakerContacts::kSupportMailAddress);
    return {QString::fromUtf8(StorageTexts::kRecoveredPieceHeader),
            QString::fromUtf8(StorageTexts::kRecoveredPieceContentStart) +
                QStringLiteral("[%1](mailto:%1).").arg(address)};
}

QUrl recoveredUrl() {
    return QUrl(QString::fromLatin1(MakerContacts::kWebsite));
}

Summary recoverRow(SqliteConnection& db, qint64 rowId, RecoveryDates& dates) {
    std::optional<Summary> rebuilt;
    {
        auto row = db.prepare(kSelectRow);
        row.bindInt64(1, rowId);
        if (!row.step())
            throw RowDecodingError(QStringLiteral("Row %1 no longer exists").arg(rowId));
        KLOG(kRecoveryLogLevel, StorageTexts::kRecoveringRow, SummaryRow::describe(row));

        const Cells cells = SummaryRow::cellsOf(row, SummaryRow::columnIndexes(row));
        auto id = text(cells[Column::id]);
        if (!id)
            throw RowDecodingError(
                QStringLiteral("Row %1 has no readable id and cannot be rebuilt").arg(rowId));
        // Text that is not UTF-8 reads as U+FFFD, as another such row's might:
        // the row gets an id of its own, under which nothing was embedded yet.
        const bool freshId = !SummaryRow::exactText(cells[Column::id].bytes);
        if (freshId)
            id = newSummaryIdentifier();
        const SummaryContentPiece lost = recoveredContentPiece();
        auto content = pieces<SummaryContentPiece>(cells[Column::content]);
        auto source = pieces<SummarySourcePiece>(cells[Column::source]);
        const auto date = dateTime(cells[Column::date]);
        const auto modificationDate = dateTime(cells[Column::userModificationDate]);

        rebuilt.emplace(std::move(*id),
                        text(cells[Column::title]).value_or(QString::fromUtf8(StorageTexts::kRecoveredTitle)),
                        content ? std::move(*content) : QList<SummaryContentPiece>{lost},
                        source ? std::move(*source)
                               : QList<SummarySourcePiece>{{0, lost.header, lost.content}},
                        url(cells[Column::url]).value_or(recoveredUrl()), SummaryType::article,
                        date ? *date : dates.date(), integer(cells[Column::themeColor]).value_or(0),
                        integer(cells[Column::originalWordLength]).value_or(0),
                        modificationDate ? *modificationDate : dates.modificationDate(),
                        !freshId && integer(cells[Column::hasSavedEmbeddings]).value_or(0) != 0);
        // The raw kind is kept as it is, in range or not: it never keeps a row from reading.
        rebuilt->setRawSummaryType(integer(cells[Column::summaryType]).value_or(0));
    }

    // By rowid: the stored id may be bytes that are not UTF-8, which the
    // rebuilt id (read as text) no longer matches.
    auto update = db.prepare(kUpdateStatement);
    SummaryRow::bind(update, *rebuilt);
    update.bindInt64(12, rowId);
    update.run();
    if (const int changed = sqlite3_changes(db.handle()); changed != 1)
        throw RowDecodingError(
            QStringLiteral("Row %1 could not be written back (%2 rows changed)").arg(rowId).arg(changed));
    KLOG(kRecoveryLogLevel, StorageTexts::kRecoveredRow);
    return *rebuilt;
}

} // namespace kavro::SummaryTable
