#include "storage/magnitude_database.h"

#include "foundation/log.h"
#include "foundation/utilities.h"
#include "storage/data_expressible_value.h"
#include "storage/json_stream_reader.h"
#include "storage/sqlite_connection.h"
#include "storage/storage_texts.h"

#include <faiss/IndexFlat.h>
#include <faiss/IndexIVFFlat.h>
#include <faiss/impl/FaissException.h>
#include <faiss/impl/io.h>
#include <faiss/index_io.h>
#include <faiss/invlists/InvertedLists.h>
#include <faiss/utils/distances.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <omp.h>
#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <new>
#include <system_error>

namespace kavro {

namespace {

constexpr int kRecoverableLogLevel = 2;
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

// faiss's loops run on OpenMP. Our work is one query at a time over at most
// some ten thousand vectors, where a parallel region's barriers cost more than
// the work itself, badly so on a busy desktop: faiss runs on the calling
// thread alone, and the caller's setting is restored afterwards.
class SingleThreadedFaiss final {
public:
    SingleThreadedFaiss()
        : m_previous(omp_get_max_threads()) {
        omp_set_num_threads(1);
    }
    ~SingleThreadedFaiss() { omp_set_num_threads(m_previous); }
    SingleThreadedFaiss(const SingleThreadedFaiss&) = delete;
    SingleThreadedFaiss& operator=(const SingleThreadedFaiss&) = delete;

private:
    int m_previous;
};

// Runs a faiss call, turning what it throws into FaissError. Only faiss work
// goes in here, so none of our own errors is rewrapped.
template <typename Function>
auto faissCall(Function&& function) -> decltype(function()) {
    const SingleThreadedFaiss singleThreaded;
    try {
        return function();
    } catch (const faiss::FaissException& error) {
        throw FaissError(FaissError::kFaissException, QString::fromUtf8(error.what()));
    } catch (const std::exception& error) {
        throw FaissError(FaissError::kStandardException, QString::fromUtf8(error.what()));
    } catch (...) {
        throw FaissError(FaissError::kUnknownException, QStringLiteral("Unknown faiss failure"));
    }
}

bool isJsonSpace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The common case of appendEmbedding, about a quarter faster than the general
// reader: a flat array of plain numbers, as this engine writes them. False
// (with `into` as it was) for anything else, which the general reader decides.
bool appendPlainNumberArray(QByteArrayView text, std::vector<float>& into) {
    const size_t start = into.size();
    const char* p = text.data();
    const char* const end = p + text.size();
    const auto skipSpace = [&] {
        while (p != end && isJsonSpace(*p))
            ++p;
    };
    const auto fail = [&] {
        into.resize(start);
        return false;
    };
    skipSpace();
    if (p == end || *p != '[')
        return fail();
    ++p;
    skipSpace();
    if (p != end && *p == ']') {
        ++p;
    } else {
        for (;;) {
            skipSpace();
            // No "inf", "nan" or "+": only what a JSON number can start with.
            if (p == end || !(isDigit(*p) || (*p == '-' && p + 1 != end && isDigit(p[1]))))
                return fail();
            float value = 0;
            const auto [next, error] = std::from_chars(p, end, value);
            if (error != std::errc())
                return fail();
            into.push_back(value);
            p = next;
            skipSpace();
            if (p == end)
                return fail();
            if (*p == ']') {
                ++p;
                break;
            }
            if (*p != ',')
                return fail();
            ++p;
        }
    }
    skipSpace();
    return p == end ? true : fail();
}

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

} // namespace

FaissError::FaissError(int faissCode, QString message)
    : Error(std::move(message))
    , m_code(faissCode) {}

InvalidEmbeddingError::InvalidEmbeddingError(QString message, qint64 expectedWidth, qint64 actualWidth)
    : Error(std::move(message))
    , m_expected(expectedWidth)
    , m_actual(actualWidth) {}

std::optional<size_t> MagnitudeDatabase::appendEmbedding(QByteArrayView text, std::vector<float>& into) {
    const size_t start = into.size();
    if (appendPlainNumberArray(text, into))
        return into.size() - start;
    try {
        JsonStreamReader reader(text);
        reader.beginArray();
        while (reader.hasNextElement())
            into.push_back(reader.readFloat());
        reader.finish();
        return into.size() - start;
    } catch (const JsonDecodingError&) {
        into.resize(start);
        return std::nullopt;
    }
}

MagnitudeDatabase::MagnitudeDatabase(qint64 vectorDimensions, QString dataURL, bool inMemory)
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
}

MagnitudeDatabase::~MagnitudeDatabase() = default;

QString MagnitudeDatabase::allIndexPath() const {
    return QDir(m_cacheFolder).filePath(QString::fromLatin1(kAllIndexFileName));
}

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
    int removedDocuments = 0;
    {
        SqliteTransaction transaction(*m_db);
        auto deleteDocuments = m_db->prepare(R"(DELETE FROM "documents" WHERE "collection" = ?)");
        deleteDocuments.bindInt64(1, collection.id);
        deleteDocuments.run();
        removedDocuments = sqlite3_changes(m_db->handle());
        auto deleteRow = m_db->prepare(R"(DELETE FROM "collections" WHERE "id" = ?)");
        deleteRow.bindInt64(1, collection.id);
        deleteRow.run();
        transaction.commit();
    }
    if (collection.id < 1)
        return;
    if (removedDocuments > 0) {
        deleteIndexCache(collection);
    } else {
        m_collectionIndexes.erase(collection.id);
        removeFile(collectionIndexPath(collection));
    }
}

void MagnitudeDatabase::addDocument(const QString& content, const QList<float>& embedding,
                                    const Collection& collection) {
    if (embedding.size() != m_vectorDimensions)
        throw InvalidEmbeddingError(
            QStringLiteral("An embedding of %1 values cannot be stored in an index of width %2")
                .arg(embedding.size())
                .arg(m_vectorDimensions),
            m_vectorDimensions, embedding.size());
    if (!allFinite(embedding, embedding.size()))
        throw InvalidEmbeddingError(QStringLiteral("An embedding holds a value that is not a finite number"),
                                    m_vectorDimensions, embedding.size());

    QList<float> normalised = embedding;
    faiss::fvec_renorm_L2(static_cast<size_t>(m_vectorDimensions), 1, normalised.data());

    auto maximum = m_db->prepare(R"(SELECT max("id") FROM "documents")");
    qint64 id = 1;
    if (maximum.step() && maximum.columnType(0) != SQLITE_NULL)
        id = maximum.columnInt64(0) + 1;

    auto insert = m_db->prepare(
        R"(INSERT INTO "documents" ("id", "content", "embedding", "collection") VALUES (?, ?, ?, ?))");
    insert.bindInt64(1, id);
    insert.bindText(2, content);
    insert.bindUtf8Text(3, encodeJSONValue(normalised));
    insert.bindInt64(4, collection.id);
    insert.run();

    deleteIndexCache(collection);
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
    faiss::fvec_renorm_L2(static_cast<size_t>(m_vectorDimensions), 1, query.data());
    return query;
}

QList<MagnitudeDatabase::Document> MagnitudeDatabase::search(const QList<float>& embedding, int k) {
    std::vector<float> query = queryVector(embedding);
    if (k < 1)
        return {};
    QList<Document> found;
    for (const qint64 id : nearestIDs(loadIndex(), std::move(query), k)) {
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
    std::vector<float> query = queryVector(embedding);
    if (k < 1)
        return {};
    return contents(nearestIDs(loadIndex(), std::move(query), k));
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

MagnitudeDatabase::Rows MagnitudeDatabase::indexableRows(SqliteStatement& statement) {
    Rows rows;
    const auto d = static_cast<size_t>(m_vectorDimensions);
    qint64 leftOut = 0;
    while (statement.step()) {
        const size_t start = rows.vectors.size();
        const auto width = statement.columnType(1) == SQLITE_TEXT
                               ? appendEmbedding(statement.columnText(1), rows.vectors)
                               : std::nullopt;
        if (width != d) {
            rows.vectors.resize(start);
            ++leftOut;
            continue;
        }
        rows.ids.push_back(statement.columnInt64(0));
    }
    if (leftOut > 0)
        KLOG(kRecoverableLogLevel, StorageTexts::kDocumentsLeftOutOfIndex, leftOut, m_vectorDimensions);
    return rows;
}

std::vector<qint64> MagnitudeDatabase::documentIDs(std::optional<qint64> collection) {
    auto select = collection
                      ? m_db->prepare(R"(SELECT "id" FROM "documents" WHERE "collection" = ? ORDER BY "id")")
                      : m_db->prepare(R"(SELECT "id" FROM "documents" ORDER BY "id")");
    if (collection)
        select.bindInt64(1, *collection);
    std::vector<qint64> ids;
    while (select.step())
        ids.push_back(select.columnInt64(0));
    return ids;
}

MagnitudeDatabase::IndexPackage MagnitudeDatabase::loadIndex() {
    if (m_allIndex)
        return *m_allIndex;
    const auto d = static_cast<faiss::Index::idx_t>(m_vectorDimensions);
    const QString path = allIndexPath();

    // A cached file stands for every document in id order when its kind, width
    // and size agree; a file from another width or another set is rebuilt.
    std::vector<qint64> ids = documentIDs(std::nullopt);
    if (ids.size() >= static_cast<size_t>(kListCount) && QFileInfo::exists(path)) {
        std::shared_ptr<faiss::Index> cached = readIndexFile(path);
        auto* ivf = dynamic_cast<faiss::IndexIVFFlat*>(cached.get());
        if (ivf != nullptr && ivf->d == d && ivf->metric_type == faiss::METRIC_L2 &&
            ivf->ntotal == static_cast<faiss::Index::idx_t>(ids.size())) {
            ivf->nprobe = ivf->nlist;
            m_allIndex = IndexPackage{std::move(cached), std::move(ids)};
            return *m_allIndex;
        }
    }

    auto statement = m_db->prepare(R"(SELECT "id", "embedding" FROM "documents" ORDER BY "id")");
    Rows rows = indexableRows(statement);
    const auto n = static_cast<faiss::Index::idx_t>(rows.ids.size());

    std::shared_ptr<faiss::Index> index;
    if (n < kListCount) {
        // Too few vectors to train the lists: an exact search over what there
        // is answers the same, and the cache file keeps its kind for later.
        index = faissCall([&] {
            auto flat = std::make_shared<faiss::IndexFlatL2>(d);
            flat->add(n, rows.vectors.data());
            return flat;
        });
    } else {
        index = faissCall([&] {
            auto quantizer = std::make_unique<faiss::IndexFlatL2>(d);
            auto ivf = std::make_shared<faiss::IndexIVFFlat>(quantizer.get(), d, kListCount);
            ivf->own_fields = true;
            quantizer.release();
            // Few points per list only draws a warning on stderr; the lists still train.
            ivf->cp.min_points_per_centroid = 1;
            ivf->train(n, rows.vectors.data());
            // Each list's storage is sized once, not grown vector by vector.
            std::vector<faiss::Index::idx_t> lists(static_cast<size_t>(n));
            ivf->quantizer->assign(n, rows.vectors.data(), lists.data());
            if (auto* arrays = dynamic_cast<faiss::ArrayInvertedLists*>(ivf->invlists)) {
                std::vector<size_t> sizes(static_cast<size_t>(kListCount));
                for (const auto list : lists)
                    ++sizes[static_cast<size_t>(list)];
                for (size_t list = 0; list < sizes.size(); ++list) {
                    arrays->codes[list].reserve(sizes[list] * ivf->code_size);
                    arrays->ids[list].reserve(sizes[list]);
                }
            }
            ivf->add_core(n, rows.vectors.data(), nullptr, lists.data());
            ivf->nprobe = ivf->nlist;
            return ivf;
        });
        rows.vectors = {};
        writeIndexFile(*index, path);
    }
    m_allIndex = IndexPackage{std::move(index), std::move(rows.ids)};
    return *m_allIndex;
}

MagnitudeDatabase::IndexPackage MagnitudeDatabase::loadIndex(const Collection& collection) {
    if (const auto found = m_collectionIndexes.find(collection.id); found != m_collectionIndexes.end())
        return found->second;
    const auto d = static_cast<faiss::Index::idx_t>(m_vectorDimensions);
    const QString path = collectionIndexPath(collection);

    std::optional<IndexPackage> package;
    std::vector<qint64> ids = documentIDs(collection.id);
    if (QFileInfo::exists(path)) {
        std::shared_ptr<faiss::Index> cached = readIndexFile(path);
        auto* flat = dynamic_cast<faiss::IndexFlat*>(cached.get());
        if (flat != nullptr && flat->d == d && flat->metric_type == faiss::METRIC_L2 &&
            flat->ntotal == static_cast<faiss::Index::idx_t>(ids.size()))
            package = IndexPackage{std::move(cached), std::move(ids)};
    }
    if (!package) {
        auto statement = m_db->prepare(
            R"(SELECT "id", "embedding" FROM "documents" WHERE "collection" = ? ORDER BY "id")");
        statement.bindInt64(1, collection.id);
        Rows rows = indexableRows(statement);
        std::shared_ptr<faiss::Index> index = faissCall([&] {
            auto flat = std::make_shared<faiss::IndexFlatL2>(d);
            flat->add(static_cast<faiss::Index::idx_t>(rows.ids.size()), rows.vectors.data());
            return flat;
        });
        writeIndexFile(*index, path);
        package = IndexPackage{std::move(index), std::move(rows.ids)};
    }

    m_collectionIndexes[collection.id] = *package;
    m_collectionIndexOrder.push_back(collection.id);
    while (m_collectionIndexes.size() > static_cast<size_t>(kCachedCollectionIndexes)) {
        m_collectionIndexes.erase(m_collectionIndexOrder.front());
        m_collectionIndexOrder.erase(m_collectionIndexOrder.begin());
    }
    return *package;
}

void MagnitudeDatabase::deleteIndexCache(const std::optional<Collection>& collection) {
    if (collection) {
        m_collectionIndexes.erase(collection->id);
        std::erase(m_collectionIndexOrder, collection->id);
        if (collection->id >= 1)
            removeFile(collectionIndexPath(*collection));
    }
    m_allIndex.reset();
    removeFile(allIndexPath());
}

void MagnitudeDatabase::removeFile(const QString& path) const {
    std::error_code error;
    std::filesystem::remove(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    if (error)
        throw FileSystemError(QStringLiteral("Could not remove the index file %1: %2")
                                  .arg(path, QString::fromStdString(error.message())),
                              error.value());
}

void MagnitudeDatabase::writeIndexFile(const faiss::Index& index, const QString& path) const {
    QSaveFile file(path);
    bool written = file.open(QIODevice::WriteOnly);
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
