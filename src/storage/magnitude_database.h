#pragma once

// The vector database engine: text documents with their embeddings in the
// SQLite file "vectorDB.sqlite", grouped in named collections, and k-nearest
// neighbour search through faiss indexes built from the stored embeddings.
//
//   <data folder>/vectorDB.sqlite        tables "collections" and "documents"
//   <data folder>/index_cache/all        inverted-file index (flat lists) of every document
//   <data folder>/index_cache/all-ids, all-metadata.json   what "all" stands for
//   <data folder>/index_cache/collection-<id>   flat index of one collection
//
// One instance serves one data folder and one embedding width d. Every vector
// handed in is checked against d before faiss sees it; stored documents of
// another width (written under an earlier model) or whose embedding no longer
// reads are left out of the indexes. Embeddings are stored L2-normalised as
// compact JSON text, so the nearest by L2 distance is the nearest by cosine.
//
// The index of every document (AllDocumentsIndex) is saved as "all" and
// opened memory-mapped; a search over a large library reads only the lists
// nearest its query, so its answers are nearly, not always, the exact ones
// (a small library's are exact). Additions and deletions change only a small
// difference held beside it in memory, and writeAllIndex() folds that into a
// new file when the owner finds the store idle. A collection's index is a flat
// index kept in memory for the collections searched last and saved as its
// file, written again after each addition to it; a collection file that does
// not agree with the collection's documents is rebuilt. Labels are positions
// in the documents of the index ordered by id. Document ids are given out by
// SQLite and never twice, so a saved label never comes to stand for another
// document.
//
// Synchronous and not thread-safe: its owner calls it from one thread at a
// time (the vector store's worker). Failures are exceptions: SQLiteError,
// FileSystemError, FaissError, InvalidEmbeddingError, and the engine's own
// DozaderudAZError / MagnitudeDBError cases.
//
//   MagnitudeDatabase db(4, folder);
//   const auto notes = db.createCollection(QStringLiteral("notes"));
//   db.addDocument(QStringLiteral("a passage"), {0.1F, 0.2F, 0.3F, 0.4F}, notes);
//   const auto nearest = db.search({0.1F, 0.2F, 0.3F, 0.4F}, 5);

#include "foundation/kavro_error.h"
#include "storage/all_documents_index.h"
#include "storage/storage_errors.h"

#include <QByteArrayView>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace faiss {
struct Index;
struct IndexFlat;
} // namespace faiss

namespace kavro {

class SqliteConnection;
class SqliteStatement;

// A failure inside faiss: faiss's error code (-2 for its own exceptions, -4
// for other standard exceptions, -1 for anything else) and its message.
class FaissError final : public Error {
public:
    static constexpr int kFaissException = -2;
    static constexpr int kStandardException = -4;
    static constexpr int kUnknownException = -1;

    FaissError(int faissCode, QString message);

    [[nodiscard]] QString domain() const override { return QStringLiteral("faiss"); }
    [[nodiscard]] int code() const override { return m_code; }

private:
    int m_code;
};

// A vector that faiss must not be given: of another width than the engine's,
// or with a component that is not a finite number.
class InvalidEmbeddingError final : public Error {
public:
    InvalidEmbeddingError(QString message, qint64 expectedWidth, qint64 actualWidth);

    [[nodiscard]] QString domain() const override { return QStringLiteral("InvalidEmbeddingError"); }
    [[nodiscard]] qint64 expectedWidth() const { return m_expected; }
    [[nodiscard]] qint64 actualWidth() const { return m_actual; }

private:
    qint64 m_expected;
    qint64 m_actual;
};

class MagnitudeDatabase final {
public:
    using DBError = MagnitudeDBError;
    using DBErrorCase = MagnitudeDBErrorCase;

    struct Collection {
        qint64 id = 0;
        QString name;
        friend bool operator==(const Collection&, const Collection&) = default;
    };

    struct Document {
        qint64 id = 0;
        QString content;
        QList<float> embedding;
        qint64 collection = 0;
        std::optional<int> cell; // never set and never stored
        friend bool operator==(const Document&, const Document&) = default;
    };

    // A loaded index and what its labels stand for: label i is documentIDs[i].
    struct IndexPackage {
        std::shared_ptr<faiss::Index> index;
        std::vector<qint64> documentIDs;
    };

    // One document of a batch to add.
    struct NewDocument {
        QString content;
        QList<float> embedding;
    };

    // What the cache file "all" holds and what its lists were trained on.
    using IndexCacheMetadata = AllDocumentsIndex::Metadata;

    static constexpr char kDatabaseFileName[] = "vectorDB.sqlite";
    static constexpr char kIndexCacheFolderName[] = "index_cache";
    static constexpr const char* kAllIndexFileName = AllDocumentsIndex::kIndexFileName;
    static constexpr char kCollectionIndexFilePrefix[] = "collection-";
    static constexpr const char* kAllIndexMetadataFileName = AllDocumentsIndex::kMetadataFileName;
    static constexpr const char* kAllIndexIDsFileName = AllDocumentsIndex::kIDsFileName;
    // The fewest lists of the all-documents index: a search over fewer documents is answered in memory.
    static constexpr int kListCount = AllDocumentsIndex::kListCount;
    // Collection indexes kept in memory between searches.
    static constexpr int kCachedCollectionIndexes = 8;
    // The file's user version once every document has been checked for
    // vectors in the older form (normalizeEmbeddings).
    static constexpr int kEmbeddingsCheckedVersion = 1;

    // Opens (creating what is missing) the database in `dataURL` for width
    // `vectorDimensions` (at least 1); an empty `dataURL` means the folder
    // "magnitude" in the user's Documents folder. With `inMemory` the tables live
    // in a private temporary database, the index cache still on disk.
    // `layout` sizes the lists of the all-documents index.
    MagnitudeDatabase(qint64 vectorDimensions, QString dataURL = {}, bool inMemory = false,
                      IvfLayout layout = {});
    ~MagnitudeDatabase();
    MagnitudeDatabase(const MagnitudeDatabase&) = delete;
    MagnitudeDatabase& operator=(const MagnitudeDatabase&) = delete;

    [[nodiscard]] const QString& dataURL() const { return m_dataURL; }
    [[nodiscard]] qint64 vectorDimensions() const { return m_vectorDimensions; }

    // Throws SQLiteError when the name is taken, failedToCreateCollection when
    // the new row cannot be read back.
    Collection createCollection(const QString& name);
    // Throws collectionDoesNotExist.
    [[nodiscard]] Collection getCollection(const QString& name);
    // Removes the collection with its documents and drops the cached indexes
    // that held them, so none of its text is found again.
    void deleteCollection(const Collection& collection);

    // Stores one document with a normalised copy of `embedding`, which must
    // have exactly d finite components (InvalidEmbeddingError otherwise).
    void addDocument(const QString& content, const QList<float>& embedding, const Collection& collection);
    // Stores the documents in order, all or none (every embedding is checked
    // first), and adds them to the cached indexes with one write of each file.
    void addDocuments(const QList<NewDocument>& documents, const Collection& collection);

    // The k nearest documents to `embedding` (at least d components, of which
    // the first d are used), nearest first; fewer when fewer are stored, none
    // for k below 1.
    [[nodiscard]] QList<Document> search(const QList<float>& embedding, int k);
    [[nodiscard]] QList<Document> search(const QList<float>& embedding, int k, const Collection& collection);
    // The same, reading only the documents' texts (the vector store's searches).
    [[nodiscard]] QStringList searchContents(const QList<float>& embedding, int k);
    [[nodiscard]] QStringList searchContents(const QList<float>& embedding, int k,
                                             const Collection& collection);

    // The number of stored documents in the list-of-floats BLOB form of older
    // files whose vector has a component above 1. Rows stored as JSON text
    // (everything this engine writes) are not its concern. Writes nothing.
    qint64 normalizeEmbeddings();
    // The same over the documents with ids from `fromID` on, at most
    // `idSpan` ids at a time, so a large store can be checked a step at a time;
    // `next` is where the next step starts, none once past the last document.
    struct NormalizationStep {
        qint64 count = 0;
        std::optional<qint64> next;
    };
    [[nodiscard]] NormalizationStep normalizeEmbeddings(qint64 fromID, qint64 idSpan);
    // The same over the given documents only.
    [[nodiscard]] qint64 normalizeEmbeddings(const std::vector<qint64>& ids);
    // Whether the check above has gone over every document of this file once;
    // recorded in the file itself (its user version), so it survives restarts.
    [[nodiscard]] bool embeddingsChecked();
    void markEmbeddingsChecked();
    // Reads the pages an addition writes into, so that the first one after
    // start-up does not wait on the disk for them: the ends of the documents,
    // of their collection index and of the collections, and the collections'
    // name index, in which a new name goes anywhere.
    void readPagesOfAdditions();
    // Pages of the file read so far, for tests that count work.
    [[nodiscard]] qint64 pagesRead() const;

    // The width of the most recently added readable document; none when no
    // document reads.
    [[nodiscard]] std::optional<qint64> newestDocumentWidth();

    // The index of one collection: from memory, from its cache file when that
    // still fits, or built (and written) afresh.
    [[nodiscard]] IndexPackage loadIndex(const Collection& collection);
    // Removes the cache file of `collection` (when given), then "all" with the
    // files that describe it; drops the matching indexes held in memory.
    // Throws FileSystemError when a file stays.
    void deleteIndexCache(const std::optional<Collection>& collection);

    // The index of every document (its saved file and what changed since).
    // Loads it from its saved files alone; false when that would take a rebuild.
    bool loadSavedAllIndex() { return m_all->loadSaved(); }
    // Compares every stored id with it (once per load); false when `stop` turned true first.
    bool verifyAllIndex(const std::atomic<bool>* stop = nullptr) { return m_all->verify(stop); }
    // The stored documents it leaves out: every document whose embedding is not
    // JSON text of the width. Complete once verified.
    [[nodiscard]] const std::vector<qint64>& allIndexLeftOut() const { return m_all->leftOut(); }
    [[nodiscard]] bool shouldWriteAllIndex() { return m_all->shouldWrite(); }
    // Folds the changes into a new saved file (laying its lists out again when
    // the library outgrew them); false when `stop` turned true first.
    bool writeAllIndex(const std::atomic<bool>* stop = nullptr) { return m_all->write(stop); }
    // Trains the lists of the all-documents index again on every vector it
    // holds and writes it.
    void retrainIndex() { m_all->write(nullptr, true); }
    [[nodiscard]] const AllDocumentsIndex::Counters& allIndexCounters() const { return m_all->counters(); }
    [[nodiscard]] std::optional<AllDocumentsIndex::SavedLayout> allIndexLayout() const {
        return m_all->savedLayout();
    }

    // Appends the vector a stored embedding text holds to `into` and returns
    // its length; none (and `into` as it was) when the text is not a JSON array
    // of numbers.
    [[nodiscard]] static std::optional<size_t> appendEmbedding(QByteArrayView text, std::vector<float>& into);

    // The path of the cache file of a collection; ids are positive, so the name
    // stays a plain decimal file name inside the cache folder.
    [[nodiscard]] QString collectionIndexPath(const Collection& collection) const;
    [[nodiscard]] QString allIndexPath() const { return m_all->indexPath(); }
    [[nodiscard]] QString allIndexMetadataPath() const { return m_all->metadataPath(); }

private:
    [[nodiscard]] std::vector<float> queryVector(const QList<float>& embedding) const;
    // Positions in the package's documents of the k nearest to `query`, nearest first.
    [[nodiscard]] std::vector<qint64> nearestIDs(const IndexPackage& package, std::vector<float> query,
                                                 int k) const;
    [[nodiscard]] std::vector<qint64> documentIDs(qint64 collection);
    // Whether a cached collection index holds the stored vectors of its documents.
    [[nodiscard]] bool holdsStoredVectors(const faiss::IndexFlat& index, const std::vector<qint64>& ids);
    void rememberCollectionIndex(qint64 collection, IndexPackage package);
    void forgetCollectionIndex(qint64 collection);
    [[nodiscard]] std::optional<Document> document(qint64 id);
    [[nodiscard]] QStringList contents(const std::vector<qint64>& ids);
    void writeIndexFile(const faiss::Index& index, const QString& path) const;
    [[nodiscard]] std::unique_ptr<faiss::Index> readIndexFile(const QString& path) const;

    QString m_dataURL;
    qint64 m_vectorDimensions;
    std::unique_ptr<SqliteConnection> m_db;
    QString m_cacheFolder;

    std::unique_ptr<AllDocumentsIndex> m_all;
    // Collection id to its index; at most kCachedCollectionIndexes, the oldest loaded dropped first.
    std::map<qint64, IndexPackage> m_collectionIndexes;
    std::vector<qint64> m_collectionIndexOrder;
};

} // namespace kavro
