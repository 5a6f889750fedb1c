#include "app/kavro_app.h"

#include "app/app_texts.h"
#include "app/content_view.h"
#include "app/context_engine.h"
#include "app/crash_handler.h"
#include "app/main_window.h"
#include "app/settings_permission_access.h"
#include "app/single_instance.h"
#include "backend/analytics_client.h"
#include "backend/authentication_client.h"
#include "backend/backend_texts.h"
#include "backend/bug_reporter_client.h"
#include "backend/build_info.h"
#include "backend/sign_in_callback_server.h"
#include "backend/supabase_client.h"
#include "backend/supabase_feature_flag_provider.h"
#include "chat/retrieval_provider.h"
#include "chat/retrieval_provider_carbon.h"
#include "chat/sample_summary.h"
#include "context/accessibility_client.h"
#include "context/classification_engine.h"
#include "context/domain_extractor.h"
#include "context/workspace_monitor.h"
#include "foundation/app_notifications.h"
#include "foundation/clock.h"
#include "foundation/feature_flags.h"
#include "foundation/log.h"
#include "foundation/secret_store.h"
#include "foundation/service_keys.h"
#include "foundation/settings_keys.h"
#include "foundation/system_specs.h"
#include "foundation/user_defaults.h"
#include "foundation/utilities.h"
#include "llm/hosted_chat_client.h"
#include "llm/standard_language_model_factory.h"
#include "mediator/iris_manager.h"
#include "meetings/meetings_engine.h"
#include "platform/linux/secret_service_store.h"
#include "platform/linux/url_scheme_handler.h"
#include "platform/permission.h"
#include "platform/url_opener.h"
#include "storage/sql_database.h"
#include "storage/vector_db.h"
#include "summarization/content_downloader.h"
#include "summarization/downloader_content_source.h"
#include "summarization/embedding_engine.h"
#include "summarization/open_graph_cache.h"
#include "summarization/summary_engine.h"
#include "summarization/summary_temp_url_processor.h"
#include "ui/cards/summary_card.h"
#include "ui/dashboard/dashboard_view.h"
#include "ui/feedback/bug_reporter_view.h"
#include "ui/iris/iris_environment.h"
#include "ui/iris/iris_root_view.h"
#include "ui/onboarding/onboarding_stage.h"
#include "ui/onboarding/onboarding_window.h"
#include "ui/settings/settings_sheet.h"
#include "ui/shell/analytics_events.h"
#include "ui/shell/appearance_manager.h"
#include "ui/shell/floating_panel.h"
#include "ui/shell/layout_constants.h"
#include "ui/shell/link_previews.h"
#include "ui/shell/notification_responder.h"
#include "ui/shell/notification_responder_overlay.h"
#include "ui/shell/panel_manager.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QJsonObject>
#include <QKeySequence>
#include <QMessageBox>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

namespace kavro {

namespace {

// The onboarding stage after which the dashboard (and its settings) is shown.
constexpr qint64 kOnboardingCompleted = 4;
// Points between the window's top and the newest pill.
constexpr int kPillPadding = 10;

AppDelegate::InstanceChoice askWithAlert() {
    QMessageBox alert;
    alert.setIcon(QMessageBox::Warning);
    alert.setWindowTitle(AppTexts::applicationName);
    alert.setText(AppTexts::instanceAlertMessage);
    QPushButton* cancel = alert.addButton(AppTexts::cancelThisInstance, QMessageBox::RejectRole);
    QPushButton* openBoth = alert.addButton(AppTexts::openBoth, QMessageBox::AcceptRole);
    alert.setDefaultButton(cancel);
    alert.setEscapeButton(cancel);
    alert.exec();
    // Closed without an answer (or a quit signal ended the alert): the safe choice.
    return alert.clickedButton() == static_cast<QAbstractButton*>(openBoth)
               ? AppDelegate::InstanceChoice::openBoth
               : AppDelegate::InstanceChoice::cancelThisInstance;
}

QString orDefault(const QString& value, const std::function<QString()>& fallback) {
    return value.isEmpty() ? fallback() : value;
}

} // namespace

KavroApp::KavroApp(PlatformServices platform, KavroAppOptions options, QObject* parent)
    : QObject(parent)
    , m_platform(std::move(platform))
    , m_crashFolder(orDefault(options.crashFolder, [] { return Utilities::diagnosticReportsDirectory(); }))
    , m_runtimeFolder(orDefault(options.runtimeFolder, [] { return SingleInstance::defaultRuntimeFolder(); }))
    , m_installCrashHandler(options.installCrashHandler)
    , m_installUrlSchemeHandler(options.installUrlSchemeHandler) {
    m_notifications = std::make_unique<AppNotifications>();
    m_pills = std::make_unique<NotificationResponder>(*m_notifications, kPillPadding);
    m_defaults = std::make_unique<UserDefaults>(
        orDefault(options.settingsFile, [] { return UserDefaults::defaultFilePath(); }));
    m_clock = std::make_unique<SystemClock>();
    m_system = std::make_unique<LinuxSystemInformation>();
    m_secrets = options.secrets ? std::move(options.secrets)
                                : std::make_unique<platform::linux_desktop::SecretServiceStore>(
                                      QDBusConnection::sessionBus(),
                                      std::make_unique<FileSecretStore>(FileSecretStore::defaultFilePath()));
    m_openAIKey = std::make_shared<ServiceKeyCache>(*m_secrets, ServiceKey::openAI);
    m_serverProcessHandler =
        std::make_unique<ServerProcessHandler>(*m_defaults, *m_system, options.serverOptions);

    // Flags are created by window content, and a flag made before the provider
    // would never ask the backend: the provider comes first.
    m_backend = std::make_unique<SupabaseClient>(SupabaseClient::Configuration{
        .projectURL = SupabaseClient::projectURL(*m_defaults), .secrets = m_secrets.get()});
    m_featureFlags = std::make_unique<FeatureFlags>(*m_defaults);
    m_featureFlags->setProvider(std::make_shared<SupabaseFeatureFlagProvider>(*m_backend));

    m_authentication = std::make_unique<AuthenticationClient>(
        AuthenticationClient::Environment{.backend = m_backend.get(), .browser = &m_platform.urlOpener});
    m_signInCallbacks = std::make_unique<SignInCallbackServer>();
    m_signInCallbacks->onCallback = [auth = m_authentication.get()](const QUrl& url) {
        return auth->handleCallback(url);
    };
    m_bugReporter = std::make_unique<BugReporterClient>(BugReporterClient::Environment{
        .backend = m_backend.get(),
        .system = m_system.get(),
        .logText = [] { return readLogTail(Utilities::logsDirectory() + QStringLiteral("/kavro.log")); },
        .crashFolder = m_crashFolder,
        .temporaryFolder = [] { return Utilities::temporaryDirectory(); },
        .shortVersion = BuildInfo::shortVersion(),
        .buildVersion = BuildInfo::buildVersion(),
    });

    m_analytics = std::make_unique<AnalyticsClient>(AnalyticsClient::Configuration{
        .host = QUrl(m_defaults->string(SettingsKey::analyticsBaseURL).value_or(QString())),
        .secrets = m_secrets.get(),
        .distinctID = {},
    });
    m_permissions = std::make_unique<Permissions>(*m_defaults, m_platform.permissionHost);
    m_settingsPermissions = std::make_unique<SettingsPermissionAccess>(*m_permissions);
    m_network = makeNetworkAccessManager();
    m_openGraphCache = std::make_unique<OpenGraphCache>();
    m_linkPreviews = std::make_unique<LinkPreviews>(*m_openGraphCache, m_network,
                                                    [opener = &m_platform.urlOpener](const QUrl& url) {
                                                        // The desktop's opener logs an address it cannot hand
                                                        // on.
                                                        static_cast<void>(opener->open(url));
                                                    });
    // Empty until the session of a signed-in user is known.
    m_retrievalProviders = std::make_unique<RetrievalProviderSlot>(m_notifications.get());

    m_appearance = std::make_shared<AppearanceManager>(*m_defaults, m_platform.desktopPicture);
    m_panelManager = std::make_unique<PanelManager>(*m_notifications, LayoutConstants::forMainScreen());
    m_irisManager = std::make_unique<IrisManager>();
    m_domainExtractor = std::make_unique<DomainExtractor>();
    m_workspaceMonitor = std::make_unique<WorkspaceMonitor>(WorkspaceMonitor::Environment{
        .workspace = m_platform.workspace,
        .accessibility = m_platform.accessibility,
        .scripting = m_platform.scripting,
        .pageReaders = m_platform.pageReaders,
        .timeoutTimer = nullptr,
    });
    m_accessibilityClient = std::make_unique<AccessibilityClient>(AccessibilityClient::Environment{
        .accessibility = m_platform.accessibility,
        .workspace = m_platform.workspace,
        .defaults = *m_defaults,
        .clock = *m_clock,
        .scanTimer = nullptr,
        .ownApplication = AccessibilityClient::OwnApplication::current(),
        .pageReaders = m_platform.pageReaders,
    });

    m_sharedDatabase = std::make_unique<SQLDatabase>(
        SQLDatabaseOptions{.inMemory = false, .directory = options.dataFolder, .clock = nullptr});
    m_vectorDB = std::make_unique<VectorDB>(makeLanguageModelFactory(),
                                            VectorDBOptions{.directory = options.dataFolder});

    // Each engine gets a language-model factory of its own: they share no model objects.
    m_summaryEngine = std::make_shared<SummaryEngine>(SummaryEngine::Environment{
        .irisManager = *m_irisManager,
        .currentURL = [monitor = m_workspaceMonitor.get()]() -> QCoro::Task<QUrl> {
            return monitor->updateCurrentURLWrapper();
        },
        .contentSource = std::make_shared<DownloaderContentSource>(
            ContentDownloader(ContentDownloader::Environment{.network = makeNetworkAccessManager()})),
        .languageModelFactory = makeLanguageModelFactory(),
        .defaults = *m_defaults,
        .clock = *m_clock,
        .makeTimer = {},
        .vectorDB = m_vectorDB.get(),
    });
    m_meetingsEngine = std::make_shared<MeetingsEngine>(MeetingsEngine::Environment{
        .irisManager = *m_irisManager,
        .defaults = *m_defaults,
        .notifications = *m_notifications,
        .microphoneUse = m_platform.microphoneUse,
        .audioCapture = m_platform.audioCapture,
        .languageModelFactory = makeLanguageModelFactory(),
        .clock = *m_clock,
        .makeRecognizer = {},
        .makeTimer = {},
    });
    m_embeddingEngine = std::make_shared<EmbeddingEngine>(EmbeddingEngine::Environment{
        .languageModelFactory = makeLanguageModelFactory(),
        .contentSource = std::make_shared<DownloaderContentSource>(
            ContentDownloader(ContentDownloader::Environment{.network = makeNetworkAccessManager()})),
        .vectorDB = *m_vectorDB,
        .defaults = *m_defaults,
    });
    m_classificationEngine = std::make_shared<ClassificationEngine>(ClassificationEngine::Environment{
        .workspaceMonitor = *m_workspaceMonitor,
        .domainExtractor = *m_domainExtractor,
        .clock = *m_clock,
        .c1Core = nullptr,
        .accessibilityClient = m_accessibilityClient.get(),
    });
    m_contextMediator =
        std::make_unique<ContextEngine>(*m_irisManager, ContextEngine::Engines{
                                                            .summary = m_summaryEngine,
                                                            .classification = m_classificationEngine,
                                                            .meetings = m_meetingsEngine,
                                                            .embedding = m_embeddingEngine,
                                                        });

    m_singleInstance = std::make_unique<SingleInstance>(m_runtimeFolder);
    m_appDelegate = std::make_unique<AppDelegate>(
        *m_contextMediator,
        AppDelegate::Environment{
            .defaults = *m_defaults,
            .notifications = *m_notifications,
            .serverProcessHandler = *m_serverProcessHandler,
            .singleInstance = *m_singleInstance,
            .askAboutOtherInstance = options.askAboutOtherInstance
                                         ? options.askAboutOtherInstance
                                         : std::function<AppDelegate::InstanceChoice()>(&askWithAlert),
            .startCrashReporter =
                [this] {
                    if (m_installCrashHandler &&
                        !CrashHandler::install(m_crashFolder, BuildInfo::shortVersion(),
                                               BuildInfo::buildVersion()))
                        KLOG(LogLevel::kRecoverable, AppTexts::noCrashFolder, m_crashFolder);
                },
            .isTrayAvailable = options.isTrayAvailable,
        });

    m_notifications->observe(QString::fromLatin1(AppNotificationName::openMainWindow), this,
                             [this](const QVariant&) { openMainWindow(); });

    m_sendFeedback = std::make_unique<QAction>(AppTexts::sendFeedback);
    connect(m_sendFeedback.get(), &QAction::triggered, this, [this] { openBugReporter(false); });
    m_settings = std::make_unique<QAction>(QString::fromUtf8(AppTexts::settingsCommand));
    m_settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    const auto followStage = [this] {
        m_settings->setEnabled(m_defaults->integer(ViewKey::onboardingStageBeta) == kOnboardingCompleted);
    };
    followStage();
    connect(m_defaults.get(), &UserDefaults::changed, this, [followStage](const QString& key) {
        if (key == ViewKey::onboardingStageBeta)
            followStage();
    });
    connect(m_settings.get(), &QAction::triggered, this, [this] { setSettingsVisible(!m_settingsVisible); });
}

KavroApp::~KavroApp() {
    // The page texts of this run's summaries end with it, whatever state they were in.
    SummaryTempURLProcessor::removeRunFolder();
    delete m_dashboardWindow.data();
    delete m_bugReporterWindow.data();
    delete m_crashReporterWindow.data();
}

std::shared_ptr<StandardLanguageModelFactory> KavroApp::makeLanguageModelFactory() const {
    return std::make_shared<StandardLanguageModelFactory>(*m_system, *m_defaults, m_openAIKey,
                                                          m_serverProcessHandler->status());
}

void KavroApp::setUpPanel() {
    const LayoutConstants constants = LayoutConstants::forMainScreen();
    IrisEnvironment environment{
        .irisManager = *m_irisManager,
        .summaryEngine = *m_summaryEngine,
        .appearance = *m_appearance,
        .notifications = *m_notifications,
        .constants = constants,
        .analytics =
            [analytics = m_analytics.get()](const QString& event, const QVariantMap& properties) {
                analytics->capture(event, QJsonObject::fromVariantMap(properties));
            },
        .startMemory = nullptr,
        .database = m_sharedDatabase.get(),
        .chat = IrisChatServices{m_vectorDB.get(), m_embeddingEngine.get(), makeLanguageModelFactory()},
        .meetingsEngine = m_meetingsEngine.get(),
    };
    auto panel = std::make_unique<FloatingPanel>(
        [environment](QWidget* parent) { return new IrisRootView(environment, parent); },
        QRect(QPoint(0, 0), constants.panelSize().toSize()), m_platform.compositing);
    LinkPreviews::install(*panel, m_linkPreviews.get());
    m_panelManager->setup(std::move(panel));
}

bool KavroApp::launch() {
    if (!m_appDelegate->applicationWillFinishLaunching())
        return false;
    // Page texts that runs killed or crashed left behind.
    QThreadPool::globalInstance()->start([] { SummaryTempURLProcessor::sweepEndedRuns(); });
    startSignInCallbacks();
    m_appDelegate->applicationDidFinishLaunching();
    // The dashboard window opens with the application; its showing runs the first-run task.
    openDashboardWindow();
    return true;
}

QString KavroApp::signInSocketPath(const QString& runtimeFolder) {
    return QDir(runtimeFolder).filePath(AppTexts::signInSocketName);
}

void KavroApp::startSignInCallbacks() {
    // A second instance the user opened beside the first leaves the addresses to it.
    if (!m_singleInstance->isFirst())
        return;
    if (m_installUrlSchemeHandler) {
        try {
            const QString executable = QCoreApplication::applicationFilePath();
            if (registerUrlSchemeHandler(executable) == UrlSchemeHandler::installedEntry)
                KLOG(LogLevel::kLifecycle, AppTexts::urlSchemeHandledByInstalledEntry,
                     installedUrlSchemeEntry());
            else
                KLOG(LogLevel::kLifecycle, AppTexts::urlSchemeHandledByOwnEntry, executable);
        } catch (const std::exception& error) {
            KLOG(LogLevel::kRecoverable, AppTexts::noUrlSchemeHandler, error);
        }
    }
    const QString socket = signInSocketPath(m_runtimeFolder);
    if (!m_signInCallbacks->listen(socket))
        KLOG(LogLevel::kRecoverable, AppTexts::noSignInCallbackServer, socket);
}

void KavroApp::firstRunTask() {
    if (m_hasInitialized) {
        m_appDelegate->appAppeared();
        return;
    }
    m_hasInitialized = true;
    m_summaryEngine->configure(m_sharedDatabase.get(), m_appearance);
    m_embeddingEngine->configure(m_sharedDatabase.get());
    // Meetings the last run recorded but could not finish are summarised now
    // that the summary engine stores summaries.
    m_meetingsEngine->recoverInterruptedMeetings();
    setUpPanel();
    m_vectorDB->prepare();
    if (m_defaults->crashedLastTime()) {
        m_defaults->setCrashedLastTime(false);
        m_defaults->sync();
        // This runs while the dashboard window is being shown, which is raised
        // and activated once that returns: the crash window follows it, so it
        // is the one in front, and the one with the keyboard.
        QTimer::singleShot(0, this, [this] { openBugReporter(true); });
    }
    m_appDelegate->appAppeared();
}

void KavroApp::openMainWindow() {
    KLOG(LogLevel::kLifecycle, AppTexts::openingDashboard);
    QWidget* window = m_appDelegate->mainWindow();
    if (!m_appDelegate->isRemovedFromDock() && window != nullptr) {
        window->show();
        window->raise();
        window->activateWindow();
        return;
    }
    if (m_appDelegate->isRemovedFromDock())
        openDashboardWindow();
}

MainWindow* KavroApp::dashboardWindow() const {
    return m_dashboardWindow.data();
}

MainWindow* KavroApp::openDashboardWindow() {
    auto* window = new MainWindow(*m_defaults, LayoutConstants::forMainScreen(),
                                  [this](QWidget* parent) { return makeContentView(parent); });
    connect(window, &MainWindow::shown, this, &KavroApp::firstRunTask);
    connect(window, &MainWindow::closed, this, [this] { m_appDelegate->appDisappeared(); });
    m_dashboardWindow = window;
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

QCoro::Task<QString> KavroApp::currentUserID(AuthenticationClient* authentication) {
    const BackendSession session = co_await authentication->getSession();
    co_return session.user.idText();
}

ContentView* KavroApp::makeContentView(QWidget* parent) {
    ContentView::Environment environment{
        .defaults = *m_defaults,
        .notifications = *m_notifications,
        .permissions = *m_permissions,
        .modelServices =
            ModelManagerServices{
                .defaults = *m_defaults,
                .system = *m_system,
                .inhibitor = m_platform.displaySleep,
                .network = *m_network,
                .clock = *m_clock,
                .server = m_serverProcessHandler.get(),
                .vectorStore = m_vectorDB.get(),
                .notifications = m_notifications.get(),
            },
        .startup = StartupTask(StartupTask::Environment{
            .currentUserID = [auth = m_authentication.get()] { return currentUserID(auth); },
            .makeProvider = [this](const QString& customerID) { return makeRetrievalProvider(customerID); },
            .providers = *m_retrievalProviders,
            .defaults = *m_defaults,
        }),
        .pages = ContentView::Pages{
            .onboarding = [this](ContentView& root) { return makeOnboarding(root); },
            .cardOnboarding = [this](ContentView& root) { return makeOnboarding(root); },
            .dashboard = [this](ContentView&) -> std::unique_ptr<QWidget> { return makeDashboard(); },
            .settings =
                [this](QWidget& dashboard, ModelManager& languageModels, std::function<void()> dismiss) {
                    return makeSettings(dashboard, languageModels, std::move(dismiss));
                },
        },
        .hideSettings = [this] { setSettingsVisible(false); },
    };
    auto* view = new ContentView(std::move(environment), parent);
    view->setSettingsVisible(m_settingsVisible);
    connect(this, &KavroApp::settingsVisibleChanged, view, &ContentView::setSettingsVisible);
    LinkPreviews::install(*view, m_linkPreviews.get());
    // The pills of every page (onboarding, dashboard, settings) show over the root view.
    new NotificationResponderOverlay(*m_pills, view);
    return view;
}

std::shared_ptr<RAGProvider> KavroApp::makeRetrievalProvider(const QString& customerID) const {
    return CarbonRAGProvider::create(
        customerID,
        CarbonRAGProvider::Environment{
            .secrets = m_secrets.get(),
            .baseURL = m_defaults->string(SettingsKey::retrievalServiceBaseURL).value_or(QString()),
            .notifications = m_notifications.get(),
        });
}

std::unique_ptr<QWidget> KavroApp::makeOnboarding(ContentView& root) {
    // One window for the first steps and the tutorial cards: it opens at the stored stage.
    auto window = std::make_unique<OnboardingWindow>(OnboardingEnvironment{
        .defaults = m_defaults.get(),
        .notifications = m_notifications.get(),
        .analytics = m_analytics.get(),
        .permissions = m_permissions.get(),
        .authentication = m_authentication.get(),
        .providers = m_retrievalProviders.get(),
        .browser = &m_platform.urlOpener,
        .userFirstName = Utilities::userFirstName(),
        .makeProvider = [this](const QString& customerID) { return makeRetrievalProvider(customerID); },
        .videos = VideoLibrary::standard(),
        .makeTimer = {},
        .introTiming = {},
        .connectPage = {},
    });
    connect(&window->stages(), &OnboardingStageModel::stageChanged, &root, [&root](OnboardingStage stage) {
        root.setOnboardingStage(static_cast<OnboardingStageValue>(rawValue(stage)));
    });
    connect(window.get(), &OnboardingWindow::openWindowRequested, this,
            [this](const QString&) { openBugReporter(false); });
    return window;
}

std::unique_ptr<QWidget> KavroApp::makeDashboard() {
    const auto capture = [analytics = m_analytics.get()](const QString& event) { analytics->capture(event); };
    const std::shared_ptr<StandardLanguageModelFactory> languageModels = makeLanguageModelFactory();
    return std::make_unique<DashboardView>(DashboardEnvironment{
        .database = *m_sharedDatabase,
        .defaults = *m_defaults,
        .appearance = *m_appearance,
        .today =
            DashboardTodayEnvironment{
                .queue =
                    ImportQueueEnvironment{
                        .database = *m_sharedDatabase,
                        .summaryEngine = m_summaryEngine.get(),
                        .embeddingEngine = *m_embeddingEngine,
                        .themes = *m_appearance,
                        .notifications = *m_notifications,
                        .languageModelFactory = languageModels,
                        .downloader = {},
                        .analytics = capture,
                    },
                .appearance = *m_appearance,
                .providers = m_retrievalProviders.get(),
                .browser = &m_platform.urlOpener,
                .firstName = Utilities::userFirstName(),
                .now = {},
            },
        .summaries =
            SummariesPanelEnvironment{
                .database = *m_sharedDatabase,
                .vectorStore = m_vectorDB.get(),
                .defaults = *m_defaults,
                .notifications = *m_notifications,
                .refreshSummarizedURLMap =
                    [engine = m_summaryEngine] { return engine->refreshSummarizedURLMap(); },
                .analytics = capture,
            },
        .expanded =
            ExpandedSummaryEnvironment{
                .database = *m_sharedDatabase,
                .summaryEngine = *m_summaryEngine,
                .vectorDB = *m_vectorDB,
                .appearance = *m_appearance,
                .notifications = *m_notifications,
                .embeddingEngine = *m_embeddingEngine,
                .languageModelFactory = languageModels,
                .reportInteraction =
                    [analytics = m_analytics.get()](ChatLocation location, const QList<Chat>& chats,
                                                    const Summary& summary) {
                        captureInteractedWithChatFor(*analytics, location, chats, summary);
                    },
                .capture = capture,
            },
        .search =
            SearchPopup::Environment{
                .database = m_sharedDatabase.get(),
                .vectorDB = m_vectorDB.get(),
                .languageModelFactory = languageModels,
                .notifications = m_notifications.get(),
                .providers = m_retrievalProviders.get(),
                .suggestions =
                    [](const QString& summaryID) {
                        return EmbeddingEngine::getSavedChatSuggestionsIfAvailable(summaryID);
                    },
                .chatUsingCarbonInHybrid = {},
                .chatAcrossSummariesEnabled = {},
                .reportInteraction =
                    [analytics = m_analytics.get()](const QList<Chat>& chatsBefore) {
                        captureInteractedWithChat(*analytics, ChatLocation::search, chatsBefore,
                                                  std::nullopt);
                    },
                .openURL = {},
            },
        .smartTasks =
            SmartTaskEnvironment{
                .defaults = *m_defaults,
                .notifications = *m_notifications,
                .joinWaitlist =
                    [backend = m_backend.get()] {
                        return backend->rpc(QString(BackendTexts::joinSmartTasksWaitlistProcedure), {});
                    },
            },
        .analytics =
            [analytics = m_analytics.get()](const QString& event, const QJsonObject& properties) {
                analytics->capture(event, properties);
            },
        .settingsVisible = [this] { return m_settingsVisible; },
        .setSettingsVisible = [this](bool visible) { setSettingsVisible(visible); },
        .openBugReporter = [this] { openBugReporter(false); },
    });
}

QWidget* KavroApp::makeSettings(QWidget& dashboard, ModelManager& languageModels,
                                std::function<void()> dismiss) {
    SettingsEnvironment environment{
        .defaults = m_defaults.get(),
        .notifications = m_notifications.get(),
        .appearance = m_appearance.get(),
        .system = m_system.get(),
        .languageModels = &languageModels,
        .urlOpener = &m_platform.urlOpener,
        .danger =
            DangerActions::Environment{
                .defaults = m_defaults.get(),
                .notifications = m_notifications.get(),
                .authentication = m_authentication.get(),
                .database = m_sharedDatabase.get(),
                .vectorStore = m_vectorDB.get(),
                .captureEvent = [analytics =
                                     m_analytics.get()](const QString& event) { analytics->capture(event); },
            },
        .logFile =
            [] { return std::optional<QString>(Utilities::logsDirectory() + QStringLiteral("/kavro.log")); },
        .previewCard = [] { return std::make_unique<SummaryCard>(sampleSummary(), /*condensed=*/true); },
        .permissions = m_settingsPermissions.get(),
    };
    auto* sheet = new SettingsContainer(std::move(environment), &dashboard);
    connect(sheet, &SettingsContainer::dismissRequested, this, std::move(dismiss));
    sheet->show();
    return sheet;
}

BugReporterView* KavroApp::openBugReporter(bool crashed) {
    QPointer<BugReporterView>& slot = crashed ? m_crashReporterWindow : m_bugReporterWindow;
    if (!slot) {
        BugReporterClient* reporter = m_bugReporter.get();
        auto submitter = [reporter](BugReporterClient::BugType type, QString description, QList<QUrl> images,
                                    bool collectCrashLog) {
            return reporter->submitBugReport(type, std::move(description), std::move(images),
                                             collectCrashLog);
        };
        slot = new BugReporterView(crashed, std::move(submitter));
        slot->setAttribute(Qt::WA_DeleteOnClose);
    }
    slot->show();
    slot->raise();
    slot->activateWindow();
    return slot.data();
}

QList<QAction*> KavroApp::commands() const {
    return {m_sendFeedback.get(), m_settings.get()};
}

void KavroApp::setSettingsVisible(bool visible) {
    if (m_settingsVisible == visible)
        return;
    m_settingsVisible = visible;
    emit settingsVisibleChanged(visible);
}

} // namespace kavro
