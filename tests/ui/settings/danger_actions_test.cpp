#include "backend_test_fixture.h"

#include "backend/backend_errors.h"
#include "backend/backend_texts.h"
#include "foundation/app_notifications.h"
#include "foundation/log.h"
#include "foundation/settings_keys.h"
#include "foundation/user_defaults.h"
#include "foundation/utilities.h"
#include "storage/sql_database.h"
#include "ui/settings/danger_actions.h"
#include "ui/settings/settings_texts.h"

#include "settings_test_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kavro {
namespace {

using test::await;

const QString kDeleteUserPath = QStringLiteral("/rest/v1/rpc/delete_user");
const QString kLogoutPath = QStringLiteral("/auth/v1/logout");

// The danger zone's account actions against the loopback backend, with a
// real settings file and summary database.
class DangerActionsTest : public test::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        ASSERT_TRUE(m_folder.isValid());
        defaults = std::make_unique<UserDefaults>(m_folder.filePath(QStringLiteral("settings.json")));
        defaults->registerAppDefaults();
        database = std::make_unique<SQLDatabase>(
            SQLDatabaseOptions{false, m_folder.filePath(QStringLiteral("db")), {}});
        posted = std::make_unique<test::PostedNotifications>(notifications);
        QObject::connect(&notifications, &AppNotifications::posted, &m_context,
                         [this](const QString& name, const QVariant& object) {
                             if (name == QLatin1String(AppNotificationName::dispatchPillView))
                                 pills.append(object.value<NotificationConfig>());
                         });
    }

    void TearDown() override {
        clearChats();
        database.reset();
        defaults.reset();
    }

    // The chats folder is shared by the executable's tests: leave it empty.
    static void clearChats() { QDir(Utilities::chatsDirectory()).removeRecursively(); }

    DangerActions actions(AuthenticationClient* authentication) {
        return DangerActions({.defaults = defaults.get(),
                              .notifications = &notifications,
                              .authentication = authentication,
                              .database = database.get(),
                              .vectorStore = nullptr,
                              .captureEvent = [this](const QString& event) { events.append(event); }});
    }

    void storeSummaryAndChat() {
        Summary summary;
        summary.setId(QStringLiteral("S1"));
        summary.setTitle(QStringLiteral("Kept until the wipe"));
        await(database->saveSummaries({summary}));
        QFile chat(Utilities::chatsDirectory() + QStringLiteral("/S1"));
        ASSERT_TRUE(chat.open(QIODevice::WriteOnly));
        chat.write("[]");
    }

    [[nodiscard]] bool hasLocalSession() {
        try {
            (void)await(auth->getSession());
            return true;
        } catch (const SessionMissingError&) {
            return false;
        }
    }

    // The steps every account action takes before the backend answers.
    void expectLeftForOnboarding(const QString& event) {
        EXPECT_EQ(defaults->value(ViewKey::onboardingStageBeta), QVariant(0));
        EXPECT_FALSE(defaults->contains(ViewKey::selectedView));
        EXPECT_EQ(posted->count(QString::fromLatin1(AppNotificationName::signOut)), 1);
        EXPECT_EQ(events, QStringList{event});
    }

    QTemporaryDir m_folder;
    QObject m_context;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<SQLDatabase> database;
    AppNotifications notifications;
    std::unique_ptr<test::PostedNotifications> posted;
    QList<NotificationConfig> pills;
    QStringList events;
    LogCapture log;
};

TEST_F(DangerActionsTest, SignOutLeavesForOnboardingAtOnceAndEndsTheSessionEverywhere) {
    signIn();
    defaults->setValue(ViewKey::onboardingStageBeta, 4);
    defaults->setValue(ViewKey::selectedView, 2);
    ASSERT_EQ(server.liveSessionCount(), 1);

    QCoro::Task<void> task = DangerActions::signOut(actions(auth.get()));
    // Before the backend has answered.
    expectLeftForOnboarding(QString(SettingsTexts::signOutEvent));
    await(std::move(task));

    EXPECT_EQ(server.liveSessionCount(), 0);
    EXPECT_FALSE(hasLocalSession());
    EXPECT_EQ(log.count(QString::fromLatin1(SettingsTexts::failedToSignOut)), 0);
}

TEST_F(DangerActionsTest, AFailedSignOutIsLoggedAndTheLocalSessionStillGoes) {
    signIn();
    server.failPath(kLogoutPath, 503);
    await(DangerActions::signOut(actions(auth.get())));

    expectLeftForOnboarding(QString(SettingsTexts::signOutEvent));
    EXPECT_EQ(log.countStartingWith(QString::fromLatin1(SettingsTexts::failedToSignOut), LogLevel::kFailure),
              1);
    EXPECT_FALSE(hasLocalSession());
    EXPECT_TRUE(pills.isEmpty());
}

TEST_F(DangerActionsTest, DeletingTheAccountWipesLocallyThenDeletesTheUserAndSignsOut) {
    signIn();
    storeSummaryAndChat();
    defaults->setValue(ViewKey::selectedView, 1);
    defaults->setValue(SettingsKey::onDeviceProcessing, true);

    await(DangerActions::deleteAccount(actions(auth.get())));

    expectLeftForOnboarding(QString(SettingsTexts::deleteAccountEvent));
    EXPECT_TRUE(await(database->appData()).summaries.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(Utilities::applicationSupportDirectory() + QStringLiteral("/chats/S1")));
    EXPECT_FALSE(defaults->contains(SettingsKey::onDeviceProcessing));
    EXPECT_EQ(server.requestsTo(kDeleteUserPath).size(), 1);
    EXPECT_EQ(server.requestsTo(kDeleteUserPath).first().body, QByteArray("{}"));
    EXPECT_FALSE(hasLocalSession());
    EXPECT_TRUE(pills.isEmpty());
    EXPECT_EQ(log.count(QString::fromLatin1(SettingsTexts::failedToDeleteUser)), 0);
}

TEST_F(DangerActionsTest, AFailedAccountDeletionSaysSoAndItsPillTriesAgain) {
    signIn();
    server.failPath(kDeleteUserPath, 500);
    await(DangerActions::deleteAccount(actions(auth.get())));

    EXPECT_EQ(
        log.countStartingWith(QString::fromLatin1(SettingsTexts::failedToDeleteUser), LogLevel::kFailure), 1);
    ASSERT_EQ(pills.size(), 1);
    EXPECT_EQ(pills[0].state, NotificationState::error);
    EXPECT_EQ(pills[0].message, QString(SettingsTexts::accountDeletionFailed));
    ASSERT_TRUE(pills[0].action);
    // Not deleted: the user keeps a session to try again with.
    EXPECT_TRUE(hasLocalSession());

    server.failPath(kDeleteUserPath, 200, "null");
    pills[0].action();
    // Ends with the session dropped here and on the backend.
    test::waitUntil([&] { return server.liveSessionCount() == 0 && !hasLocalSession(); });
    EXPECT_EQ(server.requestsTo(kDeleteUserPath).size(), 2);
    EXPECT_EQ(pills.size(), 1);
    // The retry repeats only the deletion, not the return to onboarding.
    EXPECT_EQ(posted->count(QString::fromLatin1(AppNotificationName::signOut)), 1);
}

TEST_F(DangerActionsTest, WhenTheLocalWipeFailsTheAccountIsNotDeleted) {
    signIn();
    // A database whose folder is a file cannot delete anything.
    const QString blocked = m_folder.filePath(QStringLiteral("blocked"));
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    database = std::make_unique<SQLDatabase>(SQLDatabaseOptions{false, blocked, {}});

    await(DangerActions::deleteAccount(actions(auth.get())));

    EXPECT_TRUE(server.requestsTo(kDeleteUserPath).isEmpty());
    EXPECT_EQ(
        log.countStartingWith(QString::fromLatin1(SettingsTexts::failedToDeleteUser), LogLevel::kFailure), 1);
    EXPECT_EQ(pills.size(), 1);
    EXPECT_TRUE(hasLocalSession());
}

TEST_F(DangerActionsTest, DeleteAllModelsTriesBothKindsAndAResetLogsNothing) {
    // No language model recorded; one transcription model on disk.
    const QString whisper = Utilities::applicationSupportDirectory() + QStringLiteral("/ggml-base.en.bin");
    QFile file(whisper);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    defaults->setValue(SettingsKey::downloadedWhisperModels, QByteArray("[0]"));
    defaults->setValue(SettingsKey::openAIMode, false);

    const DangerActions danger = actions(nullptr);
    danger.deleteAllModels();
    EXPECT_EQ(
        log.countStartingWith(QString::fromLatin1(SettingsTexts::failedToDeleteModels), LogLevel::kFailure),
        1);
    EXPECT_FALSE(QFileInfo::exists(whisper));
    EXPECT_FALSE(defaults->contains(SettingsKey::downloadedWhisperModels));

    log.clear();
    danger.resetDefaults();
    for (const LogRecord& record : log.records())
        EXPECT_GT(record.level, LogLevel::kRecoverable) << record.message.toStdString();
    EXPECT_TRUE(defaults->openAIMode());
}

} // namespace
} // namespace kavro
