#pragma once

// The active window as an X11 window manager announces it: the root window's
// _NET_ACTIVE_WINDOW, with the window's _NET_WM_PID and WM_CLASS. Used from
// one thread (the session thread); changes are noticed by watching fd() and
// calling takeChanged().

#include "platform/accessibility_value.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

using xcb_connection_t = struct xcb_connection_t;

namespace kavro::platform::linux_desktop {

class X11ActiveWindow final {
public:
    struct Active {
        std::uint32_t window = 0;                // 0: no window is active
        ProcessIdentifier processIdentifier = 0; // 0: the window names no process
        QString windowClass;
        QString windowInstance;
    };

    // None when no X server can be reached (no DISPLAY, Wayland only).
    [[nodiscard]] static std::unique_ptr<X11ActiveWindow> connect();
    ~X11ActiveWindow();
    X11ActiveWindow(const X11ActiveWindow&) = delete;
    X11ActiveWindow& operator=(const X11ActiveWindow&) = delete;

    [[nodiscard]] int fd() const;
    // None while no window manager announces an active window.
    [[nodiscard]] std::optional<Active> read();
    // The process of the top-level window that holds the keyboard focus: with
    // no window manager, the window that was activated last. None when the
    // focus is on no window (or follows the pointer) or names no process.
    [[nodiscard]] std::optional<ProcessIdentifier> focusedProcess();
    // Reads the pending events; true when the active window changed since.
    [[nodiscard]] bool takeChanged();

private:
    X11ActiveWindow(xcb_connection_t* connection, std::uint32_t root);

    xcb_connection_t* m_connection;
    std::uint32_t m_root;
    std::uint32_t m_activeAtom = 0;
    std::uint32_t m_pidAtom = 0;
};

} // namespace kavro::platform::linux_desktop
