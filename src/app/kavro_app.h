#pragma once

// The composition root: the one object that creates the application's
// stores, clients, engines, the engine mediator and the application delegate,
// in a fixed order, and hands each its collaborators. Nothing else creates
// them and nothing reaches them through a global; main() creates the one
// KavroApp, after QApplication, with the platform's implementations.
//
//   KavroApp app(platform, {});
//   if (!app.launch()) return 0;          // another instance took the request
//   return QApplication::exec();
//
// Creation order: notifications and settings; clock, machine, secrets; the
// local model server's handler; the backend client with the feature-flag
// provider installed (before any window content exists); sign-in and bug
// reports; analytics, permissions, link previews and the retrieval provider;
// the Iris manager; the screen-reading side (workspace monitor,
// accessibility client); the summary database and the vector store; the
// engines; the mediator registering them; the delegate. Destruction runs the
// other way.
//
// Windows: the floating Iris panel (placed by the first-run task), the
// bug-report windows ("Send Feedback" and, after a crash, the crash variant).
// The first-run task runs once the launch has completed.
//
// Main thread only.

#include "app/app_delegate.h"
#include "foundation/secret_store.h"
#include "llm/server_process_handler.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;

#include <functional>
#include <memory>
#include <vector>

class QAction;

namespace kavro {

class AccessibilityClient;
class ContentView;
class MainWindow;
class ModelManager;
class NotificationResponder;
class SettingsPermissionAccess;
class AnalyticsClient;
class LinkPreviews;
class OpenGraphCache;
class PanelManager;
class Permissions;
class RAGProvider;
class RetrievalProviderSlot;
class AppearanceManager;
class DesktopPicture;
class DisplaySleepInhibitor;
class PermissionHost;
class WindowCompositing;
class EmbeddingEngine;
class MeetingsEngine;
class AppNotifications;
class AuthenticationClient;
class BugReporterClient;
class BugReporterView;
class ClassificationEngine;
class Clock;
class ContextEngine;
class DomainExtractor;
class FeatureFlags;
class IrisManager;
class SQLDatabase;
class ServiceKeyCache;
class SignInCallbackServer;
class SingleInstance;
class StandardLanguageModelFactory;
class SummaryEngine;
class SupabaseClient;
class SystemInformation;
class UrlOpener;
class UserDefaults;
class VectorDB;
class WorkspaceMonitor;

namespace platform {
class Accessibility;
class AudioCapture;
class MicrophoneUse;
class PageReader;
class ScriptingService;
class Workspace;
} // namespace platform

// The host facilities the application reads the screen and opens addresses
// with: the Linux desktop's in the application, fakes in tests.
struct PlatformServices {
    platform::Accessibility& accessibility;
    platform::Workspace& workspace;
    platform::ScriptingService& scripting;
    std::vector<std::shared_ptr<const platform::PageReader>> pageReaders;
    UrlOpener& urlOpener;
    platform::MicrophoneUse& microphoneUse;
    platform::AudioCapture& audioCapture;
    std::shared_ptr<DesktopPicture> desktopPicture;
    // Whether translucent windows are composited (the floating panel's look).
    const WindowCompositing& compositing;
    // What the desktop answers for the privacy permissions.
    std::shared_ptr<PermissionHost> permissionHost;
    // Keeps the display awake during model downloads.
    DisplaySleepInhibitor& displaySleep;
};

// Where the application keeps its state; every default is the real place.
struct KavroAppOptions {
    // The settings file; empty: UserDefaults::defaultFilePath().
    QString settingsFile;
    // The summary database's and vector store's folder; empty: Documents/Kavro.
    QString dataFolder;
    // Crash reports; empty: Utilities::diagnosticReportsDirectory().
    QString crashFolder;
    // The single-instance lock's and the local sockets' folder; empty: the user's runtime folder.
    QString runtimeFolder;
    // Secrets; none: the desktop keyring, else the user's secrets file.
    std::unique_ptr<SecretStore> secrets;
    // The local model server.
    ServerProcessOptions serverOptions;
    // Whether the fatal-signal handler writes crash reports (one per process).
    bool installCrashHandler = true;
    // Whether the desktop is told to hand "kavro:" addresses to Kavro (through
    // the installed desktop entry, or one of our own for a build run in place).
    bool installUrlSchemeHandler = true;
    // The alert about another running instance; none: a modal message box.
    std::function<AppDelegate::InstanceChoice()> askAboutOtherInstance;
    // Whether the desktop shows tray icons; none: the platform's answer.
    std::function<bool()> isTrayAvailable;
};

class KavroApp final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KavroApp)

public:
    // `platform`'s facilities must outlive the application.
    KavroApp(PlatformServices platform, KavroAppOptions options, QObject* parent = nullptr);
    ~KavroApp() override;

    // The delegate's launch: the single-instance check (false: this instance
    // is to end, its request handed over), the "kavro:" address handler and
    // its callback server (first instance only), the launch steps, then the
    // first-run task.
    [[nodiscard]] bool launch();

    // Where the running instance takes "kavro:" addresses.
    [[nodiscard]] static QString signInSocketPath(const QString& runtimeFolder);

    // Once per process: hands the database to the engines, opens the crash
    // window when the last run crashed; later calls only tell the delegate
    // that the dashboard appeared.
    void firstRunTask();
    // "notification_open_main_window": brings the dashboard to the front, or
    // opens a new dashboard window when the last one was closed.
    void openMainWindow();
    // A new dashboard window, shown; its showing runs the first-run task.
    MainWindow* openDashboardWindow();
    // The dashboard window opened last; null once it is closed.
    [[nodiscard]] MainWindow* dashboardWindow() const;
    // Opens (or brings forward) a bug-report window; `crashed` is the crash variant.
    BugReporterView* openBugReporter(bool crashed);

    // The dashboard window's menu commands ("Send Feedback", "Settings…").
    [[nodiscard]] QList<QAction*> commands() const;
    [[nodiscard]] bool settingsVisible() const { return m_settingsVisible; }

    // What the application holds, for the windows that plug in and for tests.
    [[nodiscard]] AppNotifications& notifications() const { return *m_notifications; }
    [[nodiscard]] UserDefaults& defaults() const { return *m_defaults; }
    [[nodiscard]] FeatureFlags& featureFlags() const { return *m_featureFlags; }
    [[nodiscard]] SQLDatabase& sharedDatabase() const { return *m_sharedDatabase; }
    [[nodiscard]] VectorDB& vectorDB() const { return *m_vectorDB; }
    [[nodiscard]] IrisManager& irisManager() const { return *m_irisManager; }
    [[nodiscard]] SummaryEngine& summaryEngine() const { return *m_summaryEngine; }
    [[nodiscard]] ClassificationEngine& classificationEngine() const { return *m_classificationEngine; }
    [[nodiscard]] MeetingsEngine& meetingsEngine() const { return *m_meetingsEngine; }
    [[nodiscard]] EmbeddingEngine& embeddingEngine() const { return *m_embeddingEngine; }
    [[nodiscard]] AppearanceManager& appearance() const { return *m_appearance; }
    [[nodiscard]] ContextEngine& contextMediator() const { return *m_contextMediator; }
    [[nodiscard]] ServerProcessHandler& serverProcessHandler() const { return *m_serverProcessHandler; }
    [[nodiscard]] AppDelegate& appDelegate() const { return *m_appDelegate; }
    [[nodiscard]] Permissions& permissions() const { return *m_permissions; }
    [[nodiscard]] AnalyticsClient& analytics() const { return *m_analytics; }
    [[nodiscard]] LinkPreviews& linkPreviews() const { return *m_linkPreviews; }
    [[nodiscard]] RetrievalProviderSlot& retrievalProviders() const { return *m_retrievalProviders; }
    [[nodiscard]] AuthenticationClient& authentication() const { return *m_authentication; }
    // The floating panel's placement; its panel exists once the first-run task ran.
    [[nodiscard]] PanelManager& panelManager() const { return *m_panelManager; }
    [[nodiscard]] bool hasInitialized() const { return m_hasInitialized; }

signals:
    void settingsVisibleChanged(bool visible);

private:
    [[nodiscard]] std::shared_ptr<StandardLanguageModelFactory> makeLanguageModelFactory() const;
    // The floating panel with the Iris view, handed to the panel manager.
    void setUpPanel();
    [[nodiscard]] ContentView* makeContentView(QWidget* parent);
    // The onboarding's steps and tutorial cards, following the root view's stage.
    [[nodiscard]] std::unique_ptr<QWidget> makeOnboarding(ContentView& root);
    // The retrieval provider of a signed-in customer.
    [[nodiscard]] std::shared_ptr<RAGProvider> makeRetrievalProvider(const QString& customerID) const;
    // The summaries panel, a summary opening in full over it.
    [[nodiscard]] std::unique_ptr<QWidget> makeDashboard();
    // The settings sheet over `dashboard`; `dismiss` hides it.
    QWidget* makeSettings(QWidget& dashboard, ModelManager& languageModels, std::function<void()> dismiss);
    [[nodiscard]] static QCoro::Task<QString> currentUserID(AuthenticationClient* authentication);
    void startSignInCallbacks();
    void setSettingsVisible(bool visible);

    PlatformServices m_platform;
    QString m_crashFolder;
    QString m_runtimeFolder;
    bool m_installCrashHandler;
    bool m_installUrlSchemeHandler;

    std::unique_ptr<AppNotifications> m_notifications;
    // The queue of pills the dashboard window shows.
    std::unique_ptr<NotificationResponder> m_pills;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<Clock> m_clock;
    std::unique_ptr<SystemInformation> m_system;
    std::unique_ptr<SecretStore> m_secrets;
    std::shared_ptr<ServiceKeyCache> m_openAIKey;
    std::unique_ptr<ServerProcessHandler> m_serverProcessHandler;
    std::unique_ptr<SupabaseClient> m_backend;
    std::unique_ptr<FeatureFlags> m_featureFlags;
    std::unique_ptr<AuthenticationClient> m_authentication;
    std::unique_ptr<SignInCallbackServer> m_signInCallbacks;
    std::unique_ptr<BugReporterClient> m_bugReporter;
    std::unique_ptr<IrisManager> m_irisManager;
    std::unique_ptr<DomainExtractor> m_domainExtractor;
    std::unique_ptr<WorkspaceMonitor> m_workspaceMonitor;
    std::unique_ptr<AccessibilityClient> m_accessibilityClient;
    std::unique_ptr<SQLDatabase> m_sharedDatabase;
    std::unique_ptr<VectorDB> m_vectorDB;
    std::shared_ptr<SummaryEngine> m_summaryEngine;
    std::shared_ptr<ClassificationEngine> m_classificationEngine;
    std::shared_ptr<MeetingsEngine> m_meetingsEngine;
    std::shared_ptr<EmbeddingEngine> m_embeddingEngine;
    std::unique_ptr<ContextEngine> m_contextMediator;
    std::unique_ptr<SingleInstance> m_singleInstance;
    std::unique_ptr<AppDelegate> m_appDelegate;

    // The desktop colour, the text size and the themes; also the summary engine's theme provider.
    std::shared_ptr<AppearanceManager> m_appearance;
    std::unique_ptr<Permissions> m_permissions;
    std::unique_ptr<SettingsPermissionAccess> m_settingsPermissions;
    std::shared_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<AnalyticsClient> m_analytics;
    std::unique_ptr<OpenGraphCache> m_openGraphCache;
    std::unique_ptr<LinkPreviews> m_linkPreviews;
    std::unique_ptr<RetrievalProviderSlot> m_retrievalProviders;
    // Places the floating Iris panel and keeps it where it belongs.
    std::unique_ptr<PanelManager> m_panelManager;

    QPointer<MainWindow> m_dashboardWindow;
    QPointer<BugReporterView> m_bugReporterWindow;
    QPointer<BugReporterView> m_crashReporterWindow;
    std::unique_ptr<QAction> m_sendFeedback;
    std::unique_ptr<QAction> m_settings;
    bool m_settingsVisible = false;
    bool m_hasInitialized = false;
};

} // namespace kavro
