#pragma once

// For the test programs that run on a real X server (Xvfb, started by
// tests/platform_linux/run_on_desktop.sh) with real pointer input (xdotool),
// so that the server's own window shapes decide who gets a click. Their main
// (test_main.cpp built as kavro_test_main_desktop) picks the xcb platform
// when a server is there; each test skips otherwise:
//
//   TEST(FloatingPanelOnX11, ...) {
//       KAVRO_SKIP_WITHOUT_DESKTOP();
//       clickAt(QPoint(300, 300));

#include <QPoint>
#include <QString>
#include <QStringList>

namespace kavro::test {

// Why no display server is there to test on; empty when one is.
[[nodiscard]] QString missingDesktop();

// Runs xdotool with `arguments`; a failed run fails the test.
void xdotool(const QStringList& arguments);
// Moves the pointer to a global position.
void moveTo(QPoint global);
// A real left click at a global position.
void clickAt(QPoint global);

} // namespace kavro::test

#define KAVRO_SKIP_WITHOUT_DESKTOP()                                                                         \
    do {                                                                                                     \
        if (const QString missing = ::kavro::test::missingDesktop(); !missing.isEmpty())                     \
            GTEST_SKIP() << "no display server could be started: " << missing.toStdString();                 \
    } while (false)
