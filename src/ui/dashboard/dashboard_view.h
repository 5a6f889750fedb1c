#pragma once

// DashboardView: the dashboard window's root view once onboarding is done.
// A toolbar band across the top holds the search bar ("What was my last
// summary?", also Ctrl+/), the panel switcher and, at the trailing end, the
// bug-report and settings buttons. Below it lies one of three panels: Today,
// Summaries or the smart-tasks teaser, chosen with the switcher (Ctrl+1, 2,
// 3), and remembered across launches ("selectedView"). Summaries is offered
// only while there are stored summaries; without any, a stored choice of it
// shows Today and is kept until the user chooses again.
//
// Tab and Shift+Tab walk the toolbar's controls and then those of the panel
// shown, round. Tab also steps to the next panel, once released, where no
// control takes it: past the panel's last control. What lies over the panel
// holds the focus while it shows (focus_scope.h), and Tab in another window
// is that window's.
//
// Over the panel lie, bottom to top: the summary the user opened (the
// expanded view), the drop overlay while files are dragged over the Today
// panel, and the search popup. Once the window shows, and after each
// closing, the next search popup is built and painted once while nothing
// else happens (a hidden one on standby, with its content loaded), so opening
// it costs one frame. In the same quiet moments the panels not on screen are
// painted once (their card pictures made), and once per window a summary is
// laid out in a hidden expanded view and dropped, so that the fonts, shadows
// and key caps the first opened summary needs are ready. Each comes and goes by fading with the
// standard spring; a change of panel cross-fades with the default
// animation. What is asked for takes effect at once (clicks, keys and focus
// go to the new state); only its look catches up (cross_fade.h). Opening a summary anywhere (a Today card, a
// Summaries cell, a finished import while nothing is open, the search popup)
// shows it in the expanded view; a summary chosen in the search popup also
// closes the popup.
//
//   auto* dashboard = new DashboardView(environment, window);
//   // environment.setSettingsVisible is called with the inverse of
//   // environment.settingsVisible() by the settings button.
//
// Every list is read from the database's published summaries when it is
// needed; the window keeps no copy. Main thread only. The environment's
// collaborators must outlive the view.

#include "storage/summary.h"
#include "ui/cards/expanded_summary_model.h"
#include "ui/dashboard/dashboard_today_view.h"
#include "ui/dashboard/smart_task_view.h"
#include "ui/dashboard/summaries_panel_model.h"
#include "ui/design/held_faces.h"
#include "ui/design/motion.h"
#include "ui/search/search_popup.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QStackedWidget;
class QTimer;

namespace kavro {

class AppearanceManager;
class BugReportButton;
class DashboardViewModel;
class DropOverlay;
class ExpandedSummary;
class SQLDatabase;
class SegmentedSwitcher;
class StandbyWidget;
class WorkAhead;
class SummariesPanel;
class UserDefaults;

// The panels of the dashboard, stored as their raw values under "selectedView".
enum class DashboardPanel : int {
    today = 0,
    summaries = 1,
    smartTasks = 2,
};

// The panel of a stored raw value; none for any number but 0, 1 and 2.
[[nodiscard]] std::optional<DashboardPanel> dashboardPanel(qint64 rawValue);
// "Today", "Summaries", "Smart Tasks".
[[nodiscard]] QString panelLabel(DashboardPanel panel);
// The switcher's items: Today and Smart Tasks, with Summaries between them while there are summaries.
[[nodiscard]] QList<DashboardPanel> offeredPanels(bool withSummaries);
// The panel shown for a choice: Summaries shows Today while there are none.
[[nodiscard]] DashboardPanel shownPanel(DashboardPanel selected, bool withSummaries);
// Where Tab goes from `current`.
[[nodiscard]] DashboardPanel nextPanel(DashboardPanel current, bool withSummaries);

struct DashboardEnvironment {
    // The published summaries (whether there are any) and their count for the
    // analytics, read through the window's view model.
    SQLDatabase& database;
    // Holds "selectedView".
    UserDefaults& defaults;
    // The text size of the window's contents.
    AppearanceManager& appearance;
    DashboardTodayEnvironment today;
    SummariesPanelEnvironment summaries;
    ExpandedSummaryEnvironment expanded;
    SearchPopup::Environment search;
    SmartTaskEnvironment smartTasks;
    // Sends one product-analytics event with its properties; may be empty.
    std::function<void(const QString& event, const QJsonObject& properties)> analytics;
    // The settings' visibility, which the settings button inverts.
    std::function<bool()> settingsVisible;
    std::function<void(bool visible)> setSettingsVisible;
    // The bug-report button asks for the feedback window.
    std::function<void()> openBugReporter;
};

class DashboardView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DashboardView)

public:
    // The toolbar band's height, above its divider.
    static constexpr int kBandHeight = 50;

    explicit DashboardView(DashboardEnvironment environment, QWidget* parent = nullptr);
    ~DashboardView() override;

    // --- the panel ---
    // The stored choice ("selectedView"; Today when absent or unusable).
    [[nodiscard]] DashboardPanel selectedView() const;
    // Stores the choice.
    void setSelectedView(DashboardPanel panel);
    // Whether the database publishes any summary now.
    [[nodiscard]] bool hasSummaries() const;
    [[nodiscard]] DashboardPanel shownPanel() const;
    // Tab released: the next panel, stored.
    void cyclePanelOnTab();
    // The controls Tab walks, in order: the toolbar's (search bar, bug report,
    // settings), then those of the panel shown.
    [[nodiscard]] QList<QWidget*> tabOrder() const;

    // --- the opened summary ---
    [[nodiscard]] const std::optional<Summary>& selectedSummary() const { return m_selectedSummary; }
    // Shows `summary` in the expanded view (in place of one already open),
    // fading it in with `animation`.
    void open(const Summary& summary, const Animation& animation = Animation::standardSpring());
    // Fades the expanded view out with the standard spring.
    void closeSummary();

    // --- the drop overlay ---
    [[nodiscard]] bool isDroppingFile() const { return m_droppingFile; }
    void setDroppingFile(bool dropping);

    // --- the search popup ---
    [[nodiscard]] bool isPresentingSearch() const { return m_presentingSearch; }
    // The search bar: opens or closes the popup and sends "useSearchBar"
    // with the number of stored summaries.
    void toggleSearch();

    // --- the parts, for the application and the tests ---
    [[nodiscard]] QWidget& toolbar() const;
    [[nodiscard]] SegmentedSwitcher& switcher() const { return *m_switcher; }
    [[nodiscard]] QAbstractButton& searchBar() const { return *m_searchBar; }
    [[nodiscard]] QAbstractButton& settingsButton() const { return *m_settingsButton; }
    [[nodiscard]] BugReportButton& bugReportButton() const { return *m_bugReport; }
    [[nodiscard]] DashboardTodayView& todayView() const { return *m_today; }
    [[nodiscard]] SummariesPanelModel& summariesModel() const { return *m_summariesModel; }
    [[nodiscard]] SummariesPanel& summariesPanel() const { return *m_summariesPanel; }
    [[nodiscard]] SmartTaskView& smartTaskView() const { return *m_smartTasks; }
    // The panel on screen.
    [[nodiscard]] QWidget& currentPanel() const;
    // The layer that holds the panel and everything over it (below the toolbar).
    [[nodiscard]] QWidget& content() const { return *m_content; }
    // The expanded view while a summary is open; null otherwise.
    [[nodiscard]] ExpandedSummary* expandedSummary() const;
    [[nodiscard]] DropOverlay& dropOverlay() const { return *m_dropOverlay; }
    // The search popup while it is shown; null otherwise.
    [[nodiscard]] SearchPopup* searchPopup() const { return m_searchPopup.data(); }
    // The next search popup, built ahead and hidden until it opens.
    [[nodiscard]] StandbyWidget& nextSearchPopup() const { return *m_nextSearchPopup; }

signals:
    void selectedViewChanged(kavro::DashboardPanel panel);
    void shownPanelChanged(kavro::DashboardPanel panel);
    void selectedSummaryChanged();
    void presentingSearchChanged(bool presenting);
    void droppingFileChanged(bool dropping);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class TabObserver;
    class Toolbar;

    void buildToolbar();
    void buildSwitcher();
    void colourSwitcherLabels();
    void setPresentingSearch(bool presenting);
    void showPanel();
    void restack();
    void layoutLayers();
    // Paints the panels not on screen and, once, an expanded summary, hidden:
    // a piece per turn of the event loop (WorkAhead).
    void prepareAhead();
    // Holds the faces of the design's texts at the user's text size, loaded
    // a few at a time in steps of `work`.
    void holdFacesAhead(WorkAhead& work);

    DashboardEnvironment m_environment;
    // The models, the toolbar and the content (panels and layers) are
    // children that go before the environment they were given, and the
    // panels before the models they show.
    std::unique_ptr<DashboardViewModel> m_model;
    std::unique_ptr<SummariesPanelModel> m_summariesModel;
    std::unique_ptr<Toolbar> m_toolbar;
    std::unique_ptr<QWidget> m_content;
    QStackedWidget* m_panels;
    SegmentedSwitcher* m_switcher = nullptr;
    QAbstractButton* m_searchBar = nullptr;
    QAbstractButton* m_settingsButton = nullptr;
    BugReportButton* m_bugReport = nullptr;
    DashboardTodayView* m_today;
    SummariesPanel* m_summariesPanel;
    SmartTaskView* m_smartTasks;
    DropOverlay* m_dropOverlay;
    QPointer<ExpandedSummary> m_expanded;
    QPointer<SearchPopup> m_searchPopup;
    StandbyWidget* m_nextSearchPopup; // a child
    QTimer* m_prepare;                // a child: when to prepareAhead()
    bool m_expandedPrepared = false;
    // The faces the openings over the dashboard paint with, at the text
    // size they were held for, kept loaded however long the window sits idle.
    HeldFaces m_faces;
    std::optional<TextSize> m_facesSize;
    std::optional<Summary> m_selectedSummary;
    // The switcher's items were built for this state of the summaries.
    bool m_switcherWithSummaries = false;
    DashboardPanel m_shown = DashboardPanel::today;
    DashboardPanel m_selected = DashboardPanel::today;
    bool m_droppingFile = false;
    bool m_presentingSearch = false;
    // Goes first: no Tab is followed while the rest goes.
    std::unique_ptr<TabObserver> m_tabObserver;
};

} // namespace kavro
