#include "foundation/secret_store.h"

#include "foundation/log.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QSaveFile>
#include <QStandardPaths>

#include <qt6keychain/keychain.h>

namespace kavro {

QCoro::Task<std::optional<QString>> MemorySecretStore::read(QString key) {
    const std::lock_guard lock(m_mutex);
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<void> MemorySecretStore::write(QString key, QString value) {
    const std::lock_guard lock(m_mutex);
    m_values.insert(key, value);
    co_return;
}

QCoro::Task<void> MemorySecretStore::remove(QString key) {
    const std::lock_guard lock(m_mutex);
    m_values.remove(key);
    co_return;
}

FileSecretStore::FileSecretStore(QString filePath)
    : m_filePath(std::move(filePath)) {}

QString FileSecretStore::defaultFilePath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("com.kavro/secrets.json"));
}

std::optional<QString> FileSecretStore::readNow(const QString& key) const {
    const std::lock_guard lock(m_mutex);
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    if (!object.contains(key))
        return std::nullopt;
    return object.value(key).toString();
}

void FileSecretStore::writeNow(const QString& key, const std::optional<QString>& value) {
    const std::lock_guard lock(m_mutex);
    QJsonObject object;
    {
        QFile file(m_filePath);
        if (file.open(QIODevice::ReadOnly))
            object = QJsonDocument::fromJson(file.readAll()).object();
    }
    if (value)
        object.insert(key, *value);
    else
        object.remove(key);

    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        KLOG(LogLevel::kFailure, "Unable to write the secrets file", m_filePath);
        return;
    }
    // Restrict the temporary file before any secret reaches it.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
    if (!file.commit())
        KLOG(LogLevel::kFailure, "Unable to write the secrets file", m_filePath);
}

QCoro::Task<std::optional<QString>> FileSecretStore::read(QString key) {
    co_return readNow(key);
}

QCoro::Task<void> FileSecretStore::write(QString key, QString value) {
    writeNow(key, value);
    co_return;
}

QCoro::Task<void> FileSecretStore::remove(QString key) {
    writeNow(key, std::nullopt);
    co_return;
}

namespace {

constexpr char kKeyringTimedOut[] = "the keyring did not answer";

// Starts `job` (deleted by itself once finished) and waits for it at most
// KeychainSecretStore::kKeyringTimeout; false when it did not finish.
QCoro::Task<bool> finishes(QKeychain::Job* job) {
    job->setAutoDelete(true);
    job->start();
    const auto finished =
        co_await qCoro(job, &QKeychain::Job::finished, KeychainSecretStore::kKeyringTimeout);
    co_return finished.has_value();
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString serviceName, std::unique_ptr<FileSecretStore> fallback)
    : m_serviceName(std::move(serviceName))
    , m_fallback(std::move(fallback))
    , m_jobs(std::make_unique<QObject>()) {}

KeychainSecretStore::~KeychainSecretStore() = default;

void KeychainSecretStore::useFallback(const QString& reason) {
    if (m_keychainUnavailable)
        return;
    m_keychainUnavailable = true;
    KLOG(LogLevel::kRecoverable,
         "No secret service available; keeping secrets in a file only you can read:", reason);
}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString key) {
    if (!m_keychainUnavailable) {
        auto* job = new QKeychain::ReadPasswordJob(m_serviceName, m_jobs.get());
        job->setKey(key);
        if (!co_await finishes(job)) {
            useFallback(QString::fromLatin1(kKeyringTimedOut));
        } else if (job->error() == QKeychain::NoError) {
            co_return job->textData();
        } else if (job->error() == QKeychain::EntryNotFound) {
            co_return m_fallback->readNow(key); // may have been stored while the keyring was away
        } else {
            useFallback(job->errorString());
        }
    }
    co_return m_fallback->readNow(key);
}

QCoro::Task<void> KeychainSecretStore::write(QString key, QString value) {
    if (!m_keychainUnavailable) {
        auto* job = new QKeychain::WritePasswordJob(m_serviceName, m_jobs.get());
        job->setKey(key);
        job->setTextData(value);
        if (!co_await finishes(job))
            useFallback(QString::fromLatin1(kKeyringTimedOut));
        else if (job->error() == QKeychain::NoError)
            co_return;
        else
            useFallback(job->errorString());
    }
    m_fallback->writeNow(key, value);
}

QCoro::Task<void> KeychainSecretStore::remove(QString key) {
    if (!m_keychainUnavailable) {
        auto* job = new QKeychain::DeletePasswordJob(m_serviceName, m_jobs.get());
        job->setKey(key);
        if (!co_await finishes(job))
            useFallback(QString::fromLatin1(kKeyringTimedOut));
        else if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
            useFallback(job->errorString());
    }
    m_fallback->writeNow(key, std::nullopt);
}

} // namespace kavro
