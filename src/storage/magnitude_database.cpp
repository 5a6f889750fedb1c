#include "storage/magnitude_database.h"

#include "foundation/log.h"
#include "foundation/utilities.h"
#include "storage/data_expressible_value.h"
#include "storage/embedding_matrix_reader.h"
#include "storage/faiss_call.h"
#include "storage/sqlite_connection.h"
#include "storage/storage_texts.h"

#include <faiss/IndexFlat.h>
#include <faiss/IndexIVFFlat.h>
#include <faiss/impl/FaissException.h>
#include <faiss/impl/IDSelector.h>
#include <faiss/impl/io.h>
#include <faiss/index_io.h>
#include <faiss/invlists/InvertedLists.h>
#include <faiss/utils/distances.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonValue>
#include <QSaveFile>
#include <QStandardPaths>

#include <omp.h>
#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>

namespace kavro {

namespace {

constexpr char kDefaultFolderName[] = "magnitude";

constexpr char kCreateCollections[] = R"(CREATE TABLE IF NOT EXISTS "collections" ()"
                                      R"("id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, )"
                                      R"("name" TEXT NOT NULL UNIQUE))";
constexpr char kCreateDocuments[] = R"(CREATE TABLE IF NOT EXISTS "documents" ()"
                                    R"("id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, )"
                                    R"("content" TEXT NOT NULL, )"
                                    R"("embedding" BLOB NOT NULL, )"
                                    R"("collection" INTEGER NOT NULL REFERENCES "collections" ("id")))";
// A collection's documents are found without reading every embedding on the way.
constexpr char kCreateCollectionIndex[] =
    R"(CREATE INDEX IF NOT EXISTS "documents_collection" ON "documents" ("collection"))";

// Writes faiss's index format straight into a file that replaces the old one
// only once complete.
class SaveFileWriter final : public faiss::IOWriter {
public:
    explicit SaveFileWriter(QSaveFile& file)
        : m_file(file) {}

    size_t operator()(const void* data, size_t size, size_t count) override {
        const auto bytes = static_cast<qint64>(size * count);
        if (bytes == 0)
            return count;
        return m_file.write(static_cast<const char*>(data), bytes) == bytes ? count : 0;
    }

private:
    QSaveFile& m_file;
};

bool allFinite(const QList<float>& vector, qsizetype count) {
    return std::all_of(vector.cbegin(), vector.cbegin() + count,
                       [](float value) { return std::isfinite(value); });
}

using Label = faiss::Index::idx_t;
using detail::faissCall;

// Normalised copies of `documents`' embeddings, one row each; throws before
// anything is stored when one does not fit width `d`.
std::unique_ptr<float[]> normalisedMatrix(const QList<MagnitudeDatabase::NewDocument>& documents, qint64 d) {
    auto vectors = std::make_unique_for_overwrite<float[]>(
        std::max<size_t>(static_cast<size_t>(documents.size() * d), 1));
    for (qsizetype i = 0; i < documents.size(); ++i) {
        const QList<float>& embedding = documents[i].embedding;
        if (embedding.size() != d)
            throw InvalidEmbeddingError(
                QStringLiteral("An embedding of %1 values cannot be stored in an index of width %2")
                    .arg(embedding.size())
                    .arg(d),
                d, embedding.size());
        if (!allFinite(embedding, embedding.size()))
            throw InvalidEmbeddingError(
                QStringLiteral("An embedding holds a value that is not a finite number"), d,
                embedding.size());
        std::copy(embedding.cbegin(), embedding.cend(), vectors.get() + i * d);
    }
    faissCall([&] {
        faiss::fvec_renorm_L2(static_cast<size_t>(d), static_cast<size_t>(documents.size()), vectors.get());
    });
    return vectors;
}

QList<float> listOf(const float* row, qint64 d) {
    return QList<float>(row, row + d);
}

} // namespace

FaissError::FaissError(int faissCode, QString message)
    : Error(std::move(message))
    , m_code(faissCode) {}

InvalidEmbeddingError::InvalidEmbeddingError(QString message, qint64 expectedWidth, qint64 actualWidth)
    : Error(std::move(message))
    , m_expected(expectedWidth)
    , m_actual(actualWidth) {}

std::optional<size_t> MagnitudeDatabase::appendEmbedding(QByteArrayView text, std::vector<float>& into) {
    return EmbeddingMatrixReader::append(text, into);
}

MagnitudeDatabase::MagnitudeDatabase(qint64 vectorDimensions, QString dataURL, bool inMemory,
                                     IvfLayout layout)
    : m_dataURL(std::move(dataURL))
    , m_vectorDimensions(vectorDimensions) {
    if (m_vectorDimensions < 1)
        throw InvalidEmbeddingError(
            QStringLiteral("An embedding width must be at least 1, not %1").arg(m_vectorDimensions), 1,
            m_vectorDimensions);
    if (m_dataURL.isEmpty())
        m_dataURL = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                        .filePath(QString::fromLatin1(kDefaultFolderName));
    Utilities::makeFolder(m_dataURL);

    const QDir folder(m_dataURL);
    m_db = std::make_unique<SqliteConnection>(
        inMemory ? QString() : folder.filePath(QString::fromLatin1(kDatabaseFileName)));
    m_db->execute(kCreateCollections);
    m_db->execute(kCreateDocuments);
    m_db->execute(kCreateCollectionIndex);

    m_cacheFolder = folder.filePath(QString::fromLatin1(kIndexCacheFolderName));
    Utilities::makeFolder(m_cacheFolder);
    m_all = std::make_unique<AllDocumentsIndex>(*m_db, m_vectorDimensions, m_cacheFolder, layout);
}

MagnitudeDatabase::~MagnitudeDatabase() = default;

QString MagnitudeDatabase::collectionIndexPath(const Collection& collection) const {
    // Collection ids are SQLite row ids, always positive; anything else did
    // not come from this database and must not name a file.
    if (collection.id < 1)
        throw DozaderudAZError(DozaderudAZErrorCase::collectionDoesNotExist,
                               QStringLiteral("No collection has the id %1").arg(collection.id));
    return QDir(m_cacheFolder)
        .filePath(QString::fromLatin1(kCollectionIndexFilePrefix) + QString::number(collection.id));
}

MagnitudeDatabase::Collection MagnitudeDatabase::createCollection(const QString& name) {
    auto insert = m_db->prepare(R"(INSERT INTO "collections" ("name") VALUES (?))");
    insert.bindText(1, name);
    insert.run();
    const qint64 rowId = sqlite3_last_insert_rowid(m_db->handle());

    auto select = m_db->prepare(R"(SELECT "id", "name" FROM "collections" WHERE "id" = ? LIMIT 1)");
    select.bindInt64(1, rowId);
    if (!select.step())
        throw DozaderudAZError(DozaderudAZErrorCase::failedToCreateCollection, name);
    return {select.columnInt64(0), QString::fromUtf8(select.columnText(1))};
}

MagnitudeDatabase::Collection MagnitudeDatabase::getCollection(const QString& name) {
    auto select = m_db->prepare(R"(SELECT "id", "name" FROM "collections" WHERE "name" = ? LIMIT 1)");
    select.bindText(1, name);
    if (!select.step())
        throw DozaderudAZError(DozaderudAZErrorCase::collectionDoesNotExist, name);
    return {select.columnInt64(0), QString::fromUtf8(select.columnText(1))};
}

void MagnitudeDatabase::deleteCollection(const Collection& collection) {
    const std::vector<qint64> removed =
        collection.id >= 1 ? documentIDs(collection.id) : std::vector<qint64>();
    if (collection.id >= 1) {
        forgetCollectionIndex(collection.id);
        removeIndexFile(collectionIndexPath(collection));
    }
    SqliteTransaction transaction(*m_db);
    auto deleteDocuments = m_db->prepare(R"(DELETE FROM "documents" WHERE "collection" = ?)");
    deleteDocuments.bindInt64(1, collection.id);
    deleteDocuments.run();
    auto deleteRow = m_db->prepare(R"(DELETE FROM "collections" WHERE "id" = ?)");
    deleteRow.bindInt64(1, collection.id);
    deleteRow.run();
    transaction.commit();
    // The saved index keeps their vectors until it is written again; searches skip them.
    m_all->documentsRemoved(removed);
}

void MagnitudeDatabase::addDocument(const QString& content, const QList<float>& embedding,
                                    const Collection& collection) {
    addDocuments({NewDocument{content, embedding}}, collection);
}

void MagnitudeDatabase::addDocuments(const QList<NewDocument>& documents, const Collection& collection) {
    const qint64 d = m_vectorDimensions;
    const std::unique_ptr<float[]> vectors = normalisedMatrix(documents, d);
    if (documents.isEmpty())
        return;

    // The collection's index as it stands before this change, where that
    // costs no rebuild; the new vectors are added to it in place.
    std::optional<IndexPackage> own;
    if (collection.id >= 1) {
        own = loadIndex(collection);
        // Gone before the database changes: no file may outlive the state it stands for.
        forgetCollectionIndex(collection.id);
        removeIndexFile(collectionIndexPath(collection));
    }

    std::vector<qint64> ids;
    ids.reserve(static_cast<size_t>(documents.size()));
    try {
        SqliteTransaction transaction(*m_db);
        // SQLite gives out the ids (AUTOINCREMENT): above every id the table
        // ever held, so none comes back to stand for another document.
        auto insert = m_db->prepare(
            R"(INSERT INTO "documents" ("content", "embedding", "collection") VALUES (?, ?, ?))");
        for (qsizetype i = 0; i < documents.size(); ++i) {
            insert.reset();
            insert.bindText(1, documents[i].content);
            insert.bindUtf8Text(2, encodeJSONValue(listOf(vectors.get() + i * d, d)));
            insert.bindInt64(3, collection.id);
            insert.run();
            ids.push_back(sqlite3_last_insert_rowid(m_db->handle()));
        }
        transaction.commit();
    } catch (...) {
        // Nothing was stored: what is in memory still stands for the documents.
        if (own)
            rememberCollectionIndex(collection.id, std::move(*own));
        throw;
    }

    const auto n = static_cast<Label>(ids.size());
    if (own) {
        faissCall([&] { own->index->add(n, vectors.get()); });
        own->documentIDs.insert(own->documentIDs.end(), ids.cbegin(), ids.cend());
        writeIndexFile(*own->index, collectionIndexPath(collection));
        rememberCollectionIndex(collection.id, std::move(*own));
    }
    m_all->documentsAdded(ids, vectors.get());
}

std::vector<float> MagnitudeDatabase::queryVector(const QList<float>& embedding) const {
    if (embedding.size() < m_vectorDimensions)
        throw InvalidEmbeddingError(QStringLiteral("A query of %1 values cannot search an index of width %2")
                                        .arg(embedding.size())
                                        .arg(m_vectorDimensions),
                                    m_vectorDimensions, embedding.size());
    if (!allFinite(embedding, m_vectorDimensions))
        throw InvalidEmbeddingError(QStringLiteral("A query holds a value that is not a finite number"),
                                    m_vectorDimensions, embedding.size());
    std::vector<float> query(embedding.cbegin(), embedding.cbegin() + m_vectorDimensions);
    faissCall([&] { faiss::fvec_renorm_L2(static_cast<size_t>(m_vectorDimensions), 1, query.data()); });
    return query;
}

QList<MagnitudeDatabase::Document> MagnitudeDatabase::search(const QList<float>& embedding, int k) {
    const std::vector<float> query = queryVector(embedding);
    if (k < 1)
        return {};
    QList<Document> found;
    for (const qint64 id : m_all->nearest(query.data(), k)) {
        if (auto stored = document(id))
            found.append(std::move(*stored));
    }
    return found;
}

QList<MagnitudeDatabase::Document> MagnitudeDatabase::search(const QList<float>& embedding, int k,
                                                             const Collection& collection) {
    std::vector<float> query = queryVector(embedding);
    if (k < 1)
        return {};
    QList<Document> found;
    for (const qint64 id : nearestIDs(loadIndex(collection), std::move(query), k)) {
        if (auto stored = document(id))
            found.append(std::move(*stored));
    }
    return found;
}

QStringList MagnitudeDatabase::searchContents(const QList<float>& embedding, int k) {
    const std::vector<float> query = queryVector(embedding);
    if (k < 1)
        return {};
    return contents(m_all->nearest(query.data(), k));
}

QStringList MagnitudeDatabase::searchContents(const QList<float>& embedding, int k,
                                              const Collection& collection) {
    std::vector<float> query = queryVector(embedding);
    if (k < 1)
        return {};
    return contents(nearestIDs(loadIndex(collection), std::move(query), k));
}

std::vector<qint64> MagnitudeDatabase::nearestIDs(const IndexPackage& package, std::vector<float> query,
                                                  int k) const {
    const faiss::Index& index = *package.index;
    if (!index.is_trained)
        throw DBError(DBErrorCase::indexNotTrained);
    const auto count = static_cast<faiss::Index::idx_t>(package.documentIDs.size());
    // Asking for more neighbours than there are only pads the answer with -1.
    const faiss::Index::idx_t wanted = std::min<faiss::Index::idx_t>(std::min(count, index.ntotal), k);
    if (wanted < 1)
        return {};
    std::vector<float> distances(static_cast<size_t>(wanted));
    std::vector<faiss::Index::idx_t> labels(static_cast<size_t>(wanted));
    faissCall([&] { index.search(1, query.data(), wanted, distances.data(), labels.data()); });

    std::vector<qint64> ids;
    ids.reserve(static_cast<size_t>(wanted));
    for (const faiss::Index::idx_t label : labels) {
        if (label >= 0 && label < count)
            ids.push_back(package.documentIDs[static_cast<size_t>(label)]);
    }
    return ids;
}

std::optional<MagnitudeDatabase::Document> MagnitudeDatabase::document(qint64 id) {
    auto select = m_db->prepare(
        R"(SELECT "id", "content", "embedding", "collection" FROM "documents" WHERE "id" = ? LIMIT 1)");
    select.bindInt64(1, id);
    if (!select.step())
        return std::nullopt;
    Document document;
    document.id = select.columnInt64(0);
    document.content = QString::fromUtf8(select.columnText(1));
    if (select.columnType(2) == SQLITE_TEXT) {
        std::vector<float> vector;
        if (appendEmbedding(select.columnText(2), vector))
            document.embedding = QList<float>(vector.cbegin(), vector.cend());
    }
    document.collection = select.columnInt64(3);
    return document;
}

QStringList MagnitudeDatabase::contents(const std::vector<qint64>& ids) {
    auto select = m_db->prepare(R"(SELECT "content" FROM "documents" WHERE "id" = ? LIMIT 1)");
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(ids.size()));
    for (const qint64 id : ids) {
        select.reset();
        select.bindInt64(1, id);
        if (select.step())
            texts.append(QString::fromUtf8(select.columnText(0)));
    }
    return texts;
}

std::vector<qint64> MagnitudeDatabase::documentIDs(qint64 collection) {
    auto select = m_db->prepare(R"(SELECT "id" FROM "documents" WHERE "collection" = ? ORDER BY "id")");
    select.bindInt64(1, collection);
    std::vector<qint64> ids;
    while (select.step())
        ids.push_back(select.columnInt64(0));
    return ids;
}

MagnitudeDatabase::IndexPackage MagnitudeDatabase::loadIndex(const Collection& collection) {
    if (const auto found = m_collectionIndexes.find(collection.id); found != m_collectionIndexes.end())
        return found->second;
    const auto d = static_cast<Label>(m_vectorDimensions);
    const QString path = collectionIndexPath(collection);

    std::optional<IndexPackage> package;
    std::vector<qint64> ids = documentIDs(collection.id);
    if (QFileInfo::exists(path)) {
        std::shared_ptr<faiss::Index> cached = readIndexFile(path);
        auto* flat = dynamic_cast<faiss::IndexFlat*>(cached.get());
        if (flat != nullptr && flat->d == d && flat->metric_type == faiss::METRIC_L2 &&
            flat->ntotal == static_cast<Label>(ids.size()) && holdsStoredVectors(*flat, ids))
            package = IndexPackage{std::move(cached), std::move(ids)};
    }
    if (!package) {
        auto statement = m_db->prepare(
            R"(SELECT "id", "embedding" FROM "documents" WHERE "collection" = ? ORDER BY "id")");
        statement.bindInt64(1, collection.id);
        EmbeddingMatrixReader reader(static_cast<size_t>(m_vectorDimensions));
        EmbeddingMatrix rows = reader.read(statement, ids.size());
        if (reader.leftOut() > 0)
            KLOG(LogLevel::kRecoverable, StorageTexts::kDocumentsLeftOutOfIndex, reader.leftOut(),
                 m_vectorDimensions);
        std::shared_ptr<faiss::Index> index = faissCall([&] {
            auto flat = std::make_shared<faiss::IndexFlatL2>(d);
            flat->add(static_cast<Label>(rows.rows()), rows.vectors.get());
            return flat;
        });
        writeIndexFile(*index, path);
        package = IndexPackage{std::move(index), std::move(rows.ids)};
    }
    rememberCollectionIndex(collection.id, *package);
    return *package;
}

bool MagnitudeDatabase::holdsStoredVectors(const faiss::IndexFlat& index, const std::vector<qint64>& ids) {
    // The first and the last document: a file of another collection's
    // vectors of the same number does not pass for this one.
    if (ids.empty())
        return true;
    const auto d = static_cast<size_t>(m_vectorDimensions);
    for (const size_t row : {size_t(0), ids.size() - 1}) {
        const std::optional<Document> stored = document(ids[row]);
        if (!stored || static_cast<size_t>(stored->embedding.size()) != d ||
            std::memcmp(stored->embedding.constData(), index.get_xb() + row * d, d * sizeof(float)) != 0)
            return false;
    }
    return true;
}

void MagnitudeDatabase::rememberCollectionIndex(qint64 collection, IndexPackage package) {
    forgetCollectionIndex(collection);
    m_collectionIndexes[collection] = std::move(package);
    m_collectionIndexOrder.push_back(collection);
    while (m_collectionIndexes.size() > static_cast<size_t>(kCachedCollectionIndexes)) {
        m_collectionIndexes.erase(m_collectionIndexOrder.front());
        m_collectionIndexOrder.erase(m_collectionIndexOrder.begin());
    }
}

void MagnitudeDatabase::forgetCollectionIndex(qint64 collection) {
    m_collectionIndexes.erase(collection);
    std::erase(m_collectionIndexOrder, collection);
}

void MagnitudeDatabase::deleteIndexCache(const std::optional<Collection>& collection) {
    if (collection) {
        forgetCollectionIndex(collection->id);
        if (collection->id >= 1)
            removeIndexFile(collectionIndexPath(*collection));
    }
    m_all->removeFiles();
}

void MagnitudeDatabase::writeIndexFile(const faiss::Index& index, const QString& path) const {
    QSaveFile file(path);
    bool written = file.open(QIODevice::WriteOnly) && Utilities::restrictToOwner(file);
    if (written) {
        SaveFileWriter writer(file);
        try {
            faissCall([&] { faiss::write_index(&index, &writer); });
        } catch (const FaissError&) {
            // faiss reports a short write as its own error; the file's error says why.
            written = false;
        }
    }
    if (!written || !file.commit()) {
        const int code = errno != 0 ? errno : EIO;
        throw FileSystemError(
            QStringLiteral("Could not write the index file %1: %2").arg(path, file.errorString()), code);
    }
}

std::unique_ptr<faiss::Index> MagnitudeDatabase::readIndexFile(const QString& path) const {
    // A file that does not read is rebuilt like a missing one.
    try {
        const QByteArray name = QFile::encodeName(path);
        return std::unique_ptr<faiss::Index>(
            faissCall([&] { return faiss::read_index(name.constData(), faiss::IO_FLAG_READ_ONLY); }));
    } catch (const FaissError&) {
        return nullptr;
    }
}

qint64 MagnitudeDatabase::normalizeEmbeddings() {
    // typeof() reads only the row's header, so rows of JSON text cost nothing here.
    auto select = m_db->prepare(
        R"(SELECT "id", "embedding" FROM "documents" WHERE typeof("embedding") = 'blob' ORDER BY "id")");
    qint64 count = 0;
    while (select.step()) {
        const QList<float> embedding = select.listColumn<float>(1);
        if (std::any_of(embedding.cbegin(), embedding.cend(), [](float value) { return value > 1; }))
            ++count;
    }
    return count;
}

MagnitudeDatabase::NormalizationStep MagnitudeDatabase::normalizeEmbeddings(qint64 fromID, qint64 idSpan) {
    // A range of ids walks the table's own order, so each step reads only its rows.
    auto select =
        m_db->prepare(R"(SELECT "id", "embedding" FROM "documents" )"
                      R"(WHERE "id" >= ? AND "id" < ? AND typeof("embedding") = 'blob' ORDER BY "id")");
    const qint64 until = fromID + std::max<qint64>(idSpan, 1);
    select.bindInt64(1, fromID);
    select.bindInt64(2, until);
    NormalizationStep step;
    while (select.step()) {
        const QList<float> embedding = select.listColumn<float>(1);
        if (std::any_of(embedding.cbegin(), embedding.cend(), [](float value) { return value > 1; }))
            ++step.count;
    }
    auto last = m_db->prepare(R"(SELECT max("id") FROM "documents")");
    if (last.step() && last.columnType(0) != SQLITE_NULL && last.columnInt64(0) >= until)
        step.next = until;
    return step;
}

qint64 MagnitudeDatabase::normalizeEmbeddings(const std::vector<qint64>& ids) {
    auto select = m_db->prepare(
        R"(SELECT "embedding" FROM "documents" WHERE "id" = ? AND typeof("embedding") = 'blob')");
    qint64 count = 0;
    for (const qint64 id : ids) {
        select.reset();
        select.bindInt64(1, id);
        if (!select.step())
            continue;
        const QList<float> embedding = select.listColumn<float>(0);
        if (std::any_of(embedding.cbegin(), embedding.cend(), [](float value) { return value > 1; }))
            ++count;
    }
    return count;
}

bool MagnitudeDatabase::embeddingsChecked() {
    return m_db->userVersion().value_or(0) >= kEmbeddingsCheckedVersion;
}

void MagnitudeDatabase::markEmbeddingsChecked() {
    m_db->setUserVersion(kEmbeddingsCheckedVersion);
}

void MagnitudeDatabase::readPagesOfAdditions() {
    // A range over the names reads their index alone (it covers the count),
    // a few bytes per collection.
    m_db->readThrough(R"(SELECT count(*) FROM "collections" WHERE "name" >= '')");
    m_db->readThrough(R"(SELECT max("id") FROM "collections")");
    m_db->readThrough(R"(SELECT max("id") FROM "documents")");
    m_db->readThrough(R"(SELECT max("collection") FROM "documents")");
    m_db->readThrough(R"(SELECT "seq" FROM "sqlite_sequence")");
}

qint64 MagnitudeDatabase::pagesRead() const {
    return m_db->pagesRead();
}

std::optional<qint64> MagnitudeDatabase::newestDocumentWidth() {
    auto select = m_db->prepare(R"(SELECT "embedding" FROM "documents" ORDER BY "id" DESC)");
    std::vector<float> vector;
    while (select.step()) {
        vector.clear();
        if (select.columnType(0) != SQLITE_TEXT)
            continue;
        if (const auto width = appendEmbedding(select.columnText(0), vector); width && *width > 0)
            return static_cast<qint64>(*width);
    }
    return std::nullopt;
}

} // namespace kavro
