// The main of every test executable: a private HOME and TMPDIR, then a Qt application
// (QApplication on the offscreen platform for UI tests, on the X server for
// desktop tests when there is one), a network that never leaves the machine,
// then GoogleTest.

#include "support/hang_watchdog.h"
#include "support/loopback_only_network.h"
#include "support/test_support.h"

#ifdef KAVRO_TEST_DESKTOP
#include "support/desktop_test_support.h"
#endif
#ifdef KAVRO_TEST_GUI
#include <QApplication>
#else
#include <QCoreApplication>
#endif

#include <gmock/gmock.h>

int main(int argc, char** argv) {
    // Before anything asks Qt for a standard folder.
    const kavro::test::PrivateFolders folders;
    if (!folders.isValid())
        return 2;

#ifdef KAVRO_TEST_DESKTOP
    // A real X server when the desktop session is there; the tests skip otherwise.
    qputenv("QT_QPA_PLATFORM", kavro::test::missingDesktop().isEmpty() ? "xcb" : "offscreen");
    QApplication app(argc, argv);
#elif defined(KAVRO_TEST_GUI)
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    ::testing::InitGoogleMock(&argc, argv);
    // A test that hangs, or runs away, where no wait of its own can see it.
    kavro::test::HangWatchdog::start();
    // A request beyond loopback fails at once, and fails the test that made it.
    kavro::test::LoopbackOnlyNetwork::install([](const QString& address) {
        ADD_FAILURE() << "a request reached for " << address.toStdString()
                      << ": tests stay on loopback (point the client at a loopback peer)";
    });
    return RUN_ALL_TESTS();
}
