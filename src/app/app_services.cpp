#include "app/app_services.h"

#include "app/app_texts.h"
#include "app/context_engine.h"
#include "app/crash_handler.h"
#include "app/single_instance.h"
#include "backend/analytics_client.h"
#include "backend/authentication_client.h"
#include "backend/bug_reporter_client.h"
#include "backend/build_info.h"
#include "backend/sign_in_callback_server.h"
#include "backend/supabase_client.h"
#include "backend/supabase_feature_flag_provider.h"
#include "chat/retrieval_provider.h"
#include "chat/retrieval_provider_carbon.h"
#include "chat/summary_search_index.h"
#include "context/accessibility_client.h"
#include "context/classification_engine.h"
#include "context/domain_extractor.h"
#include "context/workspace_monitor.h"
#include "foundation/app_notifications.h"
#include "foundation/clock.h"
#include "foundation/feature_flags.h"
#include "foundation/log.h"
#include "foundation/service_keys.h"
#include "foundation/settings_keys.h"
#include "foundation/system_specs.h"
#include "foundation/user_defaults.h"
#include "foundation/utilities.h"
#include "llm/hosted_chat_client.h"
#include "llm/standard_language_model_factory.h"
#include "mediator/iris_manager.h"
#include "meetings/meetings_engine.h"
#include "meetings/recording_claim.h"
#include "platform/linux/secret_service_store.h"
#include "platform/linux/url_scheme_handler.h"
#include "platform/permission.h"
#include "storage/sql_database.h"
#include "storage/vector_db.h"
#include "summarization/content_downloader.h"
#include "summarization/downloader_content_source.h"
#include "summarization/embedding_engine.h"
#include "summarization/open_graph_cache.h"
#include "summarization/summary_engine.h"
#include "summarization/summary_failure_causes.h"
#include "summarization/summary_importer.h"
#include "summarization/summary_pipeline.h"
#include "ui/shell/appearance_manager.h"
#include "ui/shell/failure_cause.h"
#include "ui/shell/notification_responder.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>

namespace kavro {

namespace {

// Points between the window's top and the newest pill.
constexpr int kPillPadding = 10;

QString orDefault(const QString& value, const std::function<QString()>& fallback) {
    return value.isEmpty() ? fallback() : value;
}

std::unique_ptr<SecretStore> desktopSecrets() {
    return std::make_unique<platform::linux_desktop::SecretServiceStore>(
        QDBusConnection::sessionBus(), std::make_unique<FileSecretStore>(FileSecretStore::defaultFilePath()));
}

// Flags are created by window content, and a flag made before the provider
// would never ask the backend: the provider comes with the flags.
std::unique_ptr<FeatureFlags> flagsAskingTheBackend(UserDefaults& defaults, SupabaseClient& backend) {
    auto flags = std::make_unique<FeatureFlags>(defaults);
    flags->setProvider(std::make_shared<SupabaseFeatureFlagProvider>(backend));
    return flags;
}

std::unique_ptr<SignInCallbackServer> signInCallbacksFor(AuthenticationClient& authentication) {
    auto server = std::make_unique<SignInCallbackServer>();
    server->onCallback = [auth = &authentication](const QUrl& url) { return auth->handleCallback(url); };
    return server;
}

std::unique_ptr<BugReporterClient> bugReporterClient(SupabaseClient& backend, const SystemInformation& system,
                                                     const QString& crashFolder) {
    return std::make_unique<BugReporterClient>(BugReporterClient::Environment{
        .backend = &backend,
        .system = &system,
        .logText = [] { return readLogTail(Utilities::logsDirectory() + QStringLiteral("/kavro.log")); },
        .crashFolder = crashFolder,
        .temporaryFolder = [] { return Utilities::temporaryDirectory(); },
        .shortVersion = BuildInfo::shortVersion(),
        .buildVersion = BuildInfo::buildVersion(),
        .savedReportsFolder =
            [] { return Utilities::applicationSupportDirectory() + QStringLiteral("/bug-reports"); },
    });
}

std::shared_ptr<DownloaderContentSource> pageDownloads() {
    return std::make_shared<DownloaderContentSource>(
        ContentDownloader(ContentDownloader::Environment{.network = makeNetworkAccessManager()}));
}

// Where the causes of failed summaries are kept; none without an application-support folder.
std::shared_ptr<SummaryFailureCauses> summaryFailureCauses() {
    try {
        return std::make_shared<SummaryFailureCauses>(Utilities::applicationSupportURL(
            QString::fromLatin1(AppTexts::summaryFailuresFileName), QStringLiteral("json")));
    } catch (const std::exception& error) {
        KLOG(LogLevel::kRecoverable, error);
        return nullptr;
    }
}

} // namespace

AppServices::AppServices(const PlatformServices& platform, KavroAppOptions& options, SingleInstance& instance)
    : m_crashFolder(orDefault(options.crashFolder, [] { return Utilities::diagnosticReportsDirectory(); }))
    , m_runtimeFolder(orDefault(options.runtimeFolder, [] { return SingleInstance::defaultRuntimeFolder(); }))
    , m_installCrashHandler(options.installCrashHandler)
    , m_installUrlSchemeHandler(options.installUrlSchemeHandler)
    , m_notifications(std::make_unique<AppNotifications>())
    , m_pills(std::make_unique<NotificationResponder>(*m_notifications, kPillPadding))
    , m_defaults(std::make_unique<UserDefaults>(
          orDefault(options.settingsFile, [] { return UserDefaults::defaultFilePath(); })))
    , m_clock(std::make_unique<SystemClock>())
    , m_system(std::make_unique<LinuxSystemInformation>())
    , m_secrets(options.secrets ? std::move(options.secrets) : desktopSecrets())
    , m_openAIKey(std::make_shared<ServiceKeyCache>(*m_secrets, ServiceKey::openAI))
    , m_serverProcessHandler(
          std::make_unique<ServerProcessHandler>(*m_defaults, *m_system, options.serverOptions))
    , m_backend(std::make_unique<SupabaseClient>(SupabaseClient::Configuration{
          .projectURL = SupabaseClient::projectURL(*m_defaults), .secrets = m_secrets.get()}))
    , m_featureFlags(flagsAskingTheBackend(*m_defaults, *m_backend))
    , m_authentication(std::make_unique<AuthenticationClient>(
          AuthenticationClient::Environment{.backend = m_backend.get(), .browser = &platform.urlOpener}))
    , m_signInCallbacks(signInCallbacksFor(*m_authentication))
    , m_bugReporter(bugReporterClient(*m_backend, *m_system, m_crashFolder))
    , m_analytics(std::make_unique<AnalyticsClient>(AnalyticsClient::Configuration{
          .host = QUrl(m_defaults->string(SettingsKey::analyticsBaseURL).value_or(QString())),
          .secrets = m_secrets.get(),
          .distinctID = {},
      }))
    , m_permissions(std::make_unique<Permissions>(*m_defaults, platform.permissionHost))
    , m_network(makeNetworkAccessManager())
    , m_openGraphCache(std::make_unique<OpenGraphCache>())
    , m_retrievalProviders(std::make_unique<RetrievalProviderSlot>(m_notifications.get()))
    , m_appearance(std::make_unique<AppearanceManager>(*m_defaults, platform.desktopPicture))
    , m_irisManager(std::make_unique<IrisManager>())
    , m_domainExtractor(std::make_unique<DomainExtractor>())
    , m_workspaceMonitor(std::make_unique<WorkspaceMonitor>(WorkspaceMonitor::Environment{
          .workspace = platform.workspace,
          .accessibility = platform.accessibility,
          .scripting = platform.scripting,
          .pageReaders = platform.pageReaders,
          .timeoutTimer = nullptr,
      }))
    , m_accessibilityClient(std::make_unique<AccessibilityClient>(AccessibilityClient::Environment{
          .accessibility = platform.accessibility,
          .workspace = platform.workspace,
          .defaults = *m_defaults,
          .clock = *m_clock,
          .scanTimer = nullptr,
          .ownApplication = AccessibilityClient::OwnApplication::current(),
          .pageReaders = platform.pageReaders,
          .startAtOnce = false,
      }))
    , m_sharedDatabase(std::make_unique<SQLDatabase>(
          SQLDatabaseOptions{.inMemory = false, .directory = options.dataFolder, .clock = nullptr}))
    , m_vectorDB(std::make_unique<VectorDB>(makeLanguageModelFactory(),
                                            VectorDBOptions{.directory = options.dataFolder}))
    , m_summarySearchIndex(std::make_unique<SummarySearchIndex>(*m_sharedDatabase))
    , m_pageSource(pageDownloads())
    // Each user gets a language-model factory of its own: they share no model objects.
    , m_summaryPipeline(std::make_shared<const SummaryPipeline>(SummaryPipeline::Environment{
          .contentSource = m_pageSource,
          .languageModelFactory = makeLanguageModelFactory(),
          .database = *m_sharedDatabase,
          .themes = *m_appearance,
          .clock = *m_clock,
      }))
    , m_summaryEngine(std::make_shared<SummaryEngine>(SummaryEngine::Environment{
          .irisManager = *m_irisManager,
          .currentURL = [monitor = m_workspaceMonitor.get()]() -> QCoro::Task<QUrl> {
              return monitor->currentURLUnlessPrivate();
          },
          .pipeline = m_summaryPipeline,
          .database = *m_sharedDatabase,
          .vectorDB = *m_vectorDB,
          .defaults = *m_defaults,
          .clock = *m_clock,
          .makeTimer = {},
          // Why a meeting's summary failed, still said after a restart.
          .failureCauses = summaryFailureCauses(),
          .describeFailure = [](const std::exception_ptr& error) { return summaryFailureCause(error); },
      }))
    , m_meetingsEngine(std::make_shared<MeetingsEngine>(MeetingsEngine::Environment{
          .irisManager = *m_irisManager,
          .defaults = *m_defaults,
          .notifications = *m_notifications,
          .microphoneUse = platform.microphoneUse,
          .audioCapture = platform.audioCapture,
          .languageModelFactory = makeLanguageModelFactory(),
          .clock = *m_clock,
          .makeRecognizer = {},
          .makeTimer = {},
          .summaries = m_summaryPipeline,
          .makeRetryTimer = {},
          // However many instances the user opened, one records each meeting.
          .recordingClaim = std::make_shared<RecordingClaim>(
              QDir(m_runtimeFolder).filePath(AppTexts::meetingRecordingLockFileName)),
      }))
    , m_embeddingEngine(std::make_shared<EmbeddingEngine>(EmbeddingEngine::Environment{
          .languageModelFactory = makeLanguageModelFactory(),
          .contentSource = m_pageSource,
          .vectorDB = *m_vectorDB,
          .database = *m_sharedDatabase,
          .defaults = *m_defaults,
      }))
    , m_summaryImporter(std::make_shared<const SummaryImporter>(SummaryImporter::Environment{
          .pipeline = m_summaryPipeline,
          .summaryEngine = *m_summaryEngine,
          .embeddingEngine = *m_embeddingEngine,
      }))
    , m_classificationEngine(std::make_shared<ClassificationEngine>(ClassificationEngine::Environment{
          .workspaceMonitor = *m_workspaceMonitor,
          .domainExtractor = *m_domainExtractor,
          .clock = *m_clock,
          .c1Core = nullptr,
          .accessibilityClient = m_accessibilityClient.get(),
      }))
    , m_contextMediator(std::make_unique<ContextEngine>(*m_irisManager,
                                                        ContextEngine::Engines{
                                                            .summary = m_summaryEngine,
                                                            .classification = m_classificationEngine,
                                                            .meetings = m_meetingsEngine,
                                                            .embedding = m_embeddingEngine,
                                                        }))
    , m_singleInstance(instance) {}

AppServices::~AppServices() = default;

std::shared_ptr<StandardLanguageModelFactory> AppServices::makeLanguageModelFactory() const {
    return std::make_shared<StandardLanguageModelFactory>(*m_system, *m_defaults, m_openAIKey,
                                                          m_serverProcessHandler->status());
}

std::shared_ptr<RAGProvider> AppServices::makeRetrievalProvider(const QString& customerID) const {
    return CarbonRAGProvider::create(
        customerID,
        CarbonRAGProvider::Environment{
            .secrets = m_secrets.get(),
            .baseURL = m_defaults->string(SettingsKey::retrievalServiceBaseURL).value_or(QString()),
            .notifications = m_notifications.get(),
        });
}

QString AppServices::signInSocketPath(const QString& runtimeFolder) {
    return QDir(runtimeFolder).filePath(AppTexts::signInSocketName);
}

void AppServices::startEngines() const {
    m_accessibilityClient->start();
    m_meetingsEngine->start();
}

void AppServices::startCrashReporter() const {
    if (m_installCrashHandler &&
        !CrashHandler::install(m_crashFolder, BuildInfo::shortVersion(), BuildInfo::buildVersion()))
        KLOG(LogLevel::kRecoverable, AppTexts::noCrashFolder, m_crashFolder);
}

void AppServices::startSignInCallbacks() const {
    // A second instance the user opened beside the first leaves the addresses to it.
    if (!m_singleInstance.isFirst())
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

} // namespace kavro
