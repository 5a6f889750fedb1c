#include "models/model_manager.h"

#include "foundation/app_notifications.h"
#include "foundation/kavro_error.h"
#include "foundation/log.h"
#include "foundation/system_specs.h"
#include "foundation/user_defaults.h"
#include "foundation/utilities.h"
#include "llm/server_process_handler.h"
#include "meetings/whisper_recognizer.h"
#include "models/model_download_task.h"
#include "models/models_errors.h"
#include "models/models_texts.h"
#include "platform/display_sleep_inhibitor.h"
#include "storage/vector_db.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace kavro {

namespace {

FileSystemError fileSystemError(const QString& what, const std::error_code& error) {
    return FileSystemError(what + QStringLiteral(": ") + QString::fromStdString(error.message()),
                           error.value());
}

std::filesystem::path nativePath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// Why the rule holds a kind's default model back, for the log.
QString holdReason(ModelManager::DefaultModelHold hold) {
    switch (hold) {
    case ModelManager::DefaultModelHold::insufficientMemory:
        return QString::fromLatin1(ModelsTexts::needsMoreMemory);
    case ModelManager::DefaultModelHold::noTranscriber: {
        const QString why = whisperUnavailableReason();
        return (why.isEmpty() ? QString::fromLatin1(ModelsTexts::whisperCannotRun) : why) +
               QString::fromLatin1(ModelsTexts::noTranscriber);
    }
    case ModelManager::DefaultModelHold::noLocalServer:
        return QString::fromLatin1(ModelsTexts::noLocalServer);
    case ModelManager::DefaultModelHold::noDownloadAddress:
        return QString::fromLatin1(ModelsTexts::noDownloadAddress);
    case ModelManager::DefaultModelHold::none:
        break;
    }
    return {};
}

// Why a download failed, in words a user can act on.
QString failureCause(const std::exception_ptr& error) {
    if (!error)
        return QString::fromLatin1(ModelsTexts::unknownError);
    try {
        std::rethrow_exception(error);
    } catch (const ModelDownloadError& failure) {
        const auto explained = [&failure](const char* what) {
            return QString::fromLatin1(what) + QStringLiteral(" (") + failure.message() + u')';
        };
        switch (failure.errorCase()) {
        case ModelDownloadErrorCase::badStatus:
            return QString::fromLatin1(ModelsTexts::serverAnsweredWith) + failure.message();
        case ModelDownloadErrorCase::sizeMismatch:
            return explained(ModelsTexts::notTheExpectedFile);
        case ModelDownloadErrorCase::checksumMismatch:
            return explained(ModelsTexts::arrivedDamaged);
        case ModelDownloadErrorCase::transportFailed:
            return failure.message(); // the network's own words: host not found, refused, timed out
        case ModelDownloadErrorCase::fileNotSaved:
            return explained(ModelsTexts::couldNotBeSaved);
        case ModelDownloadErrorCase::invalidURL:
            return explained(ModelsTexts::notAWebAddress);
        }
        return failure.message();
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return QString::fromLatin1(ModelsTexts::unknownError);
    }
}

// A sentence: the cause with its full stop.
QString sentence(QString cause) {
    if (!cause.endsWith(u'.'))
        cause += u'.';
    return cause;
}

} // namespace

ModelManager::ModelManager(ModelKind kind, ModelManagerServices services, QObject* parent)
    : QObject(parent)
    , m_kind(std::move(kind))
    , m_services(services) {
    UserDefaults& defaults = m_services.defaults;
    const std::optional<int> stored = m_kind.modelFromStoredValue(defaults.value(m_kind.selectedModelKey()));
    if (m_kind.needsSufficientMemory() && !SystemSpecs::hasSufficientMemory(m_services.system))
        return;
    if (stored)
        m_selectedModel = stored;
    else
        installFirstModel();
    if (const std::optional<QByteArray> data = defaults.data(m_kind.downloadedModelsKey())) {
        try {
            m_downloadedModels = m_kind.decodeList(*data);
        } catch (const ModelManagerError&) {
            // An unreadable record is treated as none; deleteAllModels() reports it.
        }
    }
}

ModelManager::~ModelManager() {
    // The downloads end with the manager: so do their pills, once the owner
    // that is going now (the root view, which also holds the pills' overlay) is gone.
    if (m_services.notifications == nullptr)
        return;
    for (const auto& [model, step] : m_shownProgress) {
        NotificationConfig end = progressEnd(model);
        QMetaObject::invokeMethod(
            m_services.notifications,
            [notifications = m_services.notifications, end] { notifications->dispatchPill(end); },
            Qt::QueuedConnection);
    }
}

QMap<int, ModelDownloadTask*> ModelManager::downloadTasks() const {
    QMap<int, ModelDownloadTask*> tasks;
    for (const auto& [model, task] : m_downloadTasks)
        tasks.insert(model, task.get());
    return tasks;
}

bool ModelManager::lacksLocalServer() const {
    const bool serverHasProgram =
        m_services.server == nullptr || !m_services.server->executablePath().isEmpty();
    return m_kind.isLanguageModel() && !m_services.languageModelRunnable.value_or(serverHasProgram);
}

ModelManager::DefaultModelHold ModelManager::defaultModelHold() const {
    if (m_kind.needsSufficientMemory() && !SystemSpecs::hasSufficientMemory(m_services.system))
        return DefaultModelHold::insufficientMemory;
    if (!m_kind.isLanguageModel() &&
        !m_services.transcriptionModelUsable.value_or(whisperUnavailableReason().isEmpty()))
        return DefaultModelHold::noTranscriber;
    if (lacksLocalServer())
        return DefaultModelHold::noLocalServer;
    if (m_kind.downloadURL(m_kind.defaultModel(), m_services.defaults).isEmpty())
        return DefaultModelHold::noDownloadAddress;
    return DefaultModelHold::none;
}

void ModelManager::installFirstModel() {
    if (m_selectedModel)
        return;
    if (defaultModelHold() == DefaultModelHold::none)
        KLOG(LogLevel::kLifecycle, ModelsTexts::installingFirstModel);
    installDefaultModel();
}

bool ModelManager::installDefaultModel() {
    const DefaultModelHold hold = defaultModelHold();
    if (hold == DefaultModelHold::none) {
        startDownload(m_kind.defaultModel(), Origin::unasked);
        return true;
    }
    if (!std::exchange(m_holdSaid, true)) {
        KLOG_WITH(LogOptions{.separator = QString()}, LogLevel::kLifecycle, ModelsTexts::notDownloading,
                  m_kind.displayName(m_kind.defaultModel()), QStringLiteral(": "), holdReason(hold));
    }
    return false;
}

void ModelManager::downloadModel(int model) {
    startDownload(model, Origin::user);
}

bool ModelManager::failsQuietly(Origin origin) const {
    // Something stands in meanwhile: the hosted model for a local one, PocketSphinx for whisper.cpp's.
    return origin == Origin::unasked && (!m_kind.isLanguageModel() || m_services.defaults.openAIMode());
}

void ModelManager::startDownload(int model, Origin origin) {
    // Without a server the model waits for one; a machine or build that can
    // never use the kind gets nothing.
    if (const DefaultModelHold hold = defaultModelHold();
        hold == DefaultModelHold::insufficientMemory || hold == DefaultModelHold::noTranscriber)
        return;
    if (m_kind.entry(model) == nullptr)
        return;
    if (m_downloadTasks.contains(model)) {
        // The user waits for it now.
        if (origin == Origin::user)
            m_unasked.erase(model);
        KLOG(LogLevel::kLifecycle,
             m_kind.displayName(model) + QLatin1String(ModelsTexts::alreadyDownloading));
        return;
    }
    ModelDownloadTask::Source source;
    source.url = m_kind.downloadURL(model, m_services.defaults);
    if (source.url.isEmpty()) {
        KLOG_WITH(LogOptions{.separator = QString()}, LogLevel::kRecoverable, ModelsTexts::notDownloading,
                  m_kind.displayName(model), QStringLiteral(": "), ModelsTexts::noDownloadAddress);
        failWithoutTask(model, origin,
                        DownloadFailure{.cause = QLatin1String(ModelsTexts::noDownloadAddressCause),
                                        .unasked = origin == Origin::unasked,
                                        .continues = false});
        return;
    }
    const CatalogueEntry& entry = *m_kind.entry(model);
    source.expectedSize = entry.expectedSize;
    source.sha256Hex = entry.sha256Hex;
    try {
        source.destination = m_kind.localURL(model);
    } catch (const Error& error) {
        KLOG(LogLevel::kFailure, ModelsTexts::downloadFailedOf, error);
        recordFailure(model, DownloadFailure{.cause = sentence(QString::fromUtf8(error.what())),
                                             .unasked = origin == Origin::unasked,
                                             .continues = false});
        return;
    }

    m_assertions[model] = m_services.inhibitor.preventDisplaySleep(ModelsTexts::displaySleepReason);
    auto task = std::make_unique<ModelDownloadTask>(model, source, m_services.network, m_services.clock);
    connect(task.get(), &ModelDownloadTask::finishDownloading, this, &ModelManager::onFinished);
    connect(task.get(), &ModelDownloadTask::downloadFailed, this, &ModelManager::onFailed);
    connect(task.get(), &ModelDownloadTask::downloadCancelled, this, &ModelManager::onCancelled);
    connect(task.get(), &ModelDownloadTask::progressChanged, this,
            [this, model](double progress) { showProgress(model, static_cast<int>(progress)); });
    ModelDownloadTask* started = task.get();
    m_downloadTasks[model] = std::move(task);
    if (origin == Origin::unasked)
        m_unasked.insert(model);
    else
        m_unasked.erase(model);
    // A new attempt is not a failure (yet).
    m_failures.erase(model);
    if (m_failedModels.removeAll(model) > 0)
        emit failedModelsChanged();
    emit downloadTasksChanged();
    showProgress(model, std::nullopt);
    started->start();
    KLOG(LogLevel::kLifecycle, QLatin1String(ModelsTexts::startedDownloadOf) + m_kind.caseName(model) +
                                   QLatin1String(ModelsTexts::from) + source.url.toDisplayString());
}

void ModelManager::cancelDownload(int model) {
    if (const auto found = m_downloadTasks.find(model); found != m_downloadTasks.end())
        found->second->cancel();
}

QString ModelManager::progressPillID(int model) const {
    return QLatin1String(ModelsTexts::downloadPillID) + m_kind.linkName() + u'-' + QString::number(model);
}

void ModelManager::showProgress(int model, std::optional<int> percent) {
    if (m_services.notifications == nullptr)
        return;
    const int step = percent ? std::clamp(*percent / 10, 0, 9) : -1;
    const auto shown = m_shownProgress.find(model);
    if (shown != m_shownProgress.end() && shown->second == step)
        return;
    // A waiting pill is changed by ending it and posting the new one.
    if (shown != m_shownProgress.end())
        endProgress(model);
    QString message = QLatin1String(ModelsTexts::downloadingPill) + m_kind.displayName(model);
    if (step > 0)
        message += QStringLiteral(" (%1 %)").arg(step * 10);
    NotificationConfig config = NotificationConfig::make(message, NotificationState::processing, 0);
    config.waitUntilDuplicate = true;
    config.duplicateID = progressPillID(model);
    m_services.notifications->dispatchPill(config);
    m_shownProgress[model] = step;
}

NotificationConfig ModelManager::progressEnd(int model) const {
    NotificationConfig end = NotificationConfig::make({}, NotificationState::processing, 0);
    end.waitUntilDuplicate = true;
    end.duplicateID = progressPillID(model);
    return end;
}

void ModelManager::endProgress(int model) {
    if (m_services.notifications == nullptr || m_shownProgress.erase(model) == 0)
        return;
    m_services.notifications->dispatchPill(progressEnd(model));
}

void ModelManager::forgetTask(int model) {
    endProgress(model);
    const auto found = m_downloadTasks.find(model);
    if (found != m_downloadTasks.end()) {
        // The task is inside its own signal: let it return first.
        found->second.release()->deleteLater();
        m_downloadTasks.erase(found);
        emit downloadTasksChanged();
    }
    m_assertions.erase(model);
    m_unasked.erase(model);
}

void ModelManager::onFinished(int model) {
    KLOG(LogLevel::kLifecycle, ModelsTexts::doneDownloading);
    forgetTask(model);
    // Recorded once, however often it was downloaded.
    if (!m_downloadedModels.contains(model)) {
        m_downloadedModels.append(model);
        saveDownloadedModels();
        emit downloadedModelsChanged();
    }
    if (!m_selectedModel)
        selectAfterDownload(QPointer<ModelManager>(this), model);
}

void ModelManager::onFailed(int model) {
    // The task has logged the failure with its error.
    const Origin origin = m_unasked.contains(model) ? Origin::unasked : Origin::user;
    DownloadFailure failure{.cause = {}, .unasked = origin == Origin::unasked, .continues = false};
    std::exception_ptr error;
    if (const auto found = m_downloadTasks.find(model); found != m_downloadTasks.end()) {
        error = found->second->error();
        // What the task kept is what the next download continues.
        failure.continues =
            QFileInfo(found->second->source().destination + ModelsTexts::partialFileSuffix).size() > 0;
    }
    forgetTask(model);
    failure.cause = sentence(failureCause(error));
    failWithoutTask(model, origin, failure);
}

void ModelManager::failWithoutTask(int model, Origin origin, const DownloadFailure& failure) {
    // Nothing waits for a model something else stands in for: that failure is not shown.
    if (m_services.notifications != nullptr && !failsQuietly(origin)) {
        m_services.notifications->dispatchPill(
            NotificationConfig::make(QLatin1String(ModelsTexts::downloadFailedPill) +
                                         m_kind.displayName(model) + QStringLiteral(": ") + failure.cause,
                                     NotificationState::error, ModelsTexts::kDownloadFailedPillLifetime));
    }
    recordFailure(model, failure);
}

void ModelManager::recordFailure(int model, const DownloadFailure& failure) {
    m_failures[model] = failure;
    if (!m_failedModels.contains(model))
        m_failedModels.append(model);
    // Told also when only the failure changed: what the settings say of it follows.
    emit failedModelsChanged();
}

std::optional<ModelManager::DownloadFailure> ModelManager::lastFailure(int model) const {
    const auto found = m_failures.find(model);
    if (found == m_failures.end())
        return std::nullopt;
    return found->second;
}

void ModelManager::onCancelled(int model) {
    KLOG(LogLevel::kLifecycle, QLatin1String(ModelsTexts::downloadCancelledOf) + m_kind.caseName(model));
    forgetTask(model);
}

QCoro::Task<void> ModelManager::selectAfterDownload(QPointer<ModelManager> self, int model) {
    try {
        co_await select(self, model);
    } catch (...) {
        KLOG(LogLevel::kFailure, ModelsTexts::failedToSymlink, std::current_exception());
    }
}

QCoro::Task<void> ModelManager::selectModel(int model) {
    return select(QPointer<ModelManager>(this), model);
}

QCoro::Task<void> ModelManager::select(QPointer<ModelManager> self, int model) {
    const ModelKind& kind = self->m_kind;
    const QString linkPath = Utilities::applicationSupportDirectory() + QLatin1Char('/') + kind.linkName();
    const QString targetPath = kind.localURL(model);
    KLOG(LogLevel::kLifecycle, QLatin1String(ModelsTexts::selectModel) + kind.caseName(model) +
                                   QLatin1String(ModelsTexts::at) + targetPath);
    symlink(linkPath, targetPath);
    KLOG(LogLevel::kLifecycle, ModelsTexts::symlinkedSelectedModel, targetPath, linkPath);
    self->m_services.defaults.setValue(kind.selectedModelKey(), model);
    self->m_selectedModel = model;
    emit self->selectedModelChanged();

    if (!kind.isLanguageModel())
        co_return;
    co_await reloadDependents(self);
}

QCoro::Task<void> ModelManager::applyProcessingMode() {
    if (!m_kind.isLanguageModel())
        return []() -> QCoro::Task<void> { co_return; }();
    KLOG(LogLevel::kLifecycle, ModelsTexts::applyingProcessingMode);
    return reloadDependents(QPointer<ModelManager>(this));
}

QCoro::Task<void> ModelManager::reloadDependents(QPointer<ModelManager> self) {
    if (!self)
        co_return;
    if (VectorDB* store = self->m_services.vectorStore) {
        co_await store->reloadDatabase();
        if (!self)
            co_return;
    }
    if (ServerProcessHandler* server = self->m_services.server) {
        try {
            co_await server->restartServer();
        } catch (...) {
            KLOG(LogLevel::kFailure, ModelsTexts::serverRestartFailed, std::current_exception());
        }
    }
}

void ModelManager::deleteModel(int model) {
    const QString path = m_kind.localURL(model);
    std::error_code error;
    std::filesystem::remove(nativePath(path), error);
    if (error)
        throw fileSystemError(QStringLiteral("Unable to delete ") + path, error);
    KLOG(LogLevel::kLifecycle, QLatin1String(ModelsTexts::deletedModel) + m_kind.displayName(model), path);
    if (m_downloadedModels.removeAll(model) > 0) {
        saveDownloadedModels();
        emit downloadedModelsChanged();
    }
}

void ModelManager::appendDownloadedModel(int model) {
    if (m_downloadedModels.contains(model))
        return;
    m_downloadedModels.append(model);
    emit downloadedModelsChanged();
}

void ModelManager::saveDownloadedModels() {
    m_services.defaults.setValue(m_kind.downloadedModelsKey(), m_kind.encodeList(m_downloadedModels));
}

void ModelManager::symlink(const QString& linkPath, const QString& targetPath) {
    const std::filesystem::path link = nativePath(linkPath);
    std::filesystem::path temporary = link;
    temporary += ".new-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(link, error)))
        KLOG(LogLevel::kDetail, ModelsTexts::replacingCurrentSymlink);
    std::filesystem::create_symlink(nativePath(targetPath), temporary, error);
    if (error)
        throw fileSystemError(QStringLiteral("Unable to create a link to ") + targetPath, error);
    std::filesystem::rename(temporary, link, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw fileSystemError(QStringLiteral("Unable to replace ") + linkPath, error);
    }
}

void ModelManager::deleteAllModels(const ModelKind& kind, UserDefaults& defaults) {
    const QList<int> models =
        kind.decodeList(defaults.data(kind.downloadedModelsKey()).value_or(QByteArray()));
    for (const int model : models) {
        const QString path = kind.localURL(model);
        std::error_code error;
        std::filesystem::remove(nativePath(path), error);
        if (error)
            throw fileSystemError(QStringLiteral("Unable to delete ") + path, error);
    }
    defaults.removeValue(kind.downloadedModelsKey());
    defaults.removeValue(kind.selectedModelKey());
}

} // namespace kavro
