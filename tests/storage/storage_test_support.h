#pragma once

// Helpers of the storage tests: summaries with every field set, and a direct
// SQLite handle on a file, independent of the code under test.

#include "storage/summary.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <gtest/gtest.h>

#include <ostream>

struct sqlite3;

namespace kavro {

void PrintTo(const Summary& summary, std::ostream* out);

namespace test {

// A summary with every field set from `id` (two content pieces, one source piece).
[[nodiscard]] Summary completeSummary(const QString& id, const QString& title = QStringLiteral("A title"));

// Compares every field, not just id and modification date.
void expectSameFields(const Summary& actual, const Summary& expected);
// `listed` is `whole` as the lists hold it: every field but the body, and the
// body's preview.
void expectListedFields(const Summary& listed, const Summary& whole);

// Every summary of `data` as its JSON text, by id (each under its own id).
[[nodiscard]] QMap<QString, QString> fieldsOf(const LocalAppData& data);

// A plain connection to a database file, for arranging and inspecting rows.
class RawDatabase final {
public:
    explicit RawDatabase(const QString& path);
    ~RawDatabase();
    RawDatabase(const RawDatabase&) = delete;
    RawDatabase& operator=(const RawDatabase&) = delete;

    void exec(const QString& sql);
    // Every row of a query, each value as SQLite gives it (text, integer, blob, null).
    [[nodiscard]] QList<QVariantList> rows(const QString& sql, const QVariantList& parameters = {});
    [[nodiscard]] QVariant value(const QString& sql, const QVariantList& parameters = {});
    // Every row of "summaries" as "name=typeof:value|..." by id, for exact comparisons.
    [[nodiscard]] QMap<QString, QString> snapshot();

private:
    sqlite3* m_db = nullptr;
};

} // namespace test
} // namespace kavro
