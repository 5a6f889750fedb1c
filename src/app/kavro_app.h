#pragma once

// The composition root: the one object that creates the application's
// services (stores, clients, engines and the engine mediator: AppServices),
// then the application delegate, then the windows and the actions that open
// them (AppWindows), and hands each its collaborators. They end the other
// way: the windows go before the delegate and the services they use. Nothing
// else creates them and nothing reaches them through a global; main() creates
// the one KavroApp, after QApplication, with the way to make the platform's
// implementations.
//
//   KavroApp app([&] { return platform.emplace().services(); }, {});
//   if (!app.launch()) return 0;          // another instance took the request
//   return QApplication::exec();
//
// Another instance is asked about first: until the user has answered, this
// one has made no platform facility, opened no store and built no engine
// (and an instance that ends makes none of them).
//
// The first-run task runs each time the dashboard window is shown; its
// one-time steps hand the database to the engines, set up the Iris panel and,
// after a crash, open the crash window.
//
// Main thread only.

#include "app/app_delegate.h"
#include "app/app_services.h"
#include "app/app_windows.h"
#include "app/kavro_app_options.h"

#include <QList>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QAction;

namespace kavro {

class SingleInstance;

class KavroApp final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KavroApp)

public:
    // How long after the launch its work (the first windows and the views
    // built ahead, the start-up task, the stores' first reads) is over, and
    // the memory it freed is given back to the system.
    static constexpr std::chrono::seconds kStartupWorkSettled{10};

    // Makes the platform's facilities, once, when the launch goes on; they
    // must outlive the application.
    using PlatformFactory = std::function<PlatformServices()>;

    KavroApp(PlatformFactory makePlatform, KavroAppOptions options, QObject* parent = nullptr);
    // With facilities made already.
    KavroApp(PlatformServices platform, KavroAppOptions options, QObject* parent = nullptr);
    ~KavroApp() override;

    // The single-instance check, before anything else of this instance exists
    // (false: this instance is to end, its request handed over); then the
    // platform's facilities, the services, the delegate and the windows; the
    // engines' start, the "kavro:" address handler and its callback server
    // (first instance only), the launch steps, then the dashboard window,
    // whose showing runs the first-run task. Every accessor below but
    // isLaunched() needs a launch that returned true.
    [[nodiscard]] bool launch();
    [[nodiscard]] bool isLaunched() const { return m_services != nullptr; }
    // The quit steps, for every normal end of the process, once: a meeting
    // being recorded is finished and left for the next start, then the
    // delegate's steps (crash flag cleared, local model server stopped).
    // Nothing before a launch went on. They need no event loop: the process
    // may end right after they return.
    void applicationWillTerminate();

    // Once per process: hands the database to the engines, sets up the Iris
    // panel, opens the crash window when the last run crashed; later calls
    // only tell the delegate that the dashboard appeared.
    void firstRunTask();
    [[nodiscard]] bool hasInitialized() const { return m_hasInitialized; }

    // "notification_open_main_window": brings the dashboard to the front, or
    // opens a new dashboard window when the last one was closed.
    void openMainWindow() { m_windows->openMainWindow(); }
    // The dashboard window opened last; null once it is closed.
    [[nodiscard]] MainWindow* dashboardWindow() const { return m_windows->dashboardWindow(); }
    // The dashboard window's menu commands ("Send Feedback", "Settings…").
    [[nodiscard]] QList<QAction*> commands() const { return m_windows->commands(); }
    [[nodiscard]] bool settingsVisible() const { return m_windows->settingsVisible(); }
    // The floating panel's placement; its panel exists once the first-run task ran.
    [[nodiscard]] PanelManager& panelManager() const { return m_windows->panelManager(); }

    [[nodiscard]] AppDelegate& appDelegate() { return *m_appDelegate; }
    [[nodiscard]] AppNotifications& notifications() const { return m_services->notifications(); }
    [[nodiscard]] UserDefaults& defaults() const { return m_services->defaults(); }
    [[nodiscard]] FeatureFlags& featureFlags() const { return m_services->featureFlags(); }
    [[nodiscard]] ContextEngine& contextMediator() const { return m_services->contextMediator(); }
    [[nodiscard]] SummaryEngine& summaryEngine() const { return m_services->summaryEngine(); }
    [[nodiscard]] ClassificationEngine& classificationEngine() const {
        return m_services->classificationEngine();
    }
    [[nodiscard]] MeetingsEngine& meetingsEngine() const { return m_services->meetingsEngine(); }
    [[nodiscard]] EmbeddingEngine& embeddingEngine() const { return m_services->embeddingEngine(); }
    [[nodiscard]] IrisManager& irisManager() const { return m_services->irisManager(); }

private:
    // Older versions left the user's data readable by others: from now on it is the user's alone.
    void tightenPrivateFilesInBackground() const;

    PlatformFactory m_makePlatform;
    KavroAppOptions m_options;
    QString m_dataFolder;     // empty: Documents/Kavro
    QString m_settingsFolder; // the settings file's
    // Made in this order by launch(), and ended the other way.
    std::unique_ptr<SingleInstance> m_singleInstance;
    std::optional<PlatformServices> m_platform;
    std::unique_ptr<AppServices> m_services;
    std::unique_ptr<AppDelegate> m_appDelegate;
    std::unique_ptr<AppWindows> m_windows;
    bool m_hasInitialized = false;
    bool m_terminating = false;
};

} // namespace kavro
