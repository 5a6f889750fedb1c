#include "storage/vector_db.h"

#include "foundation/log.h"
#include "foundation/posted_call.h"
#include "foundation/utilities.h"
#include "foundation/worker_call.h"
#include "llm/language_model.h"
#include "llm/language_model_factory.h"
#include "llm/llm.h"
#include "storage/magnitude_database.h"
#include "storage/storage_texts.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

namespace kavro {

namespace {

constexpr int kFailureLogLevel = LogLevel::kFailure;
constexpr int kRecoverableLogLevel = LogLevel::kRecoverable;
constexpr int kStepLogLevel = LogLevel::kLifecycle;
constexpr int kCompletionLogLevel = LogLevel::kCompletion;

// The one width all chunks of an embedding share; none without chunks.
std::optional<qint64> commonWidth(const QList<VectorDB::EmbeddedText>& pairs) {
    if (pairs.isEmpty())
        return std::nullopt;
    const qint64 width = pairs.first().embedding.size();
    for (const auto& pair : pairs) {
        if (pair.embedding.size() != width)
            throw InvalidEmbeddingError(QStringLiteral("The model returned embeddings of %1 and of %2 values")
                                            .arg(width)
                                            .arg(pair.embedding.size()),
                                        width, pair.embedding.size());
    }
    return width;
}

} // namespace

enum class VectorDB::IndexWrite { notNeeded, written, stopped };

// The engine and its folder; used only on the store's worker thread.
class VectorDB::Engine final {
public:
    Engine(QString directory, std::function<void()> extraSearchWork)
        : m_directory(std::move(directory))
        , m_extraSearchWork(std::move(extraSearchWork)) {}

    // Creation: moves an older file and opens the engine.
    void start() noexcept {
        try {
            migrateOldDatabase();
            open(std::nullopt);
        } catch (const std::exception& error) {
            KLOG(kFailureLogLevel, StorageTexts::kFailedToOpenVectorDatabase, error);
        }
    }

    // One step of the check of older embeddings; false once every document
    // was checked (or the check failed). A step gives way, doing nothing or
    // stopping early, to a call queued after `callsBefore` (the count of calls
    // queued when the step was).
    //
    // Only a document left out of the saved index of all documents can hold
    // an embedding in the older form: every other one was read as JSON text
    // when the index was written, or was written as such since. So once the
    // saved index has compared its ids with the table (a read of the
    // collection index, not of the documents), only the left-out documents
    // are read. Without a saved index, every document is walked by id.
    bool checkEmbeddings(quint64 callsBefore) noexcept {
        try {
            MagnitudeDatabase& db = database();
            m_stop.store(false);
            if (m_callsQueued.load() != callsBefore)
                return true;
            switch (m_check.phase) {
            case EmbeddingCheck::Phase::start:
                if (db.embeddingsChecked()) {
                    readPagesOfAdditions();
                    return false;
                }
                m_check.phase =
                    db.loadSavedAllIndex() ? EmbeddingCheck::Phase::compareIDs : EmbeddingCheck::Phase::walk;
                return true;
            case EmbeddingCheck::Phase::compareIDs:
                // The engine may have been opened again since (another width, the data wiped).
                if (!db.loadSavedAllIndex()) {
                    m_check.phase = EmbeddingCheck::Phase::walk;
                    return true;
                }
                if (!db.verifyAllIndex(&m_stop))
                    return true;
                m_check.candidates = db.allIndexLeftOut();
                m_check.phase = EmbeddingCheck::Phase::readCandidates;
                return true;
            case EmbeddingCheck::Phase::readCandidates: {
                const auto from = static_cast<size_t>(m_check.from);
                const size_t until =
                    std::min(m_check.candidates.size(), from + static_cast<size_t>(kCheckedIDsPerStep));
                (void)db.normalizeEmbeddings(std::vector<qint64>(m_check.candidates.cbegin() + from,
                                                                 m_check.candidates.cbegin() + until));
                m_check.from = static_cast<qint64>(until);
                if (until < m_check.candidates.size())
                    return true;
                break;
            }
            case EmbeddingCheck::Phase::walk: {
                const auto step = db.normalizeEmbeddings(m_check.from, kCheckedIDsPerStep);
                if (step.next) {
                    m_check.from = *step.next;
                    return true;
                }
                break;
            }
            }
            db.markEmbeddingsChecked();
        } catch (const std::exception& error) {
            KLOG(kRecoverableLogLevel, StorageTexts::kFailedToNormalizeDatabase, error);
        }
        m_check = {};
        readPagesOfAdditions();
        return false;
    }

    // Once the check is over (its reads may have come from a cold disk), the
    // pages the user's first addition writes into are read too, so that
    // addition does not wait on the disk; a failure leaves that to it.
    void readPagesOfAdditions() noexcept {
        try {
            database().readPagesOfAdditions();
        } catch (const std::exception& error) {
            KLOG(kRecoverableLogLevel, StorageTexts::kAdditionPagesNotRead, error);
        }
    }

    // Writes the saved index of all documents when enough has changed; it
    // stops as soon as a call queued after `callsBefore` (the count of calls
    // queued when the write was) waits behind it. The saved index's ids are
    // compared with the table first (once per load), a step that stops the same way.
    IndexWrite writeIndexIfWorthIt(quint64 callsBefore) {
        m_stop.store(false);
        if (m_callsQueued.load() != callsBefore)
            return IndexWrite::stopped;
        MagnitudeDatabase& db = database();
        if (!db.verifyAllIndex(&m_stop))
            return IndexWrite::stopped;
        if (!db.shouldWriteAllIndex())
            return IndexWrite::notNeeded;
        return db.writeAllIndex(&m_stop) ? IndexWrite::written : IndexWrite::stopped;
    }

    // A call is queued: a write of the saved index under way stops for it.
    // Returns the count of calls queued so far.
    quint64 callQueued() {
        const quint64 calls = ++m_callsQueued;
        m_stop.store(true);
        return calls;
    }
    [[nodiscard]] quint64 callsQueued() const { return m_callsQueued.load(); }

    // The open engine, reopened when `width` differs from its own or when it
    // could not be opened before.
    MagnitudeDatabase& database(std::optional<qint64> width = std::nullopt) {
        if (!m_database || (width && *width != m_database->vectorDimensions()))
            open(width);
        return *m_database;
    }

    void reload() {
        const std::optional<qint64> width =
            m_database ? std::optional(m_database->vectorDimensions()) : std::nullopt;
        m_database.reset();
        open(width);
    }

    [[nodiscard]] qint64 width() const { return m_database ? m_database->vectorDimensions() : 0; }

    QStringList searchAll(const QList<float>& query, int k) {
        if (m_extraSearchWork)
            m_extraSearchWork();
        return database(query.size()).searchContents(query, k);
    }

    QStringList searchCollection(const QString& name, const QList<float>& query, int k) {
        if (m_extraSearchWork)
            m_extraSearchWork();
        MagnitudeDatabase& db = query.isEmpty() ? database() : database(query.size());
        const auto collection = db.getCollection(name);
        if (query.isEmpty())
            return {};
        return db.searchContents(query, k, collection);
    }

    QString collectionName(const QString& name) { return database().getCollection(name).name; }

    // Replaces the collection `name` with the given chunks.
    void replaceCollection(const QString& name, const QList<EmbeddedText>& pairs) {
        MagnitudeDatabase& db = database(commonWidth(pairs));
        try {
            db.deleteCollection(db.getCollection(name));
        } catch (const Error&) {
            // Nothing to replace, or it could not be removed: the new collection fails in that case.
        }
        const auto collection = db.createCollection(name);
        // One batch: the cached indexes take the new vectors in place and are written once.
        QList<MagnitudeDatabase::NewDocument> documents;
        documents.reserve(pairs.size());
        for (const EmbeddedText& pair : pairs)
            documents.append({pair.chunk, pair.embedding});
        db.addDocuments(documents, collection);
        const auto count = pairs.size();
        for (qsizetype i = 0; i < count; ++i) {
            KLOG(kStepLogLevel, QString::fromLatin1(StorageTexts::kSavedDocument) + QString::number(i) +
                                    QLatin1Char('/') + QString::number(count));
        }
    }

    // Deletes the collection `name`; when `mayBeMissing`, a missing one is no error.
    void deleteCollection(const QString& name, bool mayBeMissing) {
        MagnitudeDatabase& db = database();
        std::optional<MagnitudeDatabase::Collection> collection;
        try {
            collection = db.getCollection(name);
        } catch (const DozaderudAZError& error) {
            if (mayBeMissing && error.errorCase() == DozaderudAZErrorCase::collectionDoesNotExist)
                return;
            throw;
        }
        db.deleteCollection(*collection);
    }

    // Closes the engine, removes its database file (with the journal files
    // SQLite keeps beside it) and its index cache, and opens a new, empty engine.
    void wipe() {
        m_database.reset();
        const QDir dir(folder());
        const QString base = QString::fromLatin1(MagnitudeDatabase::kDatabaseFileName);
        for (const QString& suffix :
             {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
            const QString path = dir.filePath(base + suffix);
            if (QFileInfo(path).isSymLink() || QFileInfo::exists(path)) {
                if (!QFile::remove(path))
                    throw FileSystemError(QStringLiteral("Could not remove ") + path, 0);
            }
        }
        const QString cache = dir.filePath(QString::fromLatin1(MagnitudeDatabase::kIndexCacheFolderName));
        const QFileInfo cacheInfo(cache);
        if (cacheInfo.isSymLink()) {
            if (!QFile::remove(cache))
                throw FileSystemError(QStringLiteral("Could not remove ") + cache, 0);
        } else if (cacheInfo.exists() && !QDir(cache).removeRecursively()) {
            throw FileSystemError(QStringLiteral("Could not remove ") + cache, 0);
        }
        open(std::nullopt);
    }

private:
    [[nodiscard]] QString folder() {
        if (m_folder.isEmpty()) {
            if (m_directory.isEmpty()) {
                m_folder = Utilities::documentsProductDirectory();
            } else {
                Utilities::makeFolder(m_directory);
                m_folder = m_directory;
            }
        }
        return m_folder;
    }

    // Opens the engine with `width`, or with the width of the newest stored document.
    void open(std::optional<qint64> width) {
        m_database.reset();
        const QString dataURL = folder();
        if (!width) {
            auto probe = std::make_unique<MagnitudeDatabase>(kDefaultWidth, dataURL);
            width = probe->newestDocumentWidth().value_or(kDefaultWidth);
            if (*width == kDefaultWidth) {
                m_database = std::move(probe);
                return;
            }
        }
        m_database = std::make_unique<MagnitudeDatabase>(*width, dataURL);
    }

    void migrateOldDatabase() {
        const QDir dir(folder());
        const QString oldPath = dir.filePath(QString::fromLatin1(kOldDatabaseFileName));
        const QString newPath = dir.filePath(QString::fromLatin1(MagnitudeDatabase::kDatabaseFileName));
        if (!QFileInfo::exists(oldPath))
            return;
        QFile old(oldPath);
        if (QFileInfo::exists(newPath)) {
            if (old.remove())
                KLOG(kStepLogLevel, QString::fromLatin1(StorageTexts::kRemovedOldVectorDatabase) + oldPath);
            else
                KLOG(kFailureLogLevel,
                     QString::fromLatin1(StorageTexts::kFailedToMigrateVectorDatabase) + oldPath +
                         QString::fromLatin1(StorageTexts::kPathJoiner) + newPath,
                     old.errorString());
            return;
        }
        if (old.rename(newPath))
            KLOG(kStepLogLevel, QString::fromLatin1(StorageTexts::kMovedOldVectorDatabase) + oldPath +
                                    QString::fromLatin1(StorageTexts::kPathJoiner) + newPath);
        else
            KLOG(kFailureLogLevel,
                 QString::fromLatin1(StorageTexts::kFailedToMigrateVectorDatabase) + oldPath +
                     QString::fromLatin1(StorageTexts::kPathJoiner) + newPath,
                 old.errorString());
    }

    // Ids the check of older embeddings goes over per step.
    static constexpr qint64 kCheckedIDsPerStep = 2'000;

    // Where the check of older embeddings stands between its steps.
    struct EmbeddingCheck {
        enum class Phase { start, compareIDs, readCandidates, walk };
        Phase phase = Phase::start;
        // The next id of the walk, or the next position among the candidates.
        qint64 from = 0;
        std::vector<qint64> candidates;
    };
    EmbeddingCheck m_check;

    QString m_directory;
    std::function<void()> m_extraSearchWork;
    QString m_folder;
    std::unique_ptr<MagnitudeDatabase> m_database;
    std::atomic<bool> m_stop{false};
    std::atomic<quint64> m_callsQueued{0};
};

VectorDB::VectorDB(std::shared_ptr<const LanguageModelFactory> languageModelFactory, VectorDBOptions options,
                   QObject* parent)
    : QObject(parent)
    , m_engine(std::make_shared<Engine>(std::move(options.directory), std::move(options.extraSearchWork)))
    , m_languageModelFactory(std::move(languageModelFactory)) {
    m_pool.setMaxThreadCount(1);
    m_pool.setExpiryTimeout(-1);
    runOnWorker(&m_pool, [engine = m_engine] { engine->start(); });
    m_indexWriteDelay.setSingleShot(true);
    m_indexWriteDelay.setInterval(options.indexWriteDelay);
    connect(&m_indexWriteDelay, &QTimer::timeout, this,
            [this] { [[maybe_unused]] auto writing = writeWhenIdle(QPointer<VectorDB>(this)); });
}

QCoro::Task<void> VectorDB::writeWhenIdle(QPointer<VectorDB> self) {
    try {
        auto future =
            startOnWorker(&self->m_pool, [engine = self->m_engine, calls = self->m_engine->callsQueued()] {
                return engine->writeIndexIfWorthIt(calls);
            });
        const IndexWrite outcome = unwrap(co_await future);
        // Another call came first: the write waits for the next quiet moment.
        if (self && outcome == IndexWrite::stopped)
            self->m_indexWriteDelay.start();
    } catch (const std::exception& error) {
        KLOG(kRecoverableLogLevel, StorageTexts::kFailedToWriteVectorIndex, error);
    }
}

VectorDB::~VectorDB() {
    // Quitting does not wait for a write of the saved index: what it would
    // have written is found again in the database at the next start.
    m_checking = false;
    m_engine->callQueued();
    m_pool.waitForDone();
}

template <typename Function>
auto VectorDB::onWorker(Function work) {
    m_engine->callQueued();
    return startOnWorker(&m_pool, std::move(work));
}

void VectorDB::prepare() {
    if (m_checking)
        return;
    m_checking = true;
    continueEmbeddingCheck();
}

void VectorDB::continueEmbeddingCheck() {
    // One step at a time, each queued behind the calls that came meanwhile.
    runOnWorker(&m_pool,
                [engine = m_engine, calls = m_engine->callsQueued(), self = QPointer<VectorDB>(this)] {
                    const bool more = engine->checkEmbeddings(calls);
                    postTo(self.data(), [self, more] {
                        if (!self || !self->m_checking)
                            return;
                        if (more) {
                            self->continueEmbeddingCheck();
                            return;
                        }
                        self->m_checking = false;
                        emit self->embeddingCheckFinished();
                    });
                });
}

void VectorDB::changed() {
    m_indexWriteDelay.start();
}

QCoro::Task<bool> VectorDB::writeIndexIfWorthIt() {
    auto future = startOnWorker(&m_pool, [engine = m_engine, calls = m_engine->callsQueued()] {
        return engine->writeIndexIfWorthIt(calls);
    });
    co_return unwrap(co_await future) == IndexWrite::written;
}

QCoro::Task<void> VectorDB::reloadDatabase() {
    auto future = onWorker([engine = m_engine] { engine->reload(); });
    unwrap(co_await future);
}

QCoro::Task<void> VectorDB::deleteAllData() {
    m_summariesToDelete.clear();
    auto future = onWorker([engine = m_engine] { engine->wipe(); });
    unwrap(co_await future);
}

QCoro::Task<qint64> VectorDB::vectorDimensions() {
    auto future = onWorker([engine = m_engine] { return engine->width(); });
    co_return unwrap(co_await future);
}

QCoro::Task<QList<VectorDB::EmbeddedText>> VectorDB::embed(QString text) {
    const LLM llm(m_languageModelFactory->makeLanguageModel());
    auto embedding = llm.getEmbeddings(std::move(text), kEmbeddingMaxLength);
    const QList<EmbeddedChunk> chunks = co_await std::move(embedding);
    QList<EmbeddedText> pairs;
    pairs.reserve(chunks.size());
    for (const EmbeddedChunk& chunk : chunks) {
        QList<float> vector;
        vector.reserve(chunk.embedding.size());
        for (const double value : chunk.embedding)
            vector.append(static_cast<float>(value));
        pairs.append({chunk.chunk, std::move(vector)});
    }
    co_return pairs;
}

QCoro::Task<QStringList> VectorDB::search(QString query, int k) {
    const QPointer<VectorDB> self(this);
    auto embedding = embed(std::move(query));
    const QList<EmbeddedText> pairs = co_await std::move(embedding);
    if (!self || pairs.isEmpty())
        co_return QStringList();
    // The first chunk's vector is the query: a query is one chunk long.
    auto future = onWorker(
        [engine = m_engine, vector = pairs.first().embedding, k] { return engine->searchAll(vector, k); });
    co_return unwrap(co_await future);
}

QCoro::Task<QStringList> VectorDB::search(QString summaryID, QString query, int k) {
    const QPointer<VectorDB> self(this);
    auto embedding = embed(std::move(query));
    const QList<EmbeddedText> pairs = co_await std::move(embedding);
    if (!self)
        co_return QStringList();
    QList<float> vector = pairs.isEmpty() ? QList<float>() : pairs.first().embedding;
    auto future = onWorker([engine = m_engine, summaryID = std::move(summaryID), vector = std::move(vector),
                            k] { return engine->searchCollection(summaryID, vector, k); });
    co_return unwrap(co_await future);
}

QCoro::Task<QString> VectorDB::collectionID(Summary summary) {
    auto future = onWorker([engine = m_engine, id = summary.id()] {
        try {
            return engine->collectionName(id);
        } catch (const std::exception&) {
            throw VDBError(VDBErrorCase::noCollection);
        }
    });
    co_return unwrap(co_await future);
}

bool VectorDB::isProcessing(const Summary& summary) const {
    return m_summariesCurrentlyProcessing.contains(summary.id());
}

QCoro::Task<void> VectorDB::addSummary(Summary summary, QString content) {
    const QPointer<VectorDB> self(this);
    const QString id = summary.id();
    m_summariesCurrentlyProcessing.insert(id);

    std::exception_ptr failure;
    try {
        auto embedding = embed(std::move(content));
        QList<EmbeddedText> pairs = co_await std::move(embedding);
        if (!self)
            co_return;
        auto future = onWorker(
            [engine = m_engine, id, pairs = std::move(pairs)] { engine->replaceCollection(id, pairs); });
        unwrap(co_await future);
        if (self)
            self->changed();
        if (self)
            KLOG(kCompletionLogLevel, StorageTexts::kDoneSavingResults);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }

    // A deletion asked for while the text was being embedded is carried out
    // whatever became of the addition, so the user's deletion always holds.
    if (m_summariesToDelete.remove(id)) {
        if (!failure)
            KLOG(kCompletionLogLevel, StorageTexts::kDoneSavingCancelled);
        m_summariesCurrentlyProcessing.remove(id);
        const bool mayBeMissing = failure != nullptr;
        auto future =
            onWorker([engine = m_engine, id, mayBeMissing] { engine->deleteCollection(id, mayBeMissing); });
        changed();
        try {
            unwrap(co_await future);
        } catch (...) {
            if (failure)
                KLOG(kFailureLogLevel, StorageTexts::kFailedToDeleteCancelledEmbeddings,
                     std::current_exception());
            else
                failure = std::current_exception();
        }
    } else if (!failure) {
        KLOG(kCompletionLogLevel, StorageTexts::kDoneSavingResults);
    }
    if (self)
        m_summariesCurrentlyProcessing.remove(id);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> VectorDB::deleteSummary(QString id) {
    if (m_summariesCurrentlyProcessing.contains(id)) {
        m_summariesToDelete.insert(id);
        co_return;
    }
    const QPointer<VectorDB> self(this);
    auto future = onWorker([engine = m_engine, id = std::move(id)] { engine->deleteCollection(id, false); });
    unwrap(co_await future);
    if (self)
        self->changed();
}

} // namespace kavro
