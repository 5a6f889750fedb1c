#include "platform/linux/linux_permission_host.h"

#include "platform/linux/atspi_accessibility.h"
#include "platform/linux/platform_linux_texts.h"
#include "platform/linux/pulse_audio_capture.h"
#include "platform/linux/pulse_connection.h"

#include <pulse/context.h>
#include <pulse/def.h>
#include <pulse/introspect.h>
#include <pulse/operation.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>

namespace kavro::platform::linux_desktop {

namespace {

// --- The accessibility switch -------------------------------------------------

QDBusMessage statusCall(const QString& method) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(AtspiAccessibility::kBusService, AtspiAccessibility::kBusPath,
                                       QStringLiteral("org.freedesktop.DBus.Properties"), method);
    call << QString(AtspiAccessibility::kStatusInterface) << QString(AtspiAccessibility::kEnabledProperty);
    return call;
}

bool accessibilityEnabled() {
    const QDBusMessage reply =
        QDBusConnection::sessionBus().call(statusCall(QStringLiteral("Get")), QDBus::Block,
                                           static_cast<int>(LinuxPermissionHost::kBusTimeout.count()));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

bool switchAccessibilityOn() {
    if (accessibilityEnabled())
        return true;
    QDBusMessage call = statusCall(QStringLiteral("Set"));
    call << QVariant::fromValue(QDBusVariant(true));
    (void)QDBusConnection::sessionBus().call(call, QDBus::Block,
                                             static_cast<int>(LinuxPermissionHost::kBusTimeout.count()));
    return accessibilityEnabled();
}

// --- The sound server's devices ------------------------------------------------

struct Query {
    explicit Query(PulseConnection& on)
        : connection(&on) {}

    PulseConnection* connection;
    bool found = false;
    QString first;  // the default sink, or the monitor source of a sink
    QString second; // the default source
    bool isMonitor = false;
};

// Waits (lock held) until `operation` is done; false when it could not start.
bool finish(PulseConnection& connection, pa_operation* operation) {
    if (operation == nullptr)
        return false;
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
        connection.wait();
    pa_operation_unref(operation);
    return true;
}

void onServerInfo(pa_context* /*context*/, const pa_server_info* info, void* userdata) {
    auto* query = static_cast<Query*>(userdata);
    if (info != nullptr) {
        query->found = true;
        query->first = QString::fromUtf8(info->default_sink_name ? info->default_sink_name : "");
        query->second = QString::fromUtf8(info->default_source_name ? info->default_source_name : "");
    }
    query->connection->signal();
}

void onSinkInfo(pa_context* /*context*/, const pa_sink_info* info, int eol, void* userdata) {
    auto* query = static_cast<Query*>(userdata);
    if (eol == 0 && info != nullptr) {
        query->found = true;
        query->first = QString::fromUtf8(info->monitor_source_name ? info->monitor_source_name : "");
        return;
    }
    query->connection->signal();
}

void onSourceInfo(pa_context* /*context*/, const pa_source_info* info, int eol, void* userdata) {
    auto* query = static_cast<Query*>(userdata);
    if (eol == 0 && info != nullptr) {
        query->found = true;
        query->isMonitor = info->monitor_of_sink != PA_INVALID_INDEX;
        return;
    }
    query->connection->signal();
}

struct ServerDefaults {
    QString sink;
    QString source;
};

std::optional<ServerDefaults> serverDefaults(PulseConnection& connection) {
    Query query(connection);
    if (!finish(connection, pa_context_get_server_info(connection.context(), onServerInfo, &query)) ||
        !query.found)
        return std::nullopt;
    return ServerDefaults{query.first, query.second};
}

// The source's facts: none when the server has no source of that name.
std::optional<bool> sourceIsMonitor(PulseConnection& connection, const QString& name) {
    if (name.isEmpty())
        return std::nullopt;
    Query query(connection);
    const QByteArray utf8 = name.toUtf8();
    if (!finish(connection, pa_context_get_source_info_by_name(connection.context(), utf8.constData(),
                                                               onSourceInfo, &query)) ||
        !query.found)
        return std::nullopt;
    return query.isMonitor;
}

QString monitorOfSink(PulseConnection& connection, const QString& sink) {
    if (sink.isEmpty())
        return {};
    Query query(connection);
    const QByteArray utf8 = sink.toUtf8();
    if (!finish(connection, pa_context_get_sink_info_by_name(connection.context(), utf8.constData(),
                                                             onSinkInfo, &query)) ||
        !query.found)
        return {};
    return query.first;
}

bool soundDeviceUsable(Permission permission) {
    std::unique_ptr<PulseConnection> connection;
    try {
        connection = PulseConnection::open(QStringLiteral("Kavro"));
    } catch (const AudioCaptureError&) {
        return false; // no sound server: nothing to capture from
    }
    PulseConnection::Lock lock(*connection);
    const std::optional<ServerDefaults> defaults = serverDefaults(*connection);
    if (!defaults)
        return false;
    if (permission == Permission::screen) {
        const std::optional<bool> monitor =
            sourceIsMonitor(*connection, monitorOfSink(*connection, defaults->sink));
        return monitor.value_or(false);
    }
    const std::optional<bool> monitor = sourceIsMonitor(*connection, defaults->source);
    return monitor.has_value() && !*monitor;
}

PermissionObstacle soundObstacle(Permission permission) {
    std::unique_ptr<PulseConnection> connection;
    try {
        connection = PulseConnection::open(QStringLiteral("Kavro"));
    } catch (const AudioCaptureError&) {
        return PermissionObstacle::noSoundServer;
    }
    if (permission != Permission::microphone)
        return PermissionObstacle::none;
    PulseConnection::Lock lock(*connection);
    const std::optional<ServerDefaults> defaults = serverDefaults(*connection);
    if (!defaults)
        return PermissionObstacle::noSoundServer;
    // Without a microphone servers fall back to the monitor of an output, or to nothing.
    const std::optional<bool> monitor = sourceIsMonitor(*connection, defaults->source);
    return monitor.has_value() && !*monitor ? PermissionObstacle::none : PermissionObstacle::noMicrophone;
}

// Opens a recording stream on the default input for a moment.
bool microphoneOpens() {
    try {
        PulseAudioCapture capture;
        auto stream = capture.start(
            AudioSource::microphone, [](QByteArrayView) {}, [](const AudioCaptureError&) {});
        stream->stop();
        return true;
    } catch (const AudioCaptureError&) {
        return false;
    }
}

} // namespace

LinuxPermissionHost::LinuxPermissionHost() = default;
LinuxPermissionHost::~LinuxPermissionHost() = default;

bool LinuxPermissionHost::isGranted(Permission permission) {
    switch (permission) {
    case Permission::accessibility:
        return accessibilityEnabled();
    case Permission::screen:
    case Permission::microphone:
        return soundDeviceUsable(permission);
    }
    return false;
}

PermissionObstacle LinuxPermissionHost::obstacle(Permission permission) {
    if (permission == Permission::accessibility)
        return PermissionObstacle::none;
    return soundObstacle(permission);
}

bool LinuxPermissionHost::ask(Permission permission) {
    switch (permission) {
    case Permission::accessibility:
        return switchAccessibilityOn();
    case Permission::screen:
        return soundDeviceUsable(permission);
    case Permission::microphone:
        return soundDeviceUsable(permission) && microphoneOpens();
    }
    return false;
}

bool LinuxPermissionHost::openSettings(Permission permission) {
    const std::optional<SettingsCommand> command =
        settingsCommand(permission, [](const QString& name) { return QStandardPaths::findExecutable(name); });
    return command && QProcess::startDetached(command->program, command->arguments);
}

std::optional<SettingsCommand> LinuxPermissionHost::settingsCommand(Permission permission,
                                                                    const ProgramFinder& find) {
    const bool accessibility = permission == Permission::accessibility;
    if (const QString gnome = find(PlatformLinuxTexts::gnomeSettingsProgram); !gnome.isEmpty())
        return SettingsCommand{gnome,
                               {accessibility ? QString(PlatformLinuxTexts::gnomeAccessibilityPage)
                                              : QString(PlatformLinuxTexts::gnomeSoundPage)}};
    if (const QString kde = find(PlatformLinuxTexts::kdeSettingsProgram); !kde.isEmpty())
        return SettingsCommand{kde,
                               {accessibility ? QString(PlatformLinuxTexts::kdeAccessibilityPage)
                                              : QString(PlatformLinuxTexts::kdeSoundPage)}};
    return std::nullopt;
}

} // namespace kavro::platform::linux_desktop
