#pragma once

// Secrets in the desktop's keyring: the Secret Service (org.freedesktop.secrets,
// served by gnome-keyring, KWallet and KeePassXC) spoken to over D-Bus, without
// GLib, so the application's own event loop carries every call and nothing
// waits on a main context that nobody iterates.
//
//   SecretServiceStore secrets(QDBusConnection::sessionBus(),
//                              std::make_unique<FileSecretStore>(FileSecretStore::defaultFilePath()));
//   co_await secrets.write("backend-session", json);
//   std::optional<QString> key = co_await secrets.read("openai-api-key");
//
// Items carry the attributes "application" = "com.kavro" and "key" = the
// secret's name, so a key can be put there by hand:
//   secret-tool store --label="Kavro openai-api-key" application com.kavro key openai-api-key
// Writes go to the default collection (the login keyring); the keyring may
// ask the user to unlock it, or to create it where none exists, and the
// request waits for that answer. Secrets cross the private session bus
// without transport encryption (the "plain" algorithm); they are stored by
// the keyring as it stores every item.
//
// Where the bus has no Secret Service (a bare window manager without a
// keyring; a service that does not answer within kCallTimeout) the store says
// so once in the log, at level 2, and from then on keeps secrets in `fallback`,
// a file only the user can read. A request the user refuses (an unlock prompt
// dismissed) or the keyring rejects goes to the file for that request only. A
// secret found only in the file while the keyring is open is moved into the
// keyring, and the file forgets it.
//
// Threads: any thread with an event loop; one store may be used from several.

#include "foundation/secret_store.h"

#include <QDBusConnection>
#include <QString>

#include <chrono>
#include <memory>
#include <mutex>

namespace kavro::platform::linux_desktop {

// What a store's running requests share with it.
struct SecretServiceState;

class SecretServiceStore final : public SecretStore {
public:
    // The Secret Service's well-known name on the session bus.
    static constexpr char kServiceName[] = "org.freedesktop.secrets";
    // How long one call may take before the keyring counts as absent; a
    // prompt the user answers is not limited.
    static constexpr std::chrono::milliseconds kCallTimeout{5000};

    // `serviceName` other than kServiceName: for tests of a bus without one.
    SecretServiceStore(QDBusConnection bus, std::unique_ptr<FileSecretStore> fallback,
                       QString serviceName = QString::fromLatin1(kServiceName));
    ~SecretServiceStore() override;
    SecretServiceStore(const SecretServiceStore&) = delete;
    SecretServiceStore& operator=(const SecretServiceStore&) = delete;

    [[nodiscard]] QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    // Whether the store has given up on the keyring and uses its file.
    [[nodiscard]] bool usesFallback() const;

private:
    // Outlives the store while a request still runs.
    std::shared_ptr<SecretServiceState> m_shared;
};

} // namespace kavro::platform::linux_desktop
