// The cached indexes of the vector database engine after additions and
// deletions made in place must answer exactly as a store rebuilt from the
// same documents, and as an exact search computed here from the stored rows;
// a process killed while it updates them leaves a store that rebuilds itself.

#include "storage/embedding_matrix_reader.h"
#include "storage/magnitude_database.h"
#include "storage/sqlite_connection.h"

#include "storage_test_support.h"

#include <QDeadlineTimer>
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

#include <algorithm>
#include <functional>
#include <random>

using namespace kavro;
using kavro::test::RawDatabase;
using Collection = MagnitudeDatabase::Collection;

namespace {

constexpr qint64 kWidth = 8;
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

// The ids of the k documents nearest to `query` by exact L2 distance, read
// straight from the stored rows with Qt's JSON reader, independently of the engine.
std::vector<qint64> exactNearest(const QString& folder, QList<float> query, int k,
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
    std::vector<qint64> ids;
    for (const auto& [distance, id] : distances) {
        if (static_cast<int>(ids.size()) == k)
            break;
        ids.push_back(id);
    }
    return ids;
}

std::vector<qint64> idsOf(const QList<MagnitudeDatabase::Document>& documents) {
    std::vector<qint64> ids;
    for (const auto& document : documents)
        ids.push_back(document.id);
    return ids;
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
            batch.append({QStringLiteral("passage %1").arg(i), randomVector(random, kWidth)});
        db->addDocuments(batch, collection);
        collections.push_back(collection);
    }
    void remove(size_t which) {
        db->deleteCollection(collections.at(which));
        collections.erase(collections.begin() + static_cast<std::ptrdiff_t>(which));
    }
    void search() { (void)db->search(randomVector(random, kWidth), 3); }
    void reopen() {
        db.reset();
        db = std::make_unique<MagnitudeDatabase>(kWidth, folder);
    }
    // As a process killed between writing "all" and its metadata leaves the folder.
    void reopenWithoutMetadata() {
        db.reset();
        EXPECT_TRUE(QFile::remove(cacheIn(folder, MagnitudeDatabase::kAllIndexMetadataFileName)));
        db = std::make_unique<MagnitudeDatabase>(kWidth, folder);
    }
};

struct MaintenanceCase {
    const char* name;
    std::function<void(Store&)> steps;
    qint64 trainedOn; // what the metadata of "all" must record afterwards
};

class IndexMaintenanceTest : public ::testing::TestWithParam<MaintenanceCase> {
protected:
    QTemporaryDir m_dir;
};

TEST_P(IndexMaintenanceTest, AnswersAsAFreshlyRebuiltStoreAndAsAnExactSearch) {
    Store store{m_dir.filePath(QStringLiteral("live")), nullptr, {}};
    store.db = std::make_unique<MagnitudeDatabase>(kWidth, store.folder);
    GetParam().steps(store);

    const auto count = static_cast<int>(exactNearest(store.folder, QList<float>(kWidth, 1), 1'000).size());
    ASSERT_GE(count, 2);
    // The same documents in a folder without any cache.
    const QString rebuiltFolder = m_dir.filePath(QStringLiteral("rebuilt"));
    ASSERT_TRUE(QDir().mkpath(rebuiltFolder));
    ASSERT_TRUE(QFile::copy(databaseIn(store.folder), databaseIn(rebuiltFolder)));
    MagnitudeDatabase rebuilt(kWidth, rebuiltFolder);
    // An engine that starts from the cache files the live one wrote.
    MagnitudeDatabase reopened(kWidth, store.folder);

    std::mt19937 queries(11);
    for (int q = 0; q < kQueries; ++q) {
        const QList<float> query = randomVector(queries, kWidth);
        for (const int k : {3, count}) {
            const auto exact = exactNearest(store.folder, query, k);
            EXPECT_EQ(idsOf(store.db->search(query, k)), exact) << "query " << q << ", k " << k;
            EXPECT_EQ(idsOf(rebuilt.search(query, k)), exact) << "query " << q << ", k " << k;
            EXPECT_EQ(idsOf(reopened.search(query, k)), exact) << "query " << q << ", k " << k;
        }
        for (const Collection& collection : store.collections) {
            EXPECT_EQ(idsOf(store.db->search(query, count, collection)),
                      exactNearest(store.folder, query, count, collection.id))
                << "query " << q << " in " << collection.name.toStdString();
        }
    }

    const auto metadata = metadataIn(store.folder);
    ASSERT_TRUE(metadata.has_value());
    EXPECT_EQ(*metadata, (MagnitudeDatabase::IndexCacheMetadata{kWidth, count, GetParam().trainedOn}));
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
                                                           35}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IndexCacheMetadata, ReadsOnlyWholeNonNegativeNumbers) {
    const MagnitudeDatabase::IndexCacheMetadata metadata{1536, 10'020, 10'000};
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

// The highest batch number the child reported, or -1.
int lastAdded(const QByteArray& output) {
    int last = -1;
    static const QRegularExpression line(QStringLiteral("^added (\\d+)$"),
                                         QRegularExpression::MultilineOption);
    auto matches = line.globalMatch(QString::fromUtf8(output));
    while (matches.hasNext())
        last = std::max(last, matches.next().captured(1).toInt());
    return last;
}

// The highest number among the collection cache files in `folder`, and
// whether "all" is there, from one listing.
struct CacheListing {
    qint64 newestCollection = 0;
    bool hasAll = false;
};

CacheListing listCache(const QString& folder) {
    CacheListing listing;
    const QString prefix = QString::fromLatin1(MagnitudeDatabase::kCollectionIndexFilePrefix);
    for (const QString& name :
         QDir(QDir(folder).filePath(QStringLiteral("index_cache"))).entryList(QDir::Files)) {
        if (name == QLatin1String(MagnitudeDatabase::kAllIndexFileName))
            listing.hasAll = true;
        else if (name.startsWith(prefix))
            listing.newestCollection =
                std::max(listing.newestCollection, name.mid(prefix.size()).toLongLong());
    }
    return listing;
}

TEST(KillDuringIndexUpdate, TheNextSearchRebuildsWhatTheKilledProcessLeft) {
    QTemporaryDir dir;
    constexpr qint64 width = 256;
    // Each attempt takes about a second; on a loaded machine many kills come
    // too late, so attempts go on until two land or the time is up.
    constexpr int kAttempts = 60;
    QDeadlineTimer budget(150'000);
    // A child adds summaries to a store whose "all" file takes a while to
    // write. It is killed once a new collection's cache file is there (so its
    // rows are stored) while "all" is not (so its cache is not yet written);
    // a kill that comes too late counts as a miss and is tried again. After
    // every kill the store must answer as an exact search over what it holds.
    int inWindow = 0;
    for (int attempt = 0; attempt < kAttempts && inWindow < 2 && !budget.hasExpired(); ++attempt) {
        QProcess child;
        child.start(QStringLiteral(KAVRO_INDEX_KILL_CHILD), {dir.path(), QString::number(width)});
        ASSERT_TRUE(child.waitForStarted());
        QByteArray output;
        while (lastAdded(output) < 0) {
            ASSERT_TRUE(child.waitForReadyRead(60'000)) << child.readAllStandardError().toStdString();
            output += child.readAllStandardOutput();
        }
        const qint64 known = listCache(dir.path()).newestCollection;
        QDeadlineTimer limit(60'000);
        for (;;) {
            const CacheListing listing = listCache(dir.path());
            if (listing.newestCollection > known && !listing.hasAll)
                break;
            ASSERT_FALSE(limit.hasExpired()) << "the child never started another addition";
            ASSERT_EQ(child.state(), QProcess::Running) << child.readAllStandardError().toStdString();
            QThread::yieldCurrentThread();
        }
        child.kill();
        ASSERT_TRUE(child.waitForFinished(30'000));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        if (!listCache(dir.path()).hasAll)
            ++inWindow;

        {
            RawDatabase raw(databaseIn(dir.path()));
            EXPECT_EQ(raw.value(QStringLiteral("PRAGMA integrity_check")), "ok");
        }
        MagnitudeDatabase db(width, dir.path());
        std::mt19937 random(static_cast<unsigned>(attempt));
        const auto count = static_cast<int>(exactNearest(dir.path(), QList<float>(width, 1), 100'000).size());
        for (int q = 0; q < 3; ++q) {
            const QList<float> query = randomVector(random, width);
            EXPECT_EQ(idsOf(db.search(query, 10)), exactNearest(dir.path(), query, 10))
                << "attempt " << attempt << ", query " << q;
        }
        // The cache now stands for every stored document.
        const auto metadata = metadataIn(dir.path());
        ASSERT_TRUE(metadata.has_value());
        EXPECT_EQ(metadata->documents, count);
    }
    EXPECT_EQ(inWindow, 2) << "no kill landed between the database write and the cache write";
}

} // namespace
