// The dashboard window over real stores in a private folder: Today on an
// empty day and, on a laptop, with four summaries made today (the program's
// day, which the window is given), Summaries with a few summaries, the smart-tasks
// teaser before and after "Notify Me", the drop overlay over Today, the search
// popup over it, and a summary opened in the expanded view; then each of the
// window's transitions stopped half way, light and dark.

#include "screenshot_pages.h"

#include "foundation/settings_keys.h"
#include "support/dashboard_world.h"
#include "support/test_support.h"
#include "ui/cards/expanded_summary.h"
#include "ui/cards/summary_card.h"
#include "ui/dashboard/dashboard_today_view.h"
#include "ui/dashboard/dashboard_view.h"
#include "ui/dashboard/smart_task_view.h"
#include "ui/dashboard/summaries_panel.h"
#include "ui/dashboard/summaries_panel_model.h"
#include "ui/dashboard/summary_grid.h"
#include "ui/dashboard/today_panel_model.h"
#include "ui/design/styled_button.h"
#include "ui/search/search_popup.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <memory>

namespace kavro::screenshots {

namespace {

// When the sample summaries were made, on the program's clock.
enum class Made { longAgo, today };

QList<Summary> sampleSummaries(int count, Made made = Made::longAgo) {
    const QStringList titles{
        QStringLiteral("The harbour master retires"), QStringLiteral("Ferry timetable for the summer"),
        QStringLiteral("Skerry Point lighthouse"), QStringLiteral("Quarterly planning meeting")};
    QList<Summary> list;
    for (int i = 0; i < count; ++i)
        list.append(test::sampleSummary(
            i, titles.at(i % titles.size()),
            {{QStringLiteral("Key points"),
              QStringLiteral("The lighthouse is painted crimson and white.\nFerries "
                             "leave twice daily in summer, from the eastern pier.")},
             {QStringLiteral("Details"),
              QStringLiteral("Fishermen land mackerel and herring at the northern quay.")}},
            made == Made::today ? programNow().addSecs(-1800LL * (i + 1))
                                : QDateTime(QDate(2024, 1, 1).addDays(i), QTime(9, 30))));
    return list;
}

// What is missing of `count` cards of today's summaries on the Today panel
// of `page`: each must be there and at least partly in view.
QStringList todaysCardsMissing(QWidget& page, int count) {
    const auto* today = page.findChild<DashboardTodayView*>();
    if (today == nullptr || !today->isVisibleTo(&page))
        return {QStringLiteral("no Today panel is shown, so none of its %1 cards of today").arg(count)};
    const QList<SummaryCard*> cards = today->cards();
    const auto shown = std::count_if(cards.cbegin(), cards.cend(), [&page](SummaryCard* card) {
        return card->isVisibleTo(&page) && !card->visibleRegion().isEmpty();
    });
    if (shown == count)
        return {};
    return {QStringLiteral("the Today panel shows %1 of its %2 cards of today").arg(shown).arg(count)};
}

// The window with every collaborator it needs, which live exactly as long as it.
class WindowHost final : public QWidget {
public:
    WindowHost(int summaries, DashboardPanel panel, QSize size = {1200, 780}, Made made = Made::longAgo)
        : m_world([] { return programNow(); }) {
        m_summaries = sampleSummaries(summaries, made);
        if (!m_summaries.isEmpty())
            m_world.save(m_summaries);
        m_world.defaults().setValue(ViewKey::selectedView, static_cast<int>(panel));
        // The user's text size is the look's, stored as the settings sheet stores it.
        m_world.appearance().setTextSize(currentLook().textSize);
        m_view = new DashboardView(m_world.dashboardEnvironment(), this);
        setFixedSize(size);
        m_view->setGeometry(rect());
    }

    ~WindowHost() override { delete m_view; }
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    [[nodiscard]] DashboardView& view() const { return *m_view; }
    [[nodiscard]] const QList<Summary>& summaries() const { return m_summaries; }
    // Stores a summary made now, for today's row.
    void saveToday() { m_world.save(sampleSummaries(1, Made::today)); }

private:
    test::DashboardWorld m_world;
    QList<Summary> m_summaries;
    DashboardView* m_view; // a child, deleted before the stores
};

std::unique_ptr<QWidget> windowPage(const QString& title, int summaries, DashboardPanel panel,
                                    const std::function<void(WindowHost&)>& arrange, QSize size, Made made) {
    auto page = makePage(title);
    auto* host = new WindowHost(summaries, panel, size, made);
    host->setParent(page.get());
    pageLayout(*page)->addWidget(host);
    run(*page, 50);
    if (arrange)
        arrange(*host);
    run(*page, 700);
    return page;
}

Page windowShot(const QString& name, const QString& title, int summaries, DashboardPanel panel,
                std::function<void(WindowHost&)> arrange = {}, QSize size = {1200, 780},
                Made made = Made::longAgo) {
    return {name, [=] { return windowPage(title, summaries, panel, arrange, size, made); }};
}

// The laptop's Today with four cards: the summaries made today on the
// program's clock, as `made` says (long ago: the known-bad sample of the
// check that the cards are there).
Page laptopTodayShot(const QString& name, Made made) {
    Page page = windowShot(name, QStringLiteral("Dashboard window on a laptop: Today with four summaries"), 4,
                           DashboardPanel::today, {}, laptopWindowSize(), made);
    page.shows = [](QWidget& shown) { return todaysCardsMissing(shown, 4); };
    return page;
}

// The laptop's Today with its row of four cards moved to its end, as the
// wheel or the keyboard leaves it: the last card whole in view.
Page laptopTodayMovedShot() {
    Page page = windowShot(
        QStringLiteral("dashboard_window_today_laptop_row_end"),
        QStringLiteral("Dashboard window on a laptop: Today's row moved to its end"), 4,
        DashboardPanel::today,
        [](WindowHost& host) {
            const QList<SummaryCard*> cards = host.view().todayView().cards();
            // The cards lie on the row's content, in its viewport, in the scroll area.
            if (auto* row = cards.isEmpty()
                                ? nullptr
                                : qobject_cast<QScrollArea*>(
                                      cards.first()->parentWidget()->parentWidget()->parentWidget()))
                row->horizontalScrollBar()->setValue(row->horizontalScrollBar()->maximum());
        },
        laptopWindowSize(), Made::today);
    page.shows = [](QWidget& shown) -> QStringList {
        const auto* today = shown.findChild<DashboardTodayView*>();
        const QList<SummaryCard*> cards = today != nullptr ? today->cards() : QList<SummaryCard*>();
        if (cards.size() != 4)
            return {QStringLiteral("the Today panel holds %1 of its 4 cards of today").arg(cards.size())};
        const QWidget& last = *cards.last();
        if (last.visibleRegion() != QRegion(last.rect()))
            return {QStringLiteral("the day's last card is not whole in view at the row's end")};
        return {};
    };
    return page;
}

// The window with the keyboard's focus walked by Tab onto the control
// `target` names, once `arrange` has set the window up: its ring must show.
Page focusShot(const QString& name, const QString& title, DashboardPanel panel,
               std::function<void(WindowHost&)> arrange, std::function<QWidget*(WindowHost&)> target) {
    // The control named, for the check: the focus must have reached it.
    auto named = std::make_shared<QPointer<QWidget>>();
    Page page = windowShot(name, title, 4, panel, [arrange, target, named](WindowHost& host) {
        if (arrange)
            arrange(host);
        run(host, 300);
        *named = target(host);
        if (*named != nullptr)
            (void)tabTo(**named);
    });
    page.shows = [named](QWidget& shown) {
        if (*named == nullptr || QApplication::focusWidget() != *named)
            return QStringList{QStringLiteral("Tab did not reach the control the page is of")};
        return focusRingShown(shown);
    };
    return page;
}

std::vector<Page> dashboardFocusShots() {
    const auto openFirst = [](WindowHost& host) { host.view().open(host.summaries().first()); };
    return {
        focusShot(QStringLiteral("dashboard_window_focus_search_bar"),
                  QStringLiteral("Dashboard window: the focus on the toolbar's search bar"),
                  DashboardPanel::today, {}, [](WindowHost& host) { return &host.view().searchBar(); }),
        focusShot(QStringLiteral("dashboard_window_focus_summary_cell"),
                  QStringLiteral("Dashboard window: the focus on a summary of Summaries"),
                  DashboardPanel::summaries, {},
                  [](WindowHost& host) { return &host.view().summariesPanel().grid(); }),
        focusShot(QStringLiteral("dashboard_window_focus_expanded_button"),
                  QStringLiteral("Dashboard window: the focus on an opened summary's Change Colour"),
                  DashboardPanel::summaries, openFirst,
                  [](WindowHost& host) -> QWidget* {
                      ExpandedSummary* expanded = host.view().expandedSummary();
                      return expanded != nullptr ? &expanded->themeButton() : nullptr;
                  }),
        focusShot(
            QStringLiteral("dashboard_window_focus_search_close"),
            QStringLiteral("Dashboard window: the focus on the search popup's close button"),
            DashboardPanel::today,
            [](WindowHost& host) {
                host.view().toggleSearch();
                // The popup puts the focus in its field a moment after it opens.
                SearchPopup* popup = host.view().searchPopup();
                (void)waitUntil([popup] {
                    return popup != nullptr && QApplication::focusWidget() == &popup->queryField();
                });
            },
            [](WindowHost& host) -> QWidget* {
                SearchPopup* popup = host.view().searchPopup();
                return popup != nullptr ? &popup->closeButton() : nullptr;
            }),
    };
}

// One transition stopped `ms` into its curve: `arrange`
// sets the window up (and settles), `start` begins the transition.
struct Transition {
    QString name;
    QString title;
    int summaries;
    DashboardPanel panel;
    std::function<void(WindowHost&)> arrange;
    std::function<void(WindowHost&)> start;
    int ms;
};

std::vector<Page> transitionShots(const std::vector<Transition>& transitions) {
    std::vector<Page> pages;
    for (const Transition& transition : transitions) {
        pages.push_back({transition.name,
                         [transition] {
                             auto page = makePage(transition.title);
                             auto* host = new WindowHost(transition.summaries, transition.panel);
                             host->setParent(page.get());
                             pageLayout(*page)->addWidget(host);
                             run(*page, 50);
                             const auto clock = holdAnimationClock(*page);
                             if (transition.arrange)
                                 transition.arrange(*host);
                             run(*page, 30);
                             clock(1500);
                             transition.start(*host);
                             clock(transition.ms);
                             return page;
                         },
                         false, true});
    }
    return pages;
}

std::vector<Page> dashboardWindowShots() {
    const auto notify = [](WindowHost& host) {
        SmartTaskNotifyView& teaser = host.view().smartTaskView().notifyView();
        teaser.joinWaitlist();
        test::waitUntil([&] { return !teaser.isJoining(); }, screenshots::kWorkWait);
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
        // As large as a laptop's screen lets the window be.
        laptopTodayShot(QStringLiteral("dashboard_window_today_laptop"), Made::today),
        laptopTodayMovedShot(),
        windowShot(QStringLiteral("dashboard_window_summaries_laptop"),
                   QStringLiteral("Dashboard window on a laptop: Summaries"), 4, DashboardPanel::summaries,
                   {}, laptopWindowSize()),
        windowShot(QStringLiteral("dashboard_window_smart_tasks_laptop"),
                   QStringLiteral("Dashboard window on a laptop: Smart Tasks"), 0, DashboardPanel::smartTasks,
                   {}, laptopWindowSize()),
        windowShot(
            QStringLiteral("dashboard_window_expanded_laptop"),
            QStringLiteral("Dashboard window on a laptop: a summary opened"), 4, DashboardPanel::summaries,
            [](WindowHost& host) { host.view().open(host.summaries().first()); }, laptopWindowSize()),
    };
}

// Each transition of the window, stopped a little past the middle of its curve.
std::vector<Page> dashboardTransitionShots() {
    const auto openFirst = [](WindowHost& host) { host.view().open(host.summaries().first()); };
    const auto expanded = [](WindowHost& host) -> ExpandedSummary& { return *host.view().expandedSummary(); };
    const std::vector<Transition> transitions{
        {QStringLiteral("transition_search_popup_in"),
         QStringLiteral("Half way: the search popup fades in"),
         4,
         DashboardPanel::today,
         {},
         [](WindowHost& host) { host.view().toggleSearch(); },
         110},
        {QStringLiteral("transition_search_to_chat"),
         QStringLiteral("Half way: search slides out, the chat slides in"), 4, DashboardPanel::today,
         [](WindowHost& host) { host.view().toggleSearch(); },
         [](WindowHost& host) { host.view().searchPopup()->startChat(); }, 175},
        {QStringLiteral("transition_expanded_in"),
         QStringLiteral("Half way: a summary opens"),
         4,
         DashboardPanel::summaries,
         {},
         openFirst,
         110},
        {QStringLiteral("transition_expanded_expand"), QStringLiteral("Half way: the summary expands"), 4,
         DashboardPanel::summaries, openFirst,
         [=](WindowHost& host) { expanded(host).expandButton().click(); }, 110},
        {QStringLiteral("transition_expanded_chat"), QStringLiteral("Half way: the summary's chat opens"), 4,
         DashboardPanel::summaries, openFirst, [=](WindowHost& host) { expanded(host).chatButton().click(); },
         175},
        {QStringLiteral("transition_panels"),
         QStringLiteral("Half way: Today cross-fades into Summaries"),
         4,
         DashboardPanel::today,
         {},
         [](WindowHost& host) { host.view().setSelectedView(DashboardPanel::summaries); },
         175},
        {QStringLiteral("transition_drop_overlay_in"),
         QStringLiteral("Half way: the drop overlay fades in"),
         0,
         DashboardPanel::today,
         {},
         [](WindowHost& host) { host.view().setDroppingFile(true); },
         110},
        {QStringLiteral("transition_selection"),
         QStringLiteral("Half way: the checkboxes and the selection toolbar fade in"),
         4,
         DashboardPanel::summaries,
         {},
         [](WindowHost& host) {
             SummariesPanelModel& model = host.view().summariesModel();
             model.setEditing(true);
             model.toggleSelection(model.displayedSummaries().first());
         },
         110},
        {QStringLiteral("transition_today_layouts"),
         QStringLiteral("Half way: the day's first summary, the greeting fades into the row"),
         4,
         DashboardPanel::today,
         {},
         [](WindowHost& host) { host.saveToday(); },
         110},
        {QStringLiteral("transition_today_paste_link"),
         QStringLiteral("Half way: the paste-link field opens"),
         0,
         DashboardPanel::today,
         {},
         [](WindowHost& host) { host.view().todayView().model().pressPasteLinkButton(); },
         110},
        {QStringLiteral("transition_today_integrations"),
         QStringLiteral("Half way: the integrations card opens"),
         0,
         DashboardPanel::today,
         {},
         [](WindowHost& host) { host.view().todayView().model().toggleIntegrations(); },
         110},
    };
    return transitionShots(transitions);
}

} // namespace

std::vector<Page> dashboardWindowPages() {
    std::vector<Page> pages = dashboardWindowShots();
    for (Page& page : dashboardTransitionShots())
        pages.push_back(std::move(page));
    for (Page& page : dashboardFocusShots())
        pages.push_back(std::move(page));
    // Known-bad: the summaries were made long before today, so Today greets instead.
    Page withoutCards = laptopTodayShot(QStringLiteral("selftest_today_laptop_without_cards"), Made::longAgo);
    withoutCards.mustFlag = QStringLiteral("shows 0 of its 4 cards of today");
    pages.push_back(std::move(withoutCards));
    return pages;
}

} // namespace kavro::screenshots
