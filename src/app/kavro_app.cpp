#include "app/kavro_app.h"

#include "app/app_texts.h"
#include "app/main_window.h"
#include "app/single_instance.h"
#include "app/startup_cost.h"
#include "app/window_icon.h"
#include "context/classification_engine.h"
#include "foundation/freed_memory.h"
#include "foundation/log.h"
#include "foundation/tls_warm_up.h"
#include "foundation/user_defaults.h"
#include "foundation/utilities.h"
#include "foundation/worker_call.h"
#include "meetings/meetings_engine.h"
#include "storage/sql_database.h"
#include "storage/vector_db.h"
#include "summarization/embedding_engine.h"
#include "summarization/summary_engine.h"
#include "summarization/summary_temp_url_processor.h"
#include "ui/shell/appearance_manager.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QThreadPool>
#include <QTimer>

namespace kavro {

namespace {

AppDelegate::InstanceChoice askWithAlert() {
    QMessageBox alert;
    // The application's own icon, as an application's alert carries: the
    // style's warning sign would be looked up in the desktop's icon theme,
    // whose index alone costs a seventh of what this start spends before the
    // question shows.
    const int side = alert.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &alert);
    alert.setIconPixmap(WindowIcon::shipped().pixmap(QSize(side, side), alert.devicePixelRatio()));
    alert.setWindowTitle(AppTexts::applicationName);
    // Plain text to read, laid out as a label's text: a selectable one is a
    // text document of its own, laid out again for every size asked.
    alert.setTextFormat(Qt::PlainText);
    alert.setTextInteractionFlags(Qt::NoTextInteraction);
    alert.setText(AppTexts::instanceAlertMessage);
    QPushButton* cancel = alert.addButton(AppTexts::cancelThisInstance, QMessageBox::RejectRole);
    QPushButton* openBoth = alert.addButton(AppTexts::openBoth, QMessageBox::AcceptRole);
    alert.setDefaultButton(cancel);
    alert.setEscapeButton(cancel);
    // A process started without the desktop's startup notice may have its
    // first window mapped below the one in front (the running instance's
    // dashboard, say): the question stays on top and asks for the keyboard.
    alert.setWindowFlag(Qt::WindowStaysOnTopHint);
    // A second start's first window is its question: what that start costs.
    StartupCost::watchFirstPaint(alert);
    alert.show();
    alert.raise();
    alert.activateWindow();
    alert.exec();
    // Closed without an answer (or a quit signal ended the alert): the safe choice.
    return alert.clickedButton() == static_cast<QAbstractButton*>(openBoth)
               ? AppDelegate::InstanceChoice::openBoth
               : AppDelegate::InstanceChoice::cancelThisInstance;
}

} // namespace

KavroApp::KavroApp(PlatformFactory makePlatform, KavroAppOptions options, QObject* parent)
    : QObject(parent)
    , m_makePlatform(std::move(makePlatform))
    , m_options(std::move(options))
    , m_dataFolder(m_options.dataFolder)
    , m_settingsFolder(QFileInfo(m_options.settingsFile.isEmpty() ? UserDefaults::defaultFilePath()
                                                                  : m_options.settingsFile)
                           .absolutePath()) {
    if (m_options.runtimeFolder.isEmpty())
        m_options.runtimeFolder = SingleInstance::defaultRuntimeFolder();
}

KavroApp::KavroApp(PlatformServices platform, KavroAppOptions options, QObject* parent)
    : KavroApp([platform] { return platform; }, std::move(options), parent) {}

KavroApp::~KavroApp() {
    // The windows end first, then the delegate, then the services they use.
    m_windows.reset();
    m_appDelegate.reset();
    m_services.reset();
    // The page texts of this run's summaries end with it, whatever state they were in.
    SummaryTempURLProcessor::removeRunFolder();
}

bool KavroApp::launch() {
    // Asked before anything of this instance exists: an instance that is to
    // end opens no store, builds no engine and touches nothing of the first.
    m_singleInstance = std::make_unique<SingleInstance>(m_options.runtimeFolder);
    const std::function<AppDelegate::InstanceChoice()> ask =
        m_options.askAboutOtherInstance ? m_options.askAboutOtherInstance
                                        : std::function<AppDelegate::InstanceChoice()>(&askWithAlert);
    if (!AppDelegate::applicationWillFinishLaunching(*m_singleInstance, ask))
        return false;

    m_platform.emplace(m_makePlatform());
    m_services = std::make_unique<AppServices>(*m_platform, m_options, *m_singleInstance);
    m_appDelegate = std::make_unique<AppDelegate>(
        m_services->contextMediator(),
        AppDelegate::Environment{
            .defaults = m_services->defaults(),
            .notifications = m_services->notifications(),
            .serverProcessHandler = m_services->serverProcessHandler(),
            .singleInstance = *m_singleInstance,
            .startCrashReporter = [services = m_services.get()] { services->startCrashReporter(); },
            .isTrayAvailable = m_options.isTrayAvailable,
        });
    m_windows = std::make_unique<AppWindows>(*m_services, *m_appDelegate, *m_platform);
    connect(m_windows.get(), &AppWindows::dashboardShown, this, &KavroApp::firstRunTask);

    // Only an instance that goes on watches the microphone or reads the screen.
    m_services->startEngines();
    // Page texts that runs killed or crashed left behind.
    runOnWorker(QThreadPool::globalInstance(), [] { SummaryTempURLProcessor::sweepEndedRuns(); });
    tightenPrivateFilesInBackground();
    m_services->startSignInCallbacks();
    m_appDelegate->applicationDidFinishLaunching();
    // The dashboard window opens with the application; its showing runs the
    // first-run task. The TLS backend (a plugin and OpenSSL to load and seed)
    // is loaded once its first frame is out: nothing on it needs TLS. The
    // icon theme is read then too (until then the windows wear the shipped
    // icon), and the window-text classifier's model, which only screen scans
    // use, is read then, here: its memory joins the rest of the start's on
    // this thread, given back together once the start has settled.
    StartupCost::watchFirstPaint(*m_windows->openDashboardWindow(), [services = m_services.get()] {
        WindowIcon::preferTheme();
        static_cast<void>(services->classificationEngine().c1Core().model());
        prepareTlsInBackground();
    });
    // What the start-up's burst of work freed is given back once it is over.
    QTimer::singleShot(kStartupWorkSettled, this, [] { releaseFreedMemoryInBackground(); });
    return true;
}

void KavroApp::applicationWillTerminate() {
    if (!m_appDelegate || m_terminating)
        return;
    m_terminating = true;
    // The meeting's recordings first: the crash flag is cleared once they are safe.
    m_services->meetingsEngine().applicationWillQuit();
    m_appDelegate->applicationWillTerminate();
}

void KavroApp::tightenPrivateFilesInBackground() const {
    QThreadPool* pool = QThreadPool::globalInstance();
    runOnWorker(pool, [dataFolder = m_dataFolder, settingsFolder = m_settingsFolder] {
        int changed = Utilities::tightenPrivateFolder(settingsFolder);
        try {
            changed += Utilities::tightenPrivateFolder(
                dataFolder.isEmpty() ? Utilities::documentsProductDirectory() : dataFolder);
            changed += Utilities::tightenPrivateFolder(Utilities::applicationSupportDirectory());
        } catch (const std::exception& error) {
            KLOG(LogLevel::kFailure, AppTexts::privateFilesNotTightened, error);
        }
        if (changed > 0)
            KLOG(LogLevel::kLifecycle, AppTexts::privateFilesTightened, changed);
    });
}

void KavroApp::firstRunTask() {
    if (m_hasInitialized) {
        m_appDelegate->appAppeared();
        return;
    }
    m_hasInitialized = true;
    m_services->summaryEngine().startReadingSummarizedURLs();
    // Meetings the last run recorded but could not finish are summarised
    // once the dashboard opens.
    m_services->meetingsEngine().recoverInterruptedMeetings();
    m_windows->setUpPanel();
    m_services->vectorDB().prepare();
    // Summaries a run stored and ended before embedding: the chat over all
    // summaries finds them only once embedded. A second instance the user
    // opened beside the first leaves them to it.
    if (m_singleInstance->isFirst())
        m_services->embeddingEngine().embedMissedSummaries();
    UserDefaults& defaults = m_services->defaults();
    if (defaults.crashedLastTime()) {
        defaults.setCrashedLastTime(false);
        defaults.sync();
        // This runs while the dashboard window is being shown, which is raised
        // and activated once that returns: the crash window follows it, so it
        // is the one in front, and the one with the keyboard.
        QTimer::singleShot(0, this, [this] { m_windows->openBugReporter(true); });
    }
    m_appDelegate->appAppeared();
}

} // namespace kavro
