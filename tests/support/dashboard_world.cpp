#include "support/dashboard_world.h"

#include "chat/hybrid_chatter.h"
#include "foundation/interval_timer.h"
#include "platform/desktop_picture.h"
#include "summarization/content_downloader.h"
#include "summarization/downloader_content_source.h"
#include "summarization/summary_pipeline.h"
#include "summarization/theme_id_provider.h"
#include "support/loopback_only_network.h"
#include "support/test_support.h"
#include "ui/cards/expanded_summary.h"
#include "ui/dashboard/dashboard_today_view.h"
#include "ui/dashboard/smart_task_view.h"
#include "ui/dashboard/summaries_panel_model.h"
#include "ui/dashboard/today_panel_model.h"

namespace kavro::test {

namespace {

QCoro::Task<QUrl> noPage() {
    co_return QUrl();
}

QCoro::Task<void> acceptedRequest() {
    co_return;
}

} // namespace

Summary sampleSummary(int index, const QString& title, const QList<SummaryContentPiece>& content,
                      const QDateTime& when) {
    static constexpr SummaryType kTypes[] = {SummaryType::article, SummaryType::pdf, SummaryType::video,
                                             SummaryType::meeting};
    Summary summary;
    summary.setTitle(title);
    summary.setContent(content);
    summary.setSummaryType(kTypes[index % 4]);
    summary.setUrl(QUrl(QStringLiteral("https://news.example.com/harbour/%1").arg(index)));
    summary.setDate(when);
    summary.setUserModificationDate(when);
    summary.setThemeColor(index % 5);
    summary.setOriginalWordLength(1800 + 400 * index);
    return summary;
}

DashboardWorld::DashboardWorld(std::function<QDateTime()> now)
    : m_now(std::move(now))
    , m_model(m_folder.path())
    , m_defaults(m_folder.filePath(QStringLiteral("settings.json")))
    , m_database(SQLDatabaseOptions{false, m_folder.filePath(QStringLiteral("db")), {}})
    , m_vectors(m_model.factory, VectorDBOptions{m_folder.filePath(QStringLiteral("vectors"))}) {
    // The sample summaries' pages are never fetched (their embeddings would fetch them again).
    auto source = std::make_shared<DownloaderContentSource>(ContentDownloader({.network = offlineNetwork()}));
    m_appearance = std::make_unique<AppearanceManager>(
        m_defaults, std::make_shared<FixedDesktopPicture>(std::nullopt), [] { return std::nullopt; });
    m_embedding = std::make_unique<EmbeddingEngine>(
        EmbeddingEngine::Environment{m_model.factory, source, m_vectors, m_database, m_model.defaults});
    const auto pipeline = std::make_shared<const SummaryPipeline>(
        SummaryPipeline::Environment{source, m_model.factory, m_database, *m_appearance, m_clock});
    m_engine = std::make_unique<SummaryEngine>(SummaryEngine::Environment{
        m_iris,
        [] { return noPage(); },
        pipeline,
        m_database,
        m_vectors,
        m_model.defaults,
        m_clock,
        [] { return std::unique_ptr<IntervalTimer>(std::make_unique<ManualIntervalTimer>()); },
    });
    m_engine->startReadingSummarizedURLs();
    m_importer = std::make_shared<const SummaryImporter>(
        SummaryImporter::Environment{pipeline, *m_engine, *m_embedding});
}

DashboardWorld::~DashboardWorld() = default;

void DashboardWorld::save(const QList<Summary>& summaries) {
    await(m_database.saveSummaries(summaries));
}

DashboardEnvironment DashboardWorld::dashboardEnvironment() {
    SearchPopup::Environment search;
    search.database = &m_database;
    search.makeChatter = searchChatterFactory({m_vectors, m_model.factory, &m_notifications, &m_providers});
    search.providers = &m_providers;
    search.suggestions = &EmbeddingEngine::getSavedChatSuggestionsIfAvailable;
    return DashboardEnvironment{
        .database = m_database,
        .defaults = m_defaults,
        .appearance = *m_appearance,
        .today = DashboardTodayEnvironment{.database = m_database,
                                           .queue = ImportQueueEnvironment{.importer = m_importer,
                                                                           .notifications = m_notifications,
                                                                           .analytics = {}},
                                           .appearance = *m_appearance,
                                           .providers = &m_providers,
                                           .browser = nullptr,
                                           .firstName = QStringLiteral("Ada"),
                                           .now = m_now,
                                           .summaryEngine = m_engine.get()},
        .summaries =
            SummariesPanelEnvironment{
                m_database, &m_vectors, m_defaults, m_notifications, {}, {}, m_engine.get()},
        .expanded = ExpandedSummaryEnvironment{m_database,
                                               *m_engine,
                                               m_vectors,
                                               *m_appearance,
                                               m_notifications,
                                               *m_embedding,
                                               m_model.factory,
                                               {},
                                               {}},
        .search = search,
        .smartTasks = SmartTaskEnvironment{m_defaults, m_notifications, [] { return acceptedRequest(); }},
        .analytics = {},
        .settingsVisible = [] { return false; },
        .setSettingsVisible = [](bool) {},
        .openBugReporter = [] {},
    };
}

} // namespace kavro::test
