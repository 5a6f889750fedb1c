#include "storage/summary_row.h"

#include "storage/date_text.h"
#include "storage/sqlite_connection.h"
#include "storage/summary_table.h"

#include <sqlite3.h>

#include <QStringList>

namespace kavro::SummaryRow {

const std::array<const char*, kColumnCount> kColumnNames = {"id",
                                                            "title",
                                                            "content",
                                                            "source",
                                                            "url",
                                                            "date",
                                                            "themeColor",
                                                            "_summaryType",
                                                            "originalWordLength",
                                                            "userModificationDate",
                                                            "hasSavedEmbeddings"};

namespace {

constexpr qsizetype kLoggedTextLimit = 160;

const char* storageClassName(int type) {
    switch (type) {
    case SQLITE_INTEGER:
        return "an integer";
    case SQLITE_FLOAT:
        return "a real number";
    case SQLITE_TEXT:
        return "text";
    case SQLITE_BLOB:
        return "a blob";
    default:
        return "null";
    }
}

[[noreturn]] void rowError(Column column, const QString& problem) {
    throw RowDecodingError(
        QStringLiteral("Column \"%1\" %2").arg(QString::fromLatin1(kColumnNames[column]), problem));
}

const Cell& expect(const Cells& cells, Column column, int type) {
    const Cell& cell = cells[column];
    if (cell.type == kMissing)
        rowError(column, QStringLiteral("is missing"));
    if (cell.type != type)
        rowError(column, QStringLiteral("holds %1, not %2")
                             .arg(QString::fromLatin1(storageClassName(cell.type)),
                                  QString::fromLatin1(storageClassName(type))));
    return cell;
}

QString string(const Cells& cells, Column column) {
    const QByteArrayView text = expect(cells, column, SQLITE_TEXT).bytes;
    return QString::fromUtf8(text.data(), text.size());
}

QString identifier(const Cells& cells) {
    std::optional<QString> value = exactText(expect(cells, Column::id, SQLITE_TEXT).bytes);
    if (!value)
        rowError(Column::id, QStringLiteral("is not valid UTF-8"));
    return std::move(*value);
}

qint64 integer(const Cells& cells, Column column) {
    return expect(cells, column, SQLITE_INTEGER).integer;
}

template <JsonCodable T>
T json(const Cells& cells, Column column) {
    try {
        return decodeJSON<T>(expect(cells, column, SQLITE_TEXT).bytes);
    } catch (const JsonDecodingError& error) {
        rowError(column, error.message());
    }
}

QUrl urlValue(const Cells& cells) {
    try {
        JsonStreamReader reader(expect(cells, Column::url, SQLITE_TEXT).bytes);
        QUrl value = readUrl(reader);
        reader.finish();
        return value;
    } catch (const JsonDecodingError& error) {
        rowError(Column::url, error.message());
    }
}

QDateTime dateTime(const Cells& cells, Column column) {
    auto value = parseDateText(expect(cells, column, SQLITE_TEXT).bytes);
    if (!value)
        rowError(column, QStringLiteral("holds no date"));
    return *value;
}

// The preview of the stored sections: the pieces within the preview's length
// are read whole (and cut, Summary::previewOf), the rest only checked to be JSON.
QList<SummaryContentPiece> previewValue(const Cells& cells) {
    try {
        JsonStreamReader reader(expect(cells, Column::content, SQLITE_TEXT).bytes);
        QList<SummaryContentPiece> pieces;
        qsizetype read = 0;
        reader.beginArray();
        while (reader.hasNextElement()) {
            if (read >= Summary::kPreviewCharacters) {
                reader.skipValue();
                continue;
            }
            SummaryContentPiece piece = JsonCodec<SummaryContentPiece>::read(reader);
            read += piece.content.size();
            pieces.append(std::move(piece));
        }
        reader.finish();
        return Summary::previewOf(pieces);
    } catch (const JsonDecodingError& error) {
        rowError(Column::content, error.message());
    }
}

QString shortened(QString text) {
    if (text.size() > kLoggedTextLimit) {
        text.truncate(kLoggedTextLimit);
        text += QStringLiteral("…");
    }
    return text;
}

QByteArray urlJson(const QUrl& value) {
    JsonStreamWriter writer;
    writeUrl(writer, value);
    return writer.take();
}

} // namespace

ColumnIndexes columnIndexes(const SqliteStatement& statement) {
    ColumnIndexes indexes;
    indexes.fill(kMissing);
    for (int index = 0; index < statement.columnCount(); ++index) {
        const QString name = statement.columnName(index);
        for (int column = 0; column < kColumnCount; ++column) {
            if (name == QLatin1String(kColumnNames[column]))
                indexes[column] = index;
        }
    }
    return indexes;
}

Cells cellsOf(const SqliteStatement& statement, const ColumnIndexes& indexes) {
    Cells cells;
    for (int column = 0; column < kColumnCount; ++column) {
        const int index = indexes[column];
        if (index == kMissing)
            continue;
        Cell& cell = cells[column];
        cell.type = statement.columnType(index);
        if (cell.type == SQLITE_TEXT)
            cell.bytes = statement.columnText(index);
        else if (cell.type == SQLITE_BLOB)
            cell.bytes = statement.columnBlob(index);
        else if (cell.type == SQLITE_INTEGER)
            cell.integer = statement.columnInt64(index);
    }
    return cells;
}

std::optional<QString> exactText(QByteArrayView bytes) {
    QString text = QString::fromUtf8(bytes.data(), bytes.size());
    if (text.toUtf8() != bytes)
        return std::nullopt;
    return text;
}

Summary decode(const Cells& cells) {
    Summary summary(identifier(cells), string(cells, title), json<QList<SummaryContentPiece>>(cells, content),
                    json<QList<SummarySourcePiece>>(cells, source), urlValue(cells), SummaryType::article,
                    dateTime(cells, date), integer(cells, themeColor), integer(cells, originalWordLength),
                    dateTime(cells, userModificationDate), integer(cells, hasSavedEmbeddings) != 0);
    summary.setRawSummaryType(integer(cells, summaryType));
    return summary;
}

Summary decodeListed(const Cells& cells) {
    Summary summary(identifier(cells), string(cells, title), {}, {}, urlValue(cells), SummaryType::article,
                    dateTime(cells, date), integer(cells, themeColor), integer(cells, originalWordLength),
                    dateTime(cells, userModificationDate), integer(cells, hasSavedEmbeddings) != 0);
    summary.setRawSummaryType(integer(cells, summaryType));
    summary.setListed(previewValue(cells));
    return summary;
}

void bindListedFields(SqliteStatement& statement, const Summary& summary) {
    statement.bindText(1, summary.title());
    statement.bindUtf8Text(2, formatDateText(summary.date()));
    statement.bindInt64(3, summary.themeColor());
    statement.bindInt64(4, summary.originalWordLength());
    statement.bindInt64(5, summary.hasSavedEmbeddings() ? 1 : 0);
    statement.bindUtf8Text(6, urlJson(summary.url()));
    statement.bindInt64(7, summary.rawSummaryType());
    statement.bindUtf8Text(8, formatDateText(summary.userModificationDate()));
    statement.bindText(9, summary.id());
}

void bind(SqliteStatement& statement, const Summary& summary) {
    statement.bindText(1, summary.id());
    statement.bindText(2, summary.title());
    statement.bindUtf8Text(3, encodeJSONValue(summary.content()));
    statement.bindUtf8Text(4, encodeJSONValue(summary.source()));
    statement.bindUtf8Text(5, formatDateText(summary.date()));
    statement.bindInt64(6, summary.themeColor());
    statement.bindInt64(7, summary.originalWordLength());
    statement.bindInt64(8, summary.hasSavedEmbeddings() ? 1 : 0);
    statement.bindUtf8Text(9, urlJson(summary.url()));
    statement.bindInt64(10, summary.rawSummaryType());
    statement.bindUtf8Text(11, formatDateText(summary.userModificationDate()));
}

QString describe(const SqliteStatement& statement) {
    QStringList parts;
    for (int index = 0; index < statement.columnCount(); ++index) {
        const QString name = statement.columnName(index);
        if (name == QLatin1String("rowid"))
            continue;
        QString value;
        switch (statement.columnType(index)) {
        case SQLITE_INTEGER:
            value = QString::number(statement.columnInt64(index));
            break;
        case SQLITE_FLOAT:
            value = QString::number(statement.columnDouble(index));
            break;
        case SQLITE_TEXT: {
            const QByteArrayView text = statement.columnText(index);
            value =
                QLatin1Char('"') + shortened(QString::fromUtf8(text.data(), text.size())) + QLatin1Char('"');
            break;
        }
        case SQLITE_BLOB:
            value = QStringLiteral("<%1 bytes>").arg(statement.columnBlob(index).size());
            break;
        default:
            value = QStringLiteral("NULL");
        }
        parts.append(name + QStringLiteral(": ") + value);
    }
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace kavro::SummaryRow
