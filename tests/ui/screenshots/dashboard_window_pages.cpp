// The dashboard window over real stores in a private folder: Today on an
// empty day, Summaries with a few summaries, the smart-tasks
// teaser before and after "Notify Me", the drop overlay over Today, the search
// popup over it, and a summary opened in the expanded view.

#include "screenshot_pages.h"

#include "chat/retrieval_provider.h"
#include "foundation/app_notifications.h"
#include "foundation/clock.h"
#include "foundation/interval_timer.h"
#include "foundation/settings_keys.h"
#include "foundation/user_defaults.h"
#include "mediator/iris_manager.h"
#include "platform/desktop_picture.h"
#include "storage/sql_database.h"
#include "storage/vector_db.h"
#include "summarization/content_downloader.h"
#include "summarization/downloader_content_source.h"
#include "summarization/embedding_engine.h"
#include "summarization/model_peer.h"
#include "summarization/summary_engine.h"
#include "summarization/theme_id_provider.h"
#include "support/test_support.h"
#include "ui/dashboard/dashboard_view.h"
#include "ui/dashboard/smart_task_view.h"
#include "ui/shell/appearance_manager.h"

#include <QTemporaryDir>

namespace kavro::screenshots {

namespace {

QList<Summary> sampleSummaries(int count) {
    const QStringList titles{
        QStringLiteral("The harbour master retires"), QStringLiteral("Ferry timetable for the summer"),
        QStringLiteral("Skerry Point lighthouse"), QStringLiteral("Quarterly planning meeting")};
    const SummaryType types[] = {SummaryType::article, SummaryType::pdf, SummaryType::video,
                                 SummaryType::meeting};
    QList<Summary> list;
    for (int i = 0; i < count; ++i) {
        Summary summary;
        summary.setTitle(titles.at(i % titles.size()));
        summary.setContent(
            {{QStringLiteral("Key points"),
              QStringLiteral("The lighthouse is painted crimson and white.\nFerries leave twice "
                             "daily in summer, from the eastern pier.")},
             {QStringLiteral("Details"),
              QStringLiteral("Fishermen land mackerel and herring at the northern quay.")}});
        summary.setSummaryType(types[i % 4]);
        summary.setUrl(QUrl(QStringLiteral("https://news.example.com/harbour/%1").arg(i)));
        const QDateTime when(QDate(2024, 1, 1).addDays(i), QTime(9, 30));
        summary.setDate(when);
        summary.setUserModificationDate(when);
        summary.setThemeColor(i % 5);
        summary.setOriginalWordLength(1800 + 400 * i);
        list.append(summary);
    }
    return list;
}

QCoro::Task<QUrl> noPage() {
    co_return QUrl();
}

QCoro::Task<void> acceptedRequest() {
    co_return;
}

// The window with every collaborator it needs, which live exactly as long as it.
class WindowHost final : public QWidget {
public:
    WindowHost(int summaries, DashboardPanel panel)
        : m_model(m_folder.path())
        , m_defaults(m_folder.filePath(QStringLiteral("settings.json")))
        , m_database(SQLDatabaseOptions{false, m_folder.filePath(QStringLiteral("db")), {}})
        , m_vectors(m_model.factory, VectorDBOptions{m_folder.filePath(QStringLiteral("vectors"))}) {
        auto source = std::make_shared<DownloaderContentSource>(
            ContentDownloader({.network = makeNetworkAccessManager()}));
        m_embedding = std::make_unique<EmbeddingEngine>(
            EmbeddingEngine::Environment{m_model.factory, source, m_vectors, m_model.defaults});
        m_engine = std::make_unique<SummaryEngine>(SummaryEngine::Environment{
            m_iris,
            [] { return noPage(); },
            source,
            m_model.factory,
            m_model.defaults,
            m_clock,
            [] { return std::unique_ptr<IntervalTimer>(std::make_unique<ManualIntervalTimer>()); },
            &m_vectors,
        });
        m_engine->configure(&m_database, std::make_shared<NextThemeIDProvider>());
        m_appearance = std::make_unique<AppearanceManager>(
            m_defaults, std::make_shared<FixedDesktopPicture>(std::nullopt), [] { return std::nullopt; });
        m_summaries = sampleSummaries(summaries);
        if (!m_summaries.isEmpty())
            test::await(m_database.saveSummaries(m_summaries));
        m_defaults.setValue(ViewKey::selectedView, static_cast<int>(panel));

        SearchPopup::Environment search;
        search.database = &m_database;
        search.vectorDB = &m_vectors;
        search.languageModelFactory = m_model.factory;
        search.notifications = &m_notifications;
        search.providers = &m_providers;
        search.suggestions = &EmbeddingEngine::getSavedChatSuggestionsIfAvailable;
        const auto capture = [](const QString&) {};
        m_view = new DashboardView(
            DashboardEnvironment{
                .database = m_database,
                .defaults = m_defaults,
                .appearance = *m_appearance,
                .today =
                    DashboardTodayEnvironment{
                        .queue = ImportQueueEnvironment{.database = m_database,
                                                        .summaryEngine = m_engine.get(),
                                                        .embeddingEngine = *m_embedding,
                                                        .themes = *m_appearance,
                                                        .notifications = m_notifications,
                                                        .languageModelFactory = m_model.factory,
                                                        .downloader = {},
                                                        .analytics = capture},
                        .appearance = *m_appearance,
                        .providers = &m_providers,
                        .browser = nullptr,
                        .firstName = QStringLiteral("Ada"),
                        .now = {}},
                .summaries =
                    SummariesPanelEnvironment{
                        m_database, &m_vectors, m_defaults, m_notifications, {}, capture},
                .expanded = ExpandedSummaryEnvironment{m_database,
                                                       *m_engine,
                                                       m_vectors,
                                                       *m_appearance,
                                                       m_notifications,
                                                       *m_embedding,
                                                       m_model.factory,
                                                       {},
                                                       capture},
                .search = search,
                .smartTasks =
                    SmartTaskEnvironment{m_defaults, m_notifications, [] { return acceptedRequest(); }},
                .analytics = {},
                .settingsVisible = [] { return false; },
                .setSettingsVisible = [](bool) {},
                .openBugReporter = [] {},
            },
            this);
        setFixedSize(1200, 780);
        m_view->setGeometry(rect());
    }

    ~WindowHost() override { delete m_view; }
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    [[nodiscard]] DashboardView& view() const { return *m_view; }
    [[nodiscard]] const QList<Summary>& summaries() const { return m_summaries; }

private:
    QTemporaryDir m_folder;
    test::LocalModelPeer m_model;
    UserDefaults m_defaults;
    AppNotifications m_notifications;
    SQLDatabase m_database;
    VectorDB m_vectors;
    IrisManager m_iris;
    ManualClock m_clock;
    RetrievalProviderSlot m_providers;
    std::unique_ptr<EmbeddingEngine> m_embedding;
    std::unique_ptr<SummaryEngine> m_engine;
    std::unique_ptr<AppearanceManager> m_appearance;
    QList<Summary> m_summaries;
    DashboardView* m_view; // a child, deleted before the stores
};

std::unique_ptr<QWidget> windowPage(const QString& title, int summaries, DashboardPanel panel,
                                    const std::function<void(WindowHost&)>& arrange) {
    auto page = makePage(title);
    auto* host = new WindowHost(summaries, panel);
    host->setParent(page.get());
    pageLayout(*page)->addWidget(host);
    run(*page, 50);
    if (arrange)
        arrange(*host);
    run(*page, 700);
    return page;
}

Page windowShot(const QString& name, const QString& title, int summaries, DashboardPanel panel,
                std::function<void(WindowHost&)> arrange = {}) {
    return {name, [=] { return windowPage(title, summaries, panel, arrange); }};
}

} // namespace

std::vector<Page> dashboardWindowPages() {
    const auto notify = [](WindowHost& host) {
        SmartTaskNotifyView& teaser = host.view().smartTaskView().notifyView();
        teaser.joinWaitlist();
        test::waitUntil([&] { return !teaser.isJoining(); });
    };
    return {
        windowShot(QStringLiteral("dashboard_window_today_empty"),
                   QStringLiteral("Dashboard window: Today, empty day"), 0, DashboardPanel::today),
        windowShot(QStringLiteral("dashboard_window_summaries"),
                   QStringLiteral("Dashboard window: Summaries with four summaries"), 4,
                   DashboardPanel::summaries),
        windowShot(QStringLiteral("dashboard_window_smart_tasks"),
                   QStringLiteral("Dashboard window: Smart Tasks, before Notify Me"), 0,
                   DashboardPanel::smartTasks),
        windowShot(QStringLiteral("dashboard_window_smart_tasks_notified"),
                   QStringLiteral("Dashboard window: Smart Tasks, after Notify Me"), 0,
                   DashboardPanel::smartTasks, notify),
        windowShot(QStringLiteral("dashboard_window_drop_overlay"),
                   QStringLiteral("Dashboard window: files dragged over Today"), 0, DashboardPanel::today,
                   [](WindowHost& host) { emit host.view().todayView().droppingFileChanged(true); }),
        windowShot(QStringLiteral("dashboard_window_search"),
                   QStringLiteral("Dashboard window: the search popup over Today"), 4, DashboardPanel::today,
                   [](WindowHost& host) { host.view().toggleSearch(); }),
        windowShot(QStringLiteral("dashboard_window_expanded"),
                   QStringLiteral("Dashboard window: a summary opened over Summaries"), 4,
                   DashboardPanel::summaries,
                   [](WindowHost& host) { host.view().open(host.summaries().first()); }),
    };
}

} // namespace kavro::screenshots
