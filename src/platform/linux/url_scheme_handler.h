#pragma once

// Makes the desktop hand "kavro:" addresses (the sign-in's way back from the
// browser) to Kavro: a desktop entry for the user that accepts the scheme,
// named the scheme's default handler in the user's mimeapps.list.
//
//   installUrlSchemeHandler(QCoreApplication::applicationFilePath());
//
// The browser then starts `<executable> <url>`; that second process hands the
// address to the running instance over its local socket and exits.

#include <QString>

namespace kavro {

struct UrlSchemeHandlerPaths {
    QString desktopEntry; // <data home>/applications/kavro-url-handler.desktop
    QString mimeApps;     // <config home>/mimeapps.list
};

[[nodiscard]] UrlSchemeHandlerPaths urlSchemeHandlerPaths();

// Writes (or rewrites) the entry and the default. Existing lines of
// mimeapps.list are kept. Throws FileSystemError when a file cannot be written.
void installUrlSchemeHandler(const QString& executablePath);

// The mimeapps.list text with our entry as the scheme's default.
[[nodiscard]] QString withSchemeDefault(const QString& mimeAppsText);

} // namespace kavro
