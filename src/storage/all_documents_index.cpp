#include "storage/all_documents_index.h"

#include "foundation/log.h"
#include "foundation/utilities.h"
#include "storage/embedding_matrix_reader.h"
#include "storage/index_description.h"
#include "storage/index_rewrite.h"
#include "storage/index_vectors.h"
#include "storage/ivf_flat_file_writer.h"
#include "storage/nearest_vectors.h"
#include "storage/saved_index_file.h"
#include "storage/sqlite_connection.h"
#include "storage/storage_texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonValue>

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <set>
#include <system_error>

namespace kavro {

namespace {

using Label = std::int64_t;

// Saved vectors compared with their stored embeddings before a saved file is trusted.
constexpr size_t kSampledDocuments = 4;
// Beyond this many documents added since the saved file, rebuilding costs
// less than reading them one by one, and holding them would take memory.
constexpr size_t kMostDocumentsHeldApart = 16384;

[[noreturn]] void fileError(const QString& path, const QString& why, int code) {
    throw FileSystemError(QStringLiteral("Could not write the index file %1: %2").arg(path, why),
                          code != 0 ? code : EIO);
}

bool strictlyAscending(const std::vector<qint64>& ids) {
    return std::adjacent_find(ids.cbegin(), ids.cend(), std::greater_equal<>()) == ids.cend();
}

bool contains(const std::vector<qint64>& sorted, qint64 id) {
    return std::binary_search(sorted.cbegin(), sorted.cend(), id);
}

} // namespace

// The saved file, mapped, and what its labels stand for.
struct AllDocumentsIndex::Base {
    std::unique_ptr<SavedIndexFile> file;
    // Label to document id, ascending.
    std::vector<qint64> ids;
    // Labels of documents deleted since the file was written.
    std::vector<char> removed;
    qint64 removedCount = 0;
    qint64 trainedOn = 0;
    QUuid generation;

    [[nodiscard]] bool isRemoved(Label label) const { return removed[static_cast<size_t>(label)] != 0; }
};

// Where each vector of a new saved file comes from: the new label of each
// saved one (-1 when it goes) and of each held one, and the ids by new label.
struct AllDocumentsIndex::NewLabels {
    std::vector<Label> saved;
    std::vector<Label> held;
    std::vector<qint64> ids;
};

AllDocumentsIndex::AllDocumentsIndex(SqliteConnection& db, qint64 width, QString cacheFolder,
                                     IvfLayout layout)
    : m_db(db)
    , m_width(width)
    , m_cacheFolder(std::move(cacheFolder))
    , m_layout(layout) {}

AllDocumentsIndex::~AllDocumentsIndex() = default;

QString AllDocumentsIndex::indexPath() const {
    return QDir(m_cacheFolder).filePath(QString::fromLatin1(kIndexFileName));
}

QString AllDocumentsIndex::idsPath() const {
    return QDir(m_cacheFolder).filePath(QString::fromLatin1(kIDsFileName));
}

QString AllDocumentsIndex::metadataPath() const {
    return QDir(m_cacheFolder).filePath(QString::fromLatin1(kMetadataFileName));
}

void AllDocumentsIndex::forget() {
    m_loaded = false;
    m_verified = false;
    m_base.reset();
    m_leftOut.clear();
    m_deltaIDs.clear();
    m_deltaVectors.clear();
}

void AllDocumentsIndex::removeFiles() {
    forget();
    // Without metadata no other file is trusted, so it goes first.
    removeIndexFile(metadataPath());
    removeIndexFile(indexPath());
    removeIndexFile(idsPath());
}

std::optional<std::vector<qint64>> AllDocumentsIndex::storedIDs(const std::atomic<bool>* stop) {
    // Answered from the collection index, which holds every id, without
    // reading the documents themselves. Stopped, the pages read so far stay
    // in the page cache, so the next attempt goes further.
    constexpr qint64 kRowsBetweenStopChecks = 1024;
    ++m_counters.storedIDListsRead;
    auto select = m_db.prepare(R"(SELECT "id" FROM "documents")");
    std::vector<qint64> ids;
    while (select.step()) {
        ids.push_back(select.columnInt64(0));
        if (stop != nullptr && static_cast<qint64>(ids.size()) % kRowsBetweenStopChecks == 0 && stop->load())
            return std::nullopt;
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::optional<std::vector<float>> AllDocumentsIndex::storedEmbedding(qint64 id) {
    auto select = m_db.prepare(R"(SELECT "embedding" FROM "documents" WHERE "id" = ? LIMIT 1)");
    select.bindInt64(1, id);
    if (!select.step() || select.columnType(0) != SQLITE_TEXT)
        return std::nullopt;
    ++m_counters.embeddingsRead;
    std::vector<float> vector(static_cast<size_t>(m_width));
    if (!EmbeddingMatrixReader::parseRow(select.columnText(0), vector.data(), vector.size()))
        return std::nullopt;
    return vector;
}

void AllDocumentsIndex::load() {
    if (!loadSaved())
        rebuild();
}

bool AllDocumentsIndex::loadSaved() {
    if (m_loaded)
        return true;
    forget();
    // What a write killed before its end left behind.
    const QDir cache(m_cacheFolder);
    for (const QString& name : cache.entryList({QStringLiteral("*.partial")}, QDir::Files))
        QFile::remove(cache.filePath(name));
    if (!adoptSavedFiles()) {
        forget();
        return false;
    }
    m_loaded = true;
    return true;
}

bool AllDocumentsIndex::verify(const std::atomic<bool>* stop) {
    if (!m_loaded)
        load();
    if (m_verified)
        return true;
    const std::optional<std::vector<qint64>> stored = storedIDs(stop);
    if (!stored)
        return false;
    reconcile(*stored);
    m_verified = true;
    return true;
}

void AllDocumentsIndex::reconcile(const std::vector<qint64>& stored) {
    std::vector<qint64> added;
    for (const qint64 id : stored) {
        const bool known =
            (m_base && contains(m_base->ids, id)) || contains(m_deltaIDs, id) || contains(m_leftOut, id);
        if (!known)
            added.push_back(id);
    }
    if (m_base) {
        for (size_t label = 0; label < m_base->ids.size(); ++label) {
            if (!m_base->isRemoved(static_cast<Label>(label)) && !contains(stored, m_base->ids[label]))
                markRemoved(label);
        }
    }
    std::erase_if(m_leftOut, [&](qint64 id) { return !contains(stored, id); });
    std::vector<qint64> gone;
    std::copy_if(m_deltaIDs.cbegin(), m_deltaIDs.cend(), std::back_inserter(gone),
                 [&](qint64 id) { return !contains(stored, id); });
    if (!gone.empty())
        documentsRemoved(gone);
    const qint64 removed = m_base ? m_base->removedCount : 0;
    if (added.size() > kMostDocumentsHeldApart ||
        (m_base && added.size() + static_cast<size_t>(removed) > m_base->ids.size())) {
        // The file stands for another table than this one: built again from it.
        rebuild();
        return;
    }
    if (added.empty())
        return;
    // Ids below the newest held ones (a database that is not the one the
    // file was written for): held in id order like every other.
    std::vector<qint64> ids = std::move(m_deltaIDs);
    std::vector<float> vectors = std::move(m_deltaVectors);
    holdApart(added);
    const auto d = static_cast<size_t>(m_width);
    std::vector<std::pair<qint64, size_t>> order;
    for (size_t row = 0; row < ids.size(); ++row)
        order.emplace_back(ids[row], row);
    const size_t fromOld = order.size();
    for (size_t row = 0; row < m_deltaIDs.size(); ++row)
        order.emplace_back(m_deltaIDs[row], fromOld + row);
    std::sort(order.begin(), order.end());
    std::vector<qint64> mergedIDs;
    std::vector<float> merged;
    for (const auto& [id, row] : order) {
        const float* vector =
            row < fromOld ? vectors.data() + row * d : m_deltaVectors.data() + (row - fromOld) * d;
        mergedIDs.push_back(id);
        merged.insert(merged.end(), vector, vector + d);
    }
    setDelta(std::move(mergedIDs), std::move(merged));
}

void AllDocumentsIndex::markRemoved(size_t label) {
    if (m_base->removed[label] == 0) {
        m_base->removed[label] = 1;
        ++m_base->removedCount;
    }
}

bool AllDocumentsIndex::markDeleted(const std::vector<qint64>& ids) {
    if (!m_base)
        return false;
    auto lookup = m_db.prepare(R"(SELECT 1 FROM "documents" WHERE "id" = ?)");
    bool found = false;
    for (const qint64 id : ids) {
        const auto at = std::lower_bound(m_base->ids.cbegin(), m_base->ids.cend(), id);
        if (at == m_base->ids.cend() || *at != id)
            continue;
        ++m_counters.resultsLookedUp;
        lookup.reset();
        lookup.bindInt64(1, id);
        if (lookup.step())
            continue;
        markRemoved(static_cast<size_t>(at - m_base->ids.cbegin()));
        found = true;
    }
    return found;
}

bool AllDocumentsIndex::sampleAgrees(const Base& base, const std::vector<qint64>& stored) {
    // A few saved vectors spread over the file, each read with its label
    // (a few small reads, also from a cold disk), against the stored
    // embeddings of their documents when still stored.
    const SavedIndexFile& file = *base.file;
    const auto d = static_cast<size_t>(m_width);
    std::vector<float> vector(d);
    std::set<size_t> lists;
    for (size_t i = 0; i < kSampledDocuments; ++i)
        lists.insert(file.listCount() * (2 * i + 1) / (2 * kSampledDocuments));
    for (const size_t list : lists) {
        if (file.listSize(list) == 0)
            continue;
        Label label = -1;
        file.read(list, file.listSize(list) / 2, 1, vector.data(), &label);
        if (label < 0 || label >= static_cast<Label>(base.ids.size()))
            return false;
        const qint64 id = base.ids[static_cast<size_t>(label)];
        if (!contains(stored, id) || !isStored(id))
            continue;
        const auto embedding = storedEmbedding(id);
        if (!embedding || std::memcmp(embedding->data(), vector.data(), d * sizeof(float)) != 0)
            return false;
    }
    return true;
}

std::vector<qint64> AllDocumentsIndex::storedIDsSince(const std::vector<qint64>& saved,
                                                      const std::vector<qint64>& leftOut) {
    // Ids are never given out twice: documents stored since the file was
    // written have ids above all it knows, a range read from the end of the
    // table. Deletions since are found by the searches and by verify().
    const qint64 highest = std::max(saved.empty() ? 0 : saved.back(), leftOut.empty() ? 0 : leftOut.back());
    auto above = m_db.prepare(R"(SELECT "id" FROM "documents" WHERE "id" > ? ORDER BY "id")");
    above.bindInt64(1, highest);
    std::vector<qint64> ids;
    ids.reserve(saved.size() + leftOut.size());
    std::merge(saved.cbegin(), saved.cend(), leftOut.cbegin(), leftOut.cend(), std::back_inserter(ids));
    while (above.step())
        ids.push_back(above.columnInt64(0));
    return ids;
}

bool AllDocumentsIndex::isStored(qint64 id) {
    auto lookup = m_db.prepare(R"(SELECT 1 FROM "documents" WHERE "id" = ?)");
    lookup.bindInt64(1, id);
    return lookup.step();
}

bool AllDocumentsIndex::adoptSavedFiles() {
    std::optional<Metadata> metadata;
    {
        QFile file(metadataPath());
        if (file.open(QIODevice::ReadOnly))
            metadata = Metadata::fromJson(QJsonDocument::fromJson(file.readAll()).object());
    }
    const std::optional<SavedIDs> ids = SavedIDs::read(idsPath());
    auto base = std::make_unique<Base>();
    std::vector<qint64> leftOut;
    std::vector<qint64> stored;
    bool described = true;
    if (ids) {
        if (!metadata || metadata->width != m_width || metadata->generation.isEmpty() ||
            QUuid::fromString(metadata->generation) != ids->generation ||
            metadata->documents != static_cast<qint64>(ids->saved.size()) || !strictlyAscending(ids->saved) ||
            !strictlyAscending(ids->leftOut))
            return false;
        base->file = SavedIndexFile::open(indexPath(), m_width, metadata->documents, m_layout.exactScanBytes);
        if (!base->file)
            return false;
        base->ids = ids->saved;
        base->trainedOn = metadata->trainedOn;
        base->generation = ids->generation;
        leftOut = ids->leftOut;
        stored = storedIDsSince(ids->saved, ids->leftOut);
    } else {
        stored = *storedIDs();
        m_verified = true;
        // A file of an earlier version: it stood for every stored document
        // whenever it was there, or it had been removed.
        if (stored.size() < static_cast<size_t>(kListCount))
            return false;
        base->file = SavedIndexFile::open(indexPath(), m_width, static_cast<qint64>(stored.size()),
                                          m_layout.exactScanBytes);
        if (!base->file)
            return false;
        base->ids = stored;
        const bool fits = metadata && metadata->width == m_width &&
                          metadata->documents == static_cast<qint64>(stored.size()) &&
                          metadata->trainedOn >= kListCount;
        base->trainedOn = fits ? metadata->trainedOn : static_cast<qint64>(stored.size());
        base->generation = QUuid::createUuid();
        described = false;
    }
    base->removed.assign(base->ids.size(), 0);
    const bool agrees = sampleAgrees(*base, stored);
    base->file->releaseMappedPages();
    if (!agrees || !takeDifference(*base, stored, std::move(leftOut)))
        return false;
    m_base = std::move(base);
    if (!described) {
        // From now on the file is described like one this version wrote.
        removeIndexFile(metadataPath());
        writeFileAtomically(idsPath(), SavedIDs{m_base->generation, m_base->ids, {}}.encode());
        writeFileAtomically(
            metadataPath(),
            QJsonDocument(Metadata{m_width, static_cast<qint64>(m_base->ids.size()), m_base->trainedOn,
                                   m_base->generation.toString(QUuid::WithoutBraces)}
                              .toJson())
                .toJson(QJsonDocument::Compact));
    }
    return true;
}

bool AllDocumentsIndex::takeDifference(Base& base, const std::vector<qint64>& stored,
                                       std::vector<qint64> leftOut) {
    std::vector<qint64> added;
    auto saved = base.ids.cbegin();
    const auto markRemoved = [&] {
        base.removed[static_cast<size_t>(saved - base.ids.cbegin())] = 1;
        ++base.removedCount;
        ++saved;
    };
    for (const qint64 id : stored) {
        while (saved != base.ids.cend() && *saved < id)
            markRemoved();
        if (saved != base.ids.cend() && *saved == id) {
            ++saved;
            continue;
        }
        if (!contains(leftOut, id))
            added.push_back(id);
    }
    while (saved != base.ids.cend())
        markRemoved();
    if (added.size() + static_cast<size_t>(base.removedCount) > base.ids.size() ||
        added.size() > kMostDocumentsHeldApart)
        return false;
    std::erase_if(leftOut, [&](qint64 id) { return !contains(stored, id); });
    m_leftOut = std::move(leftOut);
    holdApart(added);
    return true;
}

void AllDocumentsIndex::holdApart(const std::vector<qint64>& ids) {
    std::vector<qint64> kept;
    std::vector<float> vectors;
    for (const qint64 id : ids) {
        if (auto embedding = storedEmbedding(id)) {
            kept.push_back(id);
            vectors.insert(vectors.end(), embedding->cbegin(), embedding->cend());
        } else {
            m_leftOut.insert(std::lower_bound(m_leftOut.begin(), m_leftOut.end(), id), id);
        }
    }
    setDelta(std::move(kept), std::move(vectors));
}

void AllDocumentsIndex::setDelta(std::vector<qint64> ids, std::vector<float> vectors) {
    m_deltaIDs = std::move(ids);
    m_deltaVectors = std::move(vectors);
}

void AllDocumentsIndex::rebuild() {
    removeFiles();
    ++m_counters.rebuilds;
    SpilledVectors spilled(m_db, static_cast<size_t>(m_width), m_cacheFolder);
    m_leftOut = spilled.leftOutIDs();
    m_counters.embeddingsRead += static_cast<qint64>(spilled.count() + m_leftOut.size());
    if (!m_leftOut.empty())
        KLOG(LogLevel::kRecoverable, StorageTexts::kDocumentsLeftOutOfIndex,
             static_cast<qint64>(m_leftOut.size()), m_width);
    if (spilled.count() < static_cast<size_t>(kListCount)) {
        // Too few for lists: they are searched exactly, in memory, with no file.
        setDelta(spilled.ids(), spilled.all());
    } else {
        IndexRewrite rewrite(m_width, m_layout);
        rewrite.run(spilled, {}, indexPath());
        install(rewrite, spilled.ids(), static_cast<qint64>(spilled.count()));
    }
    // Every stored document was read: what is held is the table.
    m_loaded = true;
    m_verified = true;
}

void AllDocumentsIndex::install(IndexRewrite& rewrite, std::vector<qint64> ids, qint64 trainedOn) {
    const QUuid generation = QUuid::createUuid();
    try {
        saveDescription(ids, trainedOn, generation, [&] { rewrite.commit(); });
    } catch (...) {
        // The files are left without metadata and are rebuilt at the next load.
        forget();
        throw;
    }
    auto base = std::make_unique<Base>();
    base->file =
        SavedIndexFile::open(indexPath(), m_width, static_cast<qint64>(ids.size()), m_layout.exactScanBytes);
    if (!base->file) {
        forget();
        fileError(indexPath(), QStringLiteral("the written file does not read back"), EIO);
    }
    base->ids = std::move(ids);
    base->removed.assign(base->ids.size(), 0);
    base->trainedOn = trainedOn;
    base->generation = generation;
    m_base = std::move(base);
    setDelta({}, {});
    ++m_counters.writes;
}

void AllDocumentsIndex::saveDescription(const std::vector<qint64>& ids, qint64 trainedOn,
                                        const QUuid& generation,
                                        const std::function<void()>& beforeMetadata) {
    // Metadata out, ids and index in, metadata back: a crash in between leaves no metadata.
    removeIndexFile(metadataPath());
    writeFileAtomically(idsPath(), SavedIDs{generation, ids, m_leftOut}.encode());
    beforeMetadata();
    writeFileAtomically(metadataPath(),
                        QJsonDocument(Metadata{m_width, static_cast<qint64>(ids.size()), trainedOn,
                                               generation.toString(QUuid::WithoutBraces)}
                                          .toJson())
                            .toJson(QJsonDocument::Compact));
}

std::vector<qint64> AllDocumentsIndex::nearest(const float* query, int k) {
    if (!m_loaded)
        load();
    // Enough documents for lists and no file yet: it is written now, as the first search after them.
    if (!m_base && m_deltaIDs.size() >= static_cast<size_t>(kListCount))
        write();
    if (k < 1)
        return {};
    for (;;) {
        NearestVectors nearest(static_cast<size_t>(k));
        if (m_base)
            searchSaved(query, nearest);
        const auto d = static_cast<size_t>(m_width);
        for (size_t row = 0; row < m_deltaIDs.size(); ++row)
            nearest.consider(squaredL2(query, m_deltaVectors.data() + row * d, d), m_deltaIDs[row]);
        std::vector<qint64> ids;
        for (const auto& [distance, id] : nearest.take())
            ids.push_back(id);
        // Each round marks at least one more document deleted, so this ends.
        if (m_verified || !markDeleted(ids))
            return ids;
    }
}

void AllDocumentsIndex::searchSaved(const float* query, NearestVectors& nearest) {
    // Only the lists nearest the query are read (all of them in a small
    // library); deleted documents are passed over.
    const SavedIndexFile& file = *m_base->file;
    const std::vector<size_t> lists = file.probedLists(query);
    m_counters.listsSearched += static_cast<qint64>(lists.size());
    const Base& base = *m_base;
    m_counters.vectorsSearched += static_cast<qint64>(file.scan(
        query, lists,
        [&](Label label) {
            return label >= 0 && label < static_cast<Label>(base.ids.size()) && !base.isRemoved(label);
        },
        [&](Label label) { return base.ids[static_cast<size_t>(label)]; }, nearest));
}

std::optional<AllDocumentsIndex::SavedLayout> AllDocumentsIndex::savedLayout() const {
    if (!m_base)
        return std::nullopt;
    SavedLayout layout{
        static_cast<qint64>(m_base->ids.size()), m_base->file->listCount(), m_base->file->probes(), {}};
    for (size_t list = 0; list < layout.lists; ++list)
        layout.listSizes.push_back(m_base->file->listSize(list));
    return layout;
}

void AllDocumentsIndex::documentsAdded(const std::vector<qint64>& ids, const float* vectors) {
    if (!m_loaded || ids.empty())
        return;
    m_deltaIDs.insert(m_deltaIDs.end(), ids.cbegin(), ids.cend());
    m_deltaVectors.insert(m_deltaVectors.end(), vectors, vectors + ids.size() * static_cast<size_t>(m_width));
}

void AllDocumentsIndex::documentsRemoved(const std::vector<qint64>& ids) {
    if (!m_loaded)
        return;
    std::vector<char> dropped(m_deltaIDs.size(), 0);
    bool fromDelta = false;
    for (const qint64 id : ids) {
        if (m_base) {
            const auto at = std::lower_bound(m_base->ids.cbegin(), m_base->ids.cend(), id);
            if (at != m_base->ids.cend() && *at == id) {
                const auto label = static_cast<size_t>(at - m_base->ids.cbegin());
                if (m_base->removed[label] == 0) {
                    m_base->removed[label] = 1;
                    ++m_base->removedCount;
                }
                continue;
            }
        }
        const auto held = std::lower_bound(m_deltaIDs.cbegin(), m_deltaIDs.cend(), id);
        if (held != m_deltaIDs.cend() && *held == id) {
            dropped[static_cast<size_t>(held - m_deltaIDs.cbegin())] = 1;
            fromDelta = true;
            continue;
        }
        const auto left = std::lower_bound(m_leftOut.cbegin(), m_leftOut.cend(), id);
        if (left != m_leftOut.cend() && *left == id)
            m_leftOut.erase(left);
    }
    if (!fromDelta)
        return;
    const auto d = static_cast<size_t>(m_width);
    std::vector<qint64> keptIDs;
    std::vector<float> kept;
    const float* vectors = m_deltaVectors.data();
    for (size_t row = 0; row < m_deltaIDs.size(); ++row) {
        if (dropped[row] != 0)
            continue;
        keptIDs.push_back(m_deltaIDs[row]);
        kept.insert(kept.end(), vectors + row * d, vectors + (row + 1) * d);
    }
    setDelta(std::move(keptIDs), std::move(kept));
}

qint64 AllDocumentsIndex::pendingChanges() {
    if (!m_loaded)
        load();
    return (m_base ? m_base->removedCount : 0) + static_cast<qint64>(m_deltaIDs.size());
}

bool AllDocumentsIndex::shouldWrite() {
    const qint64 pending = pendingChanges();
    if (!m_base)
        return m_deltaIDs.size() >= static_cast<size_t>(kListCount);
    // A file whose lists no longer suit the library (one of an earlier
    // version, with 2 lists for a large library) is laid out again.
    return pending >= kChangesWorthWriting || m_layout.outgrown(m_base->file->listCount(), m_base->trainedOn,
                                                                static_cast<qint64>(keptCount()), m_width);
}

size_t AllDocumentsIndex::keptCount() const {
    const size_t saved = m_base ? m_base->ids.size() - static_cast<size_t>(m_base->removedCount) : 0;
    return saved + m_deltaIDs.size();
}

void AllDocumentsIndex::holdEverything() {
    const auto d = static_cast<size_t>(m_width);
    std::vector<std::pair<qint64, std::vector<float>>> rows;
    if (m_base) {
        m_base->file->forEachPiece(1, [&](size_t, const float* vector, const Label* label, size_t) {
            if (!m_base->isRemoved(*label))
                rows.emplace_back(m_base->ids[static_cast<size_t>(*label)],
                                  std::vector<float>(vector, vector + d));
            return true;
        });
    }
    for (size_t row = 0; row < m_deltaIDs.size(); ++row)
        rows.emplace_back(m_deltaIDs[row], std::vector<float>(m_deltaVectors.data() + row * d,
                                                              m_deltaVectors.data() + (row + 1) * d));
    std::sort(rows.begin(), rows.end());
    std::vector<qint64> ids;
    std::vector<float> vectors;
    for (auto& [id, vector] : rows) {
        ids.push_back(id);
        vectors.insert(vectors.end(), vector.cbegin(), vector.cend());
    }
    std::vector<qint64> leftOut = std::move(m_leftOut);
    const bool verified = m_verified;
    removeFiles();
    m_leftOut = std::move(leftOut);
    setDelta(std::move(ids), std::move(vectors));
    m_loaded = true;
    m_verified = verified;
}

AllDocumentsIndex::NewLabels AllDocumentsIndex::newLabels() const {
    // Positions among the documents that stay, by id.
    const size_t savedCount = m_base ? m_base->ids.size() : 0;
    NewLabels labels{std::vector<Label>(savedCount, -1), std::vector<Label>(m_deltaIDs.size(), -1), {}};
    labels.ids.reserve(keptCount());
    size_t saved = 0;
    size_t held = 0;
    while (saved < savedCount || held < m_deltaIDs.size()) {
        if (saved < savedCount && m_base->removed[saved] != 0) {
            ++saved;
            continue;
        }
        const bool takeSaved =
            saved < savedCount && (held == m_deltaIDs.size() || m_base->ids[saved] < m_deltaIDs[held]);
        if (takeSaved) {
            labels.saved[saved] = static_cast<Label>(labels.ids.size());
            labels.ids.push_back(m_base->ids[saved++]);
        } else {
            labels.held[held] = static_cast<Label>(labels.ids.size());
            labels.ids.push_back(m_deltaIDs[held++]);
        }
    }
    return labels;
}

bool AllDocumentsIndex::write(const std::atomic<bool>* stop, bool retrain) {
    if (!m_loaded)
        load();
    const auto total = static_cast<qint64>(keptCount());
    if (total < kListCount) {
        holdEverything();
        return true;
    }
    NewLabels labels = newLabels();
    KeptVectors vectors(m_base ? m_base->file.get() : nullptr, std::move(labels.saved), m_deltaVectors.data(),
                        std::move(labels.held), static_cast<size_t>(m_width));
    const bool keepLists = !retrain && m_base &&
                           !m_layout.outgrown(m_base->file->listCount(), m_base->trainedOn, total, m_width);
    IndexRewrite rewrite(m_width, m_layout);
    const IndexRewrite::SavedLists saved =
        keepLists ? IndexRewrite::SavedLists{&m_base->file->quantizer(), m_base->file->probes()}
                  : IndexRewrite::SavedLists{};
    const bool written = rewrite.run(vectors, saved, indexPath(), stop);
    releaseMappedPages();
    if (!written)
        return false;
    const qint64 trainedOn = rewrite.trained() ? total : m_base->trainedOn;
    install(rewrite, std::move(labels.ids), trainedOn);
    return true;
}

void AllDocumentsIndex::releaseMappedPages() const {
    if (m_base)
        m_base->file->releaseMappedPages();
}

} // namespace kavro
