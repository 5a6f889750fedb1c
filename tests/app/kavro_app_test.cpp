// The composition root with the platform's fakes: what exists after
// construction and launch, the first-run task, the crash window and the
// menu commands.

#include "accessible_names.h"
#include "app/app_texts.h"
#include "app/content_view.h"
#include "app/context_engine.h"
#include "app/kavro_app.h"
#include "app/main_window.h"
#include "app/single_instance.h"
#include "app/window_icon.h"
#include "chat/sample_summary.h"
#include "context/classification_engine.h"
#include "foundation/app_notifications.h"
#include "foundation/feature_flags.h"
#include "foundation/log.h"
#include "foundation/secret_store.h"
#include "foundation/settings_keys.h"
#include "foundation/user_defaults.h"
#include "foundation/utilities.h"
#include "foundation/view_appropriate_error.h"
#include "llm/llm_errors.h"
#include "mediator/iris_manager.h"
#include "mediator/managed_object.h"
#include "meetings/meetings_engine.h"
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
#include "storage/sql_database.h"
#include "summarization/embedding_engine.h"
#include "summarization/summary_engine.h"
#include "support/test_support.h"
#include "support/window_waits.h"
#include "ui/cards/expanded_summary.h"
#include "ui/dashboard/dashboard_view.h"
#include "ui/design/notification_pill.h"
#include "ui/design/styled_button.h"
#include "ui/design/text_style.h"
#include "ui/feedback/bug_reporter_view.h"
#include "ui/iris/error_view.h"
#include "ui/iris/iris_root_view.h"
#include "ui/onboarding/onboarding_stage.h"
#include "ui/onboarding/onboarding_window.h"
#include "ui/settings/settings_sheet.h"
#include "ui/shell/floating_panel.h"
#include "ui/shell/link_previews.h"
#include "ui/shell/panel_manager.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

namespace kavro {
namespace {

class KavroAppTest : public ::testing::Test {
protected:
    // A settings file with `crashedLastTime` as a previous run left it.
    void writeSettings(bool crashHold) {
        UserDefaults defaults(settingsFile());
        defaults.setCrashHold(crashHold);
        defaults.sync();
    }

    // `askAboutOtherInstance` answers the question of a second instance; none: "Cancel This Instance".
    std::unique_ptr<KavroApp>
    makeApp(std::function<AppDelegate::InstanceChoice()> askAboutOtherInstance = {}) {
        {
            // The root view's model checks download to a closed port, never to the real hosts.
            UserDefaults defaults(settingsFile());
            defaults.setValue(SettingsKey::modelHubBaseURL, QStringLiteral("http://127.0.0.1:9"));
            defaults.setValue(SettingsKey::modelStorageBaseURL, QStringLiteral("http://127.0.0.1:9"));
            defaults.sync();
        }
        KavroAppOptions options;
        options.settingsFile = settingsFile();
        options.dataFolder = m_folder.filePath(QStringLiteral("data"));
        options.crashFolder = m_folder.filePath(QStringLiteral("crashes"));
        options.runtimeFolder = m_folder.path();
        options.secrets = std::make_unique<MemorySecretStore>();
        options.installCrashHandler = false;
        options.installUrlSchemeHandler = false;
        options.askAboutOtherInstance = askAboutOtherInstance ? std::move(askAboutOtherInstance) : [] {
            return AppDelegate::InstanceChoice::cancelThisInstance;
        };
        options.isTrayAvailable = [] { return false; };
        return std::make_unique<KavroApp>(
            PlatformServices{m_accessibility,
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
    }

    // The stored onboarding stage of a user who finished it, as a launch reads it.
    void completeOnboarding() {
        UserDefaults defaults(settingsFile());
        defaults.setValue(ViewKey::onboardingStageBeta, 4);
        defaults.sync();
    }

    [[nodiscard]] QString settingsFile() const { return m_folder.filePath(QStringLiteral("settings.json")); }

    QTemporaryDir m_folder;
    platform::FakeAccessibility m_accessibility;
    platform::FakeWorkspace m_workspace;
    platform::FakeScriptingService m_scripting;
    FakeUrlOpener m_urlOpener;
    platform::FakeMicrophoneUse m_microphoneUse;
    platform::FakeAudioCapture m_audioCapture;
    FixedWindowCompositing m_compositing{false};
    std::shared_ptr<FakePermissionHost> m_permissionHost = std::make_shared<FakePermissionHost>();
    FakeDisplaySleepInhibitor m_displaySleep;
};

QList<BugReporterView*> openBugReporters() {
    QList<BugReporterView*> views;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* view = qobject_cast<BugReporterView*>(window); view != nullptr && view->isVisible())
            views.append(view);
    }
    return views;
}

TEST_F(KavroAppTest, CreatesTheEnginesRegisteredInOrderAndInstallsTheFlagProviderFirst) {
    LogCapture log;
    auto app = makeApp();
    EXPECT_FALSE(app->isLaunched());
    EXPECT_EQ(log.countStartingWith(QStringLiteral("Set mediator ")), 0) << "nothing before the launch";
    ASSERT_TRUE(app->launch());

    const auto engines = app->contextMediator().managedObjects();
    ASSERT_EQ(engines.size(), 4);
    const ManagedObject* expected[] = {&app->summaryEngine(), &app->classificationEngine(),
                                       &app->meetingsEngine(), &app->embeddingEngine()};
    for (qsizetype i = 0; i < engines.size(); ++i) {
        EXPECT_EQ(engines[i].get(), expected[i]) << i;
        EXPECT_EQ(engines[i]->mediator(), &app->contextMediator()) << i;
    }
    EXPECT_EQ(log.countStartingWith(QStringLiteral("Set mediator ")), 4);
    EXPECT_NE(app->featureFlags().provider(), nullptr);
}

// Counts the files opened in a folder from its making on, as the kernel
// reports each open (inotify): an open on a worker thread is counted however
// soon it is closed again.
class FolderOpens final {
public:
    explicit FolderOpens(const QString& folder)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (m_fd < 0 ||
            inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN | IN_CREATE) < 0)
            throw std::runtime_error("no inotify watch on the folder");
    }
    ~FolderOpens() { ::close(m_fd); }
    FolderOpens(const FolderOpens&) = delete;
    FolderOpens& operator=(const FolderOpens&) = delete;

    // Files opened or made so far.
    int count() {
        alignas(inotify_event) char buffer[16384];
        for (ssize_t length; (length = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & IN_ISDIR) == 0)
                    ++m_count;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return m_count;
    }

private:
    int m_fd;
    int m_count = 0;
};

// A second start asks before it opens anything: while the question waits it
// has opened no database file and made none (no WAL or SHM file beside the
// first's), and has built no engine; told to end, it never does.
TEST_F(KavroAppTest, ASecondInstanceOpensNoDatabaseBeforeItsQuestionIsAnswered) {
    const QString data = m_folder.filePath(QStringLiteral("data"));
    {
        // The running instance's stores, as it left them on disk.
        auto first = makeApp();
        ASSERT_TRUE(first->launch());
    }
    ASSERT_FALSE(QDir(data).entryList(QDir::Files).isEmpty());
    SingleInstance running(m_folder.path());
    ASSERT_TRUE(running.tryBecomeFirst());

    for (const auto choice :
         {AppDelegate::InstanceChoice::cancelThisInstance, AppDelegate::InstanceChoice::openBoth}) {
        const bool openBoth = choice == AppDelegate::InstanceChoice::openBoth;
        SCOPED_TRACE(openBoth ? "Open Both" : "Cancel This Instance");
        LogCapture log;
        FolderOpens opens(data);
        std::optional<int> opensWhileAsking;
        int enginesWhileAsking = -1;
        auto app = makeApp([&] {
            opensWhileAsking = opens.count();
            enginesWhileAsking = log.countStartingWith(QStringLiteral("Set mediator "));
            return choice;
        });
        EXPECT_EQ(app->launch(), openBoth);
        ASSERT_TRUE(opensWhileAsking.has_value()) << "not asked";
        EXPECT_EQ(*opensWhileAsking, 0);
        EXPECT_EQ(enginesWhileAsking, 0);
        EXPECT_EQ(app->isLaunched(), openBoth);
        // Its stores end (their workers with them) before the count.
        app.reset();
        if (openBoth)
            EXPECT_GT(opens.count(), 0) << "opened beside the first, it opens its stores";
        else
            EXPECT_EQ(opens.count(), 0) << "an instance that ends opens nothing";
    }
}

// A second instance asks what to do before anything of it starts: while the
// question waits, with a meeting going on, it neither watches the microphone
// nor records; told to end, it leaves no recording behind. Opened beside the
// first, it starts then.
TEST_F(KavroAppTest, ASecondInstanceStartsNothingUntilTheQuestionIsAnswered) {
    for (const auto choice :
         {AppDelegate::InstanceChoice::cancelThisInstance, AppDelegate::InstanceChoice::openBoth}) {
        const bool openBoth = choice == AppDelegate::InstanceChoice::openBoth;
        SCOPED_TRACE(openBoth ? "Open Both" : "Cancel This Instance");
        QTemporaryDir home;
        const QByteArray previousHome = qgetenv("HOME");
        test::useHome(home.path());
        const auto meetingFolders = [] {
            return QDir(Utilities::meetingsDirectory()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        };
        SingleInstance running(m_folder.path());
        ASSERT_TRUE(running.tryBecomeFirst());
        m_microphoneUse.setRecordingOwner(QStringLiteral("zoom")); // a meeting is under way
        const int watchesBefore = m_microphoneUse.watchCount();
        const int capturesBefore = m_audioCapture.startCount(platform::AudioSource::microphone);
        std::optional<int> watchesWhileAsking;
        QStringList foldersWhileAsking;
        auto app = makeApp([&] {
            // The alert's own event loop turns while it waits for the answer.
            test::processEventsFor(std::chrono::milliseconds(300));
            watchesWhileAsking = m_microphoneUse.watchCount() - watchesBefore;
            foldersWhileAsking = meetingFolders();
            return choice;
        });
        EXPECT_EQ(app->launch(), openBoth);
        ASSERT_TRUE(watchesWhileAsking.has_value()) << "not asked";
        EXPECT_EQ(*watchesWhileAsking, 0);
        EXPECT_TRUE(foldersWhileAsking.isEmpty()) << foldersWhileAsking.join(u' ').toStdString();
        if (openBoth) {
            // Recording is asked for at once; its captures start on the recording engine's worker.
            test::waitUntil([&] {
                return app->meetingsEngine().isRecording() &&
                       m_audioCapture.startCount(platform::AudioSource::microphone) > capturesBefore;
            });
        } else {
            test::processEventsFor(std::chrono::milliseconds(50));
            EXPECT_EQ(m_microphoneUse.watchCount(), watchesBefore);
            EXPECT_EQ(m_audioCapture.startCount(platform::AudioSource::microphone), capturesBefore);
        }
        EXPECT_EQ(app->isLaunched(), openBoth) << "an instance that ends builds no engine";
        if (app->isLaunched())
            app->meetingsEngine().applicationWillQuit();
        app.reset();
        m_microphoneUse.setRecordingOwner({});
        if (!openBoth) {
            EXPECT_TRUE(meetingFolders().isEmpty()) << meetingFolders().join(u' ').toStdString();
        }
        test::useHome(QString::fromLocal8Bit(previousHome));
    }
}

TEST_F(KavroAppTest, LaunchRunsTheFirstRunTaskOnceAndNoCrashWindowAfterANormalQuit) {
    writeSettings(/*crashHold=*/false);
    auto app = makeApp();
    ASSERT_TRUE(app->launch());

    EXPECT_TRUE(app->hasInitialized());
    EXPECT_TRUE(app->defaults().crashHold());
    EXPECT_FALSE(app->defaults().crashedLastTime());
    EXPECT_TRUE(openBugReporters().isEmpty());
    app->firstRunTask(); // a later showing: nothing is configured again
    EXPECT_TRUE(openBugReporters().isEmpty());
}

// An older version left the summaries readable by other users of the
// machine: the first start of this one closes the data folders to them.
TEST_F(KavroAppTest, DataAnOlderVersionLeftOpenToOthersIsTheUsersAloneAfterAStart) {
    const QString data = m_folder.filePath(QStringLiteral("data"));
    const QString support = Utilities::applicationSupportDirectory();
    ASSERT_TRUE(QDir().mkpath(data));
    const QStringList files{data + QStringLiteral("/kavro.sqlite-wal"),
                            support + QStringLiteral("/chats-old")};
    for (const QString& path : files) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                    QFile::ReadOther));
    }
    ASSERT_TRUE(QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadOther | QFile::ExeOther));
    const auto othersMayRead = [](const QString& path) {
        return (QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther)) != 0;
    };
    LogCapture log;
    auto app = makeApp();
    ASSERT_TRUE(app->launch());
    test::waitUntil([&] {
        return !othersMayRead(data) && !othersMayRead(support) && !othersMayRead(files[0]) &&
               !othersMayRead(files[1]);
    });
    test::waitUntil([&] { return log.countStartingWith(AppTexts::privateFilesTightened) == 1; });
}

TEST_F(KavroAppTest, AfterACrashTheCrashWindowOpensOnceInFrontAndTheFlagIsCleared) {
    writeSettings(/*crashHold=*/true);
    auto app = makeApp();
    ASSERT_TRUE(app->launch());

    test::waitUntil([] { return !openBugReporters().isEmpty(); });
    const QList<BugReporterView*> views = openBugReporters();
    ASSERT_EQ(views.size(), 1);
    EXPECT_TRUE(views.front()->model().crashed());
    // Over the dashboard window that opened with it, and the one the user types into.
    test::waitUntil([&] { return QApplication::activeWindow() == views.front()->window(); });
    EXPECT_NE(app->dashboardWindow(), nullptr);
    EXPECT_FALSE(app->defaults().crashedLastTime());
    EXPECT_TRUE(app->defaults().crashHold());
    app->firstRunTask();
    EXPECT_EQ(openBugReporters().size(), 1);
    views.front()->close();
}

// A window whose root sets no text size reads small, whatever the user
// chose: each window the application opens (the dashboard window's pages,
// the crash window after a crash, the feedback window) starts at the user's
// size and follows a change of it.
TEST_F(KavroAppTest, EveryWindowOpensAtTheUsersTextSizeAndFollowsIt) {
    writeSettings(/*crashHold=*/true);
    {
        UserDefaults defaults(settingsFile());
        defaults.setValue(ViewKey::textSize, rawValue(TextSize::large));
        defaults.sync();
    }
    auto app = makeApp();
    ASSERT_TRUE(app->launch());
    test::waitUntil([] { return !openBugReporters().isEmpty(); });
    app->commands().at(0)->trigger(); // "Send Feedback"
    const QList<BugReporterView*> views = openBugReporters();
    ASSERT_EQ(views.size(), 2);
    MainWindow* dashboard = app->dashboardWindow();
    ASSERT_NE(dashboard, nullptr);
    auto* root = dashboard->findChild<ContentView*>();
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->page(), nullptr);
    const auto sizes = [&] {
        QList<TextSize> shown{textSize(*root->page())};
        for (const BugReporterView* view : views)
            shown.append(textSize(*view));
        return shown;
    };
    EXPECT_EQ(sizes(), QList<TextSize>(3, TextSize::large));

    app->defaults().setValue(ViewKey::textSize, rawValue(TextSize::medium));
    EXPECT_EQ(sizes(), QList<TextSize>(3, TextSize::medium));
    for (BugReporterView* view : views)
        view->close();
}

TEST_F(KavroAppTest, SendFeedbackOpensTheFeedbackWindowAndSettingsFollowsTheOnboardingStage) {
    auto app = makeApp();
    ASSERT_TRUE(app->launch());
    const QList<QAction*> commands = app->commands();
    ASSERT_EQ(commands.size(), 2);
    EXPECT_EQ(commands[0]->text(), AppTexts::sendFeedback);

    commands[0]->trigger();
    commands[0]->trigger(); // brings the same window forward
    const QList<BugReporterView*> views = openBugReporters();
    ASSERT_EQ(views.size(), 1);
    EXPECT_FALSE(views.front()->model().crashed());
    // Nobody placed it: it opens in the middle of the screen's available area, not at its corner.
    const QPoint middle = QGuiApplication::primaryScreen()->availableGeometry().center();
    const QPoint centre = views.front()->window()->geometry().center();
    EXPECT_LE((centre - middle).manhattanLength(), 40) << centre.x() << "," << centre.y();
    views.front()->close();

    QAction* settings = commands[1];
    EXPECT_EQ(settings->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_FALSE(settings->isEnabled());
    app->defaults().setValue(ViewKey::onboardingStageBeta, 4);
    EXPECT_TRUE(settings->isEnabled());
    settings->trigger();
    EXPECT_TRUE(app->settingsVisible());
    settings->trigger();
    EXPECT_FALSE(app->settingsVisible());
}

TEST_F(KavroAppTest, LaunchOpensTheDashboardWindowAndShowsTheIrisPanelOnce) {
    auto app = makeApp();
    ASSERT_TRUE(app->launch());
    MainWindow* window = app->dashboardWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), AppTexts::applicationName);
    EXPECT_EQ(app->appDelegate().mainWindow(), window);
    auto* root = qobject_cast<ContentView*>(window->content());
    ASSERT_NE(root, nullptr);
    // A first launch begins with the onboarding, whose stage the root view follows.
    auto* onboarding = qobject_cast<OnboardingWindow*>(root->page());
    ASSERT_NE(onboarding, nullptr);
    onboarding->stages().advance();
    EXPECT_EQ(root->onboardingStage(), OnboardingStageValue::signIn);

    FloatingPanel* panel = app->panelManager().panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isOpen());
    EXPECT_FALSE(panel->isVisible()) << "the Iris state is none: nothing to show, no window on the desktop";
    EXPECT_NE(qobject_cast<IrisRootView*>(panel->content()), nullptr);
    EXPECT_NE(LinkPreviews::of(*panel->content()), nullptr);

    // A pill posted anywhere shows over the dashboard window.
    app->notifications().dispatchPill(
        NotificationConfig::make(QStringLiteral("Saved"), NotificationState::normal, 5));
    test::waitUntil([&] { return !root->findChildren<NotificationPill*>().isEmpty(); });
}

// The icon theme is read once the dashboard's first frame is out, not before
// (it costs a start as much as a large part of its first window), and a theme
// that draws its own Kavro icon then puts it on the windows already shown.
TEST_F(KavroAppTest, TheIconThemesKavroIconFollowsTheDashboardsFirstFrame) {
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString themeName = QIcon::themeName();
    const QIcon windowIcon = QApplication::windowIcon();
    const auto restore = qScopeGuard([&] {
        QIcon::setThemeSearchPaths(searchPaths);
        QIcon::setThemeName(themeName);
        QApplication::setWindowIcon(windowIcon);
    });
    const QString themes = m_folder.filePath(QStringLiteral("icons"));
    const QString apps = themes + QStringLiteral("/drawn/scalable/apps");
    ASSERT_TRUE(QDir().mkpath(apps));
    test::writeFile(themes + QStringLiteral("/drawn/index.theme"),
                    "[Icon Theme]\nName=drawn\nDirectories=scalable/apps\n\n"
                    "[scalable/apps]\nSize=64\nMinSize=8\nMaxSize=512\nType=Scalable\n");
    ASSERT_TRUE(QFile::copy(QStringLiteral(":/images/kavro.svg"), apps + QStringLiteral("/com.kavro.svg")));
    QIcon::setThemeSearchPaths({themes});
    QIcon::setThemeName(QStringLiteral("drawn"));
    WindowIcon::useShipped();
    ASSERT_TRUE(QApplication::windowIcon().name().isEmpty()) << "the shipped picture is no theme's icon";

    completeOnboarding();
    auto app = makeApp();
    ASSERT_TRUE(app->launch());
    MainWindow* window = app->dashboardWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->windowIcon().name().isEmpty()) << "the theme was read before the first frame";
    test::waitUntil([&] { return window->windowIcon().name() == WindowIcon::kThemeName; });
    EXPECT_EQ(QApplication::windowIcon().name(), WindowIcon::kThemeName);

    // A theme without one leaves the shipped picture on.
    WindowIcon::useShipped();
    QIcon::setThemeName(QStringLiteral("none-such"));
    WindowIcon::preferTheme();
    EXPECT_TRUE(QApplication::windowIcon().name().isEmpty());
    EXPECT_FALSE(QApplication::windowIcon().isNull());
}

TEST_F(KavroAppTest, OpenDashboardBringsTheOpenWindowForwardAndAfterACloseOpensANewOne) {
    auto app = makeApp();
    ASSERT_TRUE(app->launch());
    QPointer<MainWindow> first = app->dashboardWindow();
    FloatingPanel* panel = app->panelManager().panel();

    app->openMainWindow();
    EXPECT_EQ(app->dashboardWindow(), first.data());

    first->close();
    test::waitUntil([&] { return first.isNull(); });
    EXPECT_TRUE(app->appDelegate().isRemovedFromDock());
    app->appDelegate().openKavro(); // "Open Dashboard" of the menu-bar item
    test::waitUntil([&] { return app->dashboardWindow() != nullptr; });
    EXPECT_TRUE(app->dashboardWindow()->isVisible());
    EXPECT_FALSE(app->appDelegate().isRemovedFromDock());
    // The panel is set up once per process.
    EXPECT_EQ(app->panelManager().panel(), panel);
}

TEST_F(KavroAppTest, TheDashboardOpensSummariesAndTheSettingsLieOverItUntilClosed) {
    // Trusted for accessibility: otherwise the root view goes back to the permissions step.
    m_permissionHost->granted[Permission::accessibility] = true;
    completeOnboarding();
    auto app = makeApp();
    ASSERT_TRUE(app->launch());
    auto* root = qobject_cast<ContentView*>(app->dashboardWindow()->content());
    ASSERT_NE(root, nullptr);
    // The dashboard window: its panels, a summary opening in full over them.
    auto* dashboard = qobject_cast<DashboardView*>(root->page());
    ASSERT_NE(dashboard, nullptr);
    dashboard->open(sampleSummary());
    ASSERT_NE(dashboard->expandedSummary(), nullptr);
    EXPECT_TRUE(dashboard->expandedSummary()->isVisible());
    dashboard->toggleSearch();
    ASSERT_NE(dashboard->searchPopup(), nullptr);
    dashboard->searchPopup()->open(sampleSummary()); // the popup asks to open it, then to be dismissed
    test::waitUntil([&] { return dashboard->searchPopup() == nullptr; });
    EXPECT_NE(dashboard->expandedSummary(), nullptr);

    app->commands()[1]->trigger();
    auto* sheet = qobject_cast<SettingsContainer*>(root->settingsSheet());
    ASSERT_NE(sheet, nullptr);
    emit sheet->dismissRequested();
    EXPECT_FALSE(app->settingsVisible());
    EXPECT_EQ(root->settingsSheet(), nullptr);

    // The toolbar's settings button opens the settings and closes them again.
    dashboard->settingsButton().click();
    EXPECT_TRUE(app->settingsVisible());
    EXPECT_NE(root->settingsSheet(), nullptr);
    dashboard->settingsButton().click();
    EXPECT_FALSE(app->settingsVisible());
    // Its bug-report button opens the feedback window.
    ASSERT_NE(dashboard->bugReportButton().button(), nullptr);
    dashboard->bugReportButton().button()->click();
    const auto windows = QApplication::topLevelWidgets();
    EXPECT_TRUE(std::any_of(windows.begin(), windows.end(), [](QWidget* window) {
        return qobject_cast<BugReporterView*>(window) != nullptr && window->isVisible();
    }));
}

// A failure of the Iris panel that the Language Model settings can mend
// (here: no key for the hosted service) offers the way there; it leads to the
// settings over the dashboard, at "Language Model", also once the dashboard
// window was closed.
TEST_F(KavroAppTest, ThePanelsWayToTheModelSettingsOpensThemOverTheDashboard) {
    m_permissionHost->granted[Permission::accessibility] = true;
    completeOnboarding();
    auto app = makeApp();
    ASSERT_TRUE(app->launch());
    FloatingPanel* panel = app->panelManager().panel();
    ASSERT_NE(panel, nullptr);
    for (const bool closedFirst : {false, true}) {
        SCOPED_TRACE(closedFirst ? "the dashboard closed" : "the dashboard open");
        if (closedFirst) {
            QPointer<MainWindow> window = app->dashboardWindow();
            ASSERT_FALSE(window.isNull());
            window->close();
            test::waitUntil([&] { return window.isNull(); });
        }
        test::await(app->irisManager().updateState(IrisViewState::error(ViewAppropriateError(
            ViewAppropriateError::Kind::summaryGenerationFailed,
            std::make_exception_ptr(ModelUnavailableError(ModelUnavailableCase::hostedKeyMissing))))));
        test::waitUntil([&] {
            const auto* error = panel->findChild<ErrorView*>();
            return error != nullptr && error->settingsButton()->isVisibleTo(panel);
        });
        panel->findChild<ErrorView*>()->settingsButton()->click();

        test::waitUntil(
            [&] { return app->dashboardWindow() != nullptr && app->dashboardWindow()->isVisible(); });
        auto* root = qobject_cast<ContentView*>(app->dashboardWindow()->content());
        ASSERT_NE(root, nullptr);
        test::waitUntil(
            [&] { return root->settingsSheet() != nullptr && root->settingsSheet()->isVisible(); });
        EXPECT_TRUE(app->settingsVisible());
        auto* sheet = qobject_cast<SettingsContainer*>(root->settingsSheet());
        ASSERT_NE(sheet, nullptr);
        const QWidget* setup = sheet->section(SettingsEntry::languageModel);
        ASSERT_NE(setup, nullptr);
        const QWidget& viewport = *sheet->scrollContent().parentWidget();
        EXPECT_TRUE(viewport.rect().contains(setup->mapTo(&viewport, QPoint()))) << "shown at its top";

        emit sheet->dismissRequested();
        test::await(app->irisManager().resetState());
    }
}

TEST_F(KavroAppTest, EndingTheApplicationClosesEveryWindowBeforeTheServicesTheyUse) {
    m_permissionHost->granted[Permission::accessibility] = true;
    completeOnboarding();
    auto app = makeApp();
    ASSERT_TRUE(app->launch());
    app->commands()[0]->trigger(); // "Send Feedback"
    app->commands()[1]->trigger(); // "Settings…" over the dashboard
    auto* root = qobject_cast<ContentView*>(app->dashboardWindow()->content());
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(openBugReporters().size(), 1);
    const QList<QPointer<QWidget>> windows = {app->dashboardWindow(), root->settingsSheet(),
                                              app->panelManager().panel(), openBugReporters().front()};

    // Each window, as it goes, still finds the settings and the notifications it works with.
    QPointer<UserDefaults> defaults = &app->defaults();
    QPointer<AppNotifications> notifications = &app->notifications();
    int endedWithServices = 0;
    for (const QPointer<QWidget>& window : windows) {
        ASSERT_NE(window, nullptr);
        QObject::connect(window, &QObject::destroyed, [&] {
            if (!defaults.isNull() && !notifications.isNull())
                ++endedWithServices;
        });
    }
    app.reset();
    for (const QPointer<QWidget>& window : windows)
        EXPECT_TRUE(window.isNull());
    EXPECT_EQ(endedWithServices, windows.size());
    EXPECT_TRUE(defaults.isNull());
}

// Fails with the list of the buttons under a window a screen reader cannot name by their action.
#define EXPECT_NAMED(window)                                                                                 \
    do {                                                                                                     \
        const QStringList unnamed = test::buttonsNotNamedByTheirAction(window);                              \
        EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QStringLiteral("; ")).toStdString();                  \
    } while (false)

// Makes `window` the active one, as a click on it does.
void activate(QWidget& window) {
    window.show();
    window.raise();
    window.activateWindow();
    ASSERT_TRUE(kavro::test::waitForActive(&window));
}

// What the tray's menu shows is what its keys do, in Kavro's windows: Ctrl+O
// opens the dashboard, Ctrl+Q quits; Ctrl+, shows and hides the settings over
// the dashboard; a click on the tray icon opens the dashboard; the feedback
// window closes on Ctrl+W and on Escape.
TEST_F(KavroAppTest, TheShortcutsTheMenusShowActInKavrosWindows) {
    m_permissionHost->granted[Permission::accessibility] = true;
    completeOnboarding();
    auto app = makeApp();
    ASSERT_TRUE(app->launch());
    int opens = 0;
    app->notifications().observe(QString::fromLatin1(AppNotificationName::openMainWindow),
                                 &app->notifications(), [&opens](const QVariant&) { ++opens; });
    const QList<QAction*> menu = app->appDelegate().kavroMenu().actions();
    ASSERT_EQ(menu.size(), 3);
    QSignalSpy quits(menu[2], &QAction::triggered);

    MainWindow& dashboard = *app->dashboardWindow();
    activate(dashboard);
    QTest::keyClick(&dashboard, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_TRUE(app->settingsVisible());
    QTest::keyClick(&dashboard, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_FALSE(app->settingsVisible());
    QTest::keyClick(&dashboard, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(opens, 1);
    QTest::keyClick(&dashboard, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits.count(), 1);

    // The tray icon (there is one, hidden where the desktop has no tray): a left click opens the dashboard.
    QSystemTrayIcon* tray = app->appDelegate().menubarExtra();
    ASSERT_NE(tray, nullptr);
    emit tray->activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(opens, 2);
    emit tray->activated(QSystemTrayIcon::Context); // the other button shows the menu only
    EXPECT_EQ(opens, 2);

    for (const auto& [key, modifiers] : {std::pair{Qt::Key_W, Qt::KeyboardModifiers(Qt::ControlModifier)},
                                         std::pair{Qt::Key_Escape, Qt::KeyboardModifiers()}}) {
        app->commands()[0]->trigger(); // "Send Feedback"
        ASSERT_EQ(openBugReporters().size(), 1);
        QPointer<BugReporterView> feedback = openBugReporters().front();
        activate(*feedback);
        QTest::keyClick(feedback->descriptionEditor(), Qt::Key_O, Qt::ControlModifier);
        EXPECT_EQ(opens, 3) << "the tray's shortcuts act in the feedback window too";
        opens = 2;
        activate(*feedback); // the dashboard came to the front
        // While the user types the description.
        feedback->descriptionEditor()->setFocus();
        QTest::keyClick(feedback->descriptionEditor(), key, modifiers);
        test::waitUntil([&] { return feedback.isNull(); }); // closed, and gone
    }
}

// Every button a screen reader reaches in Kavro's windows is announced by what
// it does, never by a symbol's name ("arrow.right", "paperplane") or by
// nothing: the onboarding's steps, the dashboard with a summary and its chat
// open, the search popup, the settings and the feedback window.
TEST_F(KavroAppTest, EveryIconButtonIsNamedByItsAction) {
    m_permissionHost->granted[Permission::accessibility] = true;
    auto app = makeApp();
    ASSERT_TRUE(app->launch());
    auto* root = qobject_cast<ContentView*>(app->dashboardWindow()->content());
    ASSERT_NE(root, nullptr);
    auto* onboarding = qobject_cast<OnboardingWindow*>(root->page());
    ASSERT_NE(onboarding, nullptr);
    for (int stage = 0; stage < 3; ++stage) {
        SCOPED_TRACE(stage);
        EXPECT_NAMED(*app->dashboardWindow());
        onboarding->stages().advance();
        QApplication::processEvents();
    }
    // The tutorial cards.
    EXPECT_NAMED(*app->dashboardWindow());

    app->defaults().setValue(ViewKey::onboardingStageBeta, 4);
    app.reset();
    app = makeApp();
    ASSERT_TRUE(app->launch());
    root = qobject_cast<ContentView*>(app->dashboardWindow()->content());
    auto* dashboard = qobject_cast<DashboardView*>(root->page());
    ASSERT_NE(dashboard, nullptr);
    EXPECT_NAMED(*app->dashboardWindow());
    dashboard->open(sampleSummary());
    ASSERT_NE(dashboard->expandedSummary(), nullptr);
    dashboard->expandedSummary()->chatButton().click();
    test::waitUntil([&] { return dashboard->expandedSummary()->chatView() != nullptr; });
    EXPECT_NAMED(*app->dashboardWindow());
    dashboard->toggleSearch();
    ASSERT_NE(dashboard->searchPopup(), nullptr);
    EXPECT_NAMED(*dashboard->searchPopup());
    dashboard->toggleSearch();
    app->commands()[1]->trigger(); // "Settings…"
    ASSERT_NE(root->settingsSheet(), nullptr);
    EXPECT_NAMED(*root->settingsSheet());
    app->commands()[0]->trigger(); // "Send Feedback"
    ASSERT_EQ(openBugReporters().size(), 1);
    EXPECT_NAMED(*openBugReporters().front());
    EXPECT_NAMED(*app->panelManager().panel());
}

} // namespace
} // namespace kavro
