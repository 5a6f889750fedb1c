#pragma once

// Where secrets live: API keys, OAuth and retrieval tokens. Never in the
// settings file, the binary or a log.
//
// The desktop's keyring is reached by the Linux backends' SecretServiceStore
// (platform/linux), which falls back to FileSecretStore, a JSON file only the
// user can read (mode 0600), where the desktop has none. Tests use
// MemorySecretStore.

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <mutex>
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

} // namespace kavro
