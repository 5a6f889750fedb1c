#include "storage/all_documents_index.h"

#include "foundation/log.h"
#include "foundation/utilities.h"
#include "storage/embedding_matrix_reader.h"
#include "storage/faiss_call.h"
#include "storage/ivf_flat_file_writer.h"
#include "storage/nearest_vectors.h"
#include "storage/sqlite_connection.h"
#include "storage/storage_texts.h"

#include <faiss/Clustering.h>
#include <faiss/IndexFlat.h>
#include <faiss/IndexIVFFlat.h>
#include <faiss/index_io.h>
// Qt's "slots" keyword macro would rewrite a member of faiss's on-disk lists.
#pragma push_macro("slots")
#undef slots
#include <faiss/invlists/OnDiskInvertedLists.h>
#pragma pop_macro("slots")

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonValue>
#include <QTemporaryFile>
#include <QThread>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <thread>

namespace kavro {

namespace {

// The label at `index` of a list's labels in the mapped file, wherever the
// list happens to start.
std::int64_t mappedLabel(const uint8_t* labels, size_t index) {
    std::int64_t label = 0;
    std::memcpy(&label, labels + index * sizeof(label), sizeof(label));
    return label;
}

using Label = faiss::Index::idx_t;
using detail::faissCall;

// Saved vectors compared with their stored embeddings before a saved file is trusted.
constexpr size_t kSampledDocuments = 4;
// Vectors the lists are trained on at most (faiss would sample as many itself).
constexpr size_t kTrainingVectors = 256 * AllDocumentsIndex::kListCount;
// Beyond this many documents added since the saved file, rebuilding costs
// less than reading them one by one, and holding them would take memory.
constexpr size_t kMostDocumentsHeldApart = 16384;
// Mapped pages of a saved index above this size go back to the system after each search.
constexpr qint64 kBytesKeptResident = 64LL * 1024 * 1024;
// Saved vectors read and scanned by one thread at a time, and the threads a search uses at most.
constexpr size_t kVectorsPerScanStep = 256;
constexpr size_t kScanThreads = 4;

constexpr char kIDsMagic[8] = {'K', 'V', 'R', 'I', 'D', 'S', '0', '1'};

[[noreturn]] void fileError(const QString& path, const QString& why, int code) {
    throw FileSystemError(QStringLiteral("Could not write the index file %1: %2").arg(path, why),
                          code != 0 ? code : EIO);
}

// Puts `bytes` at `path` through a partial file flushed to disk first.
void writeFileAtomically(const QString& path, const QByteArray& bytes) {
    const QString partial = IvfFlatFileWriter::partialPath(path);
    QFile file(partial);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !Utilities::restrictToOwner(file) ||
        file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0) {
        const int code = errno;
        const QString why = file.errorString();
        file.close();
        QFile::remove(partial);
        fileError(path, why, code);
    }
    file.close();
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(partial).toStdString()),
                            std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    if (error)
        fileError(path, QString::fromStdString(error.message()), error.value());
}

bool strictlyAscending(const std::vector<qint64>& ids) {
    return std::adjacent_find(ids.cbegin(), ids.cend(), std::greater_equal<>()) == ids.cend();
}

bool contains(const std::vector<qint64>& sorted, qint64 id) {
    return std::binary_search(sorted.cbegin(), sorted.cend(), id);
}

faiss::OnDiskInvertedLists* mappedLists(const faiss::IndexIVFFlat& index) {
    return dynamic_cast<faiss::OnDiskInvertedLists*>(index.invlists);
}

} // namespace

void removeIndexFile(const QString& path) {
    std::error_code error;
    std::filesystem::remove(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    if (error)
        throw FileSystemError(QStringLiteral("Could not remove the index file %1: %2")
                                  .arg(path, QString::fromStdString(error.message())),
                              error.value());
}

// The saved file, mapped, and what its labels stand for.
struct AllDocumentsIndex::Base {
    Base() = default;
    Base(const Base&) = delete;
    Base& operator=(const Base&) = delete;
    ~Base() {
        if (file >= 0)
            ::close(file);
    }

    std::unique_ptr<faiss::IndexIVFFlat> index;
    // The same file as the mapping, opened for the searches' reads.
    int file = -1;
    // Label to document id, ascending.
    std::vector<qint64> ids;
    // Labels of documents deleted since the file was written.
    std::vector<char> removed;
    qint64 removedCount = 0;
    qint64 trainedOn = 0;
    QUuid generation;
    // Where the searches' threads read the file into, one pair per thread.
    std::vector<std::unique_ptr<float[]>> scanBuffers;
    std::vector<std::unique_ptr<Label[]>> labelBuffers;

    [[nodiscard]] bool isRemoved(Label label) const { return removed[static_cast<size_t>(label)] != 0; }
};

// What "all-ids" holds: after a fixed header (magic, the generation's 16
// bytes, the two counts as 64-bit numbers), the saved documents' ids, then the
// ids of the documents left out, all as 64-bit numbers in this machine's order.
struct AllDocumentsIndex::IDsFile {
    QUuid generation;
    std::vector<qint64> saved;
    std::vector<qint64> leftOut;

    [[nodiscard]] QByteArray encode() const {
        QByteArray bytes;
        const quint64 savedCount = saved.size();
        const quint64 leftOutCount = leftOut.size();
        bytes.reserve(static_cast<qsizetype>(sizeof(kIDsMagic) + 16 + 16 +
                                             (saved.size() + leftOut.size()) * sizeof(qint64)));
        bytes.append(kIDsMagic, sizeof(kIDsMagic));
        bytes.append(generation.toRfc4122());
        bytes.append(reinterpret_cast<const char*>(&savedCount), sizeof(savedCount));
        bytes.append(reinterpret_cast<const char*>(&leftOutCount), sizeof(leftOutCount));
        bytes.append(reinterpret_cast<const char*>(saved.data()),
                     static_cast<qsizetype>(saved.size() * sizeof(qint64)));
        bytes.append(reinterpret_cast<const char*>(leftOut.data()),
                     static_cast<qsizetype>(leftOut.size() * sizeof(qint64)));
        return bytes;
    }

    [[nodiscard]] static std::optional<IDsFile> read(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QByteArray bytes = file.readAll();
        constexpr qsizetype header = sizeof(kIDsMagic) + 16 + 2 * sizeof(quint64);
        if (bytes.size() < header || std::memcmp(bytes.constData(), kIDsMagic, sizeof(kIDsMagic)) != 0)
            return std::nullopt;
        IDsFile ids;
        ids.generation = QUuid::fromRfc4122(QByteArrayView(bytes.constData() + sizeof(kIDsMagic), 16));
        quint64 savedCount = 0;
        quint64 leftOutCount = 0;
        std::memcpy(&savedCount, bytes.constData() + sizeof(kIDsMagic) + 16, sizeof(savedCount));
        std::memcpy(&leftOutCount, bytes.constData() + sizeof(kIDsMagic) + 24, sizeof(leftOutCount));
        const auto body = static_cast<quint64>(bytes.size() - header) / sizeof(qint64);
        if ((bytes.size() - header) % static_cast<qsizetype>(sizeof(qint64)) != 0 || savedCount > body ||
            leftOutCount != body - savedCount)
            return std::nullopt;
        const auto* values = reinterpret_cast<const qint64*>(bytes.constData() + header);
        ids.saved.assign(values, values + savedCount);
        ids.leftOut.assign(values + savedCount, values + body);
        return ids;
    }
};

QJsonObject AllDocumentsIndex::Metadata::toJson() const {
    QJsonObject object{{QLatin1String(StorageTexts::kIndexMetadataWidthKey), width},
                       {QLatin1String(StorageTexts::kIndexMetadataDocumentsKey), documents},
                       {QLatin1String(StorageTexts::kIndexMetadataTrainedOnKey), trainedOn}};
    if (!generation.isEmpty())
        object.insert(QLatin1String(StorageTexts::kIndexMetadataGenerationKey), generation);
    return object;
}

std::optional<AllDocumentsIndex::Metadata> AllDocumentsIndex::Metadata::fromJson(const QJsonObject& object) {
    const auto whole = [&](const char* key) -> std::optional<qint64> {
        const QJsonValue value = object.value(QLatin1String(key));
        if (!value.isDouble())
            return std::nullopt;
        const double number = value.toDouble();
        if (number < 0 || number != std::floor(number))
            return std::nullopt;
        return static_cast<qint64>(number);
    };
    const auto width = whole(StorageTexts::kIndexMetadataWidthKey);
    const auto documents = whole(StorageTexts::kIndexMetadataDocumentsKey);
    const auto trainedOn = whole(StorageTexts::kIndexMetadataTrainedOnKey);
    if (!width || !documents || !trainedOn)
        return std::nullopt;
    return Metadata{*width, *documents, *trainedOn,
                    object.value(QLatin1String(StorageTexts::kIndexMetadataGenerationKey)).toString()};
}

AllDocumentsIndex::AllDocumentsIndex(SqliteConnection& db, qint64 width, QString cacheFolder)
    : m_db(db)
    , m_width(width)
    , m_cacheFolder(std::move(cacheFolder)) {}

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

std::vector<qint64> AllDocumentsIndex::storedIDs() {
    // Answered from the collection index, which holds every id, without
    // reading the documents themselves.
    auto select = m_db.prepare(R"(SELECT "id" FROM "documents")");
    std::vector<qint64> ids;
    while (select.step())
        ids.push_back(select.columnInt64(0));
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
    forget();
    // What a write killed before its end left behind.
    const QDir cache(m_cacheFolder);
    for (const QString& name : cache.entryList({QStringLiteral("*.partial")}, QDir::Files))
        QFile::remove(cache.filePath(name));

    if (!adoptSavedFiles())
        rebuild();
    m_loaded = true;
}

std::unique_ptr<AllDocumentsIndex::Base> AllDocumentsIndex::mapSavedIndex(qint64 count) const {
    const QString path = indexPath();
    if (!QFileInfo::exists(path))
        return nullptr;
    std::unique_ptr<faiss::Index> read;
    try {
        const QByteArray name = QFile::encodeName(path);
        read.reset(faissCall([&] { return faiss::read_index(name.constData(), faiss::IO_FLAG_MMAP); }));
    } catch (const FaissError&) {
        return nullptr;
    }
    auto* ivf = dynamic_cast<faiss::IndexIVFFlat*>(read.get());
    if (ivf == nullptr || ivf->d != m_width || ivf->metric_type != faiss::METRIC_L2 || ivf->ntotal != count ||
        dynamic_cast<const faiss::IndexFlat*>(ivf->quantizer) == nullptr)
        return nullptr;
    faiss::OnDiskInvertedLists* lists = mappedLists(*ivf);
    if (lists == nullptr)
        return nullptr;
    // Every list must lie inside the file: a shorter file would fault when read.
    size_t total = 0;
    for (size_t list = 0; list < lists->nlist; ++list) {
        const auto& one = lists->lists[list];
        total += one.size;
        if (one.offset + one.size * (lists->code_size + sizeof(Label)) > lists->totsize)
            return nullptr;
    }
    if (total != static_cast<size_t>(count))
        return nullptr;
    // Each search reads the lists itself; faiss's read-ahead threads would read them twice.
    lists->prefetch_nthread = 0;
    ivf->nprobe = ivf->nlist;
    auto base = std::make_unique<Base>();
    base->file = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (base->file < 0)
        return nullptr;
    static_cast<void>(read.release());
    base->index.reset(ivf);
    base->removed.assign(static_cast<size_t>(count), 0);
    return base;
}

bool AllDocumentsIndex::sampleAgrees(const Base& base, const std::vector<qint64>& stored) {
    // A few saved documents still stored, spread over the file.
    std::vector<Label> labels;
    const size_t count = base.ids.size();
    for (size_t i = 0; i < kSampledDocuments && i < count; ++i) {
        const size_t label = count * i / kSampledDocuments + (count / kSampledDocuments) / 2;
        if (label < count && contains(stored, base.ids[label]))
            labels.push_back(static_cast<Label>(label));
    }
    std::sort(labels.begin(), labels.end());
    labels.erase(std::unique(labels.begin(), labels.end()), labels.end());
    const faiss::InvertedLists& lists = *base.index->invlists;
    size_t matched = 0;
    bool agrees = true;
    for (size_t list = 0; list < lists.nlist && matched < labels.size() && agrees; ++list) {
        const size_t size = lists.list_size(list);
        const auto* ids = reinterpret_cast<const uint8_t*>(lists.get_ids(list));
        const uint8_t* codes = lists.get_codes(list);
        for (size_t j = 0; j < size && agrees; ++j) {
            const Label id = mappedLabel(ids, j);
            if (std::find(labels.cbegin(), labels.cend(), id) == labels.cend())
                continue;
            ++matched;
            const auto embedding = storedEmbedding(base.ids[static_cast<size_t>(id)]);
            agrees = embedding &&
                     std::memcmp(embedding->data(), codes + j * lists.code_size, lists.code_size) == 0;
        }
    }
    releaseMappedPages();
    return agrees && matched == labels.size();
}

std::optional<std::vector<qint64>> AllDocumentsIndex::storedIDsSince(const std::vector<qint64>& saved,
                                                                     const std::vector<qint64>& leftOut) {
    // Ids are never given out twice: documents stored since the file was
    // written have ids above all it knows. When the count tells that none
    // it knows was deleted, the stored ids are its ids and those above, and
    // the rest of the table need not be read.
    auto count = m_db.prepare(R"(SELECT count(*) FROM "documents")");
    const qint64 stored = count.step() ? count.columnInt64(0) : -1;
    const qint64 highest = std::max(saved.empty() ? 0 : saved.back(), leftOut.empty() ? 0 : leftOut.back());
    auto above = m_db.prepare(R"(SELECT "id" FROM "documents" WHERE "id" > ? ORDER BY "id")");
    above.bindInt64(1, highest);
    std::vector<qint64> added;
    while (above.step())
        added.push_back(above.columnInt64(0));
    if (stored != static_cast<qint64>(saved.size() + leftOut.size() + added.size()))
        return std::nullopt;
    std::vector<qint64> ids;
    ids.reserve(static_cast<size_t>(stored));
    std::merge(saved.cbegin(), saved.cend(), leftOut.cbegin(), leftOut.cend(), std::back_inserter(ids));
    ids.insert(ids.end(), added.cbegin(), added.cend());
    return ids;
}

bool AllDocumentsIndex::adoptSavedFiles() {
    std::optional<Metadata> metadata;
    {
        QFile file(metadataPath());
        if (file.open(QIODevice::ReadOnly))
            metadata = Metadata::fromJson(QJsonDocument::fromJson(file.readAll()).object());
    }
    const std::optional<IDsFile> ids = IDsFile::read(idsPath());
    std::unique_ptr<Base> base;
    std::vector<qint64> leftOut;
    std::vector<qint64> stored;
    bool described = true;
    if (ids) {
        if (!metadata || metadata->width != m_width || metadata->generation.isEmpty() ||
            QUuid::fromString(metadata->generation) != ids->generation ||
            metadata->documents != static_cast<qint64>(ids->saved.size()) || !strictlyAscending(ids->saved) ||
            !strictlyAscending(ids->leftOut))
            return false;
        base = mapSavedIndex(metadata->documents);
        if (!base)
            return false;
        base->ids = ids->saved;
        base->trainedOn = metadata->trainedOn;
        base->generation = ids->generation;
        leftOut = ids->leftOut;
        if (auto since = storedIDsSince(ids->saved, ids->leftOut))
            stored = std::move(*since);
        else
            stored = storedIDs();
    } else {
        stored = storedIDs();
        // A file of an earlier version: it stood for every stored document
        // whenever it was there, or it had been removed.
        if (stored.size() < static_cast<size_t>(kListCount))
            return false;
        base = mapSavedIndex(static_cast<qint64>(stored.size()));
        if (!base)
            return false;
        base->ids = stored;
        const bool fits = metadata && metadata->width == m_width &&
                          metadata->documents == static_cast<qint64>(stored.size()) &&
                          metadata->trainedOn >= kListCount;
        base->trainedOn = fits ? metadata->trainedOn : static_cast<qint64>(stored.size());
        base->generation = QUuid::createUuid();
        described = false;
    }
    if (!sampleAgrees(*base, stored))
        return false;

    // The difference between the file and the database.
    std::vector<qint64> added;
    auto saved = base->ids.cbegin();
    for (const qint64 id : stored) {
        while (saved != base->ids.cend() && *saved < id) {
            base->removed[static_cast<size_t>(saved - base->ids.cbegin())] = 1;
            ++base->removedCount;
            ++saved;
        }
        if (saved != base->ids.cend() && *saved == id) {
            ++saved;
            continue;
        }
        if (!contains(leftOut, id))
            added.push_back(id);
    }
    for (; saved != base->ids.cend(); ++saved) {
        base->removed[static_cast<size_t>(saved - base->ids.cbegin())] = 1;
        ++base->removedCount;
    }
    if (added.size() + static_cast<size_t>(base->removedCount) > base->ids.size() ||
        added.size() > kMostDocumentsHeldApart)
        return false;
    std::erase_if(leftOut, [&](qint64 id) { return !contains(stored, id); });

    m_base = std::move(base);
    m_leftOut = std::move(leftOut);
    holdApart(added);
    if (!described) {
        // From now on the file is described like one this version wrote.
        removeIndexFile(metadataPath());
        writeFileAtomically(idsPath(), IDsFile{m_base->generation, m_base->ids, {}}.encode());
        writeFileAtomically(
            metadataPath(),
            QJsonDocument(Metadata{m_width, static_cast<qint64>(m_base->ids.size()), m_base->trainedOn,
                                   m_base->generation.toString(QUuid::WithoutBraces)}
                              .toJson())
                .toJson(QJsonDocument::Compact));
    }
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
    auto statement = m_db.prepare(R"(SELECT "id", "embedding" FROM "documents" ORDER BY "id")");
    EmbeddingMatrixReader reader(static_cast<size_t>(m_width));
    const auto d = static_cast<size_t>(m_width);
    bool finished = false;

    // Enough vectors to train the lists on, or all there are.
    std::vector<qint64> firstIDs;
    std::vector<float> first;
    while (!finished && firstIDs.size() < kTrainingVectors) {
        EmbeddingMatrix rows = reader.readSome(statement, kVectorsPerStep, finished);
        firstIDs.insert(firstIDs.end(), rows.ids.cbegin(), rows.ids.cend());
        first.insert(first.end(), rows.vectors.get(), rows.vectors.get() + rows.rows() * d);
    }
    const auto noteLeftOut = [&] {
        m_counters.embeddingsRead += reader.leftOut();
        if (reader.leftOut() > 0)
            KLOG(LogLevel::kRecoverable, StorageTexts::kDocumentsLeftOutOfIndex, reader.leftOut(), m_width);
        m_leftOut = reader.leftOutIDs();
        std::sort(m_leftOut.begin(), m_leftOut.end());
    };
    if (finished && firstIDs.size() < static_cast<size_t>(kListCount)) {
        // Too few for lists: they are searched exactly, in memory, with no file.
        m_counters.embeddingsRead += static_cast<qint64>(firstIDs.size());
        setDelta(std::move(firstIDs), std::move(first));
        noteLeftOut();
        return;
    }

    faiss::IndexFlatL2 quantizer(m_width);
    faissCall([&] {
        faiss::ClusteringParameters parameters;
        // Few points per list only draws a warning; the lists still train.
        parameters.min_points_per_centroid = 1;
        faiss::Clustering clustering(static_cast<int>(m_width), kListCount, parameters);
        const size_t n = std::min(firstIDs.size(), kTrainingVectors);
        clustering.train(static_cast<Label>(n), first.data(), quantizer);
    });

    // Each list's vectors go to a file of their own as they are read; the
    // index file is then written from them, list after list.
    std::vector<std::unique_ptr<QTemporaryFile>> listFiles;
    std::vector<std::vector<Label>> listLabels(kListCount);
    for (int list = 0; list < kListCount; ++list) {
        auto file = std::make_unique<QTemporaryFile>(
            QDir(m_cacheFolder).filePath(QStringLiteral("all-list-XXXXXX.partial")));
        if (!file->open())
            fileError(indexPath(), file->errorString(), errno);
        listFiles.push_back(std::move(file));
    }
    std::vector<qint64> ids;
    std::vector<Label> assigned;
    const auto take = [&](const qint64* rowIDs, const float* vectors, size_t rows) {
        assigned.resize(rows);
        faissCall([&] { quantizer.assign(static_cast<Label>(rows), vectors, assigned.data()); });
        for (size_t row = 0; row < rows; ++row) {
            const auto list = static_cast<size_t>(assigned[row]);
            const auto bytes = static_cast<qint64>(d * sizeof(float));
            if (listFiles[list]->write(reinterpret_cast<const char*>(vectors + row * d), bytes) != bytes)
                fileError(indexPath(), listFiles[list]->errorString(), errno);
            listLabels[list].push_back(static_cast<Label>(ids.size()));
            ids.push_back(rowIDs[row]);
        }
        m_counters.embeddingsRead += static_cast<qint64>(rows);
    };
    take(firstIDs.data(), first.data(), firstIDs.size());
    first = {};
    while (!finished) {
        EmbeddingMatrix rows = reader.readSome(statement, kVectorsPerStep, finished);
        take(rows.ids.data(), rows.vectors.get(), rows.rows());
    }
    noteLeftOut();

    std::vector<size_t> sizes;
    for (const auto& labels : listLabels)
        sizes.push_back(labels.size());
    IvfFlatFileWriter writer(indexPath(), quantizer, sizes);
    for (int list = 0; list < kListCount; ++list) {
        QTemporaryFile& file = *listFiles[static_cast<size_t>(list)];
        if (!file.flush())
            fileError(indexPath(), file.errorString(), errno);
        if (file.size() > 0) {
            uchar* mapped = file.map(0, file.size());
            if (mapped == nullptr)
                fileError(indexPath(), file.errorString(), errno);
            writer.writeVectors(reinterpret_cast<const float*>(mapped),
                                static_cast<size_t>(file.size()) / (d * sizeof(float)));
            file.unmap(mapped);
        }
        writer.writeLabels(listLabels[static_cast<size_t>(list)].data(),
                           listLabels[static_cast<size_t>(list)].size());
        listFiles[static_cast<size_t>(list)].reset();
    }
    // On disk before the metadata goes: the time without it stays short.
    writer.flushToDisk();
    const QUuid generation = QUuid::createUuid();
    const auto count = static_cast<qint64>(ids.size());
    try {
        saveDescription(ids, count, generation, [&] { writer.commit(); });
    } catch (...) {
        forget();
        throw;
    }
    m_base = mapSavedIndex(count);
    if (!m_base)
        fileError(indexPath(), QStringLiteral("the written file does not read back"), EIO);
    m_base->ids = std::move(ids);
    m_base->trainedOn = count;
    m_base->generation = generation;
    setDelta({}, {});
    ++m_counters.writes;
}

void AllDocumentsIndex::saveDescription(const std::vector<qint64>& ids, qint64 trainedOn,
                                        const QUuid& generation,
                                        const std::function<void()>& beforeMetadata) {
    // Metadata out, ids and index in, metadata back: a crash in between leaves no metadata.
    removeIndexFile(metadataPath());
    writeFileAtomically(idsPath(), IDsFile{generation, ids, m_leftOut}.encode());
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
    NearestVectors nearest(static_cast<size_t>(k));
    if (m_base)
        scanSaved(query, nearest);
    const auto d = static_cast<size_t>(m_width);
    for (size_t row = 0; row < m_deltaIDs.size(); ++row)
        nearest.consider(squaredL2(query, m_deltaVectors.data() + row * d, d), m_deltaIDs[row]);
    std::vector<qint64> ids;
    for (const auto& [distance, id] : nearest.take())
        ids.push_back(id);
    return ids;
}

void AllDocumentsIndex::scanSaved(const float* query, NearestVectors& nearest) const {
    // Every list is read, so the answer is exact; deleted documents are passed
    // over. The file is read in pieces into buffers of the scanning threads:
    // faulting in the pages of the mapping one by one costs several times
    // more, and would leave the whole file resident.
    const faiss::OnDiskInvertedLists& lists = *mappedLists(*m_base->index);
    const auto d = static_cast<size_t>(m_width);
    const size_t codeSize = lists.code_size;
    struct Span {
        size_t list;
        size_t first;
        size_t last;
    };
    std::vector<Span> spans;
    for (size_t list = 0; list < lists.nlist; ++list) {
        const size_t size = lists.lists[list].size;
        for (size_t first = 0; first < size; first += kVectorsPerScanStep)
            spans.push_back({list, first, std::min(size, first + kVectorsPerScanStep)});
    }
    const int file = m_base->file;
    const auto readAt = [&](void* into, size_t bytes, size_t offset) {
        auto* at = static_cast<char*>(into);
        while (bytes > 0) {
            const ssize_t got = ::pread(file, at, bytes, static_cast<off_t>(offset));
            if (got <= 0) {
                if (got < 0 && errno == EINTR)
                    continue;
                throw FileSystemError(QStringLiteral("Could not read the index file %1").arg(indexPath()),
                                      got < 0 ? errno : EIO);
            }
            at += got;
            offset += static_cast<size_t>(got);
            bytes -= static_cast<size_t>(got);
        }
    };
    const size_t threads = std::min<size_t>(
        {spans.size(), kScanThreads, static_cast<size_t>(std::max(1, QThread::idealThreadCount()))});
    // Each thread's buffers are kept for the next search: fresh memory costs
    // a page fault per page, every time.
    while (m_base->scanBuffers.size() < threads) {
        m_base->scanBuffers.push_back(std::make_unique_for_overwrite<float[]>(kVectorsPerScanStep * d));
        m_base->labelBuffers.push_back(std::make_unique_for_overwrite<Label[]>(kVectorsPerScanStep));
    }
    const auto scan = [&](const Span& span, NearestVectors& into, size_t thread) {
        const auto& list = lists.lists[span.list];
        const size_t count = span.last - span.first;
        float* vectors = m_base->scanBuffers[thread].get();
        Label* labels = m_base->labelBuffers[thread].get();
        readAt(vectors, count * codeSize, list.offset + span.first * codeSize);
        readAt(labels, count * sizeof(Label),
               list.offset + list.size * codeSize + span.first * sizeof(Label));
        for (size_t j = 0; j < count; ++j) {
            const Label label = labels[j];
            if (label < 0 || label >= static_cast<Label>(m_base->ids.size()) || m_base->isRemoved(label))
                continue;
            into.consider(squaredL2(query, vectors + j * d, d), m_base->ids[static_cast<size_t>(label)]);
        }
    };
    if (threads <= 1) {
        for (const Span& span : spans)
            scan(span, nearest, 0);
        return;
    }
    // A large file is read on a few threads at once, each taking the next
    // span as it finishes one; their nearest are merged.
    std::atomic<size_t> next{0};
    std::vector<NearestVectors> found(threads, nearest);
    std::vector<std::exception_ptr> failures(threads);
    std::vector<std::thread> workers;
    for (size_t t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            try {
                for (size_t i = next++; i < spans.size(); i = next++)
                    scan(spans[i], found[t], t);
            } catch (...) {
                failures[t] = std::current_exception();
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    for (const std::exception_ptr& failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
    for (const NearestVectors& one : found)
        nearest.merge(one);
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
    return pending >= kChangesWorthWriting ||
           (!m_base && m_deltaIDs.size() >= static_cast<size_t>(kListCount));
}

bool AllDocumentsIndex::write(const std::atomic<bool>* stop, bool retrain) {
    if (!m_loaded)
        load();
    const auto d = static_cast<size_t>(m_width);
    const size_t savedCount = m_base ? m_base->ids.size() : 0;
    const size_t total =
        savedCount - static_cast<size_t>(m_base ? m_base->removedCount : 0) + m_deltaIDs.size();
    const auto stopped = [stop] { return stop != nullptr && stop->load(std::memory_order_relaxed); };

    // Every saved vector that stays, by label, read from the mapped file.
    // The file packs its lists one after the other, so a list's vectors and
    // labels need not lie where a float or a label may be read in place: such
    // a vector is copied out first.
    std::vector<float> alignedVector(d);
    const auto forEachSaved = [&](const auto& visit) {
        const faiss::InvertedLists& lists = *m_base->index->invlists;
        const size_t codeSize = d * sizeof(float);
        for (size_t list = 0; list < lists.nlist; ++list) {
            const size_t size = lists.list_size(list);
            const auto* labels = reinterpret_cast<const uint8_t*>(lists.get_ids(list));
            const uint8_t* codes = lists.get_codes(list);
            const bool inPlace = reinterpret_cast<std::uintptr_t>(codes) % alignof(float) == 0;
            for (size_t j = 0; j < size; ++j) {
                const Label label = mappedLabel(labels, j);
                if (label < 0 || label >= static_cast<Label>(savedCount) || m_base->isRemoved(label))
                    continue;
                const uint8_t* code = codes + j * codeSize;
                if (inPlace) {
                    visit(list, label, reinterpret_cast<const float*>(code));
                } else {
                    std::memcpy(alignedVector.data(), code, codeSize);
                    visit(list, label, alignedVector.data());
                }
            }
        }
    };

    if (total < static_cast<size_t>(kListCount)) {
        // Too few for lists: what stays is held in memory, with no file.
        std::vector<std::pair<qint64, std::vector<float>>> rows;
        if (m_base)
            forEachSaved([&](size_t, Label label, const float* vector) {
                rows.emplace_back(m_base->ids[static_cast<size_t>(label)],
                                  std::vector<float>(vector, vector + d));
            });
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
        removeFiles();
        m_leftOut = std::move(leftOut);
        setDelta(std::move(ids), std::move(vectors));
        m_loaded = true;
        return true;
    }

    // New labels: positions among the documents that stay, by id.
    std::vector<Label> savedLabels(savedCount, -1);
    std::vector<Label> heldLabels(m_deltaIDs.size(), -1);
    std::vector<qint64> ids;
    ids.reserve(total);
    {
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
                savedLabels[saved] = static_cast<Label>(ids.size());
                ids.push_back(m_base->ids[saved++]);
            } else {
                heldLabels[held] = static_cast<Label>(ids.size());
                ids.push_back(m_deltaIDs[held++]);
            }
        }
    }

    const bool train = retrain || !m_base || static_cast<qint64>(total) > kRetrainGrowth * m_base->trainedOn;
    faiss::IndexFlatL2 quantizer(m_width);
    if (train) {
        // An even sample of what stays.
        std::vector<float> sample;
        const size_t step = std::max<size_t>(1, total / kTrainingVectors);
        size_t seen = 0;
        const auto pick = [&](const float* vector) {
            if (seen++ % step == 0 && sample.size() < kTrainingVectors * d)
                sample.insert(sample.end(), vector, vector + d);
        };
        if (m_base)
            forEachSaved([&](size_t, Label, const float* vector) { pick(vector); });
        for (size_t row = 0; row < m_deltaIDs.size(); ++row)
            pick(m_deltaVectors.data() + row * d);
        faissCall([&] {
            faiss::ClusteringParameters parameters;
            parameters.min_points_per_centroid = 1;
            faiss::Clustering clustering(static_cast<int>(m_width), kListCount, parameters);
            clustering.train(static_cast<Label>(sample.size() / d), sample.data(), quantizer);
        });
    } else {
        const auto& centroids = dynamic_cast<const faiss::IndexFlat&>(*m_base->index->quantizer);
        faissCall([&] { quantizer.add(centroids.ntotal, centroids.get_xb()); });
    }
    const auto nlist = static_cast<size_t>(quantizer.ntotal);

    // The list of every vector that stays.
    std::vector<Label> savedLists(savedCount, -1);
    std::vector<Label> heldLists(m_deltaIDs.size(), 0);
    if (!m_deltaIDs.empty())
        faissCall([&] {
            quantizer.assign(static_cast<Label>(m_deltaIDs.size()), m_deltaVectors.data(), heldLists.data());
        });
    if (m_base) {
        if (train) {
            std::vector<float> batch;
            std::vector<Label> batchLabels;
            const auto assignBatch = [&] {
                std::vector<Label> lists(batchLabels.size());
                faissCall([&] {
                    quantizer.assign(static_cast<Label>(batchLabels.size()), batch.data(), lists.data());
                });
                for (size_t i = 0; i < lists.size(); ++i)
                    savedLists[static_cast<size_t>(batchLabels[i])] = lists[i];
                batch.clear();
                batchLabels.clear();
            };
            forEachSaved([&](size_t, Label label, const float* vector) {
                batch.insert(batch.end(), vector, vector + d);
                batchLabels.push_back(label);
                if (batchLabels.size() == kVectorsPerStep)
                    assignBatch();
            });
            assignBatch();
        } else {
            forEachSaved([&](size_t list, Label label, const float*) {
                savedLists[static_cast<size_t>(label)] = static_cast<Label>(list);
            });
        }
    }
    std::vector<size_t> sizes(nlist, 0);
    for (size_t label = 0; label < savedCount; ++label) {
        if (savedLabels[label] >= 0)
            ++sizes[static_cast<size_t>(savedLists[label])];
    }
    for (const Label list : heldLists)
        ++sizes[static_cast<size_t>(list)];

    IvfFlatFileWriter writer(indexPath(), quantizer, sizes);
    std::vector<float> buffer;
    buffer.reserve(kVectorsPerStep * d);
    const auto flush = [&] {
        writer.writeVectors(buffer.data(), buffer.size() / d);
        buffer.clear();
        return !stopped();
    };
    for (size_t list = 0; list < nlist; ++list) {
        std::vector<Label> labels;
        bool going = true;
        if (m_base) {
            forEachSaved([&](size_t savedList, Label label, const float* vector) {
                if (!going || static_cast<size_t>(savedLists[static_cast<size_t>(label)]) != list ||
                    (!train && savedList != list))
                    return;
                buffer.insert(buffer.end(), vector, vector + d);
                labels.push_back(savedLabels[static_cast<size_t>(label)]);
                if (buffer.size() == kVectorsPerStep * d)
                    going = flush();
            });
        }
        for (size_t row = 0; going && row < m_deltaIDs.size(); ++row) {
            if (static_cast<size_t>(heldLists[row]) != list)
                continue;
            buffer.insert(buffer.end(), m_deltaVectors.data() + row * d,
                          m_deltaVectors.data() + (row + 1) * d);
            labels.push_back(heldLabels[row]);
        }
        if (!going || !flush()) {
            releaseMappedPages();
            return false;
        }
        writer.writeLabels(labels.data(), labels.size());
    }
    releaseMappedPages();
    // On disk before the metadata goes: the time without it stays short.
    writer.flushToDisk();

    const QUuid generation = QUuid::createUuid();
    const qint64 trainedOn = train ? static_cast<qint64>(total) : m_base->trainedOn;
    std::vector<qint64> leftOut = m_leftOut;
    try {
        saveDescription(ids, trainedOn, generation, [&] { writer.commit(); });
    } catch (...) {
        // The files are left without metadata and are rebuilt at the next load.
        forget();
        throw;
    }
    m_base = mapSavedIndex(static_cast<qint64>(total));
    if (!m_base) {
        forget();
        fileError(indexPath(), QStringLiteral("the written file does not read back"), EIO);
    }
    m_base->ids = std::move(ids);
    m_base->trainedOn = trainedOn;
    m_base->generation = generation;
    m_leftOut = std::move(leftOut);
    setDelta({}, {});
    ++m_counters.writes;
    return true;
}

void AllDocumentsIndex::releaseMappedPages() const {
    if (!m_base)
        return;
    const faiss::OnDiskInvertedLists* lists = mappedLists(*m_base->index);
    if (lists == nullptr || lists->ptr == nullptr ||
        static_cast<qint64>(lists->totsize) <= kBytesKeptResident)
        return;
    // The file's pages stay in the page cache; only this process lets go of them.
    ::madvise(lists->ptr, lists->totsize, MADV_DONTNEED);
}

} // namespace kavro
