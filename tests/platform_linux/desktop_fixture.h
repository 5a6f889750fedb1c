#pragma once

// What the desktop-backend tests share: the one AT-SPI session of the test
// process, the test window (a helper process with a real Qt window on the
// accessibility bus), tree searches, and an X11 "window manager" that names
// the active window.
//
// Desktop tests skip, saying why, only when run_on_desktop.sh could not start
// a display server (KAVRO_NO_DESKTOP) or the program runs outside it.

#include "platform/accessibility.h"

#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace kavro::platform::linux_desktop {
class AtspiSession;
}

namespace kavro::test::desktop {

using platform::ElementRef;
using platform::ProcessIdentifier;

// Empty when a desktop session (X server, session bus, accessibility bus) is there.
[[nodiscard]] QString missingDesktop();

#define KAVRO_REQUIRE_DESKTOP()                                                                              \
    do {                                                                                                     \
        if (const QString missing = ::kavro::test::desktop::missingDesktop(); !missing.isEmpty())            \
            GTEST_SKIP() << "no display server could be started: " << missing.toStdString();                 \
    } while (false)

// The session of this test process, created on first use.
[[nodiscard]] std::shared_ptr<platform::linux_desktop::AtspiSession> session();

class TestWindow final {
public:
    // Starts the window program and waits until its application is on the
    // accessibility bus; throws on failure.
    TestWindow();
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    [[nodiscard]] ProcessIdentifier pid() const;
    // Sends one command ("set text", "title text") and waits until it is done.
    void command(const QString& line);
    // Ends the program and waits for it.
    void quit();

private:
    QProcess m_process;
};

// Depth-first search below `root` (not `root` itself) for the first element
// that satisfies `matches`; visits at most `limit` elements.
[[nodiscard]] ElementRef findElement(const ElementRef& root,
                                     const std::function<bool(const ElementRef&)>& matches, int limit = 2000);
// The element's attribute as text, or none.
[[nodiscard]] std::optional<QString> textAttribute(const ElementRef& element, const QString& attribute);
// Every text any element below `root` gives for `attribute`.
[[nodiscard]] QStringList allTexts(const ElementRef& root, const QString& attribute, int limit = 2000);

// Names the active window on the X root window, as a window manager would:
// the top-level window of process `pid` (none: no window is active).
void announceActiveWindow(std::optional<ProcessIdentifier> pid);
// Removes the announcement: the X server then has no window manager again.
void withdrawActiveWindow();
// Gives the X input focus to the top-level window of process `pid`, as a
// desktop without window manager does when the window is clicked.
void giveFocus(ProcessIdentifier pid);

// A bare top-level X window that says it belongs to process `pid`: to a
// window manager's announcements, another window of that application.
class WindowOfProcess final {
public:
    explicit WindowOfProcess(ProcessIdentifier pid);
    ~WindowOfProcess();
    WindowOfProcess(const WindowOfProcess&) = delete;
    WindowOfProcess& operator=(const WindowOfProcess&) = delete;

    // Names it the active window on the X root window.
    void announceActive() const;

private:
    std::uint32_t m_window = 0;
};

// Tests against the test window: one window per test suite.
class DesktopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    [[nodiscard]] static TestWindow& window() { return *s_window; }
    [[nodiscard]] static ProcessIdentifier windowPid() { return s_window->pid(); }

private:
    inline static std::unique_ptr<TestWindow> s_window;
    inline static std::string s_startError;
};

} // namespace kavro::test::desktop
