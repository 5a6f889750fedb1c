#pragma once

// Which Qt platform the application asks for before QApplication exists.
//
// The floating panel needs an X11 window manager's stacking, so a Wayland
// session runs Kavro through XWayland when it can: "xcb" when WAYLAND_DISPLAY
// is set, an X display is there and Qt's xcb plugin is installed. A platform
// the user chose (QT_QPA_PLATFORM) is kept.

#include <QString>

#include <optional>

namespace kavro {

struct DisplayEnvironment {
    QString qpaPlatform;    // QT_QPA_PLATFORM
    QString waylandDisplay; // WAYLAND_DISPLAY
    QString x11Display;     // DISPLAY
    bool xcbPluginInstalled = false;
};

// The platform to set, or none to leave Qt's choice.
[[nodiscard]] std::optional<QString> preferredDisplayPlatform(const DisplayEnvironment& environment);

// Reads the process environment and Qt's plugin folder.
[[nodiscard]] DisplayEnvironment currentDisplayEnvironment();

} // namespace kavro
