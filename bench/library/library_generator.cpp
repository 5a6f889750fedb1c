#include "library_generator.h"

#include "stand_in_model.h"

#include "storage/data_expressible_value.h"
#include "storage/magnitude_database.h"
#include "storage/migrations.h"
#include "storage/sql_database.h"
#include "storage/sqlite_connection.h"
#include "storage/summary_table.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <QtConcurrent/QtConcurrentMap>

#include <sqlite3.h>

#include <cstdio>
#include <numeric>

namespace kavro::bench {

namespace {

constexpr int kPieces = 10;
constexpr int kPieceCharacters = 480;
constexpr int kSummariesPerBatch = 256;
constexpr char kMarkerFile[] = "library.json";
// Libraries whose embeddings were made another way are built again.
constexpr int kEmbeddingsKind = 2;

const char* const kWords[] = {"harbour",  "ferry",   "lighthouse", "tide",   "mackerel", "quay",
                              "lifeboat", "saffron", "meeting",    "plan",   "budget",   "crew",
                              "engine",   "signal",  "weather",    "north",  "report",   "schedule",
                              "cargo",    "anchor",  "storm",      "market", "review",   "design",
                              "quarter",  "figures", "council",    "river"};
constexpr int kWordCount = static_cast<int>(sizeof(kWords) / sizeof(kWords[0]));

QString words(std::mt19937& random, int characters) {
    QString text;
    std::uniform_int_distribution<int> pick(0, kWordCount - 1);
    while (text.size() < characters)
        text += QString::fromLatin1(kWords[pick(random)]) + QLatin1Char(' ');
    return text.trimmed();
}

QString identifier(int index) {
    static const QUuid space = QUuid::fromString(QStringLiteral("{6c1d2a4e-0b7f-4c3a-9d5e-2f8a1b3c4d5e}"));
    return QUuid::createUuidV5(space, QString::number(index)).toString(QUuid::WithoutBraces).toUpper();
}

Summary summaryWith(const QString& id, const QDateTime& date, int seed) {
    std::mt19937 random(static_cast<unsigned>(seed));
    QList<SummaryContentPiece> content;
    for (int piece = 0; piece < kPieces; ++piece)
        content.append({QStringLiteral("Section %1").arg(piece + 1), words(random, kPieceCharacters)});
    Summary summary(id, words(random, 24), content, {{0, QStringLiteral("Page"), words(random, 300)}},
                    QUrl(QStringLiteral("https://example.com/articles/%1").arg(seed)),
                    static_cast<SummaryType>(seed % 5), date, seed % 5, 500 + (seed * 37) % 5000, date, true);
    return summary;
}

// The texts the vector store keeps of a summary: its markdown text in chunks of 512.
QStringList passagesOf(const Summary& summary) {
    const QString text = summary.markdownText();
    QStringList passages;
    for (qsizetype at = 0; at < text.size() && passages.size() < kPieces; at += 512)
        passages.append(text.mid(at, 512));
    return passages;
}

struct PreparedSummary {
    Summary summary;
    QStringList passages;
    QList<QByteArray> embeddings;
};

PreparedSummary prepare(int index, const QDateTime& now) {
    PreparedSummary prepared;
    prepared.summary = librarySummary(index, now);
    prepared.passages = passagesOf(prepared.summary);
    SummaryParts parts = librarySummaryParts(index);
    for (qsizetype i = 0; i < prepared.passages.size(); ++i) {
        const std::vector<float> vector = nextPassage(parts);
        prepared.embeddings.append(encodeJSONValue(QList<float>(vector.cbegin(), vector.cend())));
    }
    return prepared;
}

double seconds(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

} // namespace

Summary librarySummary(int index, const QDateTime& now) {
    return summaryWith(identifier(index), now.addSecs(-2LL * 3600 * index), index);
}

Summary newLibrarySummary(const QDateTime& date, int seed) {
    return summaryWith(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), date, 1'000'000 + seed);
}

bool ensureLibrary(const QString& folder, int size) {
    const QDir dir(folder);
    {
        QFile marker(dir.filePath(QString::fromLatin1(kMarkerFile)));
        const QJsonObject built = marker.open(QIODevice::ReadOnly)
                                      ? QJsonDocument::fromJson(marker.readAll()).object()
                                      : QJsonObject();
        if (built.value(QStringLiteral("size")).toInt() == size &&
            built.value(QStringLiteral("embeddings")).toInt() == kEmbeddingsKind)
            return true;
    }
    if (dir.exists() && !QDir(folder).removeRecursively())
        return false;
    if (!QDir().mkpath(folder))
        return false;
    std::printf("building a library of %d summaries in %s\n", size, qPrintable(folder));
    std::fflush(stdout);
    QElapsedTimer timer;
    timer.start();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    {
        // The engine creates its tables and its cache folder.
        const MagnitudeDatabase engine(kWidth, folder);
    }
    SqliteConnection summaries(dir.filePath(QString::fromLatin1(SQLDatabase::kFileName)));
    summaries.execute("PRAGMA journal_mode = WAL");
    SummaryTable::createTable(summaries);
    summaries.setUserVersion(Migrations::kCurrentVersion);
    SqliteConnection vectors(dir.filePath(QString::fromLatin1(MagnitudeDatabase::kDatabaseFileName)));
    vectors.execute("PRAGMA synchronous = OFF");
    SummaryTable::RowWriter rows(summaries);
    auto collection = vectors.prepare(R"(INSERT INTO "collections" ("name") VALUES (?))");
    auto document =
        vectors.prepare(R"(INSERT INTO "documents" ("content", "embedding", "collection") VALUES (?, ?, ?))");

    for (int first = 0; first < size; first += kSummariesPerBatch) {
        QList<int> indices(std::min(kSummariesPerBatch, size - first));
        std::iota(indices.begin(), indices.end(), first);
        const QList<PreparedSummary> batch =
            QtConcurrent::blockingMapped(indices, [now](int index) { return prepare(index, now); });
        SqliteTransaction summaryTransaction(summaries);
        SqliteTransaction vectorTransaction(vectors);
        for (const PreparedSummary& prepared : batch) {
            rows.persist(prepared.summary.id(), prepared.summary);
            collection.reset();
            collection.bindText(1, prepared.summary.id());
            collection.run();
            const qint64 collectionID = sqlite3_last_insert_rowid(vectors.handle());
            for (qsizetype i = 0; i < prepared.passages.size(); ++i) {
                document.reset();
                document.bindText(1, prepared.passages[i]);
                document.bindUtf8Text(2, prepared.embeddings[i]);
                document.bindInt64(3, collectionID);
                document.run();
            }
        }
        vectorTransaction.commit();
        summaryTransaction.commit();
    }
    std::printf("  tables written in %.1f s\n", seconds(timer));
    std::fflush(stdout);

    timer.restart();
    {
        // The first search builds and saves the index of all documents.
        MagnitudeDatabase engine(kWidth, folder);
        const std::vector<float> query = queryVector(0);
        (void)engine.searchContents(QList<float>(query.cbegin(), query.cend()), 1);
    }
    std::printf("  vector index built in %.1f s\n", seconds(timer));
    QFile marker(dir.filePath(QString::fromLatin1(kMarkerFile)));
    if (!marker.open(QIODevice::WriteOnly))
        return false;
    marker.write(QJsonDocument(QJsonObject{{QStringLiteral("size"), size},
                                           {QStringLiteral("embeddings"), kEmbeddingsKind}})
                     .toJson(QJsonDocument::Compact));
    return true;
}

} // namespace kavro::bench
