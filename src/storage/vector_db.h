#pragma once

// The vector store: the embeddings of summaries, so that chats can retrieve
// passages by meaning. Each summary has its own collection in the vector
// database engine (MagnitudeDatabase), named by the summary's id, with one
// document per chunk of its text. Texts are embedded with the model the
// factory picks for embeddings, through the LLM wrapper, in chunks of at most
// 512 characters.
//
// The engine's files live in the Documents product folder (~/Documents/Kavro):
// "vectorDB.sqlite" and "index_cache"; an older "vectorDB.sql" found there is
// moved to the new name (or removed when a new file exists) at creation.
//
// The embedding width is the width the model actually delivers: the engine is
// opened with the width of the newest stored document (1536 on a new store)
// and reopened with the delivered width whenever an embedding of another width
// arrives, so a model change never hands faiss a vector of the wrong length.
// Documents stored under another width are left out of searches.
//
// All engine work runs, in call order, on the store's own one-thread pool;
// the bookkeeping of summaries being written lives on the owner's thread.
// While a summary's text is being embedded other calls run; a deletion of that
// summary asked meanwhile is carried out when its addition ends, however it
// ends.
//
// Creating the store only opens the engine. prepare() (called once the
// dashboard is on screen) starts the check of older embeddings, once per store
// (then remembered in the file), in small steps that give way to any call: it
// reads only the documents the saved index of all documents leaves out, after
// comparing that index's ids with the table, or walks every document when
// there is no saved index. Additions and deletions leave
// the saved index of all documents as it is and change only what is held
// beside it; once the store has been idle for a while after them, the saved
// index is written again if enough has changed, and any call that comes
// meanwhile stops that writing and goes first.
//
//   VectorDB store(factory);
//   co_await store.addSummary(summary, summary.markdownText());
//   const QStringList passages = co_await store.search(QStringLiteral("what did they decide?"), 5);

#include "storage/storage_errors.h"
#include "storage/summary.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace kavro {

class LanguageModelFactory;

struct VectorDBOptions {
    // The data folder; empty for the Documents product folder.
    QString directory;
    // Quiet time after an addition or deletion before the saved index of all
    // documents is written again (when enough has changed).
    std::chrono::milliseconds indexWriteDelay{30'000};
    // Work done on the engine's thread in every search, before the search
    // itself; none in the application. Benchmarks add work here to show that
    // their checks notice a search that costs more.
    std::function<void()> extraSearchWork{};
};

class VectorDB final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VectorDB)

public:
    using VDBError = kavro::VDBError;
    using VDBErrorCase = kavro::VDBErrorCase;

    // One chunk of a text and its embedding.
    struct EmbeddedText {
        QString chunk;
        QList<float> embedding;
        friend bool operator==(const EmbeddedText&, const EmbeddedText&) = default;
    };

    // Where an older version kept the same database, in the same folder.
    static constexpr char kOldDatabaseFileName[] = "vectorDB.sql";
    // Characters per embedded chunk.
    static constexpr int kEmbeddingMaxLength = 512;
    // The width a store without documents opens with: the hosted model's.
    static constexpr qint64 kDefaultWidth = 1536;

    // Starts opening the engine at once (migration, opening, the start-up
    // check of older embeddings); a failure is logged and opening is tried
    // again by the next call that needs the engine.
    explicit VectorDB(std::shared_ptr<const LanguageModelFactory> languageModelFactory,
                      VectorDBOptions options = {}, QObject* parent = nullptr);
    // Waits for the engine work already asked for.
    ~VectorDB() override;

    // Opens the engine again on the same folder (the user selected another model).
    [[nodiscard]] QCoro::Task<void> reloadDatabase();
    // The dashboard is on screen: starts the check of older embeddings, once per store.
    void prepare();

    // Passage texts nearest to `query` over every stored summary, nearest
    // first, at most k; none for an empty query.
    [[nodiscard]] QCoro::Task<QStringList> search(QString query, int k);
    // The same within one summary; throws collectionDoesNotExist when it has none.
    [[nodiscard]] QCoro::Task<QStringList> search(QString summaryID, QString query, int k);
    // The collection of the summary (its id); throws VDBError::noCollection.
    [[nodiscard]] QCoro::Task<QString> collectionID(Summary summary);
    // Whether the summary's embeddings are being written.
    [[nodiscard]] bool isProcessing(const Summary& summary) const;
    // Replaces the summary's collection with one built from `content`.
    [[nodiscard]] QCoro::Task<void> addSummary(Summary summary, QString content);
    // Deletes the summary's collection and documents, or defers that while the
    // summary is being written. Throws collectionDoesNotExist when not
    // deferred and there is nothing to delete.
    [[nodiscard]] QCoro::Task<void> deleteSummary(QString id);
    // Removes the store's files (every collection, document and cached
    // index, also of summaries no longer stored) and starts an empty store.
    // Throws FileSystemError when a file cannot be removed.
    [[nodiscard]] QCoro::Task<void> deleteAllData();
    // The chunks of `text` with their embeddings, in text order.
    [[nodiscard]] QCoro::Task<QList<EmbeddedText>> embed(QString text);

    // The width of the open engine; 0 when it could not be opened.
    [[nodiscard]] QCoro::Task<qint64> vectorDimensions();
    // Writes the saved index of all documents now if enough has changed
    // since it was written (what the store does by itself when idle); true
    // when it wrote.
    [[nodiscard]] QCoro::Task<bool> writeIndexIfWorthIt();

signals:
    // The check that prepare() started has gone over every document (or
    // found them checked before).
    void embeddingCheckFinished();

private:
    class Engine;
    enum class IndexWrite;

    // Queues `work` on the engine's thread, stopping a write of the saved index under way.
    template <typename Function>
    auto onWorker(Function work);
    void continueEmbeddingCheck();
    // A change was made: the saved index may be worth writing once things are quiet.
    void changed();
    static QCoro::Task<void> writeWhenIdle(QPointer<VectorDB> self);

    QThreadPool m_pool;
    std::shared_ptr<Engine> m_engine;
    QTimer m_indexWriteDelay;
    bool m_checking = false;
    std::shared_ptr<const LanguageModelFactory> m_languageModelFactory;
    QSet<QString> m_summariesCurrentlyProcessing;
    QSet<QString> m_summariesToDelete;
};

} // namespace kavro
