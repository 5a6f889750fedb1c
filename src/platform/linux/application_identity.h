#pragma once

// Who an application is on a Linux desktop: the identifier and name the
// workspace reports for a process.
//
// Browsers and PDF viewers get the identifiers of Kavro's page sources
// ("org.mozilla.firefox", "com.google.Chrome", ...), whatever their package
// calls them, so the rest of Kavro recognises them as on any desktop. Chromium
// counts as Chrome (same engine, same page readers). Other applications keep
// their desktop entry ("org.gnome.TextEditor"), else their executable's name,
// else their window class.

#include "platform/accessibility_value.h"

#include <QString>

#include <optional>

namespace kavro::platform::linux_desktop {

struct ApplicationTraits {
    QString desktopEntry;   // the desktop file's id, without ".desktop"
    QString windowClass;    // WM_CLASS class ("firefox")
    QString windowInstance; // WM_CLASS instance ("Navigator")
    QString executable;     // the file name of the process's executable
    QString toolkitName;    // the name the application gives itself on the accessibility bus
};

// The workspace identifier; none when nothing at all is known.
[[nodiscard]] std::optional<QString> applicationIdentifier(const ApplicationTraits& traits);
// The name users see: the toolkit's name, else the window class, else the executable.
[[nodiscard]] std::optional<QString> applicationName(const ApplicationTraits& traits);

// What /proc tells of a process: its executable and the desktop entry it was
// launched from (GIO_LAUNCHED_DESKTOP_FILE, where the launcher set it).
// Fields stay empty where the process cannot be read.
[[nodiscard]] ApplicationTraits processTraits(ProcessIdentifier pid);

} // namespace kavro::platform::linux_desktop
