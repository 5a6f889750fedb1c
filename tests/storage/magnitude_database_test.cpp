#include "storage/magnitude_database.h"

#include "foundation/log.h"
#include "storage/sqlite_connection.h"
#include "storage/storage_texts.h"

#include "storage_test_support.h"

#include <faiss/IndexFlat.h>
#include <faiss/IndexIVFFlat.h>
#include <faiss/index_io.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>
#include <omp.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cmath>
#include <limits>

using namespace kavro;
using kavro::test::RawDatabase;
using Document = MagnitudeDatabase::Document;

namespace {

constexpr qint64 kWidth = 4;

QStringList contents(const QList<Document>& documents) {
    QStringList texts;
    for (const auto& document : documents)
        texts.append(document.content);
    return texts;
}

// The inode of a file: a cache file that is rewritten (written aside, then
// renamed over the old one) gets a new one.
ino_t inodeOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_ino;
}

// The number of vectors in an index file; -1 when there is none.
qint64 storedVectorCount(const QString& path) {
    if (!QFileInfo::exists(path))
        return -1;
    const std::unique_ptr<faiss::Index> index(faiss::read_index(QFile::encodeName(path).constData()));
    return index->ntotal;
}

class MagnitudeDatabaseTest : public ::testing::Test {
protected:
    [[nodiscard]] QString folder() const { return m_dir.filePath(QStringLiteral("store")); }
    [[nodiscard]] QString cachePath(const QString& name) const {
        return QDir(folder()).filePath(QStringLiteral("index_cache/") + name);
    }
    [[nodiscard]] QString databasePath() const {
        return QDir(folder()).filePath(QStringLiteral("vectorDB.sqlite"));
    }

    std::unique_ptr<MagnitudeDatabase> open(qint64 width = kWidth) {
        return std::make_unique<MagnitudeDatabase>(width, folder());
    }

    // Two groups of documents, one near each of the first two axes.
    void addTwoGroups(MagnitudeDatabase& db, const MagnitudeDatabase::Collection& collection) {
        db.addDocument(QStringLiteral("north 1"), {1.0F, 0.05F, 0, 0}, collection);
        db.addDocument(QStringLiteral("north 2"), {1.0F, 0.1F, 0, 0}, collection);
        db.addDocument(QStringLiteral("north 3"), {1.0F, 0.2F, 0, 0}, collection);
        db.addDocument(QStringLiteral("east 1"), {0.05F, 1.0F, 0, 0}, collection);
        db.addDocument(QStringLiteral("east 2"), {0.1F, 1.0F, 0, 0}, collection);
        db.addDocument(QStringLiteral("east 3"), {0.2F, 1.0F, 0, 0}, collection);
    }

    QTemporaryDir m_dir;
};

TEST_F(MagnitudeDatabaseTest, OpeningCreatesTheTablesAndTheCacheFolderAndKeepsDataOnReopening) {
    {
        auto db = open();
        const auto notes = db->createCollection(QStringLiteral("notes"));
        db->addDocument(QStringLiteral("kept"), {1, 0, 0, 0}, notes);
    }
    EXPECT_TRUE(QFileInfo(cachePath({})).isDir());

    RawDatabase raw(databasePath());
    EXPECT_EQ(
        raw.rows(QStringLiteral("SELECT name, type, \"notnull\", pk FROM pragma_table_info('collections')")),
        (QList<QVariantList>{{QStringLiteral("id"), QStringLiteral("INTEGER"), 1, 1},
                             {QStringLiteral("name"), QStringLiteral("TEXT"), 1, 0}}));
    EXPECT_EQ(
        raw.rows(QStringLiteral("SELECT name, type, \"notnull\", pk FROM pragma_table_info('documents')")),
        (QList<QVariantList>{{QStringLiteral("id"), QStringLiteral("INTEGER"), 1, 1},
                             {QStringLiteral("content"), QStringLiteral("TEXT"), 1, 0},
                             {QStringLiteral("embedding"), QStringLiteral("BLOB"), 1, 0},
                             {QStringLiteral("collection"), QStringLiteral("INTEGER"), 1, 0}}));
    const QString documentsSQL =
        raw.value(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'documents'")).toString();
    EXPECT_TRUE(documentsSQL.contains(QStringLiteral("AUTOINCREMENT")));
    EXPECT_TRUE(documentsSQL.contains(QStringLiteral("REFERENCES \"collections\" (\"id\")")));
    EXPECT_TRUE(raw.value(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'collections'"))
                    .toString()
                    .contains(QStringLiteral("UNIQUE")));

    auto reopened = open();
    const auto notes = reopened->getCollection(QStringLiteral("notes"));
    EXPECT_EQ(contents(reopened->search({1, 0, 0, 0}, 5, notes)), QStringList{QStringLiteral("kept")});
}

TEST_F(MagnitudeDatabaseTest, AfterTheirPagesAreReadAnAdditionReadsNoPageOfTheFile) {
    {
        auto db = open();
        // Names enough for their index to take several pages.
        for (int i = 0; i < 150; ++i) {
            const auto collection = db->createCollection(QUuid::createUuid().toString(QUuid::WithoutBraces));
            if (i % 15 == 0)
                db->addDocument(QStringLiteral("kept %1").arg(i), {1, 0, 0, static_cast<float>(i)},
                                collection);
        }
    }
    auto db = open();
    db->readPagesOfAdditions();
    const qint64 before = db->pagesRead();
    // A new name goes somewhere among the others, a new collection and its documents at the ends.
    const auto added = db->createCollection(QUuid::createUuid().toString(QUuid::WithoutBraces));
    db->addDocuments({{QStringLiteral("new 1"), {0, 1, 0, 0}}, {QStringLiteral("new 2"), {0, 0, 1, 0}}},
                     added);
    EXPECT_EQ(db->pagesRead(), before);
}

TEST_F(MagnitudeDatabaseTest, DocumentsGetRisingIdsAndAreStoredNormalisedAsJSONText) {
    auto db = open();
    const auto notes = db->createCollection(QStringLiteral("notes"));
    db->addDocument(QStringLiteral("first"), {3, 4, 0, 0}, notes);
    db->addDocument(QStringLiteral("second"), {0, 0, 0, 0}, notes);

    RawDatabase raw(databasePath());
    EXPECT_EQ(
        raw.rows(QStringLiteral(
            "SELECT id, content, typeof(embedding), embedding, collection FROM documents ORDER BY id")),
        (QList<QVariantList>{
            {1, QStringLiteral("first"), QStringLiteral("text"), QStringLiteral("[0.6,0.8,0,0]"), notes.id},
            // A zero vector has no direction to keep; it stays as it is.
            {2, QStringLiteral("second"), QStringLiteral("text"), QStringLiteral("[0,0,0,0]"), notes.id}}));

    const auto found = db->search({3, 4, 0, 0}, 1, notes);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first(),
              (Document{1, QStringLiteral("first"), {0.6F, 0.8F, 0, 0}, notes.id, std::nullopt}));
}

TEST_F(MagnitudeDatabaseTest, CollectionsAreUniqueByNameAndMissingNamesFail) {
    auto db = open();
    const auto first = db->createCollection(QStringLiteral("a summary"));
    EXPECT_EQ(first, (MagnitudeDatabase::Collection{1, QStringLiteral("a summary")}));
    EXPECT_EQ(db->getCollection(QStringLiteral("a summary")), first);

    try {
        (void)db->createCollection(QStringLiteral("a summary"));
        FAIL() << "a taken name was accepted";
    } catch (const SQLiteError& error) {
        EXPECT_EQ(error.resultCode(), SQLITE_CONSTRAINT_UNIQUE);
    }
    try {
        (void)db->getCollection(QStringLiteral("'; DROP TABLE collections; --"));
        FAIL() << "a missing collection was found";
    } catch (const DozaderudAZError& error) {
        EXPECT_EQ(error.errorCase(), DozaderudAZErrorCase::collectionDoesNotExist);
    }
    // The name travelled as a bound value, never as SQL.
    EXPECT_EQ(db->getCollection(QStringLiteral("a summary")), first);
}

TEST_F(MagnitudeDatabaseTest, DeletingACollectionRemovesItsDocumentsAndTheIndexesThatHeldThem) {
    auto db = open();
    const auto kept = db->createCollection(QStringLiteral("kept"));
    const auto gone = db->createCollection(QStringLiteral("gone"));
    db->addDocument(QStringLiteral("kept text"), {1, 0, 0, 0}, kept);
    db->addDocument(QStringLiteral("kept text 2"), {1, 0.2F, 0, 0}, kept);
    db->addDocument(QStringLiteral("deleted text"), {0, 1, 0, 0}, gone);
    ASSERT_EQ(db->search({0, 1, 0, 0}, 3).size(), 3);
    ASSERT_EQ(db->search({0, 1, 0, 0}, 3, gone).size(), 1);
    ASSERT_TRUE(QFileInfo::exists(cachePath(QStringLiteral("all"))));
    ASSERT_TRUE(QFileInfo::exists(cachePath(QStringLiteral("collection-%1").arg(gone.id))));

    const ino_t savedInode = inodeOf(cachePath(QStringLiteral("all")));
    db->deleteCollection(gone);

    EXPECT_FALSE(QFileInfo::exists(cachePath(QStringLiteral("collection-%1").arg(gone.id))));
    // "all" stays as it was, the deleted vector in it; searches skip it.
    EXPECT_EQ(inodeOf(cachePath(QStringLiteral("all"))), savedInode);
    EXPECT_EQ(contents(db->search({0, 1, 0, 0}, 5)),
              (QStringList{QStringLiteral("kept text 2"), QStringLiteral("kept text")}));
    // Also for an engine that opens the files afresh.
    EXPECT_EQ(contents(open()->search({0, 1, 0, 0}, 5)),
              (QStringList{QStringLiteral("kept text 2"), QStringLiteral("kept text")}));
    // Written again, it holds the two that stay.
    EXPECT_TRUE(db->writeAllIndex());
    EXPECT_EQ(storedVectorCount(cachePath(QStringLiteral("all"))), 2);
    EXPECT_EQ(open()->search({0, 1, 0, 0}, 5).size(), 2);
    EXPECT_THROW((void)db->getCollection(QStringLiteral("gone")), DozaderudAZError);
    RawDatabase raw(databasePath());
    EXPECT_EQ(raw.value(QStringLiteral("SELECT count(*) FROM documents WHERE collection = ?"), {gone.id}), 0);
}

TEST_F(MagnitudeDatabaseTest, SearchesWithFewerThanTwoDocumentsAnswerExactlyWithoutWritingTheIndexFile) {
    auto db = open();
    const auto notes = db->createCollection(QStringLiteral("notes"));
    EXPECT_TRUE(db->search({1, 0, 0, 0}, 3).isEmpty());

    db->addDocument(QStringLiteral("only"), {1, 0, 0, 0}, notes);
    EXPECT_EQ(contents(db->search({0, 1, 0, 0}, 3)), QStringList{QStringLiteral("only")});
    EXPECT_FALSE(QFileInfo::exists(cachePath(QStringLiteral("all"))));

    db->addDocument(QStringLiteral("second"), {0, 1, 0, 0}, notes);
    EXPECT_EQ(contents(db->search({0, 1, 0, 0}, 3)),
              (QStringList{QStringLiteral("second"), QStringLiteral("only")}));
    ASSERT_TRUE(QFileInfo::exists(cachePath(QStringLiteral("all"))));
    std::unique_ptr<faiss::Index> written(
        faiss::read_index(QFile::encodeName(cachePath(QStringLiteral("all"))).constData()));
    EXPECT_NE(dynamic_cast<faiss::IndexIVFFlat*>(written.get()), nullptr);
}

TEST_F(MagnitudeDatabaseTest, SearchesReturnTheKNearestFromBothListsAndNoFillerWhenKExceedsTheDocuments) {
    auto db = open();
    const auto notes = db->createCollection(QStringLiteral("notes"));
    addTwoGroups(*db, notes);

    // The three documents of the other list are found too, farthest last.
    EXPECT_EQ(contents(db->search({1, 0, 0, 0}, 6)),
              (QStringList{QStringLiteral("north 1"), QStringLiteral("north 2"), QStringLiteral("north 3"),
                           QStringLiteral("east 3"), QStringLiteral("east 2"), QStringLiteral("east 1")}));
    EXPECT_EQ(db->search({1, 0, 0, 0}, 100).size(), 6);
    EXPECT_EQ(db->search({1, 0, 0, 0}, 100, notes).size(), 6);
    EXPECT_EQ(contents(db->search({0, 1, 0, 0}, 2, notes)),
              (QStringList{QStringLiteral("east 1"), QStringLiteral("east 2")}));
    EXPECT_TRUE(db->search({1, 0, 0, 0}, 0).isEmpty());
    EXPECT_TRUE(db->search({1, 0, 0, 0}, -3, notes).isEmpty());
    // An empty collection has nothing to offer.
    EXPECT_TRUE(db->search({1, 0, 0, 0}, 4, db->createCollection(QStringLiteral("empty"))).isEmpty());
}

TEST_F(MagnitudeDatabaseTest, CacheFilesAreReusedByALaterEngineAndAnAdditionWritesOnlyItsCollectionsFile) {
    MagnitudeDatabase::Collection notes;
    {
        auto db = open();
        notes = db->createCollection(QStringLiteral("notes"));
        addTwoGroups(*db, notes);
        (void)db->search({1, 0, 0, 0}, 2);
        (void)db->search({1, 0, 0, 0}, 2, notes);
    }
    const QString all = cachePath(QStringLiteral("all"));
    const QString own = cachePath(QStringLiteral("collection-%1").arg(notes.id));
    const ino_t allInode = inodeOf(all);
    const ino_t ownInode = inodeOf(own);
    ASSERT_NE(allInode, 0U);
    ASSERT_NE(ownInode, 0U);

    auto db = open();
    EXPECT_EQ(contents(db->search({0, 1, 0, 0}, 1)), QStringList{QStringLiteral("east 1")});
    EXPECT_EQ(contents(db->search({0, 1, 0, 0}, 1, notes)), QStringList{QStringLiteral("east 1")});
    EXPECT_EQ(inodeOf(all), allInode);
    EXPECT_EQ(inodeOf(own), ownInode);

    // The addition puts the vector into the collection's index and writes
    // its file again; "all" stays as it is, the vector held beside it. The
    // searches after it rebuild nothing.
    db->addDocument(QStringLiteral("west"), {0, 0, 1, 0}, notes);
    EXPECT_EQ(storedVectorCount(all), 6);
    EXPECT_EQ(inodeOf(all), allInode);
    EXPECT_EQ(storedVectorCount(own), 7);
    const ino_t writtenOwn = inodeOf(own);
    EXPECT_EQ(contents(db->search({0, 0, 1, 0}, 1)), QStringList{QStringLiteral("west")});
    EXPECT_EQ(contents(db->search({0, 0, 1, 0}, 1, notes)), QStringList{QStringLiteral("west")});
    EXPECT_EQ(contents(open()->search({0, 0, 1, 0}, 1)), QStringList{QStringLiteral("west")});
    EXPECT_EQ(inodeOf(all), allInode);
    EXPECT_EQ(inodeOf(own), writtenOwn);
    EXPECT_EQ(db->allIndexCounters().rebuilds, 0);

    // Written again when asked, "all" takes it in.
    EXPECT_TRUE(db->writeAllIndex());
    EXPECT_EQ(storedVectorCount(all), 7);
    EXPECT_NE(inodeOf(all), allInode);
    EXPECT_EQ(contents(open()->search({0, 0, 1, 0}, 1)), QStringList{QStringLiteral("west")});
}

// A cache file that does not fit the documents it must stand for: written
// under another width, or holding another number of vectors or other vectors
// than the stored ones, or no index at all.
struct StaleCache {
    const char* name;
    int width;
    int count;
};

// An index of the kind the engine writes for `name`, with `count` vectors of `width`.
std::unique_ptr<faiss::Index> indexOfKind(const QString& name, int width, int count) {
    // A handful of vectors: OpenMP's threads would only slow this down.
    omp_set_num_threads(1);
    std::vector<float> vectors(static_cast<size_t>(width * count));
    for (size_t i = 0; i < vectors.size(); ++i)
        vectors[i] = static_cast<float>((i * 7) % 5) + 0.5F;
    std::unique_ptr<faiss::Index> index;
    if (name == QLatin1String("all")) {
        auto quantizer = std::make_unique<faiss::IndexFlatL2>(width);
        auto ivf = std::make_unique<faiss::IndexIVFFlat>(quantizer.release(), width, 2);
        ivf->own_fields = true;
        ivf->train(count, vectors.data());
        index = std::move(ivf);
    } else {
        index = std::make_unique<faiss::IndexFlatL2>(width);
    }
    index->add(count, vectors.data());
    return index;
}

class StaleCacheTest : public MagnitudeDatabaseTest, public ::testing::WithParamInterface<StaleCache> {};

TEST_P(StaleCacheTest, IsRebuiltInsteadOfTrusted) {
    MagnitudeDatabase::Collection notes;
    {
        auto db = open();
        notes = db->createCollection(QStringLiteral("notes"));
        addTwoGroups(*db, notes);
    }
    for (const QString& name : {QStringLiteral("all"), QStringLiteral("collection-%1").arg(notes.id)}) {
        const QString path = cachePath(name);
        if (GetParam().count > 0) {
            const auto stale = indexOfKind(name, GetParam().width, GetParam().count);
            faiss::write_index(stale.get(), QFile::encodeName(path).constData());
        } else {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("not an index at all");
        }
    }

    auto db = open();
    const QStringList expected{QStringLiteral("east 1"), QStringLiteral("east 2")};
    EXPECT_EQ(contents(db->search({0, 1, 0, 0}, 2)), expected);
    EXPECT_EQ(contents(db->search({0, 1, 0, 0}, 2, notes)), expected);
    for (const QString& name : {QStringLiteral("all"), QStringLiteral("collection-%1").arg(notes.id)}) {
        std::unique_ptr<faiss::Index> rebuilt(
            faiss::read_index(QFile::encodeName(cachePath(name)).constData()));
        EXPECT_EQ(rebuilt->d, kWidth) << name.toStdString();
        EXPECT_EQ(rebuilt->ntotal, 6) << name.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, StaleCacheTest,
                         ::testing::Values(StaleCache{"OtherWidth", 8, 6},
                                           StaleCache{"OtherCount", kWidth, 3},
                                           StaleCache{"OtherVectorsOfTheSameCount", kWidth, 6},
                                           StaleCache{"Unreadable", 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MagnitudeDatabaseTest, VectorsOfTheWrongLengthOrNotFiniteAreRefusedBeforeFaissSeesThem) {
    auto db = open();
    const auto notes = db->createCollection(QStringLiteral("notes"));
    db->addDocument(QStringLiteral("a"), {1, 0, 0, 0}, notes);
    db->addDocument(QStringLiteral("b"), {0, 1, 0, 0}, notes);
    const float nan = std::numeric_limits<float>::quiet_NaN();

    EXPECT_THROW(db->addDocument(QStringLiteral("short"), {1, 0, 0}, notes), InvalidEmbeddingError);
    EXPECT_THROW(db->addDocument(QStringLiteral("long"), {1, 0, 0, 0, 0}, notes), InvalidEmbeddingError);
    EXPECT_THROW(db->addDocument(QStringLiteral("nan"), {1, nan, 0, 0}, notes), InvalidEmbeddingError);
    EXPECT_THROW((void)db->search({1, 0, 0}, 2), InvalidEmbeddingError);
    EXPECT_THROW((void)db->search({}, 2, notes), InvalidEmbeddingError);
    EXPECT_THROW((void)db->search({nan, 0, 0, 0}, 2), InvalidEmbeddingError);
    // A longer query is cut to the width.
    EXPECT_EQ(contents(db->search({0, 1, 0, 0, 1, 1}, 1)), QStringList{QStringLiteral("b")});
    EXPECT_EQ(open()->search({1, 0, 0, 0}, 5).size(), 2);
}

TEST_F(MagnitudeDatabaseTest, DocumentsOfAnotherWidthOrUnreadableEmbeddingsAreLeftOutOfSearches) {
    MagnitudeDatabase::Collection notes;
    {
        auto narrow = open(3);
        notes = narrow->createCollection(QStringLiteral("notes"));
        narrow->addDocument(QStringLiteral("three wide"), {1, 0, 0}, notes);
    }
    {
        auto wide = open();
        wide->addDocument(QStringLiteral("four wide"), {1, 0, 0, 0}, notes);
        wide->addDocument(QStringLiteral("four wide too"), {0, 1, 0, 0}, notes);
    }
    // Rows as older versions or damage left them, found by the next engine.
    RawDatabase raw(databasePath());
    raw.exec(QStringLiteral("INSERT INTO documents VALUES (10, 'damaged', 'not json', %1)").arg(notes.id));
    raw.exec(QStringLiteral("INSERT INTO documents VALUES (11, 'cut off', '[1,0,0,0', %1)").arg(notes.id));
    raw.exec(QStringLiteral("INSERT INTO documents VALUES (12, 'not a number', '[1,0,0,\"0\"]', %1)")
                 .arg(notes.id));
    raw.exec(
        QStringLiteral("INSERT INTO documents VALUES (13, 'no number', '[1,0,0,nan]', %1)").arg(notes.id));
    raw.exec(QStringLiteral("INSERT INTO documents VALUES (14, 'spaced', ' [ 0 , 0 , 1e0 , 0 ] ', %1)")
                 .arg(notes.id));

    auto db = open();
    LogCapture log;
    EXPECT_EQ(contents(db->search({1, 0.5F, 0, 0}, 10)),
              (QStringList{QStringLiteral("four wide"), QStringLiteral("four wide too"),
                           QStringLiteral("spaced")}));
    EXPECT_EQ(contents(db->search({0.2F, 0, 1, 0}, 10, notes)),
              (QStringList{QStringLiteral("spaced"), QStringLiteral("four wide"),
                           QStringLiteral("four wide too")}));
    EXPECT_EQ(log.countStartingWith(QString::fromUtf8(StorageTexts::kDocumentsLeftOutOfIndex), 2), 2);
    EXPECT_EQ(db->newestDocumentWidth(), 4);
}

TEST_F(MagnitudeDatabaseTest, NormalizationCountsOnlyOldBlobVectorsAndNeverFailsOnTextRows) {
    auto db = open();
    EXPECT_EQ(db->normalizeEmbeddings(), 0);
    const auto notes = db->createCollection(QStringLiteral("notes"));
    db->addDocument(QStringLiteral("text row"), {5, 0, 0, 0}, notes);
    EXPECT_EQ(db->normalizeEmbeddings(), 0);

    SqliteConnection connection(databasePath());
    auto insert = connection.prepare(R"(INSERT INTO "documents" VALUES (?, ?, ?, ?))");
    const QList<QList<float>> blobs{{3, 4, 0, 0}, {0.5F, 0.5F, 0, 0}, {}};
    for (qsizetype i = 0; i < blobs.size(); ++i) {
        insert.reset();
        insert.bindInt64(1, 20 + i);
        insert.bindText(2, QStringLiteral("blob row"));
        insert.bindList(3, blobs[i]);
        insert.bindInt64(4, notes.id);
        insert.run();
    }
    EXPECT_EQ(db->normalizeEmbeddings(), 1);
}

TEST_F(MagnitudeDatabaseTest, CacheFilesAreNamedByPositiveCollectionIdsInsideTheCacheFolder) {
    auto db = open();
    EXPECT_EQ(db->collectionIndexPath({12, QStringLiteral("../../etc")}),
              cachePath(QStringLiteral("collection-12")));
    EXPECT_EQ(db->allIndexPath(), cachePath(QStringLiteral("all")));
    for (const qint64 id : {qint64(0), qint64(-1)}) {
        EXPECT_THROW((void)db->collectionIndexPath({id, QStringLiteral("x")}), DozaderudAZError) << id;
    }
}

TEST_F(MagnitudeDatabaseTest, AnInMemoryDatabaseKeepsNoFileButItsCacheFolderIsOnDisk) {
    MagnitudeDatabase db(kWidth, folder(), true);
    const auto notes = db.createCollection(QStringLiteral("notes"));
    db.addDocument(QStringLiteral("a"), {1, 0, 0, 0}, notes);
    EXPECT_FALSE(QFileInfo::exists(databasePath()));
    EXPECT_TRUE(QFileInfo(cachePath({})).isDir());
    EXPECT_EQ(MagnitudeDatabase(kWidth, folder(), true).normalizeEmbeddings(), 0);
}

} // namespace
