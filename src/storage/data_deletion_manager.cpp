#include "storage/data_deletion_manager.h"

#include "foundation/kavro_error.h"
#include "foundation/log.h"
#include "foundation/settings_keys.h"
#include "foundation/user_defaults.h"
#include "foundation/utilities.h"
#include "storage/missing_embeddings.h"
#include "storage/sql_database.h"
#include "storage/storage_texts.h"
#include "storage/vector_db.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <exception>

namespace kavro {
namespace {

// The keys of an installation's state that a reset forgets, in this order.
const QLatin1String kResetKeys[] = {
    ViewKey::onboardingStageBeta,
    ViewKey::permissionsStage,
    ViewKey::filterState,
    ViewKey::selectedView,
    ViewKey::sortState,
    SettingsKey::currentModel,
    SettingsKey::downloadedModels,
    SettingsKey::llamaRunnerPort,
    SettingsKey::onDeviceProcessing,
    SettingsKey::openAIMode,
    SettingsKey::twoFactorAuthCodes,
    WindowKey::mainWindowHeight,
    WindowKey::mainWindowWidth,
    PermissionKeys::hasAskedForAccessibility,
    PermissionKeys::hasGrantedAccessibility,
    PermissionKeys::hasApprovedFullDisk,
    PermissionKeys::hasAskedForScreen,
    PermissionKeys::hasEnabledMessagesIniCloud,
};

// The onboarding's first stage, stored after a full wipe.
constexpr int kFirstOnboardingStage = 0;

// Runs one file step of the full wipe; a failure is logged and the wipe goes on.
template <typename Step>
void runLogged(Step step, const char* failureMessage) {
    try {
        step();
    } catch (...) {
        KLOG(LogLevel::kRecoverable, failureMessage, std::current_exception());
    }
}

} // namespace

DataDeletionManager::DataDeletionManager(Environment environment)
    : m_environment(std::move(environment)) {}

QCoro::Task<void> DataDeletionManager::deleteAllEmbeddings() {
    VectorDB* store = m_environment.vectorStore;
    if (store == nullptr)
        co_return;
    const LocalAppData data = co_await m_environment.database.appData();
    for (auto it = data.summaries.cbegin(); it != data.summaries.cend(); ++it) {
        try {
            co_await store->deleteSummary(it.key());
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            if (!isMissingCollection(error))
                KLOG(LogLevel::kRecoverable, StorageTexts::kFailedToDeleteVectorData, error);
        }
    }
}

QCoro::Task<void> DataDeletionManager::deleteAllSummaries() {
    SQLDatabase& database = m_environment.database;
    const LocalAppData data = co_await database.appData();
    co_await database.deleteSummaries(data.summaries.keys());
    co_await database.removeAllUndoSteps();
}

QCoro::Task<void> DataDeletionManager::deleteAllContent() {
    co_await deleteAllEmbeddings();
    if (VectorDB* store = m_environment.vectorStore) {
        try {
            co_await store->deleteAllData();
        } catch (...) {
            KLOG(LogLevel::kRecoverable, StorageTexts::kFailedToDeleteVectorData, std::current_exception());
        }
    }
    co_await deleteAllSummaries();

    runLogged(&DataDeletionManager::deleteOpenGraphCache, StorageTexts::kFailedToDeleteOpenGraphCache);
    runLogged(&DataDeletionManager::deleteChats, StorageTexts::kFailedToDeleteChats);
    runLogged(&DataDeletionManager::deleteMeetings, StorageTexts::kFailedToDeleteMeetings);
    runLogged(&DataDeletionManager::deleteTranscripts, StorageTexts::kFailedToDeleteTranscripts);
    if (m_environment.deleteLanguageModels)
        runLogged(m_environment.deleteLanguageModels, StorageTexts::kFailedToDeleteModels);
    if (m_environment.deleteTranscriptionModels)
        runLogged(m_environment.deleteTranscriptionModels, StorageTexts::kFailedToDeleteModels);
    runLogged(&DataDeletionManager::deleteTemporaryDirectory, StorageTexts::kFailedToDeleteTemporaryFiles);

    resetDefaults();
    m_environment.defaults.setValue(ViewKey::onboardingStageBeta, kFirstOnboardingStage);
}

void DataDeletionManager::deleteOpenGraphCache() {
    removeItem(Utilities::openGraphCacheURL());
}

void DataDeletionManager::deleteChats() {
    removeItem(Utilities::chatsDirectory());
}

void DataDeletionManager::deleteMeetings() {
    removeItem(Utilities::meetingsDirectory());
}

void DataDeletionManager::deleteTranscripts() {
    removeItem(Utilities::transcriptsDirectory());
}

void DataDeletionManager::deleteTemporaryDirectory() {
    const QString path = QDir::cleanPath(QFileInfo(Utilities::temporaryDirectory()).absoluteFilePath());
    const QString root = QDir::cleanPath(
        QFileInfo(QStandardPaths::writableLocation(QStandardPaths::TempLocation)).absoluteFilePath());
    const QFileInfo info(path);
    // Only our own named folder directly inside the temporary root.
    const bool ownChild = !root.isEmpty() && path != root && !info.fileName().isEmpty() &&
                          info.fileName().startsWith(QLatin1String(Utilities::kBundleIdentifier)) &&
                          QDir::cleanPath(info.absolutePath()) == root;
    if (!ownChild)
        throw FileSystemError(QStringLiteral("Refusing to delete the temporary folder ") + path, 0);
    removeItem(path);
}

void DataDeletionManager::removeItem(const QString& path) {
    const QFileInfo info(path);
    if (info.isSymLink()) {
        // The link goes; what it points at is not ours to delete.
        if (!QFile::remove(path))
            throw FileSystemError(QStringLiteral("Could not remove the link ") + path, 0);
        return;
    }
    if (!info.exists())
        return;
    if (info.isDir()) {
        // Links inside are removed, never followed.
        if (!QDir(path).removeRecursively())
            throw FileSystemError(QStringLiteral("Could not remove the folder ") + path, 0);
        return;
    }
    QFile file(path);
    if (!file.remove())
        throw FileSystemError(QStringLiteral("Could not remove ") + path + QStringLiteral(": ") +
                                  file.errorString(),
                              static_cast<int>(file.error()));
}

void DataDeletionManager::resetDefaults() {
    UserDefaults& defaults = m_environment.defaults;
    for (const QLatin1String& key : kResetKeys)
        defaults.removeValue(key);
    defaults.registerAppDefaults();
}

} // namespace kavro
