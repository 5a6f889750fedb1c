#include "app/display_platform.h"

#include <QFileInfo>
#include <QLibraryInfo>

namespace kavro {

std::optional<QString> preferredDisplayPlatform(const DisplayEnvironment& environment) {
    if (!environment.qpaPlatform.isEmpty() || environment.waylandDisplay.isEmpty())
        return std::nullopt;
    if (environment.x11Display.isEmpty() || !environment.xcbPluginInstalled)
        return std::nullopt;
    return QStringLiteral("xcb");
}

DisplayEnvironment currentDisplayEnvironment() {
    const QString plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath);
    return DisplayEnvironment{
        .qpaPlatform = qEnvironmentVariable("QT_QPA_PLATFORM"),
        .waylandDisplay = qEnvironmentVariable("WAYLAND_DISPLAY"),
        .x11Display = qEnvironmentVariable("DISPLAY"),
        .xcbPluginInstalled = QFileInfo::exists(plugins + QStringLiteral("/platforms/libqxcb.so")),
    };
}

} // namespace kavro
