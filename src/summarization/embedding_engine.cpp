#include "summarization/embedding_engine.h"

#include "foundation/detached_work.h"
#include "foundation/failure_cases.h"
#include "foundation/freed_memory.h"
#include "foundation/kavro_error.h"
#include "foundation/log.h"
#include "foundation/user_defaults.h"
#include "foundation/utilities.h"
#include "foundation/worker_call.h"
#include "llm/grapheme_boundaries.h"
#include "llm/language_model.h"
#include "llm/language_model_factory.h"
#include "llm/llm.h"
#include "llm/llm_errors.h"
#include "llm/llm_model.h"
#include "llm/model_failure.h"
#include "llm/owner_bound_wait.h"
#include "storage/database.h"
#include "storage/storage_errors.h"
#include "storage/vector_db.h"
#include "summarization/embedding_failure.h"
#include "summarization/summarization_texts.h"
#include "summarization/summary_content_source.h"
#include "summarization/summary_temp_url_processor.h"

#include <QCoro/QCoroFuture>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace kavro {

namespace {

namespace Texts = SummarizationTexts;
using Texts::text;

// A summary id names files of the chats folder: it must be a plain name that
// cannot leave the folder or take another file's extension (ids are UUIDs).
bool isPlainName(const QString& id) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
    return plain.match(id).hasMatch();
}

// Reads the whole file as UTF-8; throws FileSystemError.
QString readText(const QString& path) {
    QFile file(path);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemError(QStringLiteral("Could not read %1: %2").arg(path, file.errorString()),
                              errno != 0 ? errno : EIO);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileSystemError(QStringLiteral("Could not read %1: %2").arg(path, file.errorString()), EIO);
    return QString::fromUtf8(bytes);
}

// Replaces the file with `bytes` in one step; throws FileSystemError.
void writeAtomically(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly) || !Utilities::restrictToOwner(file) ||
        file.write(bytes) != bytes.size() || !file.commit())
        throw FileSystemError(QStringLiteral("Could not write %1: %2").arg(path, file.errorString()),
                              errno != 0 ? errno : EIO);
}

// The first `count` characters of `text` (all of it when shorter).
QString firstCharacters(const QString& text, qsizetype count) {
    const GraphemeBoundaries characters(text);
    if (characters.count() <= count)
        return text;
    return characters.view(text, 0, count).toString();
}

// The caller carries on first. An engine destroyed before the next turn of the
// event loop (or with no turn left) ends the wait there and then: a plain timer
// would never resume the waiting frame, and it would never be freed.
OwnerBoundWait callerFirst(const QObject* engine) {
    return OwnerBoundWait(engine, std::chrono::milliseconds(0));
}

} // namespace

EmbeddingEngine::EmbeddingEngine(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment)) {}

EmbeddingEngine::~EmbeddingEngine() = default;

QString EmbeddingEngine::managedID() const {
    return kManagedID;
}

QCoro::Task<bool> EmbeddingEngine::respondToStateChange(MediatorStateChange state) {
    if (const auto* finished = std::get_if<SummaryFinishedChange>(&state)) {
        createChats(finished->summary);
        co_return true;
    }
    co_return false;
}

void EmbeddingEngine::createChats(const Summary& summary) {
    if (m_currentlyEmbedding.contains(summary.id())) {
        KLOG(LogLevel::kRecoverable,
             text(Texts::kAlreadyEmbedding) + summary.id() + text(Texts::kNotEmbedding));
        return;
    }
    m_currentlyEmbedding.insert(summary.id());
    startDetached(embed(QPointer<EmbeddingEngine>(this), summary), "Embedding failed:");
}

QCoro::Task<void> EmbeddingEngine::embed(QPointer<EmbeddingEngine> self, Summary summary) {
    static_cast<void>(co_await callerFirst(self.data()));
    if (!self)
        co_return;
    (void)co_await embedOne(self, std::move(summary));
}

QCoro::Task<EmbeddingEngine::Outcome> EmbeddingEngine::embedOne(QPointer<EmbeddingEngine> self,
                                                                Summary summary) {
    KLOG(LogLevel::kDetail,
         text(Texts::kRunningEmbeddingTask) + summary.title() + QStringLiteral(", ") + summary.id());
    std::exception_ptr failure;
    try {
        co_await self->runEmbedding(summary);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return Outcome{failure};
    if (failure)
        self->recordFailure(summary, failure);
    self->finish(summary.id(), failure == nullptr);
    co_return Outcome{failure};
}

void EmbeddingEngine::embedMissedSummaries() {
    if (m_embeddingMissed)
        return;
    m_embeddingMissed = true;
    startDetached(embedMissed(QPointer<EmbeddingEngine>(this)), "Embedding failed:");
}

QCoro::Task<void> EmbeddingEngine::embedMissed(QPointer<EmbeddingEngine> self) {
    static_cast<void>(co_await callerFirst(self.data()));
    if (!self)
        co_return;
    Database& database = self->m_environment.database;
    const LocalAppData data = co_await database.appData();
    if (!self)
        co_return;
    QList<Summary> missed;
    for (const Summary& summary : data.summaries) {
        if (!summary.hasSavedEmbeddings() && !summary.isWithoutSummary())
            missed.append(summary);
    }
    std::sort(missed.begin(), missed.end(),
              [](const Summary& a, const Summary& b) { return a.date() < b.date(); });
    if (!missed.isEmpty())
        KLOG(LogLevel::kLifecycle, text(Texts::kEmbeddingMissedSummaries),
             static_cast<qint64>(missed.size()));
    for (qsizetype i = 0; i < missed.size(); ++i) {
        const Summary& summary = missed.at(i);
        // Stored again meanwhile (its summaryFinished came first): that run embeds it.
        if (self->m_currentlyEmbedding.contains(summary.id()))
            continue;
        self->m_currentlyEmbedding.insert(summary.id());
        const std::exception_ptr failure = (co_await embedOne(self, summary)).failure;
        if (!self)
            co_return;
        // The model cannot be had now: each of the others would fail the same way.
        if (failure && (isTransientModelFailure(failure) || failureIs<ModelUnavailableError>(failure))) {
            KLOG(LogLevel::kRecoverable, text(Texts::kMissedSummariesWait),
                 static_cast<qint64>(missed.size() - i - 1));
            break;
        }
    }
    emit self->missedSummariesEmbedded();
}

QCoro::Task<void> EmbeddingEngine::runEmbedding(Summary summary) {
    const QPointer<EmbeddingEngine> self(this);
    const std::shared_ptr<SummaryContentSource> contentSource = m_environment.contentSource;
    const QUrl url = summary.url();
    const QString path = SummaryTempURLProcessor::tmpSummaryContentPath(url);

    QString content;
    if (!QFileInfo::exists(path)) {
        // The system may have cleaned its temporary folder: fetch the page again.
        const DownloadedContent downloaded = co_await contentSource->downloadAndClean(url);
        if (!self)
            co_return;
        saveTmpSummaryContent(downloaded.content, url);
        content = downloaded.content;
    } else {
        auto reading = startOnWorker(QThreadPool::globalInstance(), [path] { return readText(path); });
        content = unwrap(co_await reading);
        if (!self)
            co_return;
    }

    auto beforeEmbedding = isStillStored(summary.id(), url);
    if (!co_await std::move(beforeEmbedding) || !self)
        co_return;

    co_await m_environment.vectorDB.addSummary(summary, content);
    if (!self)
        co_return;

    auto afterEmbedding = isStillStored(summary.id(), url);
    if (!co_await std::move(afterEmbedding) || !self)
        co_return;

    KLOG(LogLevel::kDetail, text(Texts::kStartingSuggestionGeneration));
    co_await generateChatSuggestions(summary, content);
    if (!self)
        co_return;
    KLOG(LogLevel::kCompletion, text(Texts::kGeneratedSuggestions));

    // Only the flag changes: edits stored since the caller read the summary
    // (a new title, say) stay as they are.
    Database& database = m_environment.database;
    const LocalAppData data = co_await database.appData();
    if (!self)
        co_return;
    const auto stored = data.summaries.constFind(summary.id());
    if (stored != data.summaries.constEnd()) {
        Summary embedded = *stored;
        embedded.setHasSavedEmbeddings(true);
        QList<Summary> update;
        update.append(std::move(embedded));
        co_await database.updateSummaries(std::move(update));
        if (!self)
            co_return;
    }
    // Deleted only now, so a failed update leaves the text for the next attempt.
    deleteTmpSummaryContent(url);

    if (m_unEmbeddableResources.remove(summary.id()) > 0)
        emit unEmbeddableResourcesChanged();
    KLOG(LogLevel::kCompletion,
         text(Texts::kFinishedSavingEmbeddings) + summary.id() + QLatin1Char(' ') + summary.title());
    // The summary's road ends here. What its page took on the workers is given
    // back once the last of it (replies, buffers let go of later) is freed too.
    QTimer::singleShot(kReleaseMemoryDelay, this, [] { releaseFreedMemoryInBackground(); });
}

QCoro::Task<bool> EmbeddingEngine::isStillStored(QString summaryId, QUrl url) {
    const LocalAppData data = co_await m_environment.database.appData();
    if (data.summaries.contains(summaryId))
        co_return true;
    // Deleted meanwhile: nothing is left to embed its text for.
    deleteTmpSummaryContent(url);
    co_return false;
}

void EmbeddingEngine::recordFailure(const Summary& summary, std::exception_ptr error) {
    KLOG(LogLevel::kFailure, embeddingFailureMessage(summary.title(), error), error);
    m_unEmbeddableResources.remove(summary.id());
    m_unEmbeddableResources.insert(
        summary.id(), ViewAppropriateError(ViewAppropriateError::Kind::chatGenerationFailed, error));
    emit unEmbeddableResourcesChanged();
}

void EmbeddingEngine::finish(const QString& summaryId, bool succeeded) {
    m_currentlyEmbedding.remove(summaryId);
    emit embeddingFinished(summaryId, succeeded);
}

QCoro::Task<void> EmbeddingEngine::generateChatSuggestions(Summary summary, QString summaryContent) {
    const QPointer<EmbeddingEngine> self(this);
    const int budget = characterBudget(m_environment.defaults.currentModel());
    const QString shortened = firstCharacters(summaryContent, budget - kSuggestionPromptLength + 10);

    const LLM llm(
        m_environment.languageModelFactory->makeLanguageModel(shortened, text(Texts::kSuggestionPrompt)));
    const std::shared_ptr<LanguageModel> model = llm.languageModel();
    const QString answer = co_await model->generateResponse(shortened, tokenCallback([](QString) {}));
    if (!self)
        co_return;

    const QStringList questions = parseQuestions(answer);
    const QString path = suggestionsFilePath(summary.id());
    writeAtomically(path,
                    QJsonDocument(QJsonArray::fromStringList(questions)).toJson(QJsonDocument::Compact));
}

std::optional<QStringList> EmbeddingEngine::getSavedChatSuggestionsIfAvailable(const QString& summaryId) {
    QString path;
    try {
        path = suggestionsFilePath(summaryId);
    } catch (const ChatFileError&) {
        // No file can have that name.
        return std::nullopt;
    } catch (...) {
        KLOG(LogLevel::kFailure, std::current_exception());
        return std::nullopt;
    }
    if (!QFileInfo::exists(path))
        return std::nullopt;
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw FileSystemError(QStringLiteral("Could not read %1: %2").arg(path, file.errorString()), EIO);
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
        if (parseError.error != QJsonParseError::NoError || !document.isArray())
            throw ChatFileError(
                ChatFileErrorCase::undecodableFile,
                QStringLiteral("%1 is not a JSON array: %2").arg(path, parseError.errorString()));
        QStringList questions;
        for (const QJsonValue& value : document.array()) {
            if (!value.isString())
                throw ChatFileError(ChatFileErrorCase::undecodableFile,
                                    QStringLiteral("%1 holds a question that is not a string").arg(path));
            questions.append(value.toString());
        }
        return questions;
    } catch (...) {
        KLOG(LogLevel::kFailure, std::current_exception());
        return std::nullopt;
    }
}

void EmbeddingEngine::saveTmpSummaryContent(const QString& content, const QUrl& summaryURL) {
    SummaryTempURLProcessor::saveTmpSummaryContent(content, summaryURL);
}

void EmbeddingEngine::deleteTmpSummaryContent(const QUrl& summaryURL) {
    SummaryTempURLProcessor::deleteTmpSummaryContent(summaryURL);
}

int EmbeddingEngine::characterBudget(qint64 currentModel) {
    if (const std::optional<LLMModel> model = llmModelFromRawValue(currentModel))
        return contextSize(*model);
    return kDefaultCharacterBudget;
}

QStringList EmbeddingEngine::parseQuestions(const QString& answer) {
    static const QRegularExpression pattern(text(Texts::kQuestionPattern),
                                            QRegularExpression::UseUnicodePropertiesOption);
    QStringList questions;
    auto matches = pattern.globalMatch(answer);
    while (matches.hasNext())
        questions.append(matches.next().captured(1).trimmed());
    return questions;
}

QString EmbeddingEngine::suggestionsFilePath(const QString& summaryId) {
    if (!isPlainName(summaryId))
        throw ChatFileError(ChatFileErrorCase::invalidSummaryID,
                            QStringLiteral("%1 cannot name a file").arg(summaryId));
    return QDir(Utilities::chatsDirectory()).filePath(summaryId + text(Texts::kSuggestionsFileExtension));
}

} // namespace kavro
