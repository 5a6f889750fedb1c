#pragma once

// Where secrets live: API keys, OAuth and retrieval tokens. Never in the
// settings file, the binary or a log.
//
// KeychainSecretStore uses the desktop's Secret Service through QtKeychain.
// Where none runs (a bare window manager, CI) it falls back, once and with a
// level-2 log line, to FileSecretStore: a JSON file only the user can read
// (mode 0600). A keyring that does not answer within kKeyringTimeout counts
// as none: QtKeychain's libsecret backend answers through GLib's default main
// context, which nothing iterates in an application run without Qt's GLib
// dispatcher (QT_NO_GLIB, needed by the accessibility client), so its jobs
// would otherwise never finish. Tests use MemorySecretStore.

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <chrono>
#include <memory>
#include <mutex>

class QObject;
#include <optional>

namespace kavro {

class SecretStore {
public:
    virtual ~SecretStore() = default;
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;
};

class MemorySecretStore final : public SecretStore {
public:
    [[nodiscard]] QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    std::mutex m_mutex;
    QHash<QString, QString> m_values;
};

class FileSecretStore final : public SecretStore {
public:
    explicit FileSecretStore(QString filePath);
    // <config>/com.kavro/secrets.json
    [[nodiscard]] static QString defaultFilePath();

    [[nodiscard]] QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    // Synchronous forms, used by the coroutines above.
    [[nodiscard]] std::optional<QString> readNow(const QString& key) const;
    void writeNow(const QString& key, const std::optional<QString>& value);

private:
    mutable std::mutex m_mutex;
    QString m_filePath;
};

class KeychainSecretStore final : public SecretStore {
public:
    // How long one keyring request may take before the file is used instead.
    static constexpr std::chrono::milliseconds kKeyringTimeout{10'000};

    KeychainSecretStore(QString serviceName, std::unique_ptr<FileSecretStore> fallback);
    // Also ends the keyring requests that never answered.
    ~KeychainSecretStore() override;

    [[nodiscard]] QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    void useFallback(const QString& reason);

    QString m_serviceName;
    std::unique_ptr<FileSecretStore> m_fallback;
    bool m_keychainUnavailable = false;
    // The parent of the keyring jobs: a job that never answers stays alive
    // (the keyring may still hold it) until the store goes.
    std::unique_ptr<QObject> m_jobs;
};

} // namespace kavro
