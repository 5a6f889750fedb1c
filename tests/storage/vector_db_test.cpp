#include "storage/vector_db.h"

#include "foundation/log.h"
#include "llm/language_model.h"
#include "llm/language_model_factory.h"
#include "storage/data_expressible_value.h"
#include "storage/magnitude_database.h"
#include "storage/sql_database.h"
#include "storage/storage_texts.h"

#include "storage_test_support.h"
#include "support/test_support.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <faiss/Index.h>
#include <faiss/index_io.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include <sys/stat.h>

using namespace kavro;
using kavro::test::await;
using kavro::test::completeSummary;
using namespace std::chrono_literals;

namespace {

namespace Texts = StorageTexts;

// Holds embeddings back until the test opens it.
class Gate final : public QObject {
    Q_OBJECT

public:
    void open() {
        m_open = true;
        emit opened();
    }
    [[nodiscard]] bool isOpen() const { return m_open; }

signals:
    void opened();

private:
    bool m_open = false;
};

// An embedding model of known geometry: one chunk per non-empty line, whose
// vector counts the words "north", "east", "up" and "west" (one axis each)
// over `width` components, plus a small constant so no vector is zero.
class FakeEmbeddingModel final : public LanguageModel {
public:
    QString name() const override { return QStringLiteral("Fake"); }
    int contextLimit() const override { return 4000; }
    QCoro::Task<QString> generateResponse(QString, int, ChunkTokenCallback) override { co_return QString(); }
    QCoro::Task<QString> generateResponse(QString, TokenCallback) override { co_return QString(); }

    QCoro::Task<QList<EmbeddedChunk>> getEmbeddings(QString text, int maxLength) override {
        maxLengths.append(maxLength);
        const std::shared_ptr<Gate> gate = this->gate;
        const QString failure = failWith;
        const int currentWidth = width;
        if (gate && !gate->isOpen())
            co_await qCoro(gate.get(), &Gate::opened);
        if (!failure.isEmpty())
            throw std::runtime_error(failure.toStdString());
        QList<EmbeddedChunk> chunks;
        for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            chunks.append({line, vectorFor(line, currentWidth)});
        co_return chunks;
    }

    static QList<double> vectorFor(const QString& line, int width) {
        static const QStringList axes{QStringLiteral("north"), QStringLiteral("east"), QStringLiteral("up"),
                                      QStringLiteral("west")};
        QList<double> vector(width, 0.01);
        for (const QString& word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const auto axis = axes.indexOf(word);
            if (axis >= 0 && axis < width)
                vector[axis] += 1.0;
        }
        return vector;
    }

    int width = 4;
    QString failWith;
    std::shared_ptr<Gate> gate;
    QList<int> maxLengths;
};

class FakeFactory final : public LanguageModelFactory {
public:
    explicit FakeFactory(std::shared_ptr<FakeEmbeddingModel> model)
        : m_model(std::move(model)) {}

    std::shared_ptr<LanguageModel> makeLanguageModel(QString, QString) const override { return m_model; }
    std::shared_ptr<LanguageModel> makeLanguageModel(QString) const override { return m_model; }
    std::shared_ptr<LanguageModel> makeLanguageModel() const override { return m_model; }

private:
    std::shared_ptr<FakeEmbeddingModel> m_model;
};

class VectorDBTest : public ::testing::Test {
protected:
    [[nodiscard]] QString folder() const { return m_dir.path(); }

    std::unique_ptr<VectorDB> open() {
        auto store =
            std::make_unique<VectorDB>(std::make_shared<FakeFactory>(m_model), VectorDBOptions{folder()});
        // Queued behind the store's start-up.
        (void)await(store->vectorDimensions());
        return store;
    }

    template <typename Error, typename Case>
    void expectCase(QCoro::Task<void> task, Case errorCase) {
        try {
            await(std::move(task));
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            EXPECT_EQ(error.errorCase(), errorCase);
        }
    }

    QTemporaryDir m_dir;
    std::shared_ptr<FakeEmbeddingModel> m_model = std::make_shared<FakeEmbeddingModel>();
    LogCapture m_log;
};

QCoro::Task<void> searchIn(VectorDB& store, QString id, QString query) {
    (void)co_await store.search(std::move(id), std::move(query), 3);
}

QCoro::Task<void> collectionOf(VectorDB& store, Summary summary) {
    (void)co_await store.collectionID(std::move(summary));
}

unsigned modeOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 01000000; // missing: never a mode
    return info.st_mode & 07777;
}

// What the user read ends up here: on a fresh home the folder, both
// databases with their -wal and -shm files and every index cache file are the
// user's alone, whatever the umask; a database an older version left open to
// others is closed when it is opened.
using PrivateStoreFiles = test::TempHomeTest;

TEST_F(PrivateStoreFiles, TheStoresOfAFreshHomeAreTheUsersAlone) {
    const mode_t previous = ::umask(022);
    const QString folder = homePath() + QStringLiteral("/Documents/Kavro");
    {
        SQLDatabase database;
        await(database.saveSummaries({completeSummary(QStringLiteral("A"))}));
        auto model = std::make_shared<FakeEmbeddingModel>();
        VectorDB store(std::make_shared<FakeFactory>(model), VectorDBOptions{});
        await(store.addSummary(completeSummary(QStringLiteral("A")),
                               QStringLiteral("north point\neast point")));
        (void)await(store.search(QStringLiteral("north"), 1));

        EXPECT_EQ(modeOf(folder), 0700u);
        const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        EXPECT_TRUE(files.contains(QStringLiteral("kavro.sqlite-wal"))) << files.join(u' ').toStdString();
        EXPECT_TRUE(files.contains(QStringLiteral("vectorDB.sqlite"))) << files.join(u' ').toStdString();
        for (const QString& file : files)
            EXPECT_EQ(modeOf(folder + u'/' + file), 0600u) << file.toStdString();
        const QString cache = folder + QStringLiteral("/index_cache");
        EXPECT_EQ(modeOf(cache), 0700u);
        const QStringList cached = QDir(cache).entryList(QDir::Files | QDir::Hidden);
        EXPECT_FALSE(cached.isEmpty());
        for (const QString& file : cached)
            EXPECT_EQ(modeOf(cache + u'/' + file), 0600u) << file.toStdString();
    }
    // As an older version left them.
    for (const char* name : {"/kavro.sqlite", "/kavro.sqlite-wal", "/kavro.sqlite-shm"}) {
        const QString path = folder + QLatin1String(name);
        if (QFile::exists(path)) {
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
        }
    }
    SQLDatabase reopened;
    EXPECT_EQ(await(reopened.appData()).summaries.size(), 1);
    EXPECT_EQ(modeOf(folder + QStringLiteral("/kavro.sqlite")), 0600u);
    EXPECT_EQ(modeOf(folder + QStringLiteral("/kavro.sqlite-wal")), 0600u);
    ::umask(previous);
}

TEST_F(VectorDBTest, EmbedsThroughTheFactorysModelInChunksOf512AsFloatsInTextOrder) {
    auto store = open();
    const auto pairs = await(store->embed(QStringLiteral("north\nnorth east\n")));
    ASSERT_EQ(pairs.size(), 2);
    EXPECT_EQ(pairs[0], (VectorDB::EmbeddedText{QStringLiteral("north"), {1.01F, 0.01F, 0.01F, 0.01F}}));
    EXPECT_EQ(pairs[1].chunk, QStringLiteral("north east"));
    EXPECT_EQ(pairs[1].embedding, (QList<float>{1.01F, 1.01F, 0.01F, 0.01F}));
    EXPECT_EQ(m_model->maxLengths, QList<int>{512});
}

TEST_F(VectorDBTest, AddedSummariesAreFoundOverAllAndWithinTheirOwnCollection) {
    auto store = open();
    const Summary first = completeSummary(QStringLiteral("FIRST"));
    const Summary second = completeSummary(QStringLiteral("SECOND"));
    await(store->addSummary(first, QStringLiteral("north point\neast point\nup point")));
    await(store->addSummary(second, QStringLiteral("west point\nnorth north east")));

    EXPECT_EQ(Texts::kSavedDocument, QStringLiteral("Saved document "));
    for (const char* line : {"Saved document 0/3", "Saved document 1/3", "Saved document 2/3"})
        EXPECT_EQ(m_log.count(QString::fromLatin1(line), 3), 1) << line;
    EXPECT_EQ(m_log.count(QStringLiteral("Done saving results"), 4), 4);

    EXPECT_EQ(await(store->search(QStringLiteral("west"), 1)), QStringList{QStringLiteral("west point")});
    EXPECT_EQ(await(store->search(QStringLiteral("north"), 2)),
              (QStringList{QStringLiteral("north point"), QStringLiteral("north north east")}));
    EXPECT_EQ(await(store->search(QStringLiteral("FIRST"), QStringLiteral("north"), 2)),
              (QStringList{QStringLiteral("north point"), QStringLiteral("east point")}));
    // More asked than stored: every passage once, nearest first.
    EXPECT_EQ(await(store->search(QStringLiteral("up"), 50)).size(), 5);
    EXPECT_EQ(await(store->search(QStringLiteral("SECOND"), QStringLiteral("up"), 50)).size(), 2);
    EXPECT_EQ(await(store->collectionID(second)), QStringLiteral("SECOND"));
    EXPECT_FALSE(store->isProcessing(first));
    // Nothing to embed, nothing to look for.
    EXPECT_TRUE(await(store->search(QString(), 3)).isEmpty());
}

TEST_F(VectorDBTest, AddingASummaryAgainReplacesItsPassages) {
    auto store = open();
    const Summary summary = completeSummary(QStringLiteral("AGAIN"));
    await(store->addSummary(summary, QStringLiteral("north old text\neast old text")));
    await(store->addSummary(summary, QStringLiteral("north new text")));

    EXPECT_EQ(await(store->search(QStringLiteral("AGAIN"), QStringLiteral("east"), 5)),
              QStringList{QStringLiteral("north new text")});
    EXPECT_EQ(await(store->search(QStringLiteral("east"), 5)), QStringList{QStringLiteral("north new text")});
}

TEST_F(VectorDBTest, ADeletedSummaryLeavesNothingBehind) {
    auto store = open();
    const Summary kept = completeSummary(QStringLiteral("KEPT"));
    const Summary deleted = completeSummary(QStringLiteral("DELETED"));
    await(store->addSummary(kept, QStringLiteral("north kept\nup kept")));
    await(store->addSummary(deleted, QStringLiteral("east secret")));
    ASSERT_EQ(await(store->search(QStringLiteral("east"), 1)), QStringList{QStringLiteral("east secret")});

    await(store->deleteSummary(deleted.id()));

    EXPECT_FALSE(await(store->search(QStringLiteral("east"), 10)).contains(QStringLiteral("east secret")));
    expectCase<DozaderudAZError>(searchIn(*store, deleted.id(), QStringLiteral("east")),
                                 DozaderudAZErrorCase::collectionDoesNotExist);
    expectCase<VDBError>(collectionOf(*store, deleted), VDBErrorCase::noCollection);
    expectCase<DozaderudAZError>(store->deleteSummary(deleted.id()),
                                 DozaderudAZErrorCase::collectionDoesNotExist);
    // The same after a restart, when the indexes come from their files.
    store.reset();
    store = open();
    EXPECT_EQ(await(store->search(QStringLiteral("east"), 10)).size(), 2);
}

TEST_F(VectorDBTest, ADeletionAskedWhileEmbeddingIsCarriedOutWhenTheAdditionEnds) {
    auto store = open();
    const Summary summary = completeSummary(QStringLiteral("BUSY"));
    m_model->gate = std::make_shared<Gate>();

    auto adding = store->addSummary(summary, QStringLiteral("north busy\neast busy"));
    EXPECT_TRUE(store->isProcessing(summary));
    await(store->deleteSummary(summary.id()), 1s);
    EXPECT_TRUE(store->isProcessing(summary));

    m_model->gate->open();
    await(std::move(adding));

    const QStringList messages = m_log.messages();
    const auto done = messages.indexOf(QStringLiteral("Done saving results"));
    const auto cancelled = messages.indexOf(QString::fromUtf8(Texts::kDoneSavingCancelled));
    EXPECT_EQ(Texts::kDoneSavingCancelled,
              QStringLiteral("Done saving results, however summary was cancelled so deleting embeddings."));
    ASSERT_GE(done, 0);
    EXPECT_GT(cancelled, done);
    EXPECT_EQ(m_log.count(QStringLiteral("Done saving results")), 1);
    EXPECT_FALSE(store->isProcessing(summary));
    expectCase<VDBError>(collectionOf(*store, summary), VDBErrorCase::noCollection);
    m_model->gate.reset();
    EXPECT_TRUE(await(store->search(QStringLiteral("north"), 5)).isEmpty());
}

TEST_F(VectorDBTest, ADeletionAskedWhileEmbeddingHoldsAlsoWhenTheAdditionFails) {
    auto store = open();
    const Summary summary = completeSummary(QStringLiteral("FAILING"));
    await(store->addSummary(summary, QStringLiteral("north earlier version")));
    m_model->gate = std::make_shared<Gate>();
    m_model->failWith = QStringLiteral("model went away");

    auto adding = store->addSummary(summary, QStringLiteral("north later version"));
    await(store->deleteSummary(summary.id()), 1s);
    m_model->gate->open();
    EXPECT_THROW(await(std::move(adding)), std::runtime_error);

    EXPECT_FALSE(store->isProcessing(summary));
    expectCase<VDBError>(collectionOf(*store, summary), VDBErrorCase::noCollection);
    m_model->gate.reset();
    m_model->failWith.clear();
    EXPECT_TRUE(await(store->search(QStringLiteral("north"), 5)).isEmpty());
    // A summary that never had embeddings: the failure is passed on and nothing is left to delete.
    m_model->failWith = QStringLiteral("again");
    EXPECT_THROW(await(store->addSummary(completeSummary(QStringLiteral("NEVER")), QStringLiteral("up"))),
                 std::runtime_error);
    EXPECT_FALSE(store->isProcessing(completeSummary(QStringLiteral("NEVER"))));
}

TEST_F(VectorDBTest, TheWidthFollowsTheEmbeddingsTheModelDelivers) {
    auto store = open();
    EXPECT_EQ(await(store->vectorDimensions()), VectorDB::kDefaultWidth);
    await(
        store->addSummary(completeSummary(QStringLiteral("FOUR")), QStringLiteral("north four\neast four")));
    EXPECT_EQ(await(store->vectorDimensions()), 4);

    // Another model, another width: its vectors are never read as the old width.
    m_model->width = 6;
    await(store->addSummary(completeSummary(QStringLiteral("SIX")), QStringLiteral("north six\nup six")));
    EXPECT_EQ(await(store->vectorDimensions()), 6);
    EXPECT_EQ(await(store->search(QStringLiteral("north"), 10)),
              (QStringList{QStringLiteral("north six"), QStringLiteral("up six")}));

    // A restart opens with the newest documents' width.
    store.reset();
    store = open();
    EXPECT_EQ(await(store->vectorDimensions()), 6);
    m_model->width = 4;
    EXPECT_EQ(await(store->search(QStringLiteral("FOUR"), QStringLiteral("east"), 1)),
              QStringList{QStringLiteral("east four")});
    await(store->reloadDatabase());
    EXPECT_EQ(await(store->vectorDimensions()), 4);
}

TEST_F(VectorDBTest, AnEmptyTextGivesAnEmptyCollection) {
    auto store = open();
    const Summary summary = completeSummary(QStringLiteral("EMPTY"));
    await(store->addSummary(summary, QString()));
    EXPECT_EQ(await(store->collectionID(summary)), QStringLiteral("EMPTY"));
    EXPECT_TRUE(await(store->search(summary.id(), QStringLiteral("north"), 3)).isEmpty());
    EXPECT_TRUE(await(store->search(summary.id(), QString(), 3)).isEmpty());
}

TEST_F(VectorDBTest, StartUpOnAStoreWithDocumentsReportsNoFailure) {
    {
        auto store = open();
        await(store->addSummary(completeSummary(QStringLiteral("STORED")), QStringLiteral("north stored")));
    }
    m_log.clear();
    auto store = open();
    EXPECT_EQ(Texts::kFailedToNormalizeDatabase, QStringLiteral("Failed to normalize database"));
    for (const auto& record : m_log.records())
        EXPECT_GT(record.level, 2) << record.message.toStdString();
    EXPECT_EQ(await(store->search(QStringLiteral("north"), 1)), QStringList{QStringLiteral("north stored")});
}

// The check of older embeddings goes over the store only once the dashboard
// is on screen (prepare), and once per store: the file remembers it.
TEST_F(VectorDBTest, TheCheckOfOlderEmbeddingsWaitsForPrepareAndIsRememberedByTheStore) {
    const QString file = QDir(folder()).filePath(QStringLiteral("vectorDB.sqlite"));
    const auto checked = [&] {
        return test::RawDatabase(file).value(QStringLiteral("PRAGMA user_version")).toInt();
    };
    {
        auto store = open();
        await(store->addSummary(completeSummary(QStringLiteral("STORED")), QStringLiteral("north stored")));
        EXPECT_EQ(await(store->search(QStringLiteral("north"), 1)),
                  QStringList{QStringLiteral("north stored")});
        EXPECT_EQ(checked(), 0) << "nothing is checked before the dashboard is on screen";
        QSignalSpy finished(store.get(), &VectorDB::embeddingCheckFinished);
        store->prepare();
        test::waitUntil([&] { return finished.count() == 1; });
        EXPECT_EQ(checked(), MagnitudeDatabase::kEmbeddingsCheckedVersion);
    }
    for (const auto& record : m_log.records())
        EXPECT_GT(record.level, 2) << record.message.toStdString();
}

TEST(MagnitudeDatabaseCheck, StepsCoverEveryDocumentOnceAndCountAsTheWholeCheck) {
    QTemporaryDir dir;
    MagnitudeDatabase db(4, dir.path());
    const auto notes = db.createCollection(QStringLiteral("notes"));
    for (int i = 0; i < 25; ++i)
        db.addDocument(QStringLiteral("text"), {1, 0, 0, 0}, notes);
    {
        // Documents of an older version: BLOB lists, some with components above 1.
        test::RawDatabase raw(QDir(dir.path()).filePath(QStringLiteral("vectorDB.sqlite")));
        for (const qint64 id : {3, 11, 12, 24})
            raw.exec(QStringLiteral(R"(UPDATE "documents" SET "embedding" = X'%1' WHERE "id" = %2)")
                         .arg(QString::fromLatin1(DataExpressible<QList<float>>::encode(
                                                      QList<float>{id % 2 == 0 ? 2.0F : 0.5F, 0, 0, 0})
                                                      .toHex()))
                         .arg(id));
    }
    EXPECT_FALSE(db.embeddingsChecked());
    qint64 counted = 0;
    int steps = 0;
    std::optional<qint64> from = 0;
    while (from) {
        const auto step = db.normalizeEmbeddings(*from, 4);
        counted += step.count;
        from = step.next;
        ++steps;
    }
    EXPECT_EQ(counted, db.normalizeEmbeddings());
    EXPECT_EQ(counted, 2);
    EXPECT_EQ(steps, 7); // ids 1 to 25, four at a time
    db.markEmbeddingsChecked();
    EXPECT_TRUE(MagnitudeDatabase(4, dir.path()).embeddingsChecked());
}

// With a saved index of all documents, the check of older embeddings needs
// only the documents it leaves out: they are exactly the stored documents
// whose embedding is not JSON text of the width, those stored after the file
// and below its ids included, and finding them reads no stored document
// beyond the newer ones.
TEST(MagnitudeDatabaseCheck, TheSavedIndexNamesEveryDocumentThatMayHoldAnOlderEmbedding) {
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("vectorDB.sqlite"));
    {
        MagnitudeDatabase db(4, dir.path());
        const auto notes = db.createCollection(QStringLiteral("notes"));
        for (int i = 0; i < 25; ++i)
            db.addDocument(QStringLiteral("text"), {1, static_cast<float>(i), 0, 0}, notes);
        db.deleteCollection(notes);
        const auto kept = db.createCollection(QStringLiteral("kept"));
        for (int i = 0; i < 25; ++i)
            db.addDocument(QStringLiteral("text"), {1, static_cast<float>(i), 0, 0}, kept);
        (void)db.search({1, 0, 0, 0}, 1);
        ASSERT_EQ(db.allIndexCounters().writes, 1);
    }
    {
        // Rows of an older version after the file, one with an id below its ids, and one of another width.
        test::RawDatabase raw(file);
        const auto blob = [](float first) {
            return QString::fromLatin1(
                DataExpressible<QList<float>>::encode(QList<float>{first, 0, 0, 0}).toHex());
        };
        raw.exec(QStringLiteral(R"(INSERT INTO "documents" VALUES (3, 'old', X'%1', 2))").arg(blob(2)));
        raw.exec(QStringLiteral(R"(INSERT INTO "documents" VALUES (60, 'old', X'%1', 2))").arg(blob(0.5F)));
        raw.exec(QStringLiteral(R"(INSERT INTO "documents" VALUES (61, 'old', X'%1', 2))").arg(blob(3)));
        raw.exec(QStringLiteral(R"(INSERT INTO "documents" VALUES (62, 'wide', '[1,0,0,0,0]', 2))"));
    }
    MagnitudeDatabase db(4, dir.path());
    ASSERT_TRUE(db.loadSavedAllIndex());
    ASSERT_TRUE(db.verifyAllIndex());
    EXPECT_EQ(db.allIndexLeftOut(), (std::vector<qint64>{3, 60, 61, 62}));
    EXPECT_EQ(db.allIndexCounters().rebuilds, 0);
    EXPECT_LE(db.allIndexCounters().embeddingsRead, 4 + 4) << "a sample, and the rows stored since";
    EXPECT_EQ(db.normalizeEmbeddings(db.allIndexLeftOut()), db.normalizeEmbeddings());
    EXPECT_EQ(db.normalizeEmbeddings(db.allIndexLeftOut()), 2);

    // Without saved files there is nothing to tell which documents to read.
    QDir(QDir(dir.path()).filePath(QStringLiteral("index_cache"))).removeRecursively();
    EXPECT_FALSE(MagnitudeDatabase(4, dir.path()).loadSavedAllIndex());
}

// Once the store has been quiet for a while after enough changes, the saved
// index is written again by itself; a few changes are not worth a write.
TEST_F(VectorDBTest, TheSavedIndexIsWrittenWhenTheStoreIsIdleAfterEnoughChanges) {
    VectorDB store(std::make_shared<FakeFactory>(m_model), VectorDBOptions{folder(), 20ms});
    const QString saved = QDir(folder()).filePath(QStringLiteral("index_cache/all"));
    const auto savedCount = [&]() -> qint64 {
        if (!QFileInfo::exists(saved))
            return -1;
        const std::unique_ptr<faiss::Index> index(faiss::read_index(QFile::encodeName(saved).constData()));
        return index->ntotal;
    };
    await(store.addSummary(completeSummary(QStringLiteral("FIRST")), QStringLiteral("north\neast\nup")));
    EXPECT_EQ(await(store.search(QStringLiteral("north"), 1)), QStringList{QStringLiteral("north")});
    EXPECT_EQ(savedCount(), 3);

    QStringList lines;
    for (int i = 0; i < AllDocumentsIndex::kChangesWorthWriting; ++i)
        lines.append(QStringLiteral("west %1").arg(i));
    await(store.addSummary(completeSummary(QStringLiteral("MANY")), lines.join(QLatin1Char('\n'))), 60s);
    test::waitUntil([&] { return savedCount() == 3 + AllDocumentsIndex::kChangesWorthWriting; }, 60s);

    await(store.addSummary(completeSummary(QStringLiteral("FEW")), QStringLiteral("up again")));
    EXPECT_FALSE(await(store.writeIndexIfWorthIt()));
    EXPECT_EQ(savedCount(), 3 + AllDocumentsIndex::kChangesWorthWriting);
    EXPECT_EQ(await(store.search(QStringLiteral("up"), 1)), QStringList{QStringLiteral("up")});
}

TEST_F(VectorDBTest, AnOlderDatabaseFileIsMovedOrRemoved) {
    const QString oldPath = QDir(folder()).filePath(QStringLiteral("vectorDB.sql"));
    const QString newPath = QDir(folder()).filePath(QStringLiteral("vectorDB.sqlite"));
    {
        MagnitudeDatabase older(4, folder());
        older.addDocument(QStringLiteral("north from before"), {1, 0, 0, 0},
                          older.createCollection(QStringLiteral("OLD")));
    }
    ASSERT_TRUE(QFile::rename(newPath, oldPath));

    auto store = open();
    EXPECT_FALSE(QFileInfo::exists(oldPath));
    EXPECT_TRUE(m_log.contains(
        QStringLiteral("Moved old database from ") + oldPath + QStringLiteral(" to ") + newPath, 3));
    EXPECT_EQ(await(store->collectionID(completeSummary(QStringLiteral("OLD")))), QStringLiteral("OLD"));
    store.reset();

    QFile stale(oldPath);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    store = open();
    EXPECT_FALSE(QFileInfo::exists(oldPath));
    EXPECT_TRUE(m_log.contains(QStringLiteral("Removed old database at ") + oldPath, 3));
    EXPECT_EQ(await(store->collectionID(completeSummary(QStringLiteral("OLD")))), QStringLiteral("OLD"));
}

} // namespace

#include "vector_db_test.moc"
