#pragma once

// AppWindows: the application's windows and the actions that open them —
// the dashboard window (a new one after the last was closed), the floating
// Iris panel, the bug-report windows ("Send Feedback" and, after a crash,
// the crash variant), and the dashboard window's menu commands
// ("Send Feedback", "Settings…", the latter enabled once the onboarding is
// completed). It owns whether the settings are shown over the dashboard.
//
//   AppWindows windows(services, delegate, platform);
//   connect(&windows, &AppWindows::dashboardShown, &app, &KavroApp::firstRunTask);
//   windows.openDashboardWindow();
//
// "notification_open_main_window" brings the dashboard forward (openMainWindow).
// The menu-bar item's shortcuts (Ctrl+O "Open Dashboard", Ctrl+Q "Quit
// Kavro") act in each of these windows while it is active, and "Settings…"
// (Ctrl+,) in the dashboard window.
// Every window it opened is gone when it is destroyed, before the services.
//
// Main thread only. `services`, `delegate` and `platform` must outlive the windows.

#include "app/window_owner.h"
#include "ui/design/focus_rings.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>

class QAction;
class QWidget;

namespace kavro {

class AppDelegate;
class AppServices;
class BugReporterView;
class LinkPreviews;
class MainWindow;
class PanelManager;
class WindowContents;
struct PlatformServices;

class AppWindows final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppWindows)

public:
    AppWindows(AppServices& services, AppDelegate& delegate, const PlatformServices& platform,
               QObject* parent = nullptr);
    ~AppWindows() override;

    // "notification_open_main_window": brings the dashboard to the front, or
    // opens a new dashboard window when the last one was closed.
    void openMainWindow();
    // A new dashboard window, shown; each showing emits dashboardShown().
    MainWindow* openDashboardWindow();
    // The dashboard window opened last; null once it is closed.
    [[nodiscard]] MainWindow* dashboardWindow() const;
    // Opens (or brings forward) a bug-report window; `crashed` is the crash variant.
    BugReporterView* openBugReporter(bool crashed);

    // Creates the floating panel with the Iris view and has it placed and shown.
    void setUpPanel();
    // The floating panel's placement; its panel exists once setUpPanel() ran.
    [[nodiscard]] PanelManager& panelManager() const { return *m_panelManager; }

    // The dashboard window's menu commands ("Send Feedback", "Settings…").
    [[nodiscard]] QList<QAction*> commands() const;
    [[nodiscard]] bool settingsVisible() const { return m_settingsVisible; }
    void setSettingsVisible(bool visible);
    // Brings the dashboard forward (a new one when the last was closed) with
    // the settings open at "Language Model"; only the dashboard until the
    // onboarding is completed.
    void openModelSettings();

signals:
    void dashboardShown();
    void settingsVisibleChanged(bool visible);

private:
    // The dashboard window's root view, following the settings' visibility,
    // with the link previews and the pills over every page.
    [[nodiscard]] QWidget* makeRootView(QWidget* parent);
    // Lets the menu-bar item's shortcuts act in `window`.
    void addCommands(QWidget& window) const;

    AppServices& m_services;
    AppDelegate& m_delegate;
    const PlatformServices& m_platform;
    // The keyboard focus ring of every window, made before them and kept after them.
    FocusRings m_focusRings;
    std::unique_ptr<LinkPreviews> m_linkPreviews;
    // Places the floating Iris panel and keeps it where it belongs.
    std::unique_ptr<PanelManager> m_panelManager;
    std::unique_ptr<WindowContents> m_contents;
    std::unique_ptr<QAction> m_sendFeedback;
    std::unique_ptr<QAction> m_settings;
    bool m_settingsVisible = false;
    WindowOwner<MainWindow> m_dashboardWindow;
    WindowOwner<BugReporterView> m_bugReporterWindow;
    WindowOwner<BugReporterView> m_crashReporterWindow;
};

} // namespace kavro
