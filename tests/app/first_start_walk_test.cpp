// A newcomer's first start, through the real windows (offscreen) from an
// empty home, with nothing written into the settings by the test but the
// model hub's address (a loopback port nobody answers on: a first start
// fetches the transcription model from the hub, in either mode, and its
// failure there shows no pill; the settings say it): the
// product page, the sign-in step of a copy with no account service
// ("Continue Without an Account"), the permissions on a desktop without a
// sound server ("Continue" there whenever a row says the user can go on),
// the tutorial cards skipped, the dashboard, where the Today panel says
// that summaries need a model, with a button to the settings' Language
// Model; a link pasted there is refused, the notice saying what is missing
// (no key for the hosted service) and no pill repeating it, the button opens
// the settings on the Language Model (first, its key field ready for typing;
// automatic recording shown off, as
// the meetings engine takes it), the hosted service's address (a loopback
// chat-completion peer) and key are entered there, the notice goes, and the
// same link then becomes a stored summary. Every request of the process
// must stay on loopback (the test main fails any other), so the walk also
// shows that no other built-in host is reached.

#include "end_to_end_peer.h"

#include "app/content_view.h"
#include "app/kavro_app.h"
#include "app/main_window.h"
#include "foundation/app_notifications.h"
#include "foundation/secret_store.h"
#include "foundation/settings_keys.h"
#include "foundation/user_defaults.h"
#include "foundation/utilities.h"
#include "meetings/whisper_recognizer.h"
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
#include "support/window_waits.h"
#include "ui/cards/summary_card.h"
#include "ui/dashboard/dashboard_today_view.h"
#include "ui/dashboard/dashboard_view.h"
#include "ui/dashboard/import_queue.h"
#include "ui/dashboard/kavro_logo_buttons.h"
#include "ui/dashboard/paste_link_field.h"
#include "ui/design/checkboxes.h"
#include "ui/design/styled_button.h"
#include "ui/onboarding/card_onboarding_view.h"
#include "ui/onboarding/onboarding_window.h"
#include "ui/onboarding/permission_row.h"
#include "ui/onboarding/permissions_view.h"
#include "ui/onboarding/product_feature_page.h"
#include "ui/onboarding/sign_in_view.h"
#include "ui/settings/model_setup_section.h"
#include "ui/settings/options_section.h"
#include "ui/settings/settings_sheet.h"
#include "ui/settings/transcription_section.h"

#include <QDir>
#include <QFile>
#include <QLabel>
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

// The visible button of `page` that reads `text`; none when there is none.
QAbstractButton* shownButton(const QWidget& page, const QString& text) {
    for (QAbstractButton* button : page.findChildren<QAbstractButton*>())
        if (button->text() == text && button->isVisibleTo(page.window()) && button->isVisible())
            return button;
    return nullptr;
}

TEST_F(FirstStartWalkTest, ANewUserReachesAStoredSummaryFromTheWindowsAlone) {
    test::EndToEndPeer peer(kApiKey);
    peer.releaseSummary();
    m_permissionHost->grantedOnAsk = {{Permission::accessibility, true}};
    // A desktop without a sound server, as a fresh virtual machine often is.
    m_permissionHost->obstacles = {{Permission::screen, PermissionObstacle::noSoundServer},
                                   {Permission::microphone, PermissionObstacle::noSoundServer}};
    ASSERT_TRUE(QDir(m_home.path()).isEmpty()) << "an empty home";
    {
        UserDefaults hub(UserDefaults::defaultFilePath());
        hub.setValue(SettingsKey::modelHubBaseURL, QStringLiteral("http://127.0.0.1:9"));
        hub.sync();
    }
    launch();
    ASSERT_NE(app->dashboardWindow(), nullptr);
    ASSERT_TRUE(kavro::test::waitForExposed(app->dashboardWindow()));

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

    // The permissions: accessibility granted as the desktop answers; the
    // two of the sound server say why they cannot be had. Whenever a row
    // says the user can go on, "Continue" is there to go on with.
    test::waitUntil([&] { return first->permissionsPage() != nullptr; });
    PermissionsView* permissions = first->permissionsPage();
    const auto continueWhenRowsSaySo = [&] {
        SCOPED_TRACE("the rows and the button agree");
        for (const Permission permission : kAllPermissions) {
            const QString note = permissions->row(permission)->note();
            if (note.contains(QStringLiteral("You can continue"))) {
                EXPECT_TRUE(permissions->continueButton()->isVisible()) << note.toStdString();
            }
        }
    };
    PermissionButton* accessibility = permissions->row(Permission::accessibility);
    test::waitUntil([&] {
        return !permissions->row(Permission::microphone)->note().isEmpty() &&
               accessibility->actionButton() != nullptr && accessibility->actionButton()->isVisible();
    });
    continueWhenRowsSaySo();
    QTest::mouseClick(accessibility->actionButton(), Qt::LeftButton);
    test::waitUntil([&] { return accessibility->isCompleted(); });
    continueWhenRowsSaySo();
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

    // Until a model can answer, the panel says so, with the way to set one up.
    const QString missing = QStringLiteral(
        "No key is set for the hosted model service. Enter it in Settings, under Language Model.");
    const QString openModelSettings = QStringLiteral("Open Language Model Settings");
    {
        SCOPED_TRACE("the Today panel's notice");
        test::waitUntil([&] { return shownButton(today, openModelSettings) != nullptr; });
        QStringList texts;
        for (const QLabel* label : today.findChildren<QLabel*>())
            if (label->isVisible())
                texts.append(label->text());
        EXPECT_TRUE(texts.contains(missing)) << texts.join(u'|').toStdString();
    }

    // Before a model is set up, a link is refused; the notice says what is
    // missing and where to set it, and no pill says it again over it.
    QSignalSpy ended(&today.importQueue(), &ImportQueue::itemEnded);
    pasteLink(peer.articleURL());
    {
        SCOPED_TRACE("the link refused");
        test::waitUntil([&] { return !ended.isEmpty(); });
    }
    EXPECT_EQ(pills.count(missing), 0) << pills.join(u'|').toStdString();
    EXPECT_EQ(peer.counts().articleDownloads, 0) << "nothing is fetched for a summary no model can write";

    // The notice's button: the settings, on the Language Model, first for a
    // user without a model, its key field ready for the key.
    ASSERT_NE(shownButton(today, openModelSettings), nullptr);
    QTest::mouseClick(shownButton(today, openModelSettings), Qt::LeftButton);
    test::waitUntil([&] { return root().settingsSheet() != nullptr && root().settingsSheet()->isVisible(); });
    auto* sheet = qobject_cast<SettingsContainer*>(root().settingsSheet());
    ASSERT_NE(sheet, nullptr);
    auto* setup = qobject_cast<ModelSetupSection*>(sheet->section(SettingsEntry::languageModel));
    ASSERT_NE(setup, nullptr) << "shown outside developer mode";
    EXPECT_FALSE(sheet->developerMode());
    ASSERT_GE(sheet->shownEntries().size(), 2U);
    EXPECT_EQ(sheet->shownEntries().at(1), SettingsEntry::languageModel) << "first, under the title";
    {
        const QWidget& viewport = *sheet->scrollContent().parentWidget();
        const QRect shown(setup->mapTo(&viewport, QPoint()), setup->size());
        EXPECT_TRUE(viewport.rect().contains(shown.topLeft())) << "its top is in view";
    }
    EXPECT_TRUE(setup->hostedChoice().isChecked());
    ASSERT_NE(setup->keyField(), nullptr);
    EXPECT_EQ(setup->window()->focusWidget(), setup->keyField()) << "ready for the key";
    // Automatic recording is shown off, as the meetings engine takes a value never set.
    auto* options = qobject_cast<OptionsSection*>(sheet->section(SettingsEntry::options));
    ASSERT_NE(options, nullptr);
    EXPECT_FALSE(options->automaticRecordingCheckbox().isSelected());
    // The first start's own try at the transcription model found nobody at
    // the hub: the settings say that Kavro tried, and that nothing is left to continue.
    if (whisperUnavailableReason().isEmpty()) {
        SCOPED_TRACE("the transcription model's first try");
        auto* transcription =
            qobject_cast<TranscriptionSection*>(sheet->section(SettingsEntry::transcription));
        ASSERT_NE(transcription, nullptr);
        test::waitUntil([&] { return transcription->state().contains(QStringLiteral("by itself")); });
        EXPECT_TRUE(transcription->state().endsWith(QStringLiteral(
            "Kavro tried to download it by itself and failed: Connection refused. Download starts it anew.")))
            << transcription->state().toStdString();
    }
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
    {
        SCOPED_TRACE("the notice goes once a model can answer");
        test::waitUntil([&] { return shownButton(today, openModelSettings) == nullptr; });
    }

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
