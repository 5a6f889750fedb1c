#pragma once

// Runs after a summary has been stored: hands the summary's source text to the
// vector store, which embeds it into the summary's own collection, asks a
// language model for three questions a user might ask about the document,
// saves them as the summary's suggested questions, and marks the summary as
// embedded (hasSavedEmbeddings) in the summary database. The last engine
// registered with the mediator, under "EmbeddingEngine".
//
//   auto engine = std::make_shared<EmbeddingEngine>(EmbeddingEngine::Environment{
//       factory, contentSource, vectorDB, database, defaults});
//   mediator.registerObject(engine);
//   engine->createChats(summary);                 // also on `summaryFinished`
//   auto questions = EmbeddingEngine::getSavedChatSuggestionsIfAvailable(summary.id());
//
// The source text is the temporary summary text the downloader left behind
// (SummaryTempURLProcessor); when it is gone the page is fetched again and
// saved first. The file is deleted once the summary is marked embedded; after
// a failure it stays for the next attempt, and the failure is kept in
// unEmbeddableResources until a later run of the same summary succeeds.
//
// The suggested questions lie in the chats folder as "<summary id>.json": one
// compact JSON array of strings, in the order the model wrote them, replaced
// whole (atomically) on every successful run.
//
// A run that ends after a summary is stored and before it is marked
// embedded (killed, quit, a failure) leaves a summary the chat over all
// summaries cannot find: embedMissedSummaries(), called once at start,
// embeds each such summary, oldest first, one after the other.
//
// Threads: the engine, its bookkeeping and its embedding tasks live on the
// thread that created it (the main thread, where the mediator delivers
// states); createChats() must be called there. The slow work
// runs elsewhere: file reads on the global pool, the vector store and the
// database on their own workers, the model over the network.

#include "foundation/view_appropriate_error.h"
#include "mediator/managed_object.h"
#include "storage/summary.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QLatin1String>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace kavro {

class Database;
class LanguageModelFactory;
class SummaryContentSource;
class UserDefaults;
class VectorDB;

class EmbeddingEngine final : public QObject, public ManagedObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EmbeddingEngine)

public:
    static constexpr QLatin1String kManagedID{"EmbeddingEngine"};
    // After a summary's embeddings are saved, the wait before the memory its
    // page took on the workers is given back (freed_memory.h).
    static constexpr std::chrono::milliseconds kReleaseMemoryDelay{10000};
    // The suggestion prompt's length, taken off the character budget.
    static constexpr int kSuggestionPromptLength = 545;
    // The budget when no local model is selected (and for the smaller ones).
    static constexpr int kDefaultCharacterBudget = 4068;

    struct Environment {
        // Chooses the model of the suggested questions.
        std::shared_ptr<const LanguageModelFactory> languageModelFactory;
        // Fetches a page again when its temporary summary text is gone; only
        // downloadAndClean() is used (the text file is the engine's own).
        std::shared_ptr<SummaryContentSource> contentSource;
        // Embeds and stores the source texts; must outlive the engine.
        VectorDB& vectorDB;
        // The stored summaries, marked embedded once their run succeeds.
        Database& database;
        // "currentModel", read for each run's character budget.
        const UserDefaults& defaults;
    };

    explicit EmbeddingEngine(Environment environment, QObject* parent = nullptr);
    ~EmbeddingEngine() override;

    // "EmbeddingEngine".
    [[nodiscard]] QString managedID() const override;

    // `summaryFinished`: createChats() with its summary, handled. Anything else
    // is not handled. Never throws.
    [[nodiscard]] QCoro::Task<bool> respondToStateChange(MediatorStateChange state) override;

    // Starts the embedding task of `summary` and returns at once, unless one
    // is already running for its id (then logs "Already embedding <id> not
    // embedding" at level 2). Never throws.
    void createChats(const Summary& summary);

    // Embeds, one after the other and oldest first, every stored summary not
    // marked embedded (entries kept without a summary have nothing to embed);
    // each run as createChats() runs it, its failure recorded the same way. A
    // failure of the model that may pass, or no usable model, leaves the rest
    // for the next start. Starts a task and returns at once; only the first
    // call does anything; missedSummariesEmbedded() tells when it is done.
    void embedMissedSummaries();

    // Asks the model for the questions about `summaryContent` (its first
    // budget - 545 + 10 characters) and writes the summary's suggestions file.
    // Throws the model's error, ChatFileError::invalidSummaryID, or the file
    // system's error.
    [[nodiscard]] QCoro::Task<void> generateChatSuggestions(Summary summary, QString summaryContent);

    // The saved questions of a summary (possibly none), or nothing when there
    // is no file (not logged) or it cannot be read or decoded (logged at level 1).
    [[nodiscard]] static std::optional<QStringList>
    getSavedChatSuggestionsIfAvailable(const QString& summaryId);

    // The temporary summary text of `summaryURL` (the downloader's file):
    // written atomically (throws the file system's error), deleted (never throws).
    static void saveTmpSummaryContent(const QString& content, const QUrl& summaryURL);
    static void deleteTmpSummaryContent(const QUrl& summaryURL);

    // Summaries whose last run failed, each with chatGenerationFailed wrapping
    // the failure. Changes are announced by unEmbeddableResourcesChanged().
    [[nodiscard]] const QHash<QString, ViewAppropriateError>& unEmbeddableResources() const {
        return m_unEmbeddableResources;
    }
    // Whether the embedding task of `summaryId` is running.
    [[nodiscard]] bool isEmbedding(const QString& summaryId) const {
        return m_currentlyEmbedding.contains(summaryId);
    }

    // The character budget of the questions for a "currentModel" value: the
    // selected local model's context size, 4,068 for any other value.
    [[nodiscard]] static int characterBudget(qint64 currentModel);
    // The questions of a model's answer: each "Question:" line's rest, trimmed.
    [[nodiscard]] static QStringList parseQuestions(const QString& answer);
    // "<chats folder>/<summary id>.json"; throws ChatFileError::invalidSummaryID
    // for an id that is not a plain name, or the folder's error.
    [[nodiscard]] static QString suggestionsFilePath(const QString& summaryId);

signals:
    void unEmbeddableResourcesChanged();
    // A run ended; `succeeded` is false when it failed (a summary deleted
    // meanwhile ends without failing).
    void embeddingFinished(const QString& summaryId, bool succeeded);
    // embedMissedSummaries() has gone over every summary it found (or stopped early).
    void missedSummariesEmbedded();

private:
    static QCoro::Task<void> embed(QPointer<EmbeddingEngine> self, Summary summary);
    // How one run ended: its failure, if any.
    struct Outcome {
        std::exception_ptr failure;
    };
    // The run of `summary`, its failure recorded.
    static QCoro::Task<Outcome> embedOne(QPointer<EmbeddingEngine> self, Summary summary);
    static QCoro::Task<void> embedMissed(QPointer<EmbeddingEngine> self);
    [[nodiscard]] QCoro::Task<void> runEmbedding(Summary summary);
    // Whether the summary is still stored; when it is not, its temporary text is deleted.
    [[nodiscard]] QCoro::Task<bool> isStillStored(QString summaryId, QUrl url);
    void recordFailure(const Summary& summary, std::exception_ptr error);
    void finish(const QString& summaryId, bool succeeded);

    Environment m_environment;
    QHash<QString, ViewAppropriateError> m_unEmbeddableResources;
    QSet<QString> m_currentlyEmbedding;
    bool m_embeddingMissed = false;
};

} // namespace kavro
