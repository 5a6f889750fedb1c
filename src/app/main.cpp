// Kavro's entry point: prepares the process (GLib, display platform, logging,
// quit signals), creates the Linux desktop's facilities and the one KavroApp,
// and runs the event loop until "Quit Kavro", a quit signal (SIGTERM, SIGINT,
// SIGHUP) or the end of the X server it shows on. Installed as
// libexec/kavro/kavro; users start it through the `kavro` command
// (launcher_main.cpp).

#include "app/app_delegate.h"
#include "app/app_services.h"
#include "app/app_texts.h"
#include "app/command_answers.h"
#include "app/command_line.h"
#include "app/display_platform.h"
#include "app/kavro_app.h"
#include "app/linux_platform.h"
#include "app/lost_display.h"
#include "app/quit_signals.h"
#include "app/single_instance.h"
#include "app/window_icon.h"
#include "backend/sign_in_callback_server.h"
#include "foundation/log.h"
#include "foundation/user_defaults.h"
#include "foundation/utilities.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <cstdio>
#include <optional>
#include <utility>

namespace {

// A "kavro:" address from the desktop (the sign-in's way back): hand it to
// the running instance and end.
int forwardAddress(int argc, char* argv[], const QString& address) {
    QCoreApplication forwarder(argc, argv);
    const QString socket =
        kavro::AppServices::signInSocketPath(kavro::SingleInstance::defaultRuntimeFolder());
    return kavro::forwardSignInCallback(socket, QUrl(address)) ? 0 : 1;
}

// What the command line asks, before Qt sees it (it is not Qt's to parse).
kavro::CommandLineRequest readCommandLine(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return kavro::parseCommandLine(arguments);
}

void installLogSinks() {
    try {
        kavro::Log::addSink(
            kavro::makeFileLogSink(kavro::Utilities::logsDirectory() + QStringLiteral("/kavro.log")));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kavro: no log file: %s\n", error.what());
    }
    kavro::Log::addSink(kavro::makeStderrLogSink(kavro::LogLevel::kRecoverable));
}

} // namespace

int main(int argc, char* argv[]) {
    // Answered without a display: no window, no log file, nothing started.
    const kavro::CommandLineRequest request = readCommandLine(argc, argv);
    switch (request.action) {
    case kavro::CommandLineRequest::Action::showHelp:
        std::fputs(kavro::helpText(kavro::homeFolders(kavro::environmentVariable)).c_str(), stdout);
        return 0;
    case kavro::CommandLineRequest::Action::showVersion:
        std::fputs(kavro::versionText().c_str(), stdout);
        return 0;
    case kavro::CommandLineRequest::Action::forwardAddress:
        return forwardAddress(argc, argv, request.address);
    case kavro::CommandLineRequest::Action::refuse:
        std::fprintf(stderr, "kavro: %s\n%s", request.problem.toLocal8Bit().constData(),
                     kavro::usageLine().c_str());
        return 2;
    case kavro::CommandLineRequest::Action::run:
        break;
    }
    // The accessibility library attaches to GLib's default context, which Qt's
    // GLib dispatcher would otherwise iterate on the main thread.
    qputenv("QT_NO_GLIB", "1");
    // Qt 6.4 reads the desktop's accessibility switch once, as the
    // accessibility bus appears: a switch turned on later (the permissions
    // step's "Grant Access" turns it on) would leave Kavro's own windows off
    // the bus until it restarts. They are on it whenever it is there, as a
    // GTK application's are.
    if (!qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"))
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    // Open until QApplication has its own connection to the X server.
    std::optional<kavro::platform::linux_desktop::X11DisplayConnection> x11;
    const kavro::DisplayEnvironment display =
        kavro::currentDisplayEnvironment(x11, request.qtPlatform, request.qtDisplay);
    if (const auto problem = kavro::graphicalSessionProblem(display)) {
        std::fprintf(stderr, "kavro: %s\n", problem->toLocal8Bit().constData());
        return 1;
    }
    if (const auto platform = kavro::preferredDisplayPlatform(display))
        qputenv("QT_QPA_PLATFORM", platform->toUtf8());

    QApplication app(argc, argv);
    x11.reset();
    QApplication::setApplicationName(QStringLiteral("Kavro"));
    // The installed desktop entry's name: Wayland compositors and docks match
    // windows to it (X11 ones by the windows' class, "Kavro", its StartupWMClass).
    QGuiApplication::setDesktopFileName(QStringLiteral("com.kavro"));
    // The icon theme's own Kavro icon, if it draws one, follows the first window.
    kavro::WindowIcon::useShipped();
    // Kavro lives in the tray: closing its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    installLogSinks();
    KLOG(kavro::LogLevel::kLifecycle, "Kavro started; settings at", kavro::UserDefaults::defaultFilePath());

    // A quit signal during the launch (while an alert waits, say) must still
    // end the application once the launch is over.
    bool quitRequested = false;
    kavro::QuitSignals quitSignals;
    QObject::connect(&quitSignals, &kavro::QuitSignals::received, &app, [&quitRequested](int signal) {
        KLOG(kavro::LogLevel::kLifecycle, kavro::AppTexts::quitSignalReceived, signal);
        quitRequested = true;
        // Before the event loop runs only an alert's own loop is there to end.
        if (QWidget* alert = QApplication::activeModalWidget())
            alert->close();
        QCoreApplication::quit();
    });

    // The desktop's facilities are made once this instance goes on: a second
    // start asks first, and one that ends makes none.
    std::optional<kavro::LinuxPlatform> platform;
    kavro::KavroAppOptions options;
    // `llama-runner` is looked for beside the `kavro` command users run, not
    // beside this program in its libexec folder.
    options.serverOptions.applicationDirectory = QDir::cleanPath(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(KAVRO_COMMAND_FROM_PROGRAM)));
    kavro::KavroApp kavro([&platform] { return platform.emplace().services(); }, std::move(options));
    // Every normal end runs the quit steps, once: the event loop's end ("Quit
    // Kavro", a quit signal), a quit signal during the launch (below), and the
    // X server's end, after which Qt ends the process itself.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &kavro,
                     [&kavro] { kavro.applicationWillTerminate(); });
    const kavro::LostDisplay lostDisplay([&kavro] {
        KLOG(kavro::LogLevel::kLifecycle, kavro::AppTexts::displayLost);
        kavro.applicationWillTerminate();
    });
    if (!kavro.launch())
        return 0;
    if (quitRequested) {
        kavro.applicationWillTerminate();
        return 0;
    }
    return QApplication::exec();
}
