#pragma once

// Display-sleep inhibition through the desktop's screensaver service:
// org.freedesktop.ScreenSaver's Inhibit on the session bus, and UnInhibit with
// the cookie it returned when the assertion is released.
//
//   ScreenSaverInhibitor inhibitor;   // the session bus
//   auto assertion = inhibitor.preventDisplaySleep(reason);
//
// Calls are asynchronous: creating an assertion sends Inhibit and returns at
// once. An assertion released before the reply arrived is un-inhibited when
// the cookie comes. Without a session bus or screensaver service the
// assertion does nothing and the failure is logged once per assertion.
// Lives on, and is used from, one thread with an event loop.

#include "platform/display_sleep_inhibitor.h"

#include <QDBusConnection>
#include <QLatin1String>
#include <QString>

namespace kavro::platform::linux_desktop {

class ScreenSaverInhibitor final : public DisplaySleepInhibitor {
public:
    static constexpr QLatin1String kService{"org.freedesktop.ScreenSaver"};
    static constexpr QLatin1String kPath{"/org/freedesktop/ScreenSaver"};
    static constexpr QLatin1String kInterface{"org.freedesktop.ScreenSaver"};
    static constexpr QLatin1String kInhibitMethod{"Inhibit"};
    static constexpr QLatin1String kUnInhibitMethod{"UnInhibit"};
    // The name the desktop lists the inhibiting application under.
    static constexpr QLatin1String kApplicationName{"Kavro"};
    // With the D-Bus error as a second item, level 2.
    static constexpr char kInhibitFailed[] = "Unable to keep the display awake:";

    explicit ScreenSaverInhibitor(QDBusConnection bus = QDBusConnection::sessionBus());

    [[nodiscard]] std::unique_ptr<DisplaySleepAssertion> preventDisplaySleep(const QString& reason) override;

private:
    QDBusConnection m_bus;
};

} // namespace kavro::platform::linux_desktop
