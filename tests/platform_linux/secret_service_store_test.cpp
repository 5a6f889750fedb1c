// The keyring store against a real Secret Service: gnome-keyring-daemon,
// started by the test on its own session bus (dbus-run-session) with a
// private home whose login keyring it creates and unlocks; never the user's.
// The application's event loop runs without GLib here, as in Kavro.

#include "foundation/secret_store.h"
#include "platform/linux/secret_service_store.h"
#include "support/idle_clock.h"
#include "support/test_support.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kavro {
namespace {

using namespace std::chrono_literals;
using platform::linux_desktop::SecretServiceStore;
using test::await;

const QString kService = QString::fromLatin1(SecretServiceStore::kServiceName);

// A Secret Service of the test's own: gnome-keyring-daemon with a fresh,
// unlocked login keyring in a private home.
class PrivateKeyring final {
public:
    // Empty when the daemon answers on the bus; else why it does not.
    QString start() {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        if (program.isEmpty())
            return QStringLiteral("gnome-keyring-daemon is not installed");
        QDir home(m_home.path());
        home.mkpath(QStringLiteral("run"));
        ::chmod(QFile::encodeName(home.filePath(QStringLiteral("run"))).constData(), 0700);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
        m_daemon.setProcessEnvironment(environment);
        m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // --replace: a daemon the bus may have started on its own (D-Bus
        // activation) gives way to this one.
        m_daemon.start(program, {QStringLiteral("--foreground"), QStringLiteral("--replace"),
                                 QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
        if (!kavro::test::waitForStarted(m_daemon))
            return QStringLiteral("gnome-keyring-daemon did not start");
        m_daemon.write("test-password");
        m_daemon.closeWriteChannel();
        test::IdleClock idle;
        while (idle.idle() < 30s) {
            if (ownsService() && !defaultCollection().isEmpty())
                return {};
            test::processEventsFor(50ms);
        }
        return QStringLiteral("gnome-keyring-daemon did not take the bus");
    }

    ~PrivateKeyring() {
        if (m_daemon.state() == QProcess::NotRunning)
            return;
        m_daemon.terminate();
        if (!kavro::test::waitForFinished(m_daemon))
            m_daemon.kill();
        (void)kavro::test::waitForFinished(m_daemon);
    }

    // The items Kavro's store keeps under `key`, found by the keyring itself.
    [[nodiscard]] static QList<QDBusObjectPath> items(const QString& key) {
        QDBusMessage search = QDBusMessage::createMethodCall(
            kService, QStringLiteral("/org/freedesktop/secrets"),
            QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
        const QMap<QString, QString> attributes{{QStringLiteral("application"), QStringLiteral("com.kavro")},
                                                {QStringLiteral("key"), key}};
        search << QVariant::fromValue(attributes);
        const QDBusMessage reply = QDBusConnection::sessionBus().call(search);
        if (reply.type() != QDBusMessage::ReplyMessage)
            return {};
        return qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().value(0)) +
               qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().value(1));
    }

private:
    [[nodiscard]] bool ownsService() const {
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        const auto owner = bus->servicePid(kService);
        return owner.isValid() && static_cast<qint64>(owner.value()) == m_daemon.processId();
    }
    [[nodiscard]] static QString defaultCollection() {
        QDBusMessage alias = QDBusMessage::createMethodCall(
            kService, QStringLiteral("/org/freedesktop/secrets"),
            QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"));
        alias << QStringLiteral("default");
        const QDBusMessage reply = QDBusConnection::sessionBus().call(alias);
        const QString path = reply.arguments().value(0).value<QDBusObjectPath>().path();
        return path == u'/' ? QString() : path;
    }

    QTemporaryDir m_home;
    QProcess m_daemon;
};

class SecretServiceStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "no session bus: run under dbus-run-session";
        qDBusRegisterMetaType<QMap<QString, QString>>();
    }

    [[nodiscard]] QString secretsFile() const { return m_folder.filePath(QStringLiteral("secrets.json")); }
    [[nodiscard]] std::unique_ptr<SecretServiceStore> makeStore(QString service = kService) const {
        return std::make_unique<SecretServiceStore>(QDBusConnection::sessionBus(),
                                                    std::make_unique<FileSecretStore>(secretsFile()),
                                                    std::move(service));
    }
    [[nodiscard]] std::optional<QString> inFile(const QString& key) const {
        return FileSecretStore(secretsFile()).readNow(key);
    }

    QTemporaryDir m_folder;
};

TEST_F(SecretServiceStoreTest, SecretsLiveInTheKeyringAndNeverInTheFile) {
    PrivateKeyring keyring;
    if (const QString missing = keyring.start(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    const QString key = QStringLiteral("backend-session");

    await(makeStore()->write(key, QStringLiteral("first")));
    EXPECT_EQ(PrivateKeyring::items(key).size(), 1);
    EXPECT_EQ(inFile(key), std::nullopt) << "a secret the keyring took must not also be in the file";
    // A store of a later launch reads it back from the keyring.
    const std::unique_ptr<SecretServiceStore> later = makeStore();
    EXPECT_EQ(await(later->read(key)), QStringLiteral("first"));
    EXPECT_FALSE(later->usesFallback());

    // Written again: the one item changes, no second one appears.
    await(later->write(key, QStringLiteral("second")));
    EXPECT_EQ(PrivateKeyring::items(key).size(), 1);
    EXPECT_EQ(await(makeStore()->read(key)), QStringLiteral("second"));

    await(later->remove(key));
    EXPECT_TRUE(PrivateKeyring::items(key).isEmpty());
    EXPECT_EQ(await(makeStore()->read(key)), std::nullopt);
}

TEST_F(SecretServiceStoreTest, ASecretLeftInTheFileMovesIntoTheKeyring) {
    PrivateKeyring keyring;
    if (const QString missing = keyring.start(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    const QString key = QStringLiteral("openai-api-key");
    FileSecretStore(secretsFile()).writeNow(key, QStringLiteral("sk-kept-while-the-keyring-was-away"));

    EXPECT_EQ(await(makeStore()->read(key)), QStringLiteral("sk-kept-while-the-keyring-was-away"));
    EXPECT_EQ(inFile(key), std::nullopt);
    EXPECT_EQ(PrivateKeyring::items(key).size(), 1);
    EXPECT_EQ(await(makeStore()->read(key)), QStringLiteral("sk-kept-while-the-keyring-was-away"));
}

TEST_F(SecretServiceStoreTest, WithoutASecretServiceTheFileKeepsTheSecrets) {
    // A name nobody owns or can start: a desktop without a keyring.
    const std::unique_ptr<SecretServiceStore> store =
        makeStore(QStringLiteral("org.kavro.test.NoSecretService"));
    await(store->write(QStringLiteral("carbon-access"), QStringLiteral("token")));
    EXPECT_TRUE(store->usesFallback());
    EXPECT_EQ(inFile(QStringLiteral("carbon-access")), QStringLiteral("token"));
    EXPECT_EQ(await(store->read(QStringLiteral("carbon-access"))), QStringLiteral("token"));
    await(store->remove(QStringLiteral("carbon-access")));
    EXPECT_EQ(inFile(QStringLiteral("carbon-access")), std::nullopt);
}

} // namespace
} // namespace kavro
