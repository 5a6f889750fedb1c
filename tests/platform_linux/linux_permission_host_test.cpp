// What the permissions stand for on a Linux desktop: the accessibility bus's
// switch of the test's own desktop session, and the devices of a PulseAudio
// daemon that the test starts itself.

#include "desktop_fixture.h"
#include "platform/linux/atspi_accessibility.h"
#include "platform/linux/linux_permission_host.h"
#include "private_pulse_server.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kavro {
namespace {

using platform::linux_desktop::AtspiAccessibility;
using platform::linux_desktop::LinuxPermissionHost;
using platform::linux_desktop::SettingsCommand;
using test::meetings::PrivatePulseServer;

void setAccessibilitySwitch(bool on) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        AtspiAccessibility::kBusService, AtspiAccessibility::kBusPath,
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    call << QString(AtspiAccessibility::kStatusInterface) << QString(AtspiAccessibility::kEnabledProperty)
         << QVariant::fromValue(QDBusVariant(on));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
}

TEST(LinuxPermissionHostTest, AccessibilityIsTheBusSwitchAndAskingTurnsItOn) {
    KAVRO_REQUIRE_DESKTOP();
    LinuxPermissionHost host;
    const bool before = host.isGranted(Permission::accessibility);

    setAccessibilitySwitch(false);
    EXPECT_FALSE(host.isGranted(Permission::accessibility));
    EXPECT_TRUE(host.ask(Permission::accessibility));
    EXPECT_TRUE(host.isGranted(Permission::accessibility));
    // Asking again changes nothing.
    EXPECT_TRUE(host.ask(Permission::accessibility));

    setAccessibilitySwitch(before);
}

TEST(LinuxPermissionHostTest, SoundPermissionsFollowTheServersDevices) {
    // No server at all: nothing to record from, and nothing is started.
    {
        QTemporaryDir emptyRuntime;
        const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", emptyRuntime.path().toLocal8Bit());
        LinuxPermissionHost host;
        for (Permission permission : {Permission::screen, Permission::microphone}) {
            EXPECT_FALSE(host.isGranted(permission)) << rawValue(permission);
            EXPECT_FALSE(host.ask(permission)) << rawValue(permission);
        }
        qputenv("XDG_RUNTIME_DIR", previous);
    }

    PrivatePulseServer server;
    if (!server.running())
        GTEST_SKIP() << server.whyNot().toStdString();
    LinuxPermissionHost host;
    EXPECT_TRUE(host.isGranted(Permission::screen));
    EXPECT_TRUE(host.ask(Permission::screen));
    EXPECT_TRUE(host.isGranted(Permission::microphone));
    EXPECT_TRUE(host.ask(Permission::microphone));
    // The brief recording is gone again.
    EXPECT_TRUE(server.clientSourceOutputs().isEmpty());

    // With no microphone plugged in, a server falls back to an output's monitor.
    ASSERT_TRUE(server.pactl({QStringLiteral("set-default-source"), QStringLiteral("speakers.monitor")}));
    EXPECT_FALSE(host.isGranted(Permission::microphone));
    EXPECT_FALSE(host.ask(Permission::microphone));
    EXPECT_TRUE(host.isGranted(Permission::screen));
}

TEST(LinuxPermissionHostTest, SettingsAreTheInstalledDesktopsOwn) {
    const QString gnome = QStringLiteral("/usr/bin/gnome-control-center");
    const QString kde = QStringLiteral("/usr/bin/systemsettings");
    struct Row {
        QStringList installed;
        Permission permission;
        std::optional<SettingsCommand> command;
    };
    const std::vector<Row> rows{
        {{gnome, kde}, Permission::accessibility, SettingsCommand{gnome, {"universal-access"}}},
        {{gnome}, Permission::screen, SettingsCommand{gnome, {"sound"}}},
        {{gnome}, Permission::microphone, SettingsCommand{gnome, {"sound"}}},
        {{kde}, Permission::accessibility, SettingsCommand{kde, {"kcm_access"}}},
        {{kde}, Permission::microphone, SettingsCommand{kde, {"kcm_pulseaudio"}}},
        {{}, Permission::screen, std::nullopt},
    };
    for (const Row& row : rows) {
        const auto find = [&](const QString& name) {
            for (const QString& path : row.installed) {
                if (path.endsWith(u'/' + name))
                    return path;
            }
            return QString();
        };
        EXPECT_EQ(LinuxPermissionHost::settingsCommand(row.permission, find), row.command)
            << row.installed.join(u',').toStdString() << " " << rawValue(row.permission);
    }
}

} // namespace
} // namespace kavro
