// The summary database against bare SQLite on the same file:
//   - loading 10,000 realistic summaries (1-2 KB of sections each) against a
//     bare SELECT * that only steps the rows and touches every column;
//   - saving one summary into that file against one bare INSERT OR REPLACE
//     committed with the same durability.
// The ratios are printed after the table.

#include "storage/sql_database.h"
#include "storage/sqlite_connection.h"
#include "storage/summary_table.h"

#include "ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <random>

using namespace kavro;

namespace {

constexpr int kSummaries = 10'000;

const char* const kWords[] = {"model",    "research", "network", "language",  "summary", "results",
                              "approach", "training", "data",    "system",    "users",   "the",
                              "of",       "and",      "a",       "to",        "in",      "is",
                              "for",      "that",     "with",    "shows",     "quickly", "across",
                              "several",  "domains",  "/",       "\"quoted\""};

QString words(std::mt19937& random, int count) {
    std::uniform_int_distribution<size_t> pick(0, std::size(kWords) - 1);
    QString text;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text += QLatin1Char(' ');
        text += QString::fromUtf8(kWords[pick(random)]);
    }
    return text;
}

// Four to seven sections of 1-2 KB in all, two source excerpts.
Summary realisticSummary(std::mt19937& random, int index) {
    std::uniform_int_distribution<int> sections(4, 7);
    std::uniform_int_distribution<int> totalWords(170, 330);
    const int count = sections(random);
    const int perSection = totalWords(random) / count;
    QList<SummaryContentPiece> content;
    for (int s = 0; s < count; ++s)
        content.append({words(random, 3), words(random, perSection)});
    const QDateTime date = QDateTime(QDate(2024, 1, 1), QTime(9, 0), QTimeZone::utc()).addSecs(index * 3600);
    return Summary(
        newSummaryIdentifier(), words(random, 6), content,
        {{index, QStringLiteral("Excerpt"), words(random, 40)}, {index + 1, {}, words(random, 30)}},
        QUrl(QStringLiteral("https://news.example.com/%1/article-%2").arg(index % 97).arg(index)),
        static_cast<SummaryType>(index % 5), date, index % 8, 800 + index % 4000, date.addDays(1),
        index % 2 == 0);
}

// The file every benchmark reads: made once per run.
struct Fixture {
    QTemporaryDir dir;
    QString path;

    Fixture() {
        path = dir.filePath(QString::fromLatin1(SQLDatabase::kFileName));
        SQLDatabase database(SQLDatabaseOptions{false, dir.path(), nullptr});
        std::mt19937 random(20240501);
        for (int batch = 0; batch < kSummaries / 1000; ++batch) {
            QList<Summary> summaries;
            for (int i = 0; i < 1000; ++i)
                summaries.append(realisticSummary(random, batch * 1000 + i));
            QCoro::waitFor(database.saveSummaries(std::move(summaries)));
        }
    }
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

void BM_BareSelect(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(fixture().path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT * FROM \"summaries\"", -1, &statement, nullptr);
        size_t bytes = 0;
        int rows = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            ++rows;
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                const void* value = sqlite3_column_blob(statement, c);
                bytes += static_cast<size_t>(sqlite3_column_bytes(statement, c)) + (value != nullptr ? 1 : 0);
            }
        }
        sqlite3_finalize(statement);
        benchmark::DoNotOptimize(bytes);
        if (rows != kSummaries)
            state.SkipWithError("wrong row count");
    }
    sqlite3_close_v2(db);
}

// Reading every row into summaries; freeing them afterwards is not timed, as
// the bare read builds nothing to free.
void BM_LoadSummaries(benchmark::State& state) {
    SqliteConnection db(fixture().path);
    for (auto _ : state) {
        std::optional<SummaryTable::LoadedSummaries> loaded;
        loaded.emplace(SummaryTable::loadSummaries(db));
        state.PauseTiming();
        if (loaded->appData.summaries.size() != kSummaries || !loaded->damagedRows.isEmpty())
            state.SkipWithError("wrong summary count");
        loaded.reset();
        state.ResumeTiming();
    }
}

// Everything from creating the database object to the loaded copy (open, schema check, load).
void BM_OpenDatabase(benchmark::State& state) {
    for (auto _ : state) {
        SQLDatabase database(SQLDatabaseOptions{false, QFileInfo(fixture().path).path(), nullptr});
        const LocalAppData data = QCoro::waitFor(database.appData());
        if (data.summaries.size() != kSummaries)
            state.SkipWithError("wrong summary count");
    }
}

void BM_BareInsertOne(benchmark::State& state) {
    std::mt19937 random(7);
    Summary summary = realisticSummary(random, 1);
    summary.setId(QStringLiteral("BENCH-BARE"));
    const QByteArray id = summary.id().toUtf8();
    const QByteArray title = summary.title().toUtf8();
    const QByteArray content = encodeJSONValue(summary.content());
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(fixture().path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(
        db,
        "INSERT OR REPLACE INTO \"summaries\" (\"id\", \"title\", \"content\", \"source\", \"date\", "
        "\"themeColor\", \"originalWordLength\", \"hasSavedEmbeddings\", \"url\", \"_summaryType\", "
        "\"userModificationDate\") VALUES (?, ?, ?, '[]', '2024-01-01T00:00:00.000', 0, 0, 0, "
        "'\"https:\\/\\/a.example\"', 0, '2024-01-01T00:00:00.000')",
        -1, &insert, nullptr);
    for (auto _ : state) {
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_bind_text(insert, 1, id.constData(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, title.constData(), static_cast<int>(title.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, content.constData(), static_cast<int>(content.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(insert) != SQLITE_DONE)
            state.SkipWithError("insert failed");
        sqlite3_reset(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "DELETE FROM \"summaries\" WHERE \"id\" = 'BENCH-BARE'", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
}

// Through the database: encoding, the worker hop, one transaction, the undo
// step and the published copy.
void BM_SaveOneSummary(benchmark::State& state) {
    SQLDatabase database(SQLDatabaseOptions{false, QFileInfo(fixture().path).path(), nullptr});
    (void)QCoro::waitFor(database.appData());
    std::mt19937 random(7);
    Summary summary = realisticSummary(random, 1);
    summary.setId(QStringLiteral("BENCH-SAVE"));
    for (auto _ : state)
        QCoro::waitFor(database.saveSummaries({summary}));
    QCoro::waitFor(database.deleteSummaries({summary.id()}));
}

// Repeated, so that the ratios can compare the fastest runs: other work on a
// shared machine only ever makes a run slower.
constexpr int kRepetitions = 5;
BENCHMARK(BM_BareSelect)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(BM_LoadSummaries)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(BM_OpenDatabase)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(BM_BareInsertOne)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(BM_SaveOneSummary)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    (void)fixture();
    bench::RatioReporter reporter({
        {"load of 10,000 summaries / bare SELECT *", "BM_LoadSummaries", "BM_BareSelect", 2.0},
        {"open + load / bare SELECT *", "BM_OpenDatabase", "BM_BareSelect"},
        {"save of one summary / bare INSERT OR REPLACE", "BM_SaveOneSummary", "BM_BareInsertOne"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
