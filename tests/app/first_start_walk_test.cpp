// A newcomer's first start, through the real windows (offscreen) from an
// empty home, with nothing written into the settings by the test but the
// model hub's address (a loopback port nobody answers on: a first start
// fetches the transcription model from the hub, in either mode, and its
// failure there is only logged): the
// product page, the sign-in step of a copy with no account service
// ("Continue Without an Account"), the permissions, the tutorial cards
// skipped, the dashboard; a link pasted there is refused with what is
// missing (no key for the hosted service), the hosted service's address (a
// loopback chat-completion peer) and key are entered in the settings'
// Language Model, and the same link then becomes a stored summary. Every
// request of the process must stay on loopback (the test main fails any
// other), so the walk also shows that no other built-in host is reached.

#include "end_to_end_peer.h"

#include "app/content_view.h"
#include "app/kavro_app.h"
#include "app/main_window.h"
#include "foundation/app_notifications.h"
#include "foundation/secret_store.h"
#include "foundation/settings_keys.h"
#include "foundation/user_defaults.h"
#include "foundation/utilities.h"
#include "platform/desktop_picture.h"
#include "platform/fake/fake_accessibility.h"
#include "platform/fake/fake_audio_capture.h"
#include "platform/fake/fake_display_sleep_inhibitor.h"
#include "platform/fake/fake_microphone_use.h"
#include "platform/fake/fake_permission_host.h"
#include "platform/fake/fake_scripting_service.h"
#include "platform/fake/fake_url_opener.h"
#include "platform/fake/fake_workspace.h"
#include "platform/permission.h"
#include "platform/window_compositing.h"
#include "storage/summary.h"
#include "support/test_support.h"
#include "ui/cards/summary_card.h"
#include "ui/dashboard/dashboard_today_view.h"
#include "ui/dashboard/dashboard_view.h"
#include "ui/dashboard/import_queue.h"
#include "ui/dashboard/kavro_logo_buttons.h"
#include "ui/dashboard/paste_link_field.h"
#include "ui/design/styled_button.h"
#include "ui/onboarding/card_onboarding_view.h"
#include "ui/onboarding/onboarding_window.h"
#include "ui/onboarding/permission_row.h"
#include "ui/onboarding/permissions_view.h"
#include "ui/onboarding/product_feature_page.h"
#include "ui/onboarding/sign_in_view.h"
#include "ui/settings/model_setup_section.h"
#include "ui/settings/settings_sheet.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace kavro {
namespace {

constexpr char kApiKey[] = "sk-first-start-0123456789";

// Rows of the summary database, read as another program would.
int storedSummaries(const QString& path) {
    sqlite3* db = nullptr;
    int count = -1;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM summaries", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

class FirstStartWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_previousHome = qgetenv("HOME");
        m_previousKey = qgetenv("KAVRO_OPENAI_API_KEY");
        qunsetenv("KAVRO_OPENAI_API_KEY");
        test::useHome(m_home.path());
    }
    void TearDown() override {
        app.reset();
        test::useHome(QString::fromUtf8(m_previousHome));
        if (!m_previousKey.isEmpty())
            qputenv("KAVRO_OPENAI_API_KEY", m_previousKey);
    }

    // The application as installed: every place its default under the empty
    // home, the keyring a store of its own, no local model server installed.
    void launch() {
        KavroAppOptions options;
        auto keyring = std::make_unique<MemorySecretStore>();
        m_keyring = keyring.get();
        options.secrets = std::move(keyring);
        options.runtimeFolder = m_home.filePath(QStringLiteral("runtime"));
        QDir().mkpath(options.runtimeFolder);
        options.serverOptions.executablePath = m_home.filePath(QStringLiteral("no-llama-server"));
        options.installCrashHandler = false;
        options.installUrlSchemeHandler = false;
        options.isTrayAvailable = [] { return false; };
        app = std::make_unique<KavroApp>(PlatformServices{m_accessibility,
                                                          m_workspace,
                                                          m_scripting,
                                                          {},
                                                          m_urlOpener,
                                                          m_microphoneUse,
                                                          m_audioCapture,
                                                          std::make_shared<FixedDesktopPicture>(std::nullopt),
                                                          m_compositing,
                                                          m_permissionHost,
                                                          m_displaySleep},
                                         std::move(options));
        ASSERT_TRUE(app->launch());
    }

    [[nodiscard]] ContentView& root() const {
        return *qobject_cast<ContentView*>(app->dashboardWindow()->content());
    }

    QTemporaryDir m_home;
    QByteArray m_previousHome;
    QByteArray m_previousKey;
    platform::FakeAccessibility m_accessibility;
    platform::FakeWorkspace m_workspace;
    platform::FakeScriptingService m_scripting;
    FakeUrlOpener m_urlOpener;
    platform::FakeMicrophoneUse m_microphoneUse;
    platform::FakeAudioCapture m_audioCapture;
    FixedWindowCompositing m_compositing{false};
    std::shared_ptr<FakePermissionHost> m_permissionHost = std::make_shared<FakePermissionHost>();
    FakeDisplaySleepInhibitor m_displaySleep;
    MemorySecretStore* m_keyring = nullptr;
    std::unique_ptr<KavroApp> app;
};

TEST_F(FirstStartWalkTest, ANewUserReachesAStoredSummaryFromTheWindowsAlone) {
    test::EndToEndPeer peer(kApiKey);
    peer.releaseSummary();
    m_permissionHost->grantedOnAsk = {
        {Permission::accessibility, true}, {Permission::screen, true}, {Permission::microphone, true}};
    ASSERT_TRUE(QDir(m_home.path()).isEmpty()) << "an empty home";
    {
        UserDefaults hub(UserDefaults::defaultFilePath());
        hub.setValue(SettingsKey::modelHubBaseURL, QStringLiteral("http://127.0.0.1:9"));
        hub.sync();
    }
    launch();
    ASSERT_NE(app->dashboardWindow(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app->dashboardWindow()));

    // The product page.
    auto* onboarding = qobject_cast<OnboardingWindow*>(root().page());
    ASSERT_NE(onboarding, nullptr) << "a first start opens on the onboarding";
    OnboardingView* first = onboarding->onboardingView();
    ASSERT_NE(first, nullptr);
    test::waitUntil([&] { return first->intro().stage() == IntroVideoStage::gone; });
    ASSERT_NE(first->productFeaturePage(), nullptr);
    QTest::mouseClick(first->productFeaturePage()->forwardButton(), Qt::LeftButton);

    // The sign-in step of a copy without an account service.
    test::waitUntil([&] { return first->signInPage() != nullptr; });
    SignInView* signIn = first->signInPage();
    ASSERT_NE(signIn->noAccountNote(), nullptr);
    test::waitUntil([&] { return signIn->noAccountNote()->isVisible(); });
    EXPECT_FALSE(signIn->googleButton()->isVisible());
    QTest::mouseClick(signIn->continueWithoutAccountButton(), Qt::LeftButton);
    EXPECT_TRUE(m_urlOpener.opened.isEmpty()) << "no browser is sent anywhere";

    // The permissions, each granted as the desktop answers.
    test::waitUntil([&] { return first->permissionsPage() != nullptr; });
    PermissionsView* permissions = first->permissionsPage();
    for (const Permission permission : kAllPermissions) {
        PermissionButton* row = permissions->row(permission);
        test::waitUntil([&] { return row->actionButton() != nullptr && row->actionButton()->isVisible(); });
        QTest::mouseClick(row->actionButton(), Qt::LeftButton);
        test::waitUntil([&] { return row->isCompleted(); });
    }
    test::waitUntil([&] { return permissions->continueButton()->isVisible(); });
    QTest::mouseClick(permissions->continueButton(), Qt::LeftButton);

    // The tutorial cards, skipped.
    test::waitUntil([&] { return onboarding->cardOnboardingView() != nullptr; });
    QTest::mouseClick(onboarding->cardOnboardingView()->skipLabel(), Qt::LeftButton);

    // The dashboard.
    test::waitUntil([&] { return qobject_cast<DashboardView*>(root().page()) != nullptr; });
    auto* dashboard = qobject_cast<DashboardView*>(root().page());
    DashboardTodayView& today = dashboard->todayView();
    QList<QString> pills;
    QObject context;
    app->notifications().observe(
        QString::fromLatin1(AppNotificationName::dispatchPillView), &context,
        [&pills](const QVariant& object) { pills.append(object.value<NotificationConfig>().message); });
    const auto pasteLink = [&](const QUrl& link) {
        SCOPED_TRACE("pasting a link");
        QTest::mouseClick(today.sideControls().pasteLinkButton(), Qt::LeftButton);
        test::waitUntil([&] { return today.pasteLinkField().isVisible(); });
        today.pasteLinkField().lineEdit()->selectAll();
        QTest::keyClicks(today.pasteLinkField().lineEdit(), link.toString());
        QTest::mouseClick(today.pasteLinkField().goButton(), Qt::LeftButton);
    };

    // Before a model is set up, a link is refused with what is missing and where to set it.
    QSignalSpy ended(&today.importQueue(), &ImportQueue::itemEnded);
    pasteLink(peer.articleURL());
    {
        SCOPED_TRACE("the link refused");
        test::waitUntil([&] { return !ended.isEmpty(); });
    }
    const QString missing = QStringLiteral(
        "No key is set for the hosted model service. Enter it in Settings, under Language Model.");
    EXPECT_EQ(pills.count(missing), 1) << pills.join(u'|').toStdString();
    EXPECT_EQ(peer.counts().articleDownloads, 0) << "nothing is fetched for a summary no model can write";

    // The settings' Language Model: the hosted service's address and key.
    QTest::mouseClick(&dashboard->settingsButton(), Qt::LeftButton);
    test::waitUntil([&] { return root().settingsSheet() != nullptr && root().settingsSheet()->isVisible(); });
    auto* sheet = qobject_cast<SettingsContainer*>(root().settingsSheet());
    ASSERT_NE(sheet, nullptr);
    auto* setup = qobject_cast<ModelSetupSection*>(sheet->section(SettingsEntry::languageModel));
    ASSERT_NE(setup, nullptr) << "shown outside developer mode";
    EXPECT_FALSE(sheet->developerMode());
    EXPECT_TRUE(setup->hostedChoice().isChecked());
    QTest::keyClicks(&setup->addressField(), peer.apiBaseURL());
    ASSERT_NE(setup->keyField(), nullptr);
    QTest::keyClicks(setup->keyField(), QString::fromLatin1(kApiKey));
    QSignalSpy saved(setup, &ModelSetupSection::saved);
    QTest::mouseClick(&setup->saveButton(), Qt::LeftButton);
    test::waitUntil([&] { return !saved.isEmpty(); });
    EXPECT_TRUE(setup->keyField()->text().isEmpty());
    EXPECT_EQ(test::await(m_keyring->read(QStringLiteral("openai-api-key"))), QString::fromLatin1(kApiKey));
    QTest::mouseClick(&sheet->closeButton(), Qt::LeftButton);
    test::waitUntil(
        [&] { return root().settingsSheet() == nullptr || !root().settingsSheet()->isVisible(); });

    // The same link becomes a stored summary, with its card on the dashboard.
    QList<Summary> imported;
    QObject::connect(&today.importQueue(), &ImportQueue::summaryImported, &context,
                     [&imported](const Summary& summary) { imported.append(summary); });
    pasteLink(peer.articleURL());
    test::waitUntil([&] { return !imported.isEmpty(); }, std::chrono::seconds(60));
    // An imported page keeps its own title; its pieces are what the model wrote.
    EXPECT_EQ(imported.first().title(), test::EndToEndPeer::articleTitle());
    EXPECT_EQ(imported.first().url(), peer.articleURL());
    ASSERT_FALSE(imported.first().content().isEmpty());
    test::waitUntil([&] {
        const QList<SummaryCard*> cards = today.cards();
        return !cards.isEmpty();
    });
    EXPECT_EQ(storedSummaries(Utilities::documentsProductDirectory() + QStringLiteral("/kavro.sqlite")), 1);
    EXPECT_EQ(peer.counts().summaries, 1);
    EXPECT_EQ(peer.counts().unauthorized, 0);

    // The settings file holds no key, and nothing in it was written by the test.
    app->defaults().sync();
    QFile settings(UserDefaults::defaultFilePath());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QByteArray written = settings.readAll();
    EXPECT_FALSE(written.contains(kApiKey));
    EXPECT_TRUE(written.contains(peer.apiBaseURL().toUtf8()));
    EXPECT_FALSE(written.contains(QByteArray(SettingsKey::backendProjectURL.data())));
}

} // namespace
} // namespace kavro
