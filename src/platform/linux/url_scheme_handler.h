#pragma once

// Makes the desktop hand "kavro:" addresses (the sign-in's way back from the
// browser) to Kavro.
//
// An installed Kavro ships the desktop entry "com.kavro.desktop", which
// accepts the scheme; where the desktop finds it (in the user's or the
// system's applications folders) that entry is the handler and nothing is
// written. A build run in place has no such entry: it writes one of its own
// for the user, naming its executable, and makes it the scheme's default in
// the user's mimeapps.list.
//
//   registerUrlSchemeHandler(QCoreApplication::applicationFilePath());
//
// The browser then starts `kavro <url>`; that second process hands the
// address to the running instance over its local socket and exits.

#include <QLatin1StringView>
#include <QString>

namespace kavro {

// The entry an installed Kavro ships, and the one a build run in place writes.
inline constexpr QLatin1StringView kInstalledDesktopEntryName{"com.kavro.desktop"};
inline constexpr QLatin1StringView kOwnDesktopEntryName{"kavro-url-handler.desktop"};

struct UrlSchemeHandlerPaths {
    QString desktopEntry; // <data home>/applications/kavro-url-handler.desktop
    QString mimeApps;     // <config home>/mimeapps.list
};

[[nodiscard]] UrlSchemeHandlerPaths urlSchemeHandlerPaths();

// The installed entry the desktop finds first that accepts "kavro:"
// addresses; empty when there is none.
[[nodiscard]] QString installedUrlSchemeEntry();

enum class UrlSchemeHandler {
    installedEntry, // the installed entry handles the scheme
    ownEntry,       // this executable's own entry was written
};

// With an installed entry: writes nothing, except that an own entry an
// earlier run in place left behind is removed and a default naming it is
// pointed at the installed entry (its executable may be gone). Without one:
// writes (or rewrites) the own entry for `executablePath` and makes it the
// default, keeping every other line of mimeapps.list. Throws FileSystemError
// when a file cannot be written.
UrlSchemeHandler registerUrlSchemeHandler(const QString& executablePath);

// The mimeapps.list text with `entryName` as the scheme's default.
[[nodiscard]] QString withSchemeDefault(const QString& mimeAppsText,
                                        QLatin1StringView entryName = kOwnDesktopEntryName);

// The scheme's default in a mimeapps.list text; empty when it names none.
[[nodiscard]] QString schemeDefault(const QString& mimeAppsText);

} // namespace kavro
