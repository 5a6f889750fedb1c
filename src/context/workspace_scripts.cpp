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

std::optional<QString> currentURL(URLSource source) {
    switch (source) {
    case URLSource::safari:
        return kSafariURL.toString();
    case URLSource::firefox:
        return std::nullopt;
    case URLSource::preview:
        return kPreviewDocument.toString();
    case URLSource::chrome:
    case URLSource::arc:
    case URLSource::brave:
    case URLSource::edge:
    case URLSource::opera:
    case URLSource::vivaldi:
        break;
    }
    return tabURL(QString(*scriptName(source)));
}

std::optional<QString> privateWindow(URLSource source) {
    switch (source) {
    case URLSource::safari:
        return kSafariPrivateWindow.toString();
    case URLSource::firefox:
    case URLSource::preview:
        return std::nullopt;
    case URLSource::chrome:
    case URLSource::arc:
    case URLSource::brave:
    case URLSource::edge:
    case URLSource::opera:
    case URLSource::vivaldi:
        break;
    }
    return incognito(QString(*scriptName(source)));
}

} // namespace kavro::WorkspaceScripts
