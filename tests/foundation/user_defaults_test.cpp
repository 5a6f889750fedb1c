#include "foundation/settings_keys.h"
#include "foundation/user_defaults.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kavro;

namespace {

class UserDefaultsTest : public ::testing::Test {
protected:
    QString path() const { return m_dir.filePath("settings.json"); }
    QJsonObject fileContents() const {
        QFile file(path());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    QTemporaryDir m_dir;
};

TEST_F(UserDefaultsTest, FreshInstallReadsRegisteredDefaultsAndUnsetValues) {
    UserDefaults defaults(path());
    defaults.registerAppDefaults();
    EXPECT_TRUE(defaults.openAIMode());
    EXPECT_TRUE(defaults.menubarExtra());
    EXPECT_DOUBLE_EQ(defaults.createSummaryTimeout(), 30.0);
    EXPECT_FALSE(defaults.enabledAutomaticMeetingRecordings());
    EXPECT_FALSE(defaults.onDeviceProcessing());
    EXPECT_FALSE(defaults.hasGrantedAccessibility());
    EXPECT_EQ(defaults.currentModel(), 0); // the first model, not -1
    EXPECT_EQ(defaults.llamaRunnerPort(), 0);
    EXPECT_FALSE(defaults.data(SettingsKey::downloadedModels).has_value());
    EXPECT_FALSE(defaults.string(CarbonKey::accessToken).has_value());

    // Registered defaults are never written.
    defaults.sync();
    EXPECT_TRUE(fileContents().isEmpty());
}

TEST_F(UserDefaultsTest, StoredValueOutranksRegisteredDefaultAcrossLaunches) {
    {
        UserDefaults defaults(path());
        defaults.registerAppDefaults();
        defaults.setOpenAIMode(false);
    }
    UserDefaults relaunched(path());
    relaunched.registerAppDefaults();
    EXPECT_FALSE(relaunched.openAIMode());
    EXPECT_TRUE(relaunched.menubarExtra());
}

TEST_F(UserDefaultsTest, ValuesKeepTheirTypesInTheFile) {
    const QByteArray models = R"([{"model":"llama"}])";
    {
        UserDefaults defaults(path());
        defaults.setHasGrantedAccessibility(true);
        defaults.setCurrentModel(3);
        defaults.setCreateSummaryTimeout(12.5);
        defaults.setValue(SettingsKey::downloadedModels, models);
    }
    const QJsonObject file = fileContents();
    EXPECT_TRUE(file.value("hasGrantedAccessibility").isBool());
    EXPECT_EQ(file.value("currentModel").toInt(), 3);

    UserDefaults reopened(path());
    EXPECT_EQ(reopened.value(PermissionKeys::hasGrantedAccessibility).typeId(), QMetaType::Bool);
    EXPECT_TRUE(reopened.hasGrantedAccessibility());
    EXPECT_EQ(reopened.currentModel(), 3);
    EXPECT_DOUBLE_EQ(reopened.createSummaryTimeout(), 12.5);
    EXPECT_EQ(reopened.data(SettingsKey::downloadedModels), models);
}

TEST_F(UserDefaultsTest, RemovingFallsBackToTheDefaultAndSignals) {
    UserDefaults defaults(path());
    defaults.registerAppDefaults();
    QSignalSpy spy(&defaults, &UserDefaults::changed);
    defaults.setMenubarExtra(false);
    defaults.removeValue(SettingsKey::menubarExtra);
    EXPECT_TRUE(defaults.menubarExtra());
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toString(), "menubarExtra");
}

TEST_F(UserDefaultsTest, ModifyReadsChangesAndWritesBack) {
    UserDefaults defaults(path());
    defaults.setCurrentModel(2);
    defaults.modify<qint64>(SettingsKey::currentModel, [](qint64& v) { v += 5; });
    EXPECT_EQ(defaults.currentModel(), 7);
}

TEST_F(UserDefaultsTest, ACorruptFileReadsAsEmpty) {
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{ not json");
    file.close();
    UserDefaults defaults(path());
    defaults.registerAppDefaults();
    EXPECT_TRUE(defaults.openAIMode());
}

unsigned settingsModeOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 01000000;
}

// The settings tell what the user does: on a fresh home their folder and
// file are the user's alone whatever the umask lets others have, and a file
// an older version left open is closed at its next write.
TEST_F(UserDefaultsTest, TheFileAndTheFolderItMakesAreTheUsersAlone) {
    const QString folder = m_dir.filePath("config/com.kavro");
    const QString file = folder + "/settings.json";
    const mode_t previous = ::umask(022);
    {
        UserDefaults defaults(file);
        EXPECT_EQ(settingsModeOf(folder), 0700U) << "made before anything is written";
        defaults.setOpenAIMode(false);
        defaults.sync();
        EXPECT_EQ(settingsModeOf(file), 0600U);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    {
        UserDefaults defaults(file);
        defaults.setOpenAIMode(true);
        defaults.sync();
    }
    ::umask(previous);
    EXPECT_EQ(settingsModeOf(file), 0600U);
    EXPECT_TRUE(UserDefaults(file).openAIMode());
}

// QSettings writes under a lock file beside the settings, which it makes
// itself; it is the user's alone too. The lock lives only while a write
// runs: it is caught as it appears (inotify) and looked at then.
TEST_F(UserDefaultsTest, TheLockItWritesUnderIsTheUsersAlone) {
    const QString folder = m_dir.filePath("config/com.kavro");
    const QByteArray lock = QFile::encodeName(folder + "/settings.json.lock");
    const mode_t previous = ::umask(022);
    UserDefaults defaults(folder + "/settings.json");
    const int events = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(events, 0);
    ASSERT_GE(::inotify_add_watch(events, QFile::encodeName(folder).constData(), IN_CREATE), 0);

    std::atomic<bool> writing{true};
    std::mutex seenMutex;
    std::vector<unsigned> seen; // the lock's mode each time it was caught
    std::thread watcher([&] {
        alignas(inotify_event) char buffer[4096];
        pollfd wait{events, POLLIN, 0};
        while (writing.load()) {
            if (::poll(&wait, 1, 20) <= 0)
                continue;
            const ssize_t length = ::read(events, buffer, sizeof buffer);
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                struct stat info {};
                if (event->len > 0 && lock.endsWith(QByteArray("/") + event->name) &&
                    ::stat(lock.constData(), &info) == 0) {
                    const std::lock_guard guard(seenMutex);
                    seen.push_back(info.st_mode & 07777);
                }
            }
        }
    });
    const auto caught = [&] {
        const std::lock_guard guard(seenMutex);
        return seen.size();
    };
    for (int write = 0; write < 20000 && caught() < 3; ++write) {
        defaults.setValue(QStringLiteral("write"), write);
        defaults.sync();
    }
    writing = false;
    watcher.join();
    ::close(events);
    ::umask(previous);
    ASSERT_FALSE(seen.empty()) << "the lock was never caught while a write ran";
    for (const unsigned mode : seen)
        EXPECT_EQ(mode, 0600U);
}

TEST(SettingsKeys, SpelledAsStored) {
    const std::vector<std::pair<QString, QString>> keys{
        {SettingsKey::onDeviceProcessing, "onDeviceProcessing"},
        {SettingsKey::llamaRunnerPort, "llama-runner-port"},
        {SettingsKey::currentModel, "currentModel"},
        {SettingsKey::currentWhisperModel, "currentWhisperModel"},
        {SettingsKey::downloadedModels, "downloadedModels"},
        {SettingsKey::downloadedWhisperModels, "downloadedWhisperModels"},
        {SettingsKey::menubarExtra, "menubarExtra"},
        {SettingsKey::openAIMode, "openAIMode"},
        {SettingsKey::twoFactorAuthCodes, "twoFactorAuthCodes"},
        {SettingsKey::crashedLastTime, "crashedLastTime"},
        {SettingsKey::crashHold, "crashHold"},
        {ViewKey::sortState, "sortState"},
        {ViewKey::filterState, "filterState"},
        {ViewKey::selectedView, "selectedView"},
        {ViewKey::onboardingStageBeta, "onboardingStageBeta"},
        {ViewKey::permissionsStage, "permissionsStage"},
        {ViewKey::isNotifiedForSmartTask, "isNotifiedForSmartTask"},
        {ViewKey::shownOnboardingVideo, "shownOnboardingVideo"},
        {ViewKey::textSize, "textSize"},
        {WindowKey::mainWindowHeight, "mainWindowHeight"},
        {WindowKey::mainWindowWidth, "mainWindowWidth"},
        {PermissionKeys::hasAskedForAccessibility, "hasAskedForAccessibility"},
        {PermissionKeys::hasAskedForScreen, "hasAskedForScreen"},
        {PermissionKeys::hasApprovedFullDisk, "hasApprovedFullDisk"},
        {PermissionKeys::hasEnabledMessagesIniCloud, "hasEnabledMessagesIniCloud"},
        {PermissionKeys::hasAskedForMicrophone, "hasAskedForMicrophone"},
        {PermissionKeys::hasGrantedAccessibility, "hasGrantedAccessibility"},
        {EngineKey::enabledAutomaticMeetingRecordings, "enabledAutomaticMeetingRecordings"},
        {EngineKey::createSummaryTimeout, "createSummaryTimeout"},
        {CarbonKey::accessToken, "CarbonRAGProvider.accessToken"},
        {CarbonKey::refreshToken, "CarbonRAGProvider.refreshToken"},
    };
    for (const auto& [constant, spelled] : keys)
        EXPECT_EQ(constant, spelled);
}

} // namespace
