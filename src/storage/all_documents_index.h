#pragma once

// The index of every document of the vector database engine: what answers a
// search over all summaries. It is kept as
//
//   index_cache/all                 inverted-file index (flat lists) of the
//                                   documents stored when it was written;
//                                   label i is the i-th of them by id
//   index_cache/all-ids             those documents' ids, and the ids of the
//                                   documents left out of it (another width,
//                                   an embedding that does not read)
//   index_cache/all-metadata.json   width, number of documents, what the
//                                   lists were trained on, and the token that
//                                   ties the two files above together
//
// The lists suit the library's size (IvfLayout): a small library has 2 lists
// that every search reads, so its answers are exact; a large one about 4 sqrt(n)
// lists of which a search reads only the few nearest its query, as many as
// the library needs for its recall, so a search reads a small share of the
// file. The saved index is opened memory-mapped (SavedIndexFile): opening it
// reads only its header and centroids, and searches read their lists into
// small buffers, so a library of any size costs little resident memory.
//
// The database is the truth. Loading takes the saved files by their ids
// alone: documents stored since have ids above every id the file knows (ids
// are never given out twice), so they are found by a range of ids and held in
// a small exact index in memory, without reading the rest of the table (on a
// large library whose files are cold, reading every stored id takes seconds).
// Until the stored ids have been compared with the saved ones (verify(), which
// the owner runs when the store is idle), each saved document a search finds
// is looked up before it is answered: one deleted since is marked and the
// search is done again, so a search never answers with a document no longer
// stored. Documents deleted since are skipped by the searches. Additions and deletions made through this
// object change only that in-memory difference, so their cost does not depend on the size of the library;
// write() folds the difference into a new saved file (the owner calls it when the store is idle), laying the
// lists out again when the library has outgrown them. A saved file that does not agree with the database
// (metadata, token, sizes, or a sample of its vectors against the stored embeddings) is rebuilt from the
// stored embeddings, streamed, so neither a rebuild nor a write holds the whole index in memory
// (IndexRewrite).
//
// Files change in an order that a crash at any point leaves either the
// previous complete set or a set without metadata, which is rebuilt: the
// metadata goes first, the index and ids files are renamed into place after
// they are on disk, and the metadata is written last.
//
// Document ids must never be given out twice (the engine lets SQLite's
// AUTOINCREMENT assign them): an id that came back would stand for another
// document than the saved file holds.
//
// Synchronous and not thread-safe: the engine calls it from its one thread.
// Failures are exceptions (SQLiteError, FileSystemError, FaissError).

#include "foundation/kavro_error.h"
#include "storage/ivf_layout.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kavro {

class IndexRewrite;
class NearestVectors;
class SavedIndexFile;
class SqliteConnection;

// Removes one of the vector store's index cache files; a file already gone is
// no error. Throws FileSystemError when it stays.
void removeIndexFile(const QString& path);

class AllDocumentsIndex final {
public:
    static constexpr char kIndexFileName[] = "all";
    static constexpr char kIDsFileName[] = "all-ids";
    static constexpr char kMetadataFileName[] = "all-metadata.json";
    // The fewest documents a saved file holds (in as many lists).
    static constexpr int kListCount = static_cast<int>(IvfLayout::kExactLists);
    // Changes held in memory beside the saved file before writing it again is worth it.
    static constexpr qint64 kChangesWorthWriting = 1024;

    // What "all-metadata.json" holds.
    struct Metadata {
        qint64 width = 0;
        qint64 documents = 0;
        qint64 trainedOn = 0;
        // Ties the file to its "all-ids"; empty in files of earlier versions.
        QString generation;

        [[nodiscard]] QJsonObject toJson() const;
        // None when a number is missing or not a whole non-negative number.
        [[nodiscard]] static std::optional<Metadata> fromJson(const QJsonObject& object);
        friend bool operator==(const Metadata&, const Metadata&) = default;
    };

    // Work done, for tests and benchmarks that count instead of timing.
    struct Counters {
        // Full rebuilds from the stored embeddings.
        qint64 rebuilds = 0;
        // Saved files written (rebuilds included).
        qint64 writes = 0;
        // Stored embeddings read and parsed.
        qint64 embeddingsRead = 0;
        // Lists of the saved file read by searches, and the vectors in them.
        qint64 listsSearched = 0;
        qint64 vectorsSearched = 0;
        // Reads of every stored id (the whole comparison with the saved file).
        qint64 storedIDListsRead = 0;
        // Saved documents looked up after a search, before the comparison.
        qint64 resultsLookedUp = 0;
    };

    // How the saved file is laid out; none while there is no saved file.
    struct SavedLayout {
        qint64 documents = 0;
        size_t lists = 0;
        size_t probes = 0;
        std::vector<size_t> listSizes;
    };

    AllDocumentsIndex(SqliteConnection& db, qint64 width, QString cacheFolder, IvfLayout layout = {});
    ~AllDocumentsIndex();
    AllDocumentsIndex(const AllDocumentsIndex&) = delete;
    AllDocumentsIndex& operator=(const AllDocumentsIndex&) = delete;

    // The ids of the k documents nearest to `query` (d normalised floats),
    // nearest first; loads (or rebuilds) first when needed.
    [[nodiscard]] std::vector<qint64> nearest(const float* query, int k);

    // Documents just stored (ids ascending, vectors normalised, d floats each)
    // or just deleted. Nothing to do while nothing is loaded: the next load
    // finds them in the database.
    void documentsAdded(const std::vector<qint64>& ids, const float* vectors);
    void documentsRemoved(const std::vector<qint64>& ids);

    // Loads from the saved files only, never rebuilding; false when there are
    // none that stand for the database (the next search rebuilds them then).
    bool loadSaved();
    // Compares every stored id with the saved file and the changes since, once
    // per load, and takes in what differs; loads first. False, with nothing
    // changed, when `stop` turned true first.
    bool verify(const std::atomic<bool>* stop = nullptr);
    [[nodiscard]] bool isVerified() const { return m_loaded && m_verified; }
    // The stored documents left out of every index (an embedding that does not
    // read as JSON text of the width, or none), ascending; complete once verified.
    [[nodiscard]] const std::vector<qint64>& leftOut() const { return m_leftOut; }

    // Additions and deletions held beside the saved file; loads first.
    [[nodiscard]] qint64 pendingChanges();
    // Whether enough has changed since the saved file to write it again.
    [[nodiscard]] bool shouldWrite();
    // Writes the saved file for the documents as they are, training the lists
    // again when they are outgrown (or always, with `retrain`). Stops early,
    // leaving everything as it was, once `stop` turns true; returns whether it
    // wrote.
    bool write(const std::atomic<bool>* stop = nullptr, bool retrain = false);

    // Forgets what is held in memory; the files stay.
    void forget();
    // Forgets, and removes the files (metadata first). Throws FileSystemError when one stays.
    void removeFiles();

    [[nodiscard]] bool isLoaded() const { return m_loaded; }
    [[nodiscard]] std::optional<SavedLayout> savedLayout() const;
    [[nodiscard]] const Counters& counters() const { return m_counters; }
    [[nodiscard]] QString indexPath() const;
    [[nodiscard]] QString idsPath() const;
    [[nodiscard]] QString metadataPath() const;

private:
    struct Base;
    // Where each vector of a new saved file comes from.
    struct NewLabels;

    void load();
    // Takes the saved files when they stand for the database; false otherwise.
    bool adoptSavedFiles();
    // The stored ids as the saved ones tell them: the saved and left-out ids,
    // then the stored ids above all of them.
    [[nodiscard]] std::vector<qint64> storedIDsSince(const std::vector<qint64>& saved,
                                                     const std::vector<qint64>& leftOut);
    // Takes in what differs between every stored id (ascending) and what is held.
    void reconcile(const std::vector<qint64>& stored);
    // Marks the saved documents among `ids` that are no longer stored; true when there was one.
    bool markDeleted(const std::vector<qint64>& ids);
    [[nodiscard]] bool isStored(qint64 id);
    void markRemoved(size_t label);
    // Marks the saved documents no longer stored and holds apart the ones
    // stored since; false when the file differs too much to be worth keeping.
    bool takeDifference(Base& base, const std::vector<qint64>& stored, std::vector<qint64> leftOut);
    void rebuild();
    // Whether the saved vectors of a few documents still stored equal their stored embeddings.
    [[nodiscard]] bool sampleAgrees(const Base& base, const std::vector<qint64>& stored);
    // Every stored id, ascending; none when `stop` turned true first.
    [[nodiscard]] std::optional<std::vector<qint64>> storedIDs(const std::atomic<bool>* stop = nullptr);
    // The stored embedding of one document; none when it does not read at width d.
    [[nodiscard]] std::optional<std::vector<float>> storedEmbedding(qint64 id);
    void holdApart(const std::vector<qint64>& ids);
    void setDelta(std::vector<qint64> ids, std::vector<float> vectors);
    // The documents that stay: saved ones not removed, then held ones.
    [[nodiscard]] size_t keptCount() const;
    // Too few documents for lists: what stays is held in memory, with no file.
    void holdEverything();
    [[nodiscard]] NewLabels newLabels() const;
    // Puts a written file in place with its description and maps it.
    void install(IndexRewrite& rewrite, std::vector<qint64> ids, qint64 trainedOn);
    // Writes the ids file and the metadata after the index file is in place.
    void saveDescription(const std::vector<qint64>& ids, qint64 trainedOn, const QUuid& generation,
                         const std::function<void()>& beforeMetadata);
    // The k nearest saved documents still stored, in the lists probed for `query`.
    void searchSaved(const float* query, NearestVectors& nearest);
    void releaseMappedPages() const;

    SqliteConnection& m_db;
    qint64 m_width;
    QString m_cacheFolder;
    IvfLayout m_layout;
    bool m_loaded = false;
    // Whether the stored ids were compared with the saved ones since the load.
    bool m_verified = false;

    // The saved file, mapped; none while fewer than kListCount documents are stored.
    std::unique_ptr<Base> m_base;
    // Documents left out of every index, ascending.
    std::vector<qint64> m_leftOut;
    // Documents stored since the saved file was written, ascending, with their vectors.
    std::vector<qint64> m_deltaIDs;
    std::vector<float> m_deltaVectors;
    Counters m_counters;
};

} // namespace kavro
