// The dashboard's Summaries panel over a real database in a private folder:
// empty, a few summaries (one pointed at), many (scrolled, the header
// buttons pinned), the filter menu open, and editing with a selection and the floating toolbar.

#include "screenshot_pages.h"

#include "foundation/app_notifications.h"
#include "foundation/clock.h"
#include "foundation/user_defaults.h"
#include "mediator/iris_manager.h"
#include "model_peer.h"
#include "storage/sql_database.h"
#include "storage/vector_db.h"
#include "summarization/content_downloader.h"
#include "summarization/downloader_content_source.h"
#include "summarization/summary_engine.h"
#include "summarization/summary_pipeline.h"
#include "summarization/theme_id_provider.h"
#include "support/loopback_only_network.h"
#include "support/test_support.h"
#include "ui/dashboard/summaries_panel.h"
#include "ui/dashboard/summaries_panel_model.h"
#include "ui/dashboard/summary_grid.h"
#include "ui/design/floating_menu.h"
#include "ui/design/pinnable_scroll_view.h"
#include "ui/design/scrim_scroll_view.h"
#include "ui/design/styled_button.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>

namespace kavro::screenshots {

namespace {

const QStringList kTitles{
    QStringLiteral("The harbour master retires"), QStringLiteral("Ferry timetable for the summer"),
    QStringLiteral("Skerry Point lighthouse"),    QStringLiteral("Quarterly planning meeting"),
    QStringLiteral("Mackerel and herring"),       QStringLiteral("Saffron buns on Saturday"),
    QStringLiteral("Tide tables explained"),      QStringLiteral("Lifeboat crew training notes"),
};

QList<SummaryContentPiece> content(int i) {
    return {{QStringLiteral("Key points"),
             QStringLiteral("The lighthouse is painted crimson and white.\nFerries leave twice daily in "
                            "summer, from the eastern pier.\nSummary number %1 of the harbour series.")
                 .arg(i + 1)},
            {QStringLiteral("Details"),
             QStringLiteral("Fishermen land mackerel and herring at the northern quay.")}};
}

QList<Summary> summaries(int count) {
    QList<Summary> list;
    const SummaryType types[] = {SummaryType::article, SummaryType::pdf, SummaryType::video,
                                 SummaryType::meeting, SummaryType::txt};
    for (int i = 0; i < count; ++i) {
        Summary summary;
        summary.setTitle(kTitles.at(i % kTitles.size()));
        summary.setContent(content(i));
        summary.setSummaryType(types[i % 5]);
        summary.setUrl(QUrl(QStringLiteral("https://news.example.com/harbour/%1").arg(i)));
        const QDateTime when(QDate(2024, 1, 1).addDays(i), QTime(9, 30));
        summary.setDate(when);
        summary.setUserModificationDate(when);
        summary.setThemeColor(i % 5);
        summary.setOriginalWordLength(1800 + 400 * (i % 7));
        list.append(summary);
    }
    return list;
}

// The summary engine a panel's Retry asks, over a model that answers nothing usable.
struct RetryEngine {
    explicit RetryEngine(const QString& folder, SQLDatabase& database)
        : peer(folder)
        , vectors(peer.factory, VectorDBOptions{folder + QStringLiteral("/v")}) {
        peer.answer = [](const QString&) { return QStringList{QStringLiteral("I cannot help with that.")}; };
        const auto pages =
            std::make_shared<DownloaderContentSource>(ContentDownloader({.network = test::offlineNetwork()}));
        const auto pipeline = std::make_shared<const SummaryPipeline>(
            SummaryPipeline::Environment{pages, peer.factory, database, themes, clock});
        engine = std::make_unique<SummaryEngine>(
            SummaryEngine::Environment{iris,
                                       []() -> QCoro::Task<QUrl> { co_return QUrl(); },
                                       pipeline,
                                       database,
                                       vectors,
                                       peer.defaults,
                                       clock,
                                       {}});
    }

    test::LocalModelPeer peer;
    VectorDB vectors;
    IrisManager iris;
    ManualClock clock;
    NextThemeIDProvider themes;
    std::unique_ptr<SummaryEngine> engine;
};

// The panel with the stores it reads, which live exactly as long as it.
// `unsummarized`: the second summary is a meeting kept without a summary,
// whose Retry has just failed.
class PanelHost final : public QWidget {
public:
    // Made under `parent`, as the dashboard makes the panel under its window:
    // the panel is built at the text size in force there.
    PanelHost(int count, QWidget* parent, bool unsummarized = false)
        : QWidget(parent)
        , m_defaults(m_folder.filePath(QStringLiteral("settings.json")))
        , m_database(SQLDatabaseOptions{false, m_folder.filePath(QStringLiteral("db")), {}}) {
        QList<Summary> stored = summaries(count);
        if (unsummarized && stored.size() > 1) {
            m_engine = std::make_unique<RetryEngine>(m_folder.path(), m_database);
            const QString transcript = m_folder.filePath(QStringLiteral("Planning.txt"));
            QFile file(transcript);
            if (file.open(QIODevice::WriteOnly))
                file.write("Speaker 1: The lighthouse stays crimson.");
            file.close();
            stored[1].setContent({});
            stored[1].setSummaryType(SummaryType::meeting);
            stored[1].setUrl(QUrl::fromLocalFile(transcript));
        }
        if (count > 0)
            test::await(m_database.saveSummaries(stored), screenshots::kWorkWait);
        m_model = std::make_unique<SummariesPanelModel>(
            SummariesPanelEnvironment{m_database,
                                      nullptr,
                                      m_defaults,
                                      m_notifications,
                                      {},
                                      {},
                                      m_engine ? m_engine->engine.get() : nullptr});
        if (m_engine) {
            m_engine->engine->summarizeAgain(stored[1].id());
            const SummaryEngine& engine = *m_engine->engine;
            test::waitUntil([&] { return !engine.isSummarizing(stored[1].id()); }, screenshots::kWorkWait);
        }
        const auto themes = ThemeFactory::selectableThemes();
        m_panel = new SummariesPanel(*m_model, QList<ThemeFile>(themes.begin(), themes.end()), this);
        // White in the light palette; in the dark one the palette's own
        // window colour, which the dashboard window gives the panel there.
        if (!currentLook().dark) {
            QPalette palette = this->palette();
            palette.setColor(QPalette::Window, Qt::white);
            setPalette(palette);
        }
        setAutoFillBackground(true);
        setFixedSize(1000, 720);
        m_panel->setGeometry(rect());
    }

    ~PanelHost() override { delete m_panel; }
    PanelHost(const PanelHost&) = delete;
    PanelHost& operator=(const PanelHost&) = delete;

    [[nodiscard]] SummariesPanelModel& model() const { return *m_model; }
    [[nodiscard]] SummariesPanel& panel() const { return *m_panel; }

private:
    QTemporaryDir m_folder;
    UserDefaults m_defaults;
    AppNotifications m_notifications;
    SQLDatabase m_database;
    std::unique_ptr<RetryEngine> m_engine;
    std::unique_ptr<SummariesPanelModel> m_model;
    SummariesPanel* m_panel; // a child, deleted before the stores
};

void pointAt(SummaryGrid& grid, qsizetype index) {
    const QPointF at = grid.cellRect(index).center();
    QMouseEvent move(QEvent::MouseMove, at, grid.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&grid, &move);
}

std::unique_ptr<QWidget> panelPage(const QString& title, int count,
                                   const std::function<void(PanelHost&)>& arrange,
                                   bool unsummarized = false) {
    auto page = makePage(title);
    auto* host = new PanelHost(count, page.get(), unsummarized);
    pageLayout(*page)->addWidget(host);
    run(*page, 50);
    if (arrange)
        arrange(*host);
    run(*page, 600);
    // The checkboxes fade in and the ticks change on Qt's animation clock,
    // which starts late and falls behind on a busy machine: the page is taken
    // once they have ended, not after an amount of time.
    test::waitUntil([&] { return !host->panel().grid().isAnimating(); }, screenshots::kWorkWait);
    return page;
}

} // namespace

std::vector<Page> dashboardPages() {
    return {
        {QStringLiteral("dashboard_summaries_empty"),
         [] { return panelPage(QStringLiteral("Summaries panel: no summaries"), 0, {}); }},
        {QStringLiteral("dashboard_summaries_few"),
         [] {
             return panelPage(QStringLiteral("Summaries panel: three summaries, the second pointed at"), 3,
                              [](PanelHost& host) { pointAt(host.panel().grid(), 1); });
         }},
        {QStringLiteral("dashboard_summaries_unsummarized"),
         [] {
             return panelPage(
                 QStringLiteral("Summaries panel: a meeting kept without a summary, its Retry failed"), 3, {},
                 true);
         }},
        {QStringLiteral("dashboard_summaries_many"),
         [] {
             return panelPage(
                 QStringLiteral("Summaries panel: 40 summaries, A - Z, scrolled (header pinned)"), 40,
                 [](PanelHost& host) {
                     host.model().chooseSortState(SortState::aToZ);
                     host.panel().scrollView().scrollView().verticalScrollBar()->setValue(700);
                 });
         }},
        {QStringLiteral("dashboard_summaries_filter_menu"),
         [] {
             return panelPage(QStringLiteral("Summaries panel: the filter menu open, video and PDF chosen"),
                              8, [](PanelHost& host) {
                                  host.model().toggleFilter(FilterOption::video);
                                  host.model().toggleFilter(FilterOption::pdf);
                                  host.panel().filterMenu().button().click();
                              });
         }},
        {QStringLiteral("dashboard_summaries_editing"),
         [] {
             return panelPage(QStringLiteral("Summaries panel: editing, two selected, a third pointed at"), 8,
                              [](PanelHost& host) {
                                  SummariesPanelModel& model = host.model();
                                  model.setEditing(true);
                                  model.activate(model.displayedSummaries().at(0));
                                  model.activate(model.displayedSummaries().at(3));
                                  pointAt(host.panel().grid(), 1);
                              });
         }},
    };
}

} // namespace kavro::screenshots
