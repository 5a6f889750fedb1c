#include "storage_test_support.h"

#include "storage/date_text.h"

#include <sqlite3.h>

#include <QFile>
#include <QTimeZone>

namespace kavro {

void PrintTo(const Summary& summary, std::ostream* out) {
    *out << "Summary(" << summary.id().toStdString() << ", " << summary.title().toStdString() << ", "
         << formatDateText(summary.userModificationDate()).toStdString() << ")";
}

namespace test {

QMap<QString, QString> fieldsOf(const LocalAppData& data) {
    QMap<QString, QString> fields;
    for (auto it = data.summaries.cbegin(); it != data.summaries.cend(); ++it) {
        EXPECT_EQ(it.key(), it->id());
        fields.insert(it.key(), QString::fromUtf8(encodeJSONValue(*it)));
    }
    return fields;
}

Summary completeSummary(const QString& id, const QString& title) {
    return Summary(
        id, title,
        {{QStringLiteral("Key points"), QStringLiteral("First of ") + id},
         {QStringLiteral("Details"), QStringLiteral("More about \"") + title + QStringLiteral("\"")}},
        {{42, QStringLiteral("Speaker 1"), QStringLiteral("Said something / else")}},
        QUrl(QStringLiteral("https://example.com/articles/") + id.toLower()), SummaryType::pdf,
        QDateTime(QDate(2024, 5, 1), QTime(13, 45, 30, 250), QTimeZone::utc()), 3, 1200,
        QDateTime(QDate(2024, 5, 2), QTime(8, 0, 0, 5), QTimeZone::utc()), true);
}

void expectSameFields(const Summary& actual, const Summary& expected) {
    EXPECT_EQ(actual.id(), expected.id());
    EXPECT_EQ(actual.title(), expected.title());
    EXPECT_EQ(actual.content(), expected.content()) << actual.id().toStdString();
    EXPECT_EQ(actual.source(), expected.source()) << actual.id().toStdString();
    EXPECT_EQ(actual.date(), expected.date());
    EXPECT_EQ(actual.themeColor(), expected.themeColor());
    EXPECT_EQ(actual.originalWordLength(), expected.originalWordLength());
    EXPECT_EQ(actual.hasSavedEmbeddings(), expected.hasSavedEmbeddings());
    EXPECT_EQ(actual.url(), expected.url());
    EXPECT_EQ(actual.rawSummaryType(), expected.rawSummaryType());
    EXPECT_EQ(actual.userModificationDate(), expected.userModificationDate());
}

void expectListedFields(const Summary& listed, const Summary& whole) {
    EXPECT_FALSE(listed.hasBody()) << listed.id().toStdString();
    Summary expected = whole.listed();
    Summary actual = listed;
    EXPECT_EQ(actual.preview(), expected.preview()) << listed.id().toStdString();
    // The rest as whole summaries without sections.
    actual.setBody({}, {});
    expected.setBody({}, {});
    expectSameFields(actual, expected);
}

RawDatabase::RawDatabase(const QString& path) {
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK)
        ADD_FAILURE() << "cannot open " << path.toStdString();
    sqlite3_busy_timeout(m_db, 5000);
}

RawDatabase::~RawDatabase() {
    sqlite3_close_v2(m_db);
}

void RawDatabase::exec(const QString& sql) {
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        ADD_FAILURE() << sql.toStdString() << ": " << (error != nullptr ? error : "?");
        sqlite3_free(error);
    }
}

QList<QVariantList> RawDatabase::rows(const QString& sql, const QVariantList& parameters) {
    QList<QVariantList> result;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sql.toStdString() << ": " << sqlite3_errmsg(m_db);
        return result;
    }
    for (int i = 0; i < parameters.size(); ++i) {
        const QVariant& parameter = parameters[i];
        if (parameter.typeId() == QMetaType::QByteArray) {
            const QByteArray bytes = parameter.toByteArray();
            sqlite3_bind_blob(statement, i + 1, bytes.constData(), static_cast<int>(bytes.size()),
                              SQLITE_TRANSIENT);
        } else if (parameter.typeId() == QMetaType::LongLong || parameter.typeId() == QMetaType::Int) {
            sqlite3_bind_int64(statement, i + 1, parameter.toLongLong());
        } else if (parameter.isNull()) {
            sqlite3_bind_null(statement, i + 1);
        } else {
            const QByteArray text = parameter.toString().toUtf8();
            sqlite3_bind_text(statement, i + 1, text.constData(), static_cast<int>(text.size()),
                              SQLITE_TRANSIENT);
        }
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
        QVariantList row;
        for (int c = 0; c < sqlite3_column_count(statement); ++c) {
            switch (sqlite3_column_type(statement, c)) {
            case SQLITE_INTEGER:
                row.append(QVariant::fromValue<qint64>(sqlite3_column_int64(statement, c)));
                break;
            case SQLITE_FLOAT:
                row.append(sqlite3_column_double(statement, c));
                break;
            case SQLITE_TEXT:
                row.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, c)),
                                             sqlite3_column_bytes(statement, c)));
                break;
            case SQLITE_BLOB:
                row.append(QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, c)),
                                      sqlite3_column_bytes(statement, c)));
                break;
            default:
                row.append(QVariant());
            }
        }
        result.append(row);
    }
    sqlite3_finalize(statement);
    return result;
}

QVariant RawDatabase::value(const QString& sql, const QVariantList& parameters) {
    const auto result = rows(sql, parameters);
    if (result.isEmpty() || result.front().isEmpty())
        return {};
    return result.front().front();
}

QMap<QString, QString> RawDatabase::snapshot() {
    QMap<QString, QString> rowsById;
    const QStringList columns = {"id",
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
    QStringList selected;
    for (const QString& column : columns)
        selected << QStringLiteral("'%1=' || typeof(\"%1\") || ':' || quote(\"%1\")").arg(column);
    for (const QVariantList& row : rows(QStringLiteral("SELECT \"id\", %1 FROM \"summaries\"")
                                            .arg(selected.join(QStringLiteral(" || '|' || ")))))
        rowsById.insert(row[0].toString(), row[1].toString());
    return rowsById;
}

} // namespace test
} // namespace kavro
