#include "app/window_contents.h"

#include "app/app_services.h"
#include "app/content_view.h"
#include "app/kavro_app_options.h"
#include "app/settings_permission_access.h"
#include "backend/analytics_client.h"
#include "backend/authentication_client.h"
#include "backend/backend_texts.h"
#include "backend/supabase_client.h"
#include "chat/hybrid_chatter.h"
#include "chat/retrieval_provider.h"
#include "chat/sample_summary.h"
#include "foundation/utilities.h"
#include "llm/model_readiness.h"
#include "llm/server_process_handler.h"
#include "llm/standard_language_model_factory.h"
#include "storage/sql_database.h"
#include "storage/vector_db.h"
#include "summarization/embedding_engine.h"
#include "summarization/summary_engine.h"
#include "ui/cards/summary_card.h"
#include "ui/dashboard/dashboard_view.h"
#include "ui/iris/iris_environment.h"
#include "ui/onboarding/onboarding_stage.h"
#include "ui/onboarding/onboarding_window.h"
#include "ui/settings/settings_sheet.h"
#include "ui/shell/analytics_events.h"
#include "ui/shell/appearance_manager.h"
#include "ui/shell/layout_constants.h"

#include <QJsonObject>

namespace kavro {

namespace {

using LanguageModels = std::shared_ptr<const LanguageModelFactory>;

QCoro::Task<QString> currentUserID(AuthenticationClient* authentication) {
    const BackendSession session = co_await authentication->getSession();
    co_return session.user.idText();
}

// An analytics event without properties, as the views report them.
std::function<void(const QString&)> eventCapture(AnalyticsClient& analytics) {
    return [analytics = &analytics](const QString& event) { analytics->capture(event); };
}

DashboardTodayEnvironment todayEnvironment(const AppServices& services, UrlOpener& browser,
                                           ModelReadiness& readiness,
                                           std::function<void()> openModelSettings) {
    return DashboardTodayEnvironment{
        .database = services.sharedDatabase(),
        .queue =
            ImportQueueEnvironment{
                .importer = services.summaryImporter(),
                .notifications = services.notifications(),
                .analytics = eventCapture(services.analytics()),
            },
        .appearance = services.appearance(),
        .providers = &services.retrievalProviders(),
        .browser = &browser,
        .hasAccountService = services.backend().isConfigured(),
        .firstName = Utilities::userFirstName(),
        .now = {},
        .summaryEngine = &services.summaryEngine(),
        .modelReadiness = &readiness,
        .openModelSettings = std::move(openModelSettings),
    };
}

SummariesPanelEnvironment summariesEnvironment(const AppServices& services) {
    return SummariesPanelEnvironment{
        .database = services.sharedDatabase(),
        .vectorStore = &services.vectorDB(),
        .defaults = services.defaults(),
        .notifications = services.notifications(),
        .refreshSummarizedURLMap =
            [engine = services.summaryEngineShared()] { return engine->refreshSummarizedURLMap(); },
        .analytics = eventCapture(services.analytics()),
        .summaryEngine = &services.summaryEngine(),
    };
}

ExpandedSummaryEnvironment expandedEnvironment(const AppServices& services,
                                               const LanguageModels& languageModels) {
    return ExpandedSummaryEnvironment{
        .database = services.sharedDatabase(),
        .summaryEngine = services.summaryEngine(),
        .vectorDB = services.vectorDB(),
        .appearance = services.appearance(),
        .notifications = services.notifications(),
        .embeddingEngine = services.embeddingEngine(),
        .languageModelFactory = languageModels,
        .reportInteraction =
            [analytics = &services.analytics()](ChatLocation location, const QList<Chat>& chats,
                                                const Summary& summary) {
                captureInteractedWithChatFor(*analytics, location, chats, summary);
            },
        .capture = eventCapture(services.analytics()),
    };
}

SearchPopup::Environment searchEnvironment(const AppServices& services,
                                           const LanguageModels& languageModels) {
    return SearchPopup::Environment{
        .database = &services.sharedDatabase(),
        .makeChatter = searchChatterFactory(
            {services.vectorDB(), languageModels, &services.notifications(), &services.retrievalProviders()}),
        .providers = &services.retrievalProviders(),
        .suggestions =
            [](const QString& summaryID) {
                return EmbeddingEngine::getSavedChatSuggestionsIfAvailable(summaryID);
            },
        .chatUsingCarbonInHybrid = {},
        .chatAcrossSummariesEnabled = {},
        .reportInteraction =
            [analytics = &services.analytics()](const QList<Chat>& chatsBefore) {
                captureInteractedWithChat(*analytics, ChatLocation::search, chatsBefore, std::nullopt);
            },
        .openURL = {},
        .index = &services.summarySearchIndex(),
    };
}

SmartTaskEnvironment smartTaskEnvironment(const AppServices& services) {
    return SmartTaskEnvironment{
        .defaults = services.defaults(),
        .notifications = services.notifications(),
        .joinWaitlist =
            [backend = &services.backend()] {
                return backend->rpc(QString(BackendTexts::joinSmartTasksWaitlistProcedure), {});
            },
        .hasAccountService = services.backend().isConfigured(),
    };
}

} // namespace

WindowContents::WindowContents(AppServices& services, const PlatformServices& platform, Actions actions)
    : m_services(services)
    , m_platform(platform)
    , m_actions(std::move(actions))
    , m_settingsPermissions(std::make_unique<SettingsPermissionAccess>(services.permissions()))
    , m_modelReadiness(
          std::make_unique<ModelReadiness>(services.makeLanguageModelFactory(), services.defaults())) {}

WindowContents::~WindowContents() = default;

ContentView* WindowContents::makeContentView(QWidget* parent) const {
    AppServices& services = m_services;
    ContentView::Environment environment{
        .defaults = services.defaults(),
        .notifications = services.notifications(),
        .permissions = services.permissions(),
        .modelServices =
            ModelManagerServices{
                .defaults = services.defaults(),
                .system = services.system(),
                .inhibitor = m_platform.displaySleep,
                .network = *services.network(),
                .clock = services.clock(),
                .server = &services.serverProcessHandler(),
                .vectorStore = &services.vectorDB(),
                .notifications = &services.notifications(),
            },
        .startup = StartupTask(StartupTask::Environment{
            .currentUserID = [auth = &services.authentication()] { return currentUserID(auth); },
            .makeProvider =
                [services = &services](const QString& customerID) {
                    return services->makeRetrievalProvider(customerID);
                },
            .providers = services.retrievalProviders(),
            .defaults = services.defaults(),
        }),
        .pages = ContentView::Pages{
            .onboarding = [this](ContentView& root) { return makeOnboarding(root); },
            .cardOnboarding = [this](ContentView& root) { return makeOnboarding(root); },
            .dashboard = [this](ContentView& /*root*/) { return makeDashboard(); },
            .settings =
                [this](QWidget& dashboard, ModelManager& languageModels, ModelManager& transcriptionModels,
                       std::function<void()> dismiss) {
                    return makeSettings(dashboard, languageModels, transcriptionModels, std::move(dismiss));
                },
        },
        .hideSettings = [setVisible = m_actions.setSettingsVisible] { setVisible(false); },
    };
    return new ContentView(std::move(environment), parent);
}

IrisEnvironment WindowContents::irisEnvironment(const LayoutConstants& constants) const {
    AppServices& services = m_services;
    return IrisEnvironment{
        .irisManager = services.irisManager(),
        .summaryEngine = services.summaryEngine(),
        .appearance = services.appearance(),
        .notifications = services.notifications(),
        .constants = constants,
        .analytics =
            [analytics = &services.analytics()](const QString& event, const QVariantMap& properties) {
                analytics->capture(event, QJsonObject::fromVariantMap(properties));
            },
        .startMemory = nullptr,
        .database = &services.sharedDatabase(),
        .chat = IrisChatServices{&services.vectorDB(), &services.embeddingEngine(),
                                 services.makeLanguageModelFactory()},
        .meetingsEngine = &services.meetingsEngine(),
        .makeTimer = {},
        .makeShadowTimer = {},
        .openModelSettings = m_actions.openModelSettings,
        .modelReadiness = m_modelReadiness.get(),
    };
}

std::unique_ptr<QWidget> WindowContents::makeOnboarding(ContentView& root) const {
    AppServices& services = m_services;
    // One window for the first steps and the tutorial cards: it opens at the stored stage.
    auto window = std::make_unique<OnboardingWindow>(OnboardingEnvironment{
        .defaults = &services.defaults(),
        .notifications = &services.notifications(),
        .analytics = &services.analytics(),
        .permissions = &services.permissions(),
        .authentication = &services.authentication(),
        .providers = &services.retrievalProviders(),
        .browser = &m_platform.urlOpener,
        .userFirstName = Utilities::userFirstName(),
        .makeProvider =
            [services = &services](const QString& customerID) {
                return services->makeRetrievalProvider(customerID);
            },
        .videos = VideoLibrary::standard(),
        .makeTimer = {},
        .introTiming = {},
        .connectPage = {},
        .workspace = &m_platform.workspace,
    });
    QObject::connect(&window->stages(), &OnboardingStageModel::stageChanged, &root,
                     [&root](OnboardingStage stage) {
                         root.setOnboardingStage(static_cast<OnboardingStageValue>(rawValue(stage)));
                     });
    QObject::connect(window.get(), &OnboardingWindow::openWindowRequested, window.get(),
                     [openFeedback = m_actions.openFeedback](const QString&) { openFeedback(); });
    return window;
}

std::unique_ptr<QWidget> WindowContents::makeDashboard() const {
    const AppServices& services = m_services;
    // One model factory for the dashboard's chats, searches and imports.
    const LanguageModels languageModels = services.makeLanguageModelFactory();
    return std::make_unique<DashboardView>(DashboardEnvironment{
        .database = services.sharedDatabase(),
        .defaults = services.defaults(),
        .appearance = services.appearance(),
        .today =
            todayEnvironment(services, m_platform.urlOpener, *m_modelReadiness, m_actions.openModelSettings),
        .summaries = summariesEnvironment(services),
        .expanded = expandedEnvironment(services, languageModels),
        .search = searchEnvironment(services, languageModels),
        .smartTasks = smartTaskEnvironment(services),
        .analytics =
            [analytics = &services.analytics()](const QString& event, const QJsonObject& properties) {
                analytics->capture(event, properties);
            },
        .settingsVisible = m_actions.settingsVisible,
        .setSettingsVisible = m_actions.setSettingsVisible,
        .openBugReporter = m_actions.openFeedback,
    });
}

QWidget* WindowContents::makeSettings(QWidget& dashboard, ModelManager& languageModels,
                                      ModelManager& transcriptionModels,
                                      std::function<void()> dismiss) const {
    AppServices& services = m_services;
    SettingsEnvironment environment{
        .defaults = &services.defaults(),
        .notifications = &services.notifications(),
        .appearance = &services.appearance(),
        .system = &services.system(),
        .languageModels = &languageModels,
        .transcriptionModels = &transcriptionModels,
        .hostedModelKey = services.hostedModelKey(),
        .localServer = services.serverProcessHandler().status(),
        .urlOpener = &m_platform.urlOpener,
        .danger =
            DangerActions::Environment{
                .defaults = &services.defaults(),
                .notifications = &services.notifications(),
                .authentication = &services.authentication(),
                .database = &services.sharedDatabase(),
                .vectorStore = &services.vectorDB(),
                .captureEvent = eventCapture(services.analytics()),
            },
        .logFile =
            [] { return std::optional<QString>(Utilities::logsDirectory() + QStringLiteral("/kavro.log")); },
        .previewCard = [] { return std::make_unique<SummaryCard>(sampleSummary(), /*condensed=*/true); },
        .permissions = m_settingsPermissions.get(),
        .modelReadiness = m_modelReadiness.get(),
    };
    auto* sheet = new SettingsContainer(std::move(environment), &dashboard);
    QObject::connect(sheet, &SettingsContainer::dismissRequested, sheet, std::move(dismiss));
    return sheet;
}

} // namespace kavro
