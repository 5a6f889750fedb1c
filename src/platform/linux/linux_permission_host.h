#pragma once

// What the three permissions stand for on a Linux desktop, which asks the
// user for none of them:
// - accessibility: the desktop's accessibility switch, org.a11y.Status
//   "IsEnabled" of the accessibility bus (toolkits expose their widgets only
//   while it is on); asking switches it on, as the desktop's accessibility
//   settings would;
// - screen: what system-audio capture and the desktop colour need, a sound
//   server whose default output device has a monitor source;
// - microphone: the sound server's default input device exists and is a real
//   input (not the monitor of an output, which servers fall back to when no
//   microphone is plugged in); asking also opens a recording stream on it
//   for a moment, so a device that cannot record answers no.
// The settings are the desktop's own (GNOME's control center, else KDE's
// system settings), started detached.
//
// Threads: isGranted() and ask() block for a D-Bus round trip or a sound
// server handshake (milliseconds; at most the time-outs below) and are called
// off the UI thread; openSettings() may be called from any thread.

#include "platform/permission.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace kavro::platform::linux_desktop {

// A program and its arguments.
struct SettingsCommand {
    QString program;
    QStringList arguments;

    friend bool operator==(const SettingsCommand&, const SettingsCommand&) = default;
};

class LinuxPermissionHost final : public PermissionHost {
public:
    // How long the accessibility bus may take to answer.
    static constexpr std::chrono::milliseconds kBusTimeout{500};

    // Finds a program on the PATH (empty when absent).
    using ProgramFinder = std::function<QString(const QString& name)>;

    LinuxPermissionHost();
    ~LinuxPermissionHost() override;

    [[nodiscard]] bool isGranted(Permission permission) override;
    [[nodiscard]] bool ask(Permission permission) override;
    bool openSettings(Permission permission) override;
    // No sound server: screen and microphone cannot be had; a server whose
    // default input is missing or only an output's monitor: no microphone.
    [[nodiscard]] PermissionObstacle obstacle(Permission permission) override;

    // The desktop's settings for `permission` among the installed programs
    // (`find` looks them up); none when no known desktop is installed.
    [[nodiscard]] static std::optional<SettingsCommand> settingsCommand(Permission permission,
                                                                        const ProgramFinder& find);
};

} // namespace kavro::platform::linux_desktop
