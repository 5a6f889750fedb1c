#include "context/workspace_scripts.h"

namespace kavro::WorkspaceScripts {

QString tellApplication(const QString& name) {
    return QStringLiteral("tell application \"") + name + QLatin1Char('"');
}

QString tabURL(const QString& name) {
    return tellApplication(name).append(kTabURLBody);
}

QString incognito(const QString& name) {
    return tellApplication(name).append(kIncognitoBody);
}

namespace {

// The Chromium browsers answer the same script, each under its own name.
bool speaksChromiumScript(URLSource source) {
    switch (source) {
    case URLSource::chrome:
    case URLSource::arc:
    case URLSource::brave:
    case URLSource::edge:
    case URLSource::opera:
    case URLSource::vivaldi:
        return true;
    case URLSource::safari:
    case URLSource::firefox:
    case URLSource::preview:
        return false;
    }
    return false;
}

} // namespace

std::optional<QString> currentURL(URLSource source) {
    if (speaksChromiumScript(source))
        return tabURL(QString(*scriptName(source)));
    if (source == URLSource::safari)
        return kSafariURL.toString();
    if (source == URLSource::preview)
        return kPreviewDocument.toString();
    return std::nullopt; // Firefox has no script for it
}

std::optional<QString> privateWindow(URLSource source) {
    if (speaksChromiumScript(source))
        return incognito(QString(*scriptName(source)));
    if (source == URLSource::safari)
        return kSafariPrivateWindow.toString();
    return std::nullopt;
}

} // namespace kavro::WorkspaceScripts
