// The dashboard's Today panel over a real database in a private folder: the
// greeting with the captioned side buttons, today's cards with the weekly
// line and the Integrations entry, the side buttons shown by the logo, the
// paste-link field empty and filled, the integrations teaser, and a narrow
// panel without the weekly line and the entry.

#include "screenshot_pages.h"

#include "chat/retrieval_provider.h"
#include "foundation/app_notifications.h"
#include "foundation/clock.h"
#include "llm/model_readiness.h"
#include "mediator/iris_manager.h"
#include "model_peer.h"
#include "platform/desktop_picture.h"
#include "platform/fake/fake_url_opener.h"
#include "storage/sql_database.h"
#include "storage/vector_db.h"
#include "summarization/content_downloader.h"
#include "summarization/downloader_content_source.h"
#include "summarization/embedding_engine.h"
#include "summarization/summary_engine.h"
#include "summarization/summary_importer.h"
#include "summarization/summary_pipeline.h"
#include "support/loopback_only_network.h"
#include "support/test_support.h"
#include "ui/cards/cards_texts.h"
#include "ui/cards/summary_card.h"
#include "ui/dashboard/dashboard_today_view.h"
#include "ui/dashboard/dashboard_view.h"
#include "ui/dashboard/kavro_logo_buttons.h"
#include "ui/dashboard/today_panel_model.h"
#include "ui/shell/appearance_manager.h"
#include "ui/shell/layout_constants.h"

#include <QAbstractButton>
#include <QFile>
#include <QTemporaryDir>

namespace kavro::screenshots {

namespace {

struct Dated {
    const char* title;
    SummaryType type;
    int daysBack;
    QTime time;
    qint64 words;
};

QList<Summary> summaries(bool today) {
    const Dated all[] = {
        {"The harbour master retires after forty years", SummaryType::article, 0, QTime(14, 10), 2400},
        {"Quarterly planning meeting", SummaryType::meeting, 0, QTime(11, 0), 6200},
        {"Tide tables explained", SummaryType::video, 0, QTime(8, 45), 3100},
        {"Ferry timetable for the summer", SummaryType::pdf, 2, QTime(9, 30), 5200},
    };
    QList<Summary> list;
    int theme = 0;
    for (const Dated& d : all) {
        if (!today && d.daysBack == 0)
            continue;
        Summary summary;
        summary.setTitle(QString::fromUtf8(d.title));
        summary.setContent(
            {{QStringLiteral("Key points"),
              QStringLiteral("The lighthouse is painted crimson and white.\nFerries leave twice "
                             "daily in summer, from the eastern pier.")}});
        summary.setSummaryType(d.type);
        summary.setUrl(QUrl(QStringLiteral("https://news.example.com/harbour/%1").arg(theme)));
        const QDateTime when(programNow().date().addDays(-d.daysBack), d.time);
        summary.setDate(when);
        summary.setUserModificationDate(when);
        summary.setThemeColor(theme++);
        summary.setOriginalWordLength(d.words);
        list.append(summary);
    }
    return list;
}

// A meeting kept without a summary among today's cards: as a later run
// finds it (no cause known), or just after its Retry failed (the model
// answering nothing usable, or its transcript gone).
enum class Unsummarized { none, kept, retryFailed, transcriptGone };

// The panel with the stores and engines it reads, which live exactly as long as it.
class TodayHost final : public QWidget {
public:
    // Made under `parent`, as the dashboard makes the panel under its window:
    // the panel is built at the text size in force there.
    // `noModel`: no model can answer yet, so the panel says what summaries need.
    // `meetingTitle`: the title of the meeting kept without a summary.
    TodayHost(bool today, QSize size, QWidget* parent, Unsummarized unsummarized = Unsummarized::none,
              bool noModel = false, const QString& meetingTitle = QStringLiteral("Design review"))
        : QWidget(parent)
        , m_home(std::make_unique<QTemporaryDir>())
        , m_peer(std::make_unique<test::LocalModelPeer>(m_home->path()))
        , m_database(std::make_unique<SQLDatabase>(
              SQLDatabaseOptions{false, m_home->filePath(QStringLiteral("db")), {}}))
        , m_vectors(std::make_unique<VectorDB>(m_peer->factory,
                                               VectorDBOptions{m_home->filePath(QStringLiteral("v"))}))
        , m_pages(std::make_shared<DownloaderContentSource>(
              ContentDownloader({.network = test::offlineNetwork()})))
        , m_embedding(std::make_unique<EmbeddingEngine>(EmbeddingEngine::Environment{
              m_peer->factory, m_pages, *m_vectors, *m_database, m_peer->defaults}))
        , m_appearance(std::make_unique<AppearanceManager>(
              m_peer->defaults, std::make_shared<FixedDesktopPicture>(std::nullopt),
              [] { return std::nullopt; })) {
        const auto pipeline = std::make_shared<const SummaryPipeline>(
            SummaryPipeline::Environment{m_pages, m_peer->factory, *m_database, *m_appearance, m_clock});
        m_engine = std::make_unique<SummaryEngine>(
            SummaryEngine::Environment{m_iris,
                                       []() -> QCoro::Task<QUrl> { co_return QUrl(); },
                                       pipeline,
                                       *m_database,
                                       *m_vectors,
                                       m_peer->defaults,
                                       m_clock,
                                       {}});
        QList<Summary> stored = summaries(today);
        if (unsummarized != Unsummarized::none) {
            // Its transcript, which the Retry reads.
            const QString transcript = m_home->filePath(meetingTitle + QStringLiteral(".txt"));
            QFile file(transcript);
            if (file.open(QIODevice::WriteOnly))
                file.write("Speaker 1: The lighthouse stays crimson.");
            file.close();
            Summary meeting;
            meeting.setTitle(meetingTitle);
            meeting.setSummaryType(SummaryType::meeting);
            meeting.setUrl(QUrl::fromLocalFile(transcript));
            const QDateTime when(programNow().date(), QTime(14, 40));
            meeting.setDate(when);
            meeting.setUserModificationDate(when);
            meeting.setThemeColor(3);
            meeting.setOriginalWordLength(4100);
            stored.prepend(meeting);
            m_unsummarized = meeting.id();
        }
        test::await(m_database->saveSummaries(stored), screenshots::kWorkWait);
        if (noModel)
            m_readiness = std::make_unique<ModelReadiness>(factoryWithoutAKey(), m_peer->defaults);
        m_panel = new DashboardTodayView(
            DashboardTodayEnvironment{
                .database = *m_database,
                .queue = {.importer = std::make_shared<const SummaryImporter>(
                              SummaryImporter::Environment{pipeline, *m_engine, *m_embedding}),
                          .notifications = m_notifications,
                          .analytics = {}},
                .appearance = *m_appearance,
                .providers = &m_providers,
                .browser = &m_browser,
                .firstName = QStringLiteral("Ada"),
                .now = [] { return programNow(); },
                .summaryEngine = unsummarized != Unsummarized::none ? m_engine.get() : nullptr,
                .modelReadiness = m_readiness.get(),
                .openModelSettings = {},
            },
            this);
        if (unsummarized == Unsummarized::retryFailed || unsummarized == Unsummarized::transcriptGone) {
            // The model answers nothing a summary can be made of; or there is nothing to give it.
            m_peer->answer = [](const QString&) {
                return QStringList{QStringLiteral("I cannot help with that.")};
            };
            if (unsummarized == Unsummarized::transcriptGone)
                QFile::remove(m_home->filePath(meetingTitle + QStringLiteral(".txt")));
            m_engine->summarizeAgain(m_unsummarized);
            test::waitUntil([this] { return !m_engine->isSummarizing(m_unsummarized); },
                            screenshots::kWorkWait);
        }
        // The dashboard window's ground: a faint light grey in the light
        // palette, the palette's own window colour in the dark one.
        if (!currentLook().dark) {
            QPalette palette = this->palette();
            palette.setColor(QPalette::Window, QColor(0xf6, 0xf7, 0xfb));
            setPalette(palette);
        }
        setAutoFillBackground(true);
        setFixedSize(size);
        m_panel->setGeometry(rect());
    }

    ~TodayHost() override { delete m_panel; }
    TodayHost(const TodayHost&) = delete;
    TodayHost& operator=(const TodayHost&) = delete;

    [[nodiscard]] DashboardTodayView& panel() const { return *m_panel; }

private:
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<test::LocalModelPeer> m_peer;
    std::unique_ptr<SQLDatabase> m_database;
    std::unique_ptr<VectorDB> m_vectors;
    std::shared_ptr<DownloaderContentSource> m_pages;
    std::unique_ptr<EmbeddingEngine> m_embedding;
    std::unique_ptr<AppearanceManager> m_appearance;
    IrisManager m_iris;
    ManualClock m_clock;
    std::unique_ptr<SummaryEngine> m_engine;
    std::unique_ptr<ModelReadiness> m_readiness;
    AppNotifications m_notifications;
    RetrievalProviderSlot m_providers;
    FakeUrlOpener m_browser;
    DashboardTodayView* m_panel; // a child, deleted before the stores
    QString m_unsummarized;
};

std::unique_ptr<QWidget> todayPage(const QString& title, bool today, QSize size,
                                   const std::function<void(DashboardTodayView&)>& arrange = {},
                                   Unsummarized unsummarized = Unsummarized::none, bool noModel = false,
                                   const QString& meetingTitle = QStringLiteral("Design review")) {
    auto page = makePage(title);
    auto* host = new TodayHost(today, size, page.get(), unsummarized, noModel, meetingTitle);
    pageLayout(*page)->addWidget(host);
    run(*page, 50);
    if (arrange)
        arrange(host->panel());
    run(*page, 900);
    return page;
}

// The panel in the dashboard window at its smallest height, on a laptop's
// width: the window's minimum height less the toolbar above the panel.
QSize todayInSmallestWindow() {
    const int height =
        static_cast<int>(LayoutConstants().dashboardMinHeight) - (DashboardView::kBandHeight + 1);
    return {laptopWindowSize().width(), height};
}

// The panel with the keyboard's focus moved by Tab to its first card (given
// the focus a card takes as a control), or to the Retry of a meeting kept
// without a summary.
std::unique_ptr<QWidget> focusedTodayPage(bool retry) {
    auto page = todayPage(retry ? QStringLiteral("Today panel: the focus on a card's Retry")
                                : QStringLiteral("Today panel: the focus on a card"),
                          true, QSize(1100, 760), {}, retry ? Unsummarized::kept : Unsummarized::none);
    for (SummaryCard* card : page->findChildren<SummaryCard*>()) {
        if (!card->isVisible())
            continue;
        QWidget* control = card;
        if (retry) {
            control = nullptr;
            for (QAbstractButton* button : card->findChildren<QAbstractButton*>())
                if (button->isVisible() && button->text() == QLatin1String(CardsTexts::retry))
                    control = button;
            if (control == nullptr)
                continue;
        } else {
            card->setFocusPolicy(Qt::StrongFocus);
        }
        (void)tabTo(*control);
        break;
    }
    return page;
}

} // namespace

std::vector<Page> todayPages() {
    const QSize wide(1100, 760);
    std::vector<Page> pages{
        {QStringLiteral("today_empty"),
         [wide] {
             return todayPage(QStringLiteral("Today panel: nothing today (greeting, captioned side buttons)"),
                              false, wide);
         }},
        {QStringLiteral("today_full"),
         [wide] {
             return todayPage(QStringLiteral("Today panel: three summaries today, the week's time saved"),
                              true, wide);
         }},
        {QStringLiteral("today_full_side_buttons"),
         [wide] {
             return todayPage(QStringLiteral("Today panel: the logo clicked shows the side buttons"), true,
                              wide, [](DashboardTodayView& panel) { panel.model().toggleSideButtons(); });
         }},
        {QStringLiteral("today_paste_link_empty"),
         [wide] {
             return todayPage(
                 QStringLiteral("Today panel: the paste-link field open, empty (Go transparent)"), false,
                 wide, [](DashboardTodayView& panel) { panel.model().pressPasteLinkButton(); });
         }},
        {QStringLiteral("today_paste_link_text"),
         [wide] {
             return todayPage(QStringLiteral("Today panel: the paste-link field with a link (Go opaque)"),
                              true, wide, [](DashboardTodayView& panel) {
                                  panel.model().pressPasteLinkButton();
                                  panel.model().setPastedLink(QStringLiteral("https://example.com/harbour"));
                              });
         }},
        {QStringLiteral("today_integrations"),
         [wide] {
             return todayPage(
                 QStringLiteral("Today panel: the integrations teaser open"), true, wide,
                 [](DashboardTodayView& panel) { panel.model().setShowDoMoreIntegrationsView(true); });
         }},
        {QStringLiteral("today_meeting_without_summary"),
         [wide] {
             return todayPage(
                 QStringLiteral("Today panel: a meeting kept without a summary (Retry, no minutes saved)"),
                 true, wide, {}, Unsummarized::kept);
         }},
        {QStringLiteral("today_meeting_retry_failed"),
         [wide] {
             return todayPage(QStringLiteral("Today panel: a meeting whose Retry failed says why"), true,
                              wide, {}, Unsummarized::retryFailed);
         }},
        {QStringLiteral("today_meeting_transcript_missing"),
         [wide] {
             return todayPage(
                 QStringLiteral("Today panel: a meeting whose Retry found its transcript gone says so"), true,
                 wide, {}, Unsummarized::transcriptGone);
         }},
        // The day's only card, a meeting whose title takes three lines at
        // full size: the title gives way to what the card says.
        {QStringLiteral("today_meeting_failed_alone"),
         [wide] {
             return todayPage(
                 QStringLiteral("Today panel: the day's only card, a failed meeting with a long title"),
                 false, wide, {}, Unsummarized::retryFailed, false,
                 QStringLiteral("Quarterly Budget Review"));
         }},
        // As short as the panel gets: the dashboard window at its smallest height.
        {QStringLiteral("today_meeting_failed_alone_short"),
         [] {
             return todayPage(
                 QStringLiteral(
                     "Today panel at its smallest: the day's only card, a failed meeting with a long title"),
                 false, todayInSmallestWindow(), {}, Unsummarized::retryFailed, false,
                 QStringLiteral("Quarterly Budget Review"));
         }},
        {QStringLiteral("today_model_notice_empty"),
         [wide] {
             return todayPage(QStringLiteral("Today panel: no model can answer yet, nothing today"), false,
                              wide, {}, Unsummarized::none, true);
         }},
        {QStringLiteral("today_model_notice_full"),
         [wide] {
             return todayPage(QStringLiteral("Today panel: no model can answer, three summaries today"), true,
                              wide, {}, Unsummarized::none, true);
         }},
        {QStringLiteral("today_model_notice_narrow"),
         [] {
             return todayPage(QStringLiteral("Today panel: no model can answer, 580 wide"), true,
                              QSize(580, 760), {}, Unsummarized::none, true);
         }},
        {QStringLiteral("today_narrow"),
         [] {
             return todayPage(QStringLiteral("Today panel: 580 wide, no weekly line and no entry"), true,
                              QSize(580, 760));
         }},
        {QStringLiteral("today_focus_card"), [] { return focusedTodayPage(false); }},
        {QStringLiteral("today_focus_retry"), [] { return focusedTodayPage(true); }},
    };
    for (Page& page : pages)
        if (page.name.startsWith(QLatin1String("today_focus_")))
            page.shows = focusRingShown;
    return pages;
}

} // namespace kavro::screenshots
