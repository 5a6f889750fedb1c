#include "app/app_delegate.h"

#include "app/app_texts.h"
#include "app/context_engine.h"
#include "app/single_instance.h"
#include "foundation/app_notifications.h"
#include "foundation/log.h"
#include "foundation/user_defaults.h"
#include "llm/server_process_handler.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

namespace kavro {

namespace {

// The menu-bar image: the product's initial on a dark disc, drawn at the
// sizes trays ask for. The initial's outline is taken from the font once and
// scaled to each size: text drawn at six pixel sizes loads six font engines,
// each matched through fontconfig, which cost a start a fifth of what it
// spent before its first window was painted.
QIcon menubarIcon() {
    constexpr int kOutlinePixelSize = 64;
    QFont font = QGuiApplication::font();
    font.setBold(true);
    font.setPixelSize(kOutlinePixelSize);
    QPainterPath initial;
    initial.addText(0, 0, font, QStringLiteral("K"));
    const QRectF ink = initial.boundingRect();

    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x1c, 0x1c, 0x1e));
        painter.drawEllipse(QRectF(0.5, 0.5, size - 1.0, size - 1.0));
        // The type size the initial had when drawn as text: five eighths of the disc.
        const qreal scale = qMax(8, size * 5 / 8) / qreal(kOutlinePixelSize);
        painter.translate(size / 2.0, size / 2.0);
        painter.scale(scale, scale);
        painter.translate(-ink.center());
        painter.fillPath(initial, Qt::white);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

AppDelegate::AppDelegate(ContextEngine& contextMediator, Environment environment, QObject* parent)
    : QObject(parent)
    , m_contextMediator(contextMediator)
    , m_environment(std::move(environment)) {
    m_environment.defaults.registerAppDefaults();
    m_environment.defaults.sync();
    connect(&m_environment.singleInstance, &SingleInstance::requestReceived, this,
            [this](const QString& request) {
                if (request == AppTexts::openDashboardRequest)
                    openKavro();
            });
}

AppDelegate::~AppDelegate() = default;

bool AppDelegate::applicationWillFinishLaunching(SingleInstance& instance,
                                                 const std::function<InstanceChoice()>& ask) {
    KLOG(LogLevel::kDetail, AppTexts::checkingInstances);
    if (instance.tryBecomeFirst()) {
        KLOG(LogLevel::kCompletion, AppTexts::noOtherInstances);
        return true;
    }
    KLOG(LogLevel::kLifecycle, AppTexts::presentingInstanceAlert);
    const InstanceChoice choice = ask ? ask() : InstanceChoice::cancelThisInstance;
    if (choice == InstanceChoice::openBoth)
        return true;
    if (instance.sendToFirst(AppTexts::openDashboardRequest))
        KLOG(LogLevel::kLifecycle, AppTexts::handedOverToFirstInstance);
    return false;
}

void AppDelegate::applicationDidFinishLaunching() {
    if (m_environment.startCrashReporter)
        m_environment.startCrashReporter();

    startServer(QPointer<AppDelegate>(this));

    UserDefaults& defaults = m_environment.defaults;
    defaults.setCrashedLastTime(defaults.crashHold());
    defaults.setCrashHold(true);
    defaults.sync();
    m_launchCompleted = true;

    setupMenubarExtra();
}

QCoro::Task<void> AppDelegate::startServer(QPointer<AppDelegate> self) {
    QPointer<ServerProcessHandler> handler(&self->m_environment.serverProcessHandler);
    try {
        co_await handler->startService();
    } catch (...) {
        KLOG(LogLevel::kFailure, AppTexts::unableToStartServer, std::current_exception());
    }
    if (self)
        emit self->serverStartEnded();
}

void AppDelegate::applicationWillTerminate() {
    if (m_terminated || !m_launchCompleted)
        return;
    m_terminated = true;
    m_environment.defaults.setCrashHold(false);
    m_environment.defaults.sync();
    m_environment.serverProcessHandler.terminateServer();
}

void AppDelegate::appAppeared() {
    m_mainWindow.clear();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->windowTitle() == AppTexts::applicationName) {
            m_mainWindow = window;
            break;
        }
    }
    m_isRemovedFromDock = false;
}

QWidget* AppDelegate::mainWindow() const {
    return m_mainWindow.data();
}

void AppDelegate::appDisappeared() {
    m_isRemovedFromDock = true;
}

void AppDelegate::openKavro() {
    m_environment.notifications.post(QString::fromLatin1(AppNotificationName::openMainWindow));
}

QMenu& AppDelegate::kavroMenu() {
    if (!m_kavroMenu) {
        m_kavroMenu = std::make_unique<QMenu>();
        QAction* open = m_kavroMenu->addAction(AppTexts::openDashboard);
        open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
        connect(open, &QAction::triggered, this, &AppDelegate::openKavro);
        m_kavroMenu->addSeparator();
        QAction* quit = m_kavroMenu->addAction(AppTexts::quitKavro);
        quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
        quit->setMenuRole(QAction::QuitRole);
        connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }
    return *m_kavroMenu;
}

void AppDelegate::setupMenubarExtra() {
    if (m_menubarExtra)
        return;
    m_menubarExtra = std::make_unique<QSystemTrayIcon>(menubarIcon());
    m_menubarExtra->setToolTip(AppTexts::applicationName);
    m_menubarExtra->setContextMenu(&kavroMenu());
    // A click opens the dashboard, as a tray application's icon does; the menu is on the other button.
    connect(m_menubarExtra.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger)
                    openKavro();
            });
    const bool trayAvailable = m_environment.isTrayAvailable ? m_environment.isTrayAvailable()
                                                             : QSystemTrayIcon::isSystemTrayAvailable();
    if (!trayAvailable)
        KLOG(LogLevel::kRecoverable, AppTexts::noSystemTray);
    updateMenubarExtraVisibility();
    m_environment.notifications.observe(QString::fromLatin1(AppNotificationName::updatedMenuBarExtra), this,
                                        [this](const QVariant&) { updateMenubarExtraVisibility(); });
}

void AppDelegate::updateMenubarExtraVisibility() {
    if (m_menubarExtra)
        m_menubarExtra->setVisible(m_environment.defaults.menubarExtra());
}

} // namespace kavro
