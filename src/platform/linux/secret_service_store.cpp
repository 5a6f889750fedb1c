#include "platform/linux/secret_service_store.h"

#include "foundation/kavro_error.h"
#include "foundation/log.h"
#include "platform/linux/platform_linux_texts.h"
#include "platform/linux/secret_service_prompt.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QCoro/QCoroSignal>

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QMap>

#include <mutex>

namespace kavro::platform::linux_desktop {

// A secret as the Secret Service passes it: (oayays).
struct SecretValue {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

using SecretAttributes = QMap<QString, QString>;

} // namespace kavro::platform::linux_desktop

Q_DECLARE_METATYPE(kavro::platform::linux_desktop::SecretValue)

namespace kavro::platform::linux_desktop {

QDBusArgument& operator<<(QDBusArgument& argument, const SecretValue& secret) {
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SecretValue& secret) {
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

namespace {

const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString kCollectionInterface = QStringLiteral("org.freedesktop.Secret.Collection");
const QString kItemInterface = QStringLiteral("org.freedesktop.Secret.Item");
const QString kNoPrompt = QStringLiteral("/");

void registerTypes() {
    static std::once_flag once;
    std::call_once(once, [] {
        qDBusRegisterMetaType<SecretValue>();
        qDBusRegisterMetaType<SecretAttributes>();
    });
}

// A refusal of the keyring: `absent` when there is no keyring to ask at all.
class KeyringError final : public Error {
public:
    KeyringError(QString message, bool absent)
        : Error(std::move(message))
        , m_absent(absent) {}
    [[nodiscard]] bool isAbsent() const { return m_absent; }

private:
    bool m_absent;
};

bool meansAbsent(const QDBusError& error) {
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::NoReply:
    case QDBusError::NoServer:
    case QDBusError::Disconnected:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
    case QDBusError::UnknownObject:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownMethod:
        return true;
    default:
        // A keyring the bus could not start.
        return error.name().startsWith(QLatin1String("org.freedesktop.DBus.Error.Spawn"));
    }
}

SecretAttributes attributesOf(const QString& key) {
    return {{QString(PlatformLinuxTexts::secretApplicationAttribute),
             QString(PlatformLinuxTexts::secretApplication)},
            {QString(PlatformLinuxTexts::secretKeyAttribute), key}};
}

// The arguments of Collection.CreateItem for `key`, replacing an item of the same attributes.
QVariantList createItemArguments(const QString& key, const QString& value, const QString& session) {
    SecretAttributes attributes = attributesOf(key);
    attributes.insert(QString(PlatformLinuxTexts::secretSchemaAttribute),
                      QString(PlatformLinuxTexts::secretSchema));
    QVariantMap properties;
    properties.insert(QStringLiteral("org.freedesktop.Secret.Item.Label"),
                      QString(PlatformLinuxTexts::secretLabel) + key);
    properties.insert(QStringLiteral("org.freedesktop.Secret.Item.Attributes"),
                      QVariant::fromValue(attributes));
    const SecretValue secret{QDBusObjectPath(session), {}, value.toUtf8(), QStringLiteral("text/plain")};
    QVariantList arguments;
    arguments << properties << QVariant::fromValue(secret) << true;
    return arguments;
}

QList<QDBusObjectPath> pathsIn(const QVariant& value) {
    return qdbus_cast<QList<QDBusObjectPath>>(value);
}

} // namespace

struct SecretServiceState {
    QDBusConnection bus{QString()};
    QString service;
    std::unique_ptr<FileSecretStore> fallback;

    mutable std::mutex mutex;
    bool absent = false;
    QString session; // the open session's path; empty until one is opened

    [[nodiscard]] bool isAbsent() const {
        const std::lock_guard lock(mutex);
        return absent;
    }
    void giveUp(const QString& reason) {
        {
            const std::lock_guard lock(mutex);
            if (absent)
                return;
            absent = true;
        }
        KLOG(LogLevel::kRecoverable, PlatformLinuxTexts::noSecretService, reason);
    }
    [[nodiscard]] QString openSession() const {
        const std::lock_guard lock(mutex);
        return session;
    }
    void setSession(const QString& path) {
        const std::lock_guard lock(mutex);
        session = path;
    }
};

namespace {

using Shared = std::shared_ptr<SecretServiceState>;

QCoro::Task<QDBusMessage> call(Shared shared, QString path, QString interface, QString method,
                               QVariantList arguments) {
    if (!shared->bus.isConnected())
        throw KeyringError(QStringLiteral("no session bus"), true);
    QDBusMessage message = QDBusMessage::createMethodCall(shared->service, path, interface, method);
    message.setArguments(arguments);
    QDBusPendingCall pending =
        shared->bus.asyncCall(message, static_cast<int>(SecretServiceStore::kCallTimeout.count()));
    const QDBusMessage reply = co_await pending;
    if (reply.type() != QDBusMessage::ReplyMessage) {
        const QDBusError error(reply);
        throw KeyringError(error.name() + QStringLiteral(": ") + error.message(), meansAbsent(error));
    }
    co_return reply;
}

// Follows `promptPath` when it names a prompt; none when the user dismissed it.
QCoro::Task<std::optional<QVariant>> prompted(Shared shared, QString promptPath) {
    if (promptPath == kNoPrompt || promptPath.isEmpty())
        co_return QVariant();
    co_return co_await SecretServicePrompt::run(
        std::make_unique<SecretServicePrompt>(shared->bus, shared->service, promptPath));
}

QCoro::Task<QString> session(Shared shared) {
    if (QString open = shared->openSession(); !open.isEmpty())
        co_return open;
    const QVariantList arguments{QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))};
    const QDBusMessage reply =
        co_await call(shared, kServicePath, kServiceInterface, QStringLiteral("OpenSession"), arguments);
    const QString path = reply.arguments().value(1).value<QDBusObjectPath>().path();
    if (path.isEmpty())
        throw KeyringError(QStringLiteral("no session was opened"), false);
    shared->setSession(path);
    co_return path;
}

// Unlocks `objects` (the keyring may ask the user); throws when the user refused.
QCoro::Task<QList<QDBusObjectPath>> unlocked(Shared shared, QList<QDBusObjectPath> objects) {
    if (objects.isEmpty())
        co_return objects;
    const QVariantList arguments{QVariant::fromValue(objects)};
    const QDBusMessage reply =
        co_await call(shared, kServicePath, kServiceInterface, QStringLiteral("Unlock"), arguments);
    QList<QDBusObjectPath> done = pathsIn(reply.arguments().value(0));
    const std::optional<QVariant> result =
        co_await prompted(shared, reply.arguments().value(1).value<QDBusObjectPath>().path());
    if (!result)
        throw KeyringError(QStringLiteral("the keyring stayed locked"), false);
    done += pathsIn(*result);
    co_return done;
}

// The items of `key`, unlocked.
QCoro::Task<QList<QDBusObjectPath>> items(Shared shared, QString key) {
    const QVariantList arguments{QVariant::fromValue(attributesOf(key))};
    const QDBusMessage reply =
        co_await call(shared, kServicePath, kServiceInterface, QStringLiteral("SearchItems"), arguments);
    QList<QDBusObjectPath> found = pathsIn(reply.arguments().value(0));
    const QList<QDBusObjectPath> locked = pathsIn(reply.arguments().value(1));
    if (!locked.isEmpty())
        found += co_await unlocked(shared, locked);
    co_return found;
}

QCoro::Task<std::optional<QString>> readKeyring(Shared shared, QString key) {
    const QList<QDBusObjectPath> found = co_await items(shared, key);
    if (found.isEmpty())
        co_return std::nullopt;
    const QString open = co_await session(shared);
    const QVariantList arguments{QVariant::fromValue(QDBusObjectPath(open))};
    const QDBusMessage reply =
        co_await call(shared, found.first().path(), kItemInterface, QStringLiteral("GetSecret"), arguments);
    const auto secret = qdbus_cast<SecretValue>(reply.arguments().value(0));
    co_return QString::fromUtf8(secret.value);
}

// The default collection, unlocked; none when there is none and `mayPrompt` is false.
QCoro::Task<std::optional<QString>> defaultCollection(Shared shared, bool mayPrompt) {
    const QVariantList aliasArguments{QStringLiteral("default")};
    const QDBusMessage alias =
        co_await call(shared, kServicePath, kServiceInterface, QStringLiteral("ReadAlias"), aliasArguments);
    QString collection = alias.arguments().value(0).value<QDBusObjectPath>().path();
    if (collection.isEmpty() || collection == kNoPrompt) {
        if (!mayPrompt)
            co_return std::nullopt;
        // A desktop whose keyring was never set up: the keyring asks for a password.
        QVariantMap properties;
        properties.insert(QStringLiteral("org.freedesktop.Secret.Collection.Label"), QStringLiteral("Login"));
        QVariantList arguments;
        arguments << properties << QStringLiteral("default");
        const QDBusMessage created = co_await call(shared, kServicePath, kServiceInterface,
                                                   QStringLiteral("CreateCollection"), arguments);
        collection = created.arguments().value(0).value<QDBusObjectPath>().path();
        if (collection.isEmpty() || collection == kNoPrompt) {
            const std::optional<QVariant> result =
                co_await prompted(shared, created.arguments().value(1).value<QDBusObjectPath>().path());
            if (!result)
                throw KeyringError(QStringLiteral("no keyring was created"), false);
            collection = result->value<QDBusObjectPath>().path();
            if (collection.isEmpty())
                collection = qdbus_cast<QDBusObjectPath>(*result).path();
        }
        if (collection.isEmpty() || collection == kNoPrompt)
            throw KeyringError(QStringLiteral("no keyring was created"), false);
    }
    if (!mayPrompt) {
        QVariantList arguments;
        arguments << kCollectionInterface << QStringLiteral("Locked");
        const QDBusMessage locked =
            co_await call(shared, collection, QStringLiteral("org.freedesktop.DBus.Properties"),
                          QStringLiteral("Get"), arguments);
        if (locked.arguments().value(0).value<QDBusVariant>().variant().toBool())
            co_return std::nullopt;
    } else {
        QList<QDBusObjectPath> toUnlock;
        toUnlock.append(QDBusObjectPath(collection));
        co_await unlocked(shared, toUnlock);
    }
    co_return collection;
}

// Stores `value` under `key`; false when the keyring could take it only with
// the user's help and `mayPrompt` is false.
QCoro::Task<bool> writeKeyring(Shared shared, QString key, QString value, bool mayPrompt) {
    const std::optional<QString> collection = co_await defaultCollection(shared, mayPrompt);
    if (!collection)
        co_return false;
    const QString open = co_await session(shared);
    const QVariantList arguments = createItemArguments(key, value, open);
    const QDBusMessage reply =
        co_await call(shared, *collection, kCollectionInterface, QStringLiteral("CreateItem"), arguments);
    const QString item = reply.arguments().value(0).value<QDBusObjectPath>().path();
    if (!item.isEmpty() && item != kNoPrompt)
        co_return true;
    if (!mayPrompt)
        co_return false;
    if (!co_await prompted(shared, reply.arguments().value(1).value<QDBusObjectPath>().path()))
        throw KeyringError(QStringLiteral("the keyring did not store the secret"), false);
    co_return true;
}

QCoro::Task<void> removeKeyring(Shared shared, QString key) {
    const QList<QDBusObjectPath> found = co_await items(shared, key);
    for (const QDBusObjectPath& item : found) {
        const QVariantList none;
        const QDBusMessage reply =
            co_await call(shared, item.path(), kItemInterface, QStringLiteral("Delete"), none);
        if (!co_await prompted(shared, reply.arguments().value(0).value<QDBusObjectPath>().path()))
            throw KeyringError(QStringLiteral("the keyring kept the secret"), false);
    }
}

// Handles a refusal: an absent keyring is given up for good, anything else
// only for this request.
void refused(const Shared& shared, const QString& key, const KeyringError& error) {
    if (error.isAbsent())
        shared->giveUp(error.message());
    else
        KLOG(LogLevel::kRecoverable, PlatformLinuxTexts::keyringRefused, key, error.message());
}

QCoro::Task<std::optional<QString>> readSecret(Shared shared, QString key) {
    if (!shared->isAbsent()) {
        try {
            if (std::optional<QString> value = co_await readKeyring(shared, key))
                co_return value;
        } catch (const KeyringError& error) {
            refused(shared, key, error);
            co_return shared->fallback->readNow(key);
        }
    }
    std::optional<QString> stored = shared->fallback->readNow(key);
    if (!stored || shared->isAbsent())
        co_return stored;
    // Saved while the keyring was away: it belongs in the keyring, where it is
    // moved only when that asks the user nothing.
    try {
        if (co_await writeKeyring(shared, key, *stored, false)) {
            shared->fallback->writeNow(key, std::nullopt);
            KLOG(LogLevel::kLifecycle, PlatformLinuxTexts::movedSecretToKeyring, key);
        }
    } catch (const KeyringError& error) {
        refused(shared, key, error);
    }
    co_return stored;
}

QCoro::Task<void> writeSecret(Shared shared, QString key, QString value) {
    if (!shared->isAbsent()) {
        try {
            co_await writeKeyring(shared, key, value, true);
            // An older copy in the file would outlive a later change of the keyring's.
            if (shared->fallback->readNow(key))
                shared->fallback->writeNow(key, std::nullopt);
            co_return;
        } catch (const KeyringError& error) {
            refused(shared, key, error);
        }
    }
    shared->fallback->writeNow(key, value);
}

QCoro::Task<void> removeSecret(Shared shared, QString key) {
    if (!shared->isAbsent()) {
        try {
            co_await removeKeyring(shared, key);
        } catch (const KeyringError& error) {
            refused(shared, key, error);
        }
    }
    shared->fallback->writeNow(key, std::nullopt);
}

} // namespace

SecretServiceStore::SecretServiceStore(QDBusConnection bus, std::unique_ptr<FileSecretStore> fallback,
                                       QString serviceName)
    : m_shared(std::make_shared<SecretServiceState>()) {
    m_shared->bus = std::move(bus);
    m_shared->service = std::move(serviceName);
    m_shared->fallback = std::move(fallback);
    registerTypes();
}

SecretServiceStore::~SecretServiceStore() = default;

QCoro::Task<std::optional<QString>> SecretServiceStore::read(QString key) {
    return readSecret(m_shared, std::move(key));
}

QCoro::Task<void> SecretServiceStore::write(QString key, QString value) {
    return writeSecret(m_shared, std::move(key), std::move(value));
}

QCoro::Task<void> SecretServiceStore::remove(QString key) {
    return removeSecret(m_shared, std::move(key));
}

bool SecretServiceStore::usesFallback() const {
    return m_shared->isAbsent();
}

// --- SecretServicePrompt ---------------------------------------------------------

SecretServicePrompt::SecretServicePrompt(QDBusConnection bus, QString service, QString path)
    : m_bus(std::move(bus))
    , m_service(std::move(service))
    , m_path(std::move(path))
    , m_watcher(m_service, m_bus, QDBusServiceWatcher::WatchForUnregistration) {
    // Connected before the prompt is shown, so its answer cannot come first.
    m_bus.connect(m_service, m_path, QStringLiteral("org.freedesktop.Secret.Prompt"),
                  QStringLiteral("Completed"), this, SLOT(completed(bool, QDBusVariant)));
    connect(&m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] { end(true, {}); });
}

SecretServicePrompt::~SecretServicePrompt() {
    m_bus.disconnect(m_service, m_path, QStringLiteral("org.freedesktop.Secret.Prompt"),
                     QStringLiteral("Completed"), this, SLOT(completed(bool, QDBusVariant)));
}

void SecretServicePrompt::completed(bool dismissed, const QDBusVariant& result) {
    end(dismissed, result.variant());
}

void SecretServicePrompt::end(bool dismissed, QVariant result) {
    if (m_finished)
        return;
    m_finished = true;
    m_dismissed = dismissed;
    m_result = std::move(result);
    emit finished();
}

QCoro::Task<std::optional<QVariant>> SecretServicePrompt::run(std::unique_ptr<SecretServicePrompt> prompt) {
    QDBusMessage show = QDBusMessage::createMethodCall(prompt->m_service, prompt->m_path,
                                                       QStringLiteral("org.freedesktop.Secret.Prompt"),
                                                       QStringLiteral("Prompt"));
    show << QString();
    QDBusPendingCall pending =
        prompt->m_bus.asyncCall(show, static_cast<int>(SecretServiceStore::kCallTimeout.count()));
    const QDBusMessage reply = co_await pending;
    if (reply.type() != QDBusMessage::ReplyMessage)
        co_return std::nullopt;
    if (!prompt->m_finished)
        co_await qCoro(prompt.get(), &SecretServicePrompt::finished);
    if (prompt->m_dismissed)
        co_return std::nullopt;
    co_return prompt->m_result;
}

} // namespace kavro::platform::linux_desktop
