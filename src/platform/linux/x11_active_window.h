#pragma once

// The active window as an X11 window manager announces it. Changes are
// noticed by watching fd() and calling currentActiveWindow().

#include "platform/accessibility_value.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

using xcb_connection_t = struct xcb_connection_t;

namespace kavro::platform::linux_desktop {

// What following the active window needs of an X11 window manager's
// announcements: the X server's (X11ActiveWindow) or, in tests, a scripted one.
class ActiveWindowSource {
public:
    struct Active {
        std::uint32_t window = 0;                // 0: no window is active
        ProcessIdentifier processIdentifier = 0; // 0: the window names no process
        QString windowClass;
        QString windowInstance;
    };

    virtual ~ActiveWindowSource() = default;

    // Readable when notifications wait on the connection.
    [[nodiscard]] virtual int fd() const = 0;
    // None while no window manager announces an active window.
    [[nodiscard]] virtual std::optional<Active> read() = 0;
    // The process of the top-level window that holds the keyboard focus: with
    // no window manager, the window that was activated last. None when the
    // focus is on no window (or follows the pointer) or names no process.
    [[nodiscard]] virtual std::optional<ProcessIdentifier> focusedProcess() = 0;
    // Takes every pending notification (also those a read already pulled off
    // the connection); true when one said the active window changed.
    [[nodiscard]] virtual bool takeChanged() = 0;
};

// The active window as it is now, read after every pending notification was
// taken: a change announced while an earlier one is being read (a window
// manager often sets None and, a few milliseconds later, the new window) is
// read again rather than lost. Call it at start and whenever fd() becomes
// readable; it returns once no notification is left, so the connection
// stays quiet until the next change.
[[nodiscard]] std::optional<ActiveWindowSource::Active> currentActiveWindow(ActiveWindowSource& source);

// The root window's _NET_ACTIVE_WINDOW, with the window's _NET_WM_PID and
// WM_CLASS. Used from one thread (the session thread).
class X11ActiveWindow final : public ActiveWindowSource {
public:
    // None when no X server can be reached (no DISPLAY, Wayland only).
    [[nodiscard]] static std::unique_ptr<X11ActiveWindow> connect();
    ~X11ActiveWindow() override;
    X11ActiveWindow(const X11ActiveWindow&) = delete;
    X11ActiveWindow& operator=(const X11ActiveWindow&) = delete;

    [[nodiscard]] int fd() const override;
    [[nodiscard]] std::optional<Active> read() override;
    [[nodiscard]] std::optional<ProcessIdentifier> focusedProcess() override;
    [[nodiscard]] bool takeChanged() override;

private:
    X11ActiveWindow(xcb_connection_t* connection, std::uint32_t root);

    xcb_connection_t* m_connection;
    std::uint32_t m_root;
    std::uint32_t m_activeAtom = 0;
    std::uint32_t m_pidAtom = 0;
};

} // namespace kavro::platform::linux_desktop
