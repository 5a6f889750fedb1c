#include "app/app_windows.h"

#include "ui/dashboard/dashboard_view.h"

#include "app/app_delegate.h"
#include "app/app_services.h"
#include "app/app_texts.h"
#include "app/content_view.h"
#include "app/kavro_app_options.h"
#include "app/main_window.h"
#include "app/window_contents.h"
#include "backend/bug_reporter_client.h"
#include "foundation/app_notifications.h"
#include "foundation/log.h"
#include "foundation/settings_keys.h"
#include "foundation/user_defaults.h"
#include "platform/url_opener.h"
#include "summarization/open_graph_cache.h"
#include "ui/feedback/bug_reporter_view.h"
#include "ui/feedback/bug_reporter_window.h"
#include "ui/iris/iris_environment.h"
#include "ui/iris/iris_root_view.h"
#include "ui/settings/settings_sheet.h"
#include "ui/shell/appearance_manager.h"
#include "ui/shell/floating_panel.h"
#include "ui/shell/layout_constants.h"
#include "ui/shell/link_previews.h"
#include "ui/shell/notification_responder_overlay.h"
#include "ui/shell/panel_manager.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QSystemTrayIcon>

namespace kavro {

namespace {

// The onboarding stage after which the dashboard (and its settings) is shown.
constexpr qint64 kOnboardingCompleted = 4;

} // namespace

AppWindows::AppWindows(AppServices& services, AppDelegate& delegate, const PlatformServices& platform,
                       QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_delegate(delegate)
    , m_platform(platform)
    , m_linkPreviews(std::make_unique<LinkPreviews>(services.openGraphCache(), services.network(),
                                                    [opener = &platform.urlOpener](const QUrl& url) {
                                                        // The desktop's opener logs an address it cannot
                                                        // hand on.
                                                        static_cast<void>(opener->open(url));
                                                    }))
    , m_panelManager(std::make_unique<PanelManager>(
          services.notifications(), LayoutConstants::forMainScreen(),
          // The tray, which may reserve no room on the screen, stays in view.
          [&delegate]() -> std::optional<QRect> {
              const QSystemTrayIcon* tray = delegate.menubarExtra();
              if (tray == nullptr || !tray->isVisible() || !tray->geometry().isValid())
                  return std::nullopt;
              return tray->geometry();
          }))
    , m_contents(std::make_unique<WindowContents>(
          services, platform,
          WindowContents::Actions{
              .settingsVisible = [this] { return m_settingsVisible; },
              .setSettingsVisible = [this](bool visible) { setSettingsVisible(visible); },
              .openFeedback = [this] { openBugReporter(false); },
              .openModelSettings = [this] { openModelSettings(); },
          }))
    , m_sendFeedback(std::make_unique<QAction>(AppTexts::sendFeedback))
    , m_settings(std::make_unique<QAction>(QString::fromUtf8(AppTexts::settingsCommand))) {
    services.notifications().observe(QString::fromLatin1(AppNotificationName::openMainWindow), this,
                                     [this](const QVariant&) { openMainWindow(); });

    connect(m_sendFeedback.get(), &QAction::triggered, this, [this] { openBugReporter(false); });
    m_settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    const auto followStage = [this] {
        m_settings->setEnabled(m_services.defaults().integer(ViewKey::onboardingStageBeta) ==
                               kOnboardingCompleted);
    };
    followStage();
    connect(&services.defaults(), &UserDefaults::changed, this, [followStage](const QString& key) {
        if (key == ViewKey::onboardingStageBeta)
            followStage();
    });
    connect(m_settings.get(), &QAction::triggered, this, [this] { setSettingsVisible(!m_settingsVisible); });
}

AppWindows::~AppWindows() {
    // The windows end first: their contents use what the rest of this object holds.
    m_dashboardWindow.reset();
    m_bugReporterWindow.reset();
    m_crashReporterWindow.reset();
}

void AppWindows::openMainWindow() {
    KLOG(LogLevel::kLifecycle, AppTexts::openingDashboard);
    QWidget* window = m_delegate.mainWindow();
    if (!m_delegate.isRemovedFromDock() && window != nullptr) {
        window->show();
        window->raise();
        window->activateWindow();
        return;
    }
    if (m_delegate.isRemovedFromDock())
        openDashboardWindow();
}

MainWindow* AppWindows::openDashboardWindow() {
    auto* window = new MainWindow(m_services.defaults(), LayoutConstants::forMainScreen(),
                                  [this](QWidget* parent) { return makeRootView(parent); });
    connect(window, &MainWindow::shown, this, &AppWindows::dashboardShown);
    connect(window, &MainWindow::closed, this, [this] { m_delegate.appDisappeared(); });
    addCommands(*window);
    // "Settings…" (Ctrl+,) acts where the settings show: over the dashboard.
    window->addActions(commands());
    m_dashboardWindow.reset(window);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

MainWindow* AppWindows::dashboardWindow() const {
    return m_dashboardWindow.get();
}

QWidget* AppWindows::makeRootView(QWidget* parent) {
    ContentView* view = m_contents->makeContentView(parent);
    // Every page of the window (onboarding, dashboard, settings) reads the user's text size from here.
    followTextSize(*view, m_services.appearance());
    view->setSettingsVisible(m_settingsVisible);
    connect(this, &AppWindows::settingsVisibleChanged, view, &ContentView::setSettingsVisible);
    LinkPreviews::install(*view, m_linkPreviews.get());
    // The pills of every page (onboarding, dashboard, settings) show over the root view.
    // Below the toolbar band (the dashboard's switcher and search bar, the
    // onboarding's band), as a window's pills lie below its toolbar.
    auto* pills = new NotificationResponderOverlay(m_services.pills(), view);
    pills->setTopInset(DashboardView::kBandHeight);
    return view;
}

BugReporterView* AppWindows::openBugReporter(bool crashed) {
    WindowOwner<BugReporterView>& slot = crashed ? m_crashReporterWindow : m_bugReporterWindow;
    if (!slot) {
        BugReporterClient* reporter = &m_services.bugReporter();
        auto submitter = [reporter](BugReporterClient::BugType type, QString description, QList<QUrl> images,
                                    bool collectCrashLog) {
            return reporter->submitBugReport(type, std::move(description), std::move(images),
                                             collectCrashLog);
        };
        slot.reset(makeBugReporterWindow(crashed, std::move(submitter), m_services.appearance()).release());
        // Without an account service nothing can be sent: the report is kept here.
        if (!reporter->sendsReports())
            slot->model().setSaver([reporter](BugReporterClient::BugType type, QString description,
                                              QList<QUrl> images, bool collectCrashLog) {
                return reporter->saveBugReport(type, std::move(description), std::move(images),
                                               collectCrashLog);
            });
        slot->setAttribute(Qt::WA_DeleteOnClose);
        addCommands(*slot.get());
    }
    slot->show();
    slot->raise();
    slot->activateWindow();
    return slot.get();
}

void AppWindows::setUpPanel() {
    const LayoutConstants constants = LayoutConstants::forMainScreen();
    auto panel = std::make_unique<FloatingPanel>(
        [environment = m_contents->irisEnvironment(constants)](QWidget* parent) {
            return new IrisRootView(environment, parent);
        },
        QRect(QPoint(0, 0), constants.panelSize().toSize()), m_platform.compositing);
    LinkPreviews::install(*panel, m_linkPreviews.get());
    addCommands(*panel);
    m_panelManager->setup(std::move(panel));
}

void AppWindows::addCommands(QWidget& window) const {
    for (QAction* action : m_delegate.kavroMenu().actions()) {
        if (!action->shortcut().isEmpty())
            window.addAction(action);
    }
}

QList<QAction*> AppWindows::commands() const {
    return {m_sendFeedback.get(), m_settings.get()};
}

void AppWindows::openModelSettings() {
    openMainWindow();
    // Before the onboarding is completed there are no settings to show: the window is the way on.
    if (!m_settings->isEnabled())
        return;
    setSettingsVisible(true);
    const MainWindow* window = dashboardWindow();
    const auto* root = window != nullptr ? qobject_cast<ContentView*>(window->content()) : nullptr;
    if (root == nullptr)
        return;
    if (auto* sheet = qobject_cast<SettingsContainer*>(root->settingsSheet()))
        sheet->showSection(SettingsEntry::languageModel);
}

void AppWindows::setSettingsVisible(bool visible) {
    if (m_settingsVisible == visible)
        return;
    m_settingsVisible = visible;
    emit settingsVisibleChanged(visible);
}

} // namespace kavro
