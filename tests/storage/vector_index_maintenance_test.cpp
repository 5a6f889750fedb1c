// The indexes of the vector database engine after additions, deletions,
// writes of the saved index and restarts must answer exactly as a store
// rebuilt from the same documents, and as an exact search computed here from
// the stored rows; changes must cost no write of the saved index and no read
// of stored embeddings; the saved index file is faiss's own format; and a
// process killed while it writes the saved index, or files left in any state
// a crash can leave, give a store that opens and rebuilds what it must.

#include "storage/embedding_matrix_reader.h"
#include "storage/ivf_flat_file_writer.h"
#include "storage/magnitude_database.h"
#include "storage/sqlite_connection.h"

#include <faiss/IndexFlat.h>
#include <faiss/IndexIVFFlat.h>
#include <faiss/index_io.h>

#include "storage_test_support.h"
#include "support/idle_clock.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <string>

using namespace kavro;
using kavro::test::RawDatabase;
using Collection = MagnitudeDatabase::Collection;

namespace {

constexpr qint64 kMaintenanceWidth = 8;
constexpr int kQueries = 6;

QString databaseIn(const QString& folder) {
    return QDir(folder).filePath(QString::fromLatin1(MagnitudeDatabase::kDatabaseFileName));
}

QString cacheIn(const QString& folder, const char* name) {
    return QDir(folder).filePath(QStringLiteral("index_cache/") + QString::fromLatin1(name));
}

QList<float> randomVector(std::mt19937& random, qint64 width) {
    std::normal_distribution<float> normal;
    QList<float> vector(width);
    for (float& value : vector)
        value = normal(random);
    return vector;
}

void normalise(QList<float>& vector) {
    double sum = 0;
    for (const float value : vector)
        sum += static_cast<double>(value) * value;
    const auto norm = static_cast<float>(std::sqrt(sum));
    for (float& value : vector)
        value /= norm;
}

// The stored rows (of `collection` when given) by exact L2 distance to
// `query`, nearest first, read straight from the database with Qt's JSON
// reader, independently of the engine.
std::vector<std::pair<double, qint64>> exactDistances(const QString& folder, QList<float> query,
                                                      std::optional<qint64> collection = std::nullopt) {
    normalise(query);
    RawDatabase raw(databaseIn(folder));
    std::vector<std::pair<double, qint64>> distances;
    for (const QVariantList& row :
         raw.rows(QStringLiteral(R"(SELECT "id", "embedding", "collection" FROM "documents")"))) {
        if (collection && row[2].toLongLong() != *collection)
            continue;
        const QJsonArray vector = QJsonDocument::fromJson(row[1].toByteArray()).array();
        double distance = 0;
        for (qsizetype i = 0; i < query.size(); ++i) {
            const double difference = vector[i].toDouble() - query[i];
            distance += difference * difference;
        }
        distances.emplace_back(distance, row[0].toLongLong());
    }
    std::sort(distances.begin(), distances.end());
    return distances;
}

// The ids of the k documents nearest to `query` by exact L2 distance.
std::vector<qint64> exactNearest(const QString& folder, const QList<float>& query, int k,
                                 std::optional<qint64> collection = std::nullopt) {
    std::vector<qint64> ids;
    for (const auto& [distance, id] : exactDistances(folder, query, collection)) {
        if (static_cast<int>(ids.size()) == k)
            break;
        ids.push_back(id);
    }
    return ids;
}

// Whether `found` is the k nearest documents to `query`, nearest first, as
// an exact search finds them. The engine measures in single precision and
// the exact search in double: two documents at the same distance but for the
// last bits of a float may come in either order, and either may be the k-th.
// Only such ties are let be: each document found must be stored, found once,
// and as far as the exact search's document of its rank.
::testing::AssertionResult isExactNearest(const QList<MagnitudeDatabase::Document>& found,
                                          const QString& folder, const QList<float>& query, int k,
                                          std::optional<qint64> collection = std::nullopt) {
    const std::vector<std::pair<double, qint64>> exact = exactDistances(folder, query, collection);
    const std::size_t expected = std::min(exact.size(), static_cast<std::size_t>(k));
    const auto tied = [](double a, double b) { return std::abs(a - b) <= 1e-5 * std::max(1.0, std::abs(b)); };
    const auto describe = [&] {
        std::string text = "found";
        for (const auto& document : found)
            text += " " + std::to_string(document.id);
        text += "; exact";
        for (std::size_t i = 0; i < expected; ++i)
            text += " " + std::to_string(exact[i].second) + " (" + std::to_string(exact[i].first) + ")";
        return text;
    };
    if (static_cast<std::size_t>(found.size()) != expected)
        return ::testing::AssertionFailure() << "not " << expected << " documents: " << describe();
    std::set<qint64> seen;
    for (std::size_t i = 0; i < expected; ++i) {
        const qint64 id = found[static_cast<qsizetype>(i)].id;
        const auto stored =
            std::find_if(exact.cbegin(), exact.cend(), [id](const auto& e) { return e.second == id; });
        if (stored == exact.cend() || !seen.insert(id).second)
            return ::testing::AssertionFailure()
                   << "document " << id << " not stored, or twice: " << describe();
        if (!tied(stored->first, exact[i].first))
            return ::testing::AssertionFailure()
                   << "document " << id << " is not the one of rank " << i << ": " << describe();
    }
    return ::testing::AssertionSuccess();
}

std::optional<MagnitudeDatabase::IndexCacheMetadata> metadataIn(const QString& folder) {
    QFile file(cacheIn(folder, MagnitudeDatabase::kAllIndexMetadataFileName));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return MagnitudeDatabase::IndexCacheMetadata::fromJson(QJsonDocument::fromJson(file.readAll()).object());
}

// The store a case works on: the engine under test and the collections it added.
struct Store {
    QString folder;
    std::unique_ptr<MagnitudeDatabase> db;
    std::vector<Collection> collections;
    std::mt19937 random{7};
    int named = 0;

    void add(int documents) {
        const auto collection = db->createCollection(QStringLiteral("summary %1").arg(named++));
        QList<MagnitudeDatabase::NewDocument> batch;
        for (int i = 0; i < documents; ++i)
            batch.append({QStringLiteral("passage %1").arg(i), randomVector(random, kMaintenanceWidth)});
        db->addDocuments(batch, collection);
        collections.push_back(collection);
    }
    void remove(size_t which) {
        db->deleteCollection(collections.at(which));
        collections.erase(collections.begin() + static_cast<std::ptrdiff_t>(which));
    }
    void search() { (void)db->search(randomVector(random, kMaintenanceWidth), 3); }
    void write() { EXPECT_TRUE(db->writeAllIndex()); }
    void reopen() {
        db.reset();
        db = std::make_unique<MagnitudeDatabase>(kMaintenanceWidth, folder);
    }
    // As a process killed between writing "all" and its metadata leaves the folder.
    void reopenWithoutMetadata() {
        db.reset();
        EXPECT_TRUE(QFile::remove(cacheIn(folder, MagnitudeDatabase::kAllIndexMetadataFileName)));
        db = std::make_unique<MagnitudeDatabase>(kMaintenanceWidth, folder);
    }
};

struct MaintenanceCase {
    const char* name;
    std::function<void(Store&)> steps;
    qint64 trainedOn; // what the metadata of "all" must record once written; -1: not checked
};

// Every kind of step, at random, with a fixed seed.
void randomSteps(Store& s) {
    std::mt19937 steps(2024);
    s.add(5);
    s.add(5);
    for (int step = 0; step < 40; ++step) {
        switch (steps() % 6) {
        case 0:
        case 1:
            s.add(1 + static_cast<int>(steps() % 9));
            break;
        case 2:
            if (s.collections.size() > 1)
                s.remove(steps() % s.collections.size());
            break;
        case 3:
            s.search();
            break;
        case 4:
            s.reopen();
            break;
        default:
            s.write();
            break;
        }
    }
}

// The answers of `db` for a few random queries, against an exact search.
void expectExact(MagnitudeDatabase& db, const QString& folder, const std::vector<Collection>& collections,
                 const char* which) {
    const auto count =
        static_cast<int>(exactNearest(folder, QList<float>(kMaintenanceWidth, 1), 1'000).size());
    std::mt19937 queries(11);
    for (int q = 0; q < kQueries; ++q) {
        const QList<float> query = randomVector(queries, kMaintenanceWidth);
        for (const int k : {3, count})
            EXPECT_TRUE(isExactNearest(db.search(query, k), folder, query, k))
                << which << ", query " << q << ", k " << k;
        for (const Collection& collection : collections) {
            EXPECT_TRUE(
                isExactNearest(db.search(query, count, collection), folder, query, count, collection.id))
                << which << ", query " << q << " in " << collection.name.toStdString();
        }
    }
}

class IndexMaintenanceTest : public ::testing::TestWithParam<MaintenanceCase> {
protected:
    QTemporaryDir m_dir;
};

TEST_P(IndexMaintenanceTest, AnswersAsAFreshlyRebuiltStoreAndAsAnExactSearch) {
    Store store{m_dir.filePath(QStringLiteral("live")), nullptr, {}};
    store.db = std::make_unique<MagnitudeDatabase>(kMaintenanceWidth, store.folder);
    GetParam().steps(store);

    const auto count =
        static_cast<qint64>(exactNearest(store.folder, QList<float>(kMaintenanceWidth, 1), 1'000).size());
    ASSERT_GE(count, 2);
    // The same documents in a folder without any cache.
    const QString rebuiltFolder = m_dir.filePath(QStringLiteral("rebuilt"));
    ASSERT_TRUE(QDir().mkpath(rebuiltFolder));
    ASSERT_TRUE(QFile::copy(databaseIn(store.folder), databaseIn(rebuiltFolder)));
    MagnitudeDatabase rebuilt(kMaintenanceWidth, rebuiltFolder);
    // An engine that starts from the saved file the live one left and what changed since.
    MagnitudeDatabase reopened(kMaintenanceWidth, store.folder);

    expectExact(*store.db, store.folder, store.collections, "live");
    expectExact(rebuilt, store.folder, store.collections, "rebuilt");
    expectExact(reopened, store.folder, store.collections, "reopened");
    EXPECT_EQ(reopened.allIndexCounters().rebuilds, 0) << "the saved file stood for the store";

    // Written again, the saved file holds every document, and the next engine
    // takes it as it is, reading no stored embedding beyond a sample.
    ASSERT_TRUE(store.db->writeAllIndex());
    const auto metadata = metadataIn(store.folder);
    ASSERT_TRUE(metadata.has_value());
    EXPECT_EQ(metadata->width, kMaintenanceWidth);
    EXPECT_EQ(metadata->documents, count);
    if (GetParam().trainedOn >= 0) {
        EXPECT_EQ(metadata->trainedOn, GetParam().trainedOn);
    }
    EXPECT_FALSE(metadata->generation.isEmpty());
    MagnitudeDatabase afterWrite(kMaintenanceWidth, store.folder);
    expectExact(afterWrite, store.folder, store.collections, "after the write");
    EXPECT_EQ(afterWrite.allIndexCounters().rebuilds, 0);
    EXPECT_LE(afterWrite.allIndexCounters().embeddingsRead, 4);
}

INSTANTIATE_TEST_SUITE_P(Changes, IndexMaintenanceTest,
                         ::testing::Values(MaintenanceCase{"AddedToTheIndexInMemory",
                                                           [](Store& s) {
                                                               s.add(10);
                                                               s.add(10);
                                                               s.add(10);
                                                               s.search();
                                                               s.add(20);
                                                           },
                                                           30},
                                           MaintenanceCase{"AddedToTheCacheFileOfAnEarlierEngine",
                                                           [](Store& s) {
                                                               s.add(10);
                                                               s.add(10);
                                                               s.add(10);
                                                               s.search();
                                                               s.reopen();
                                                               s.add(20);
                                                               s.add(5);
                                                           },
                                                           30},
                                           MaintenanceCase{"CollectionDeletedFromTheMiddle",
                                                           [](Store& s) {
                                                               s.add(10);
                                                               s.add(7);
                                                               s.add(10);
                                                               s.add(10);
                                                               s.search();
                                                               s.remove(1);
                                                               s.reopen();
                                                               s.remove(1);
                                                           },
                                                           37},
                                           // The newest documents go, and their ids are given out again.
                                           MaintenanceCase{"NewestDeletedAndItsIdsGivenOutAgain",
                                                           [](Store& s) {
                                                               s.add(10);
                                                               s.add(10);
                                                               s.add(10);
                                                               s.search();
                                                               s.remove(2);
                                                               s.add(10);
                                                               s.reopen();
                                                               s.remove(2);
                                                               s.add(12);
                                                           },
                                                           30},
                                           MaintenanceCase{"AddedAndDeletedBeforeAnySearch",
                                                           [](Store& s) {
                                                               s.add(10);
                                                               s.add(10);
                                                               s.search();
                                                               s.reopen();
                                                               s.add(10);
                                                               s.remove(0);
                                                               s.add(3);
                                                               s.remove(1);
                                                           },
                                                           20},
                                           // From one document (an exact index) to lists trained on two, then
                                           // trained again each time the index outgrows them.
                                           MaintenanceCase{"GrownFromOneDocumentPastItsTraining",
                                                           [](Store& s) {
                                                               s.add(1);
                                                               s.search();
                                                               s.add(1);
                                                               s.add(2);
                                                               s.add(30);
                                                           },
                                                           34},
                                           MaintenanceCase{"MetadataLostAfterTheCacheWasWritten",
                                                           [](Store& s) {
                                                               s.add(10);
                                                               s.add(10);
                                                               s.add(10);
                                                               s.search();
                                                               s.reopenWithoutMetadata();
                                                               s.search();
                                                           },
                                                           30},
                                           MaintenanceCase{"TrainedAgainOnDemand",
                                                           [](Store& s) {
                                                               s.add(10);
                                                               s.add(10);
                                                               s.search();
                                                               s.add(15);
                                                               s.db->retrainIndex();
                                                               s.add(4);
                                                           },
                                                           35},
                                           // Written, changed and written again, grown past
                                           // its training, shrunk, across restarts.
                                           MaintenanceCase{"WrittenBetweenChangesAndRestarts",
                                                           [](Store& s) {
                                                               s.add(10);
                                                               s.add(10);
                                                               s.search();
                                                               s.add(10);
                                                               s.remove(0);
                                                               s.write();
                                                               s.reopen();
                                                               s.add(30);
                                                               s.write();
                                                               s.remove(0);
                                                               s.reopen();
                                                               s.search();
                                                               s.remove(1);
                                                           },
                                                           50},
                                           MaintenanceCase{"RandomChanges", randomSteps, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IndexCacheMetadata, ReadsOnlyWholeNonNegativeNumbers) {
    const MagnitudeDatabase::IndexCacheMetadata metadata{1536, 10'020, 10'000, {}};
    EXPECT_EQ(QJsonDocument(metadata.toJson()).toJson(QJsonDocument::Compact),
              R"({"documents":10020,"trainedOn":10000,"width":1536})");
    EXPECT_EQ(MagnitudeDatabase::IndexCacheMetadata::fromJson(metadata.toJson()), metadata);
    for (const char* json :
         {R"({"documents":10,"trainedOn":4})", R"({"width":8,"documents":10,"trainedOn":4.5})",
          R"({"width":8,"documents":-1,"trainedOn":4})", R"({"width":"8","documents":10,"trainedOn":4})"}) {
        EXPECT_FALSE(MagnitudeDatabase::IndexCacheMetadata::fromJson(QJsonDocument::fromJson(json).object()))
            << json;
    }
}

TEST(EmbeddingMatrixReader, KeepsOnlyFlatArraysOfTheWidthInRowOrder) {
    struct Row {
        const char* text;
        std::vector<float> values; // empty when the row is left out
    };
    const std::vector<Row> rows{
        {"[0.6,0.8,0,0]", {0.6F, 0.8F, 0, 0}},
        {" [ -1e-3 , 2E2 , 0.5 , 1 ] ", {-1e-3F, 200, 0.5F, 1}},
        {"[1,0,0]", {}},
        {"[1,0,0,0,0]", {}},
        {"[1,0,0,\"0\"]", {}},
        {"[1,0,0,nan]", {}},
        {"[1,0,0,1e39]", {}},
        {"[1,0,0,0", {}},
        {"[[1],0,0,0]", {}},
        {"[1,0,0,0] x", {}},
        {"", {}},
        {"[0.25,-0.5,3,4]", {0.25F, -0.5F, 3, 4}},
    };
    // Enough rows for the parser threads, in a private temporary database.
    constexpr int kCopies = 100;
    SqliteConnection db(QString{});
    db.execute(R"(CREATE TABLE "documents" ("id" INTEGER PRIMARY KEY, "embedding" BLOB))");
    auto insert = db.prepare(R"(INSERT INTO "documents" VALUES (?, ?))");
    std::vector<qint64> expectedIDs;
    std::vector<float> expectedVectors;
    qint64 id = 0;
    for (int copy = 0; copy < kCopies; ++copy) {
        for (const Row& row : rows) {
            insert.reset();
            insert.bindInt64(1, ++id);
            insert.bindUtf8Text(2, row.text);
            insert.run();
            if (!row.values.empty()) {
                expectedIDs.push_back(id);
                expectedVectors.insert(expectedVectors.end(), row.values.cbegin(), row.values.cend());
            }
        }
    }
    insert.reset();
    insert.bindInt64(1, ++id);
    insert.bindBlob(2, QByteArray("\x01\x02", 2));
    insert.run();

    for (const size_t expectedRows : {size_t(1), size_t(10'000)}) {
        auto select = db.prepare(R"(SELECT "id", "embedding" FROM "documents" ORDER BY "id")");
        EmbeddingMatrixReader reader(4);
        const EmbeddingMatrix matrix = reader.read(select, expectedRows);
        EXPECT_EQ(matrix.ids, expectedIDs) << expectedRows;
        EXPECT_EQ(reader.leftOut(), id - static_cast<qint64>(expectedIDs.size())) << expectedRows;
        ASSERT_EQ(matrix.rows(), expectedIDs.size());
        EXPECT_TRUE(std::equal(expectedVectors.cbegin(), expectedVectors.cend(), matrix.row(0)));
    }
    std::vector<float> into{9};
    EXPECT_EQ(EmbeddingMatrixReader::append("[1,2]", into), 2U);
    EXPECT_EQ(EmbeddingMatrixReader::append("[3,x]", into), std::nullopt);
    EXPECT_EQ(into, (std::vector<float>{9, 1, 2}));
}

// After the index is loaded, additions and deletions change only what is held
// beside the saved file: no write of it, no rebuild, no stored embedding read.
TEST(AllDocumentsIndex, ChangesCostNoWriteOfTheSavedIndexAndNoReadOfStoredEmbeddings) {
    QTemporaryDir dir;
    Store store{dir.path(), std::make_unique<MagnitudeDatabase>(kMaintenanceWidth, dir.path()), {}};
    for (int i = 0; i < 6; ++i)
        store.add(10);
    store.search();
    const auto loaded = store.db->allIndexCounters();
    EXPECT_EQ(loaded.rebuilds, 1);
    EXPECT_EQ(loaded.writes, 1);
    EXPECT_EQ(loaded.embeddingsRead, 60);
    const ino_t saved = [&] {
        struct stat info {};
        ::stat(QFile::encodeName(cacheIn(dir.path(), "all")).constData(), &info);
        return info.st_ino;
    }();

    for (int i = 0; i < 5; ++i) {
        store.add(10);
        store.remove(0);
        store.search();
    }
    const auto changed = store.db->allIndexCounters();
    EXPECT_EQ(changed.rebuilds, loaded.rebuilds);
    EXPECT_EQ(changed.writes, loaded.writes);
    EXPECT_EQ(changed.embeddingsRead, loaded.embeddingsRead);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(cacheIn(dir.path(), "all")).constData(), &info), 0);
    EXPECT_EQ(info.st_ino, saved);

    // Writing folds the changes in from memory and the mapped file alone.
    ASSERT_TRUE(store.db->writeAllIndex());
    EXPECT_EQ(store.db->allIndexCounters().writes, loaded.writes + 1);
    EXPECT_EQ(store.db->allIndexCounters().embeddingsRead, loaded.embeddingsRead);
    expectExact(*store.db, dir.path(), store.collections, "after the write");
}

// What can happen to the table between the saved file and the next engine.
struct BehindTheFile {
    const char* name;
    std::function<void(Store&)> change;
    // Whether searches answer exactly before the stored ids are compared with
    // the file's: false only for a document stored below the ids the file
    // knows, which no range of newer ids finds.
    bool exactBeforeComparing;
};

void deleteRawCollection(Store& s, size_t which) {
    RawDatabase raw(databaseIn(s.folder));
    const qint64 id = s.collections.at(which).id;
    raw.exec(QStringLiteral(R"(DELETE FROM "documents" WHERE "collection" = %1)").arg(id));
    raw.exec(QStringLiteral(R"(DELETE FROM "collections" WHERE "id" = %1)").arg(id));
    s.collections.erase(s.collections.begin() + static_cast<std::ptrdiff_t>(which));
}

class SavedFileBehindTheTable : public ::testing::TestWithParam<BehindTheFile> {};

// The next engine takes the saved file by its ids alone (no read of every
// stored id), answers exactly all the same (a deleted document a search finds
// is looked up, marked, and the search done again), takes in what differs
// once the ids are compared, and once written the file stands for the table.
TEST_P(SavedFileBehindTheTable, IsTakenWithoutReadingEveryIdAndAnswersExactly) {
    QTemporaryDir dir;
    Store store{dir.path(), std::make_unique<MagnitudeDatabase>(kMaintenanceWidth, dir.path()), {}};
    for (int i = 0; i < 5; ++i)
        store.add(10);
    store.search();
    ASSERT_EQ(store.db->allIndexCounters().writes, 1);
    GetParam().change(store);
    store.db.reset();

    MagnitudeDatabase db(kMaintenanceWidth, dir.path());
    if (GetParam().exactBeforeComparing)
        expectExact(db, dir.path(), store.collections, "before the ids are compared");
    else
        (void)db.search(QList<float>(kMaintenanceWidth, 1), 3);
    EXPECT_EQ(db.allIndexCounters().rebuilds, 0);
    EXPECT_EQ(db.allIndexCounters().storedIDListsRead, 0);

    ASSERT_TRUE(db.verifyAllIndex());
    EXPECT_EQ(db.allIndexCounters().storedIDListsRead, 1);
    EXPECT_EQ(db.allIndexCounters().rebuilds, 0);
    const qint64 lookedUp = db.allIndexCounters().resultsLookedUp;
    expectExact(db, dir.path(), store.collections, "once the ids are compared");
    EXPECT_EQ(db.allIndexCounters().resultsLookedUp, lookedUp) << "nothing is looked up once compared";
    ASSERT_TRUE(db.verifyAllIndex());
    EXPECT_EQ(db.allIndexCounters().storedIDListsRead, 1) << "compared once per load";

    ASSERT_TRUE(db.writeAllIndex());
    MagnitudeDatabase next(kMaintenanceWidth, dir.path());
    expectExact(next, dir.path(), store.collections, "after the write");
    const qint64 readBefore = next.allIndexCounters().embeddingsRead;
    ASSERT_TRUE(next.verifyAllIndex());
    EXPECT_EQ(next.allIndexCounters().embeddingsRead, readBefore) << "nothing differs after the write";
    EXPECT_FALSE(next.shouldWriteAllIndex());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SavedFileBehindTheTable,
    ::testing::Values(
        BehindTheFile{"DeletedThroughAnEngineThatDidNotWrite",
                      [](Store& s) {
                          s.remove(1);
                          s.remove(2);
                      },
                      true},
        BehindTheFile{"DeletedBehindTheEnginesBack",
                      [](Store& s) {
                          s.db.reset();
                          deleteRawCollection(s, 0);
                          deleteRawCollection(s, 2);
                      },
                      true},
        BehindTheFile{"AddedSince",
                      [](Store& s) {
                          s.add(10);
                          s.add(3);
                      },
                      true},
        // The files of an earlier write put back after the table moved on.
        BehindTheFile{"FileOlderThanTheTable",
                      [](Store& s) {
                          const QString kept = s.folder + QStringLiteral("-kept");
                          ASSERT_TRUE(QDir().mkpath(kept));
                          const char* const names[] = {"all", "all-ids", "all-metadata.json"};
                          for (const char* name : names)
                              ASSERT_TRUE(QFile::copy(cacheIn(s.folder, name),
                                                      QDir(kept).filePath(QString::fromLatin1(name))));
                          s.add(10);
                          s.remove(0);
                          s.write();
                          s.remove(0);
                          s.add(4);
                          s.db.reset();
                          for (const char* name : names) {
                              ASSERT_TRUE(QFile::remove(cacheIn(s.folder, name)));
                              ASSERT_TRUE(QFile::copy(QDir(kept).filePath(QString::fromLatin1(name)),
                                                      cacheIn(s.folder, name)));
                          }
                      },
                      true},
        // A row put back with the id of a document the file no longer holds.
        BehindTheFile{"StoredBelowTheIdsTheFileKnows",
                      [](Store& s) {
                          const qint64 collection = s.collections.at(1).id;
                          // The first collection's documents have the ids 1 to 10.
                          s.remove(0);
                          s.write();
                          s.db.reset();
                          RawDatabase raw(databaseIn(s.folder));
                          // Far from every other vector: it is the nearest to this query only.
                          raw.exec(
                              QStringLiteral(R"(INSERT INTO "documents" VALUES (%1, 'back', '[%2]', %3))")
                                  .arg(1)
                                  .arg(QStringLiteral("0.35355339,").repeated(kMaintenanceWidth - 1) +
                                       QStringLiteral("0.35355339"))
                                  .arg(collection));
                      },
                      false}),
    [](const auto& info) { return std::string(info.param.name); });

// A write asked to stop leaves everything as it was.
TEST(AllDocumentsIndex, AWriteThatIsStoppedLeavesTheSavedFilesAsTheyWere) {
    QTemporaryDir dir;
    Store store{dir.path(), std::make_unique<MagnitudeDatabase>(kMaintenanceWidth, dir.path()), {}};
    store.add(10);
    store.add(10);
    store.search();
    store.add(10);
    const auto read = [&](const char* name) {
        QFile file(cacheIn(dir.path(), name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray index = read("all");
    const QByteArray metadata = read("all-metadata.json");
    const std::atomic<bool> stop{true};
    EXPECT_FALSE(store.db->writeAllIndex(&stop));
    EXPECT_EQ(read("all"), index);
    EXPECT_EQ(read("all-metadata.json"), metadata);
    EXPECT_TRUE(QDir(QDir(dir.path()).filePath(QStringLiteral("index_cache")))
                    .entryList({QStringLiteral("*.partial")}, QDir::Files)
                    .isEmpty());
    expectExact(*store.db, dir.path(), store.collections, "after the stopped write");
}

// The writer's file is byte for byte what faiss writes for the same index,
// with both lists filled and with one empty (faiss then lists sizes sparsely),
// whatever order the vectors come in.
TEST(IvfFlatFileWriter, WritesTheBytesFaissWritesForTheSameIndex) {
    QTemporaryDir dir;
    std::mt19937 random(3);
    for (const bool oneListEmpty : {false, true}) {
        std::vector<float> vectors;
        for (int i = 0; i < 40; ++i) {
            QList<float> vector = randomVector(random, kMaintenanceWidth);
            vector[0] = (i % 2 == 0 ? 5.0F : -5.0F);
            vectors.insert(vectors.end(), vector.cbegin(), vector.cend());
        }
        faiss::IndexFlatL2 quantizer(kMaintenanceWidth);
        faiss::IndexIVFFlat ivf(&quantizer, kMaintenanceWidth, 2);
        ivf.train(40, vectors.data());
        ivf.nprobe = 2;
        // One side only: every vector falls in one list.
        std::vector<float> added;
        for (int i = 0; i < 40; ++i) {
            if (!oneListEmpty || i % 2 == 0)
                added.insert(added.end(), vectors.begin() + i * kMaintenanceWidth,
                             vectors.begin() + (i + 1) * kMaintenanceWidth);
        }
        ivf.add(static_cast<faiss::Index::idx_t>(added.size() / kMaintenanceWidth), added.data());
        const QString theirs = dir.filePath(QStringLiteral("faiss-%1").arg(oneListEmpty));
        faiss::write_index(&ivf, QFile::encodeName(theirs).constData());

        const QString ours = dir.filePath(QStringLiteral("ours-%1").arg(oneListEmpty));
        std::vector<size_t> sizes{ivf.invlists->list_size(0), ivf.invlists->list_size(1)};
        ASSERT_EQ(sizes[0] == 0 || sizes[1] == 0, oneListEmpty);
        {
            IvfFlatFileWriter writer(ours, quantizer, sizes, 2);
            // The two lists' vectors interleaved, as a stream in label order would come.
            for (size_t j = 0; j < std::max(sizes[0], sizes[1]); ++j) {
                for (size_t list = 0; list < 2; ++list) {
                    if (j >= sizes[list])
                        continue;
                    const auto* codes = reinterpret_cast<const float*>(ivf.invlists->get_codes(list));
                    writer.add(list, ivf.invlists->get_ids(list)[j], codes + j * kMaintenanceWidth);
                }
            }
            writer.commit();
        }
        QFile a(theirs);
        QFile b(ours);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly));
        ASSERT_TRUE(b.open(QIODevice::ReadOnly));
        EXPECT_EQ(b.readAll(), a.readAll()) << "one list empty: " << oneListEmpty;
    }
}

TEST(IvfFlatFileWriter, AFileNotCommittedLeavesTheOldOneAndNoPartialFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("all"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    faiss::IndexFlatL2 quantizer(kMaintenanceWidth);
    const std::vector<float> centroids(2 * kMaintenanceWidth, 0.5F);
    quantizer.add(2, centroids.data());
    {
        IvfFlatFileWriter writer(path, quantizer, {1, 1}, 2);
        const std::vector<float> vector(kMaintenanceWidth, 1.0F);
        writer.add(0, 0, vector.data());
        EXPECT_THROW(writer.add(0, 1, vector.data()), FileSystemError) << "more than the list holds";
        EXPECT_THROW(writer.commit(), FileSystemError) << "a list is not complete";
    }
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));
    EXPECT_FALSE(QFileInfo::exists(IvfFlatFileWriter::partialPath(path)));
}

// The saved files in every state a crash between two steps of a write can
// leave them (the ids file, index file and metadata of one write mixed with
// those of the write before, or missing): the store opens, answers exactly,
// and rebuilds exactly when the files do not describe one write.
TEST(AllDocumentsIndex, FilesLeftInAnyStateByACrashAreTakenOrRebuiltAsTheyMustBe) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("store"));
    const QString sets = dir.filePath(QStringLiteral("sets"));
    ASSERT_TRUE(QDir().mkpath(sets));
    Store store{folder, std::make_unique<MagnitudeDatabase>(kMaintenanceWidth, folder), {}};
    const char* const names[] = {"all", "all-ids", "all-metadata.json"};
    const auto keep = [&](const char* set) {
        for (const char* name : names) {
            const QString copy = QDir(sets).filePath(QString::fromLatin1(set) + QLatin1Char('-') + name);
            QFile::remove(copy);
            ASSERT_TRUE(QFile::copy(cacheIn(folder, name), copy)) << set << " " << name;
        }
    };
    store.add(10);
    store.add(10);
    store.search();
    keep("before");
    store.add(10);
    store.remove(0);
    store.write();
    keep("after");
    store.db.reset();

    struct State {
        const char* name;
        const char* index; // the set each file comes from; null: missing
        const char* ids;
        const char* metadata;
        bool rebuilt;
    };
    const State states[] = {
        {"before the write", "before", "before", "before", false},
        {"after the write", "after", "after", "after", false},
        {"metadata removed", "before", "before", nullptr, true},
        {"new ids in place", "before", "after", nullptr, true},
        {"new index in place", "after", "after", nullptr, true},
        {"only the index", "before", nullptr, nullptr, true},
        {"new metadata with old files", "before", "before", "after", true},
        {"new ids with old metadata", "before", "after", "before", true},
    };
    for (const State& state : states) {
        for (const char* name : names)
            QFile::remove(cacheIn(folder, name));
        const std::pair<const char*, const char*> files[] = {
            {names[0], state.index}, {names[1], state.ids}, {names[2], state.metadata}};
        for (const auto& [name, set] : files) {
            if (set != nullptr) {
                ASSERT_TRUE(
                    QFile::copy(QDir(sets).filePath(QString::fromLatin1(set) + QLatin1Char('-') + name),
                                cacheIn(folder, name)));
            }
        }
        MagnitudeDatabase db(kMaintenanceWidth, folder);
        expectExact(db, folder, store.collections, state.name);
        EXPECT_EQ(db.allIndexCounters().rebuilds, state.rebuilt ? 1 : 0) << state.name;
    }
}

// Whether the child has written the saved index at least once.
bool hasWritten(const QByteArray& output) {
    return output.contains("written ");
}

TEST(KillDuringIndexUpdate, AStoreKilledWhileWritingItsSavedIndexOpensAndRebuildsWhatItMust) {
    QTemporaryDir dir;
    constexpr qint64 width = 256;
    // On a loaded machine some kills come between two writes; attempts go on
    // until two land in the middle of one.
    constexpr int kAttempts = 40;
    const QString cache = QDir(dir.path()).filePath(QStringLiteral("index_cache"));
    const QString partial = IvfFlatFileWriter::partialPath(cacheIn(dir.path(), "all"));
    const QString metadata = cacheIn(dir.path(), "all-metadata.json");
    // A child adds to a store and writes its saved index again after every
    // addition, forever. It is killed while it writes: its partial file is
    // there, or the metadata is gone. After every kill the store must answer
    // as an exact search over what it holds, leave no partial file behind,
    // and rebuild exactly when the metadata was gone.
    int inWindow = 0;
    for (int attempt = 0; attempt < kAttempts && inWindow < 2; ++attempt) {
        QProcess child;
        child.start(QStringLiteral(KAVRO_INDEX_KILL_CHILD), {dir.path(), QString::number(width)});
        ASSERT_TRUE(kavro::test::waitForStarted(child));
        QByteArray output;
        while (!hasWritten(output)) {
            ASSERT_TRUE(kavro::test::waitForReadyRead(child)) << child.readAllStandardError().toStdString();
            output += child.readAllStandardOutput();
        }
        // Looked at every tenth of a millisecond, so the kill lands soon after
        // a write begins; the child doing nothing at all for a minute hangs.
        kavro::test::IdleClock idle;
        for (int looks = 1; !QFileInfo::exists(partial) && QFileInfo::exists(metadata); ++looks) {
            ASSERT_EQ(child.state(), QProcess::Running) << child.readAllStandardError().toStdString();
            if (looks % 1000 == 0) {
                ASSERT_LT(idle.idle(), std::chrono::seconds(60)) << "the child never wrote its index again";
            }
            QThread::usleep(100);
        }
        child.kill();
        ASSERT_TRUE(kavro::test::waitForFinished(child));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        const bool metadataGone = !QFileInfo::exists(metadata);
        if (metadataGone || QFileInfo::exists(partial))
            ++inWindow;

        {
            RawDatabase raw(databaseIn(dir.path()));
            EXPECT_EQ(raw.value(QStringLiteral("PRAGMA integrity_check")), "ok");
        }
        MagnitudeDatabase db(width, dir.path());
        std::mt19937 random(static_cast<unsigned>(attempt));
        for (int q = 0; q < 3; ++q) {
            const QList<float> query = randomVector(random, width);
            EXPECT_TRUE(isExactNearest(db.search(query, 10), dir.path(), query, 10))
                << "attempt " << attempt << ", query " << q;
        }
        EXPECT_EQ(db.allIndexCounters().rebuilds, metadataGone ? 1 : 0) << "attempt " << attempt;
        EXPECT_TRUE(QDir(cache).entryList({QStringLiteral("*.partial")}, QDir::Files).isEmpty());
    }
    EXPECT_EQ(inWindow, 2) << "no kill landed in the middle of a write";
}

} // namespace
