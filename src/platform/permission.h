#pragma once

// The three privacy permissions the application needs, and asking for them.
//
//   Permissions permissions(defaults, std::make_shared<LinuxPermissionHost>());
//   const bool granted = co_await permissions.request(Permission::microphone);
//   if (!granted && defaults.hasAskedForMicrophone())
//       permissions.openSettings(Permission::microphone);   // let the user grant it by hand
//   const bool nowGranted = co_await permissions.isGranted(Permission::screen);  // the 5 s poll
//
// `Permission` names them in a fixed order with fixed integer raw values.
// `Permissions` records in the settings store that each was asked for
// ("hasAskedFor…", written before the host is asked, so it holds even when the
// user refuses), asks the host through a `PermissionHost`, and opens the
// desktop's own settings for a permission where the host knows them.
//
// A Linux desktop has no per-application permission prompts; the host stands
// for what each capability needs there (the accessibility bus switched on,
// a sound server with a usable input device, the monitor of the output
// device). The fake in platform/fake is driven by tests.
//
// Threads: request() and isGranted() may be awaited on any thread with an
// event loop; the host's blocking work runs on the shared thread pool, never
// on the awaiting thread. Neither ever throws. The settings store is safe to
// write from any thread and must outlive every running request; a
// Permissions object itself may go away while a request runs (the request
// still finishes and writes its flags).

#include <QCoro/QCoroTask>
#include <QLatin1String>

#include <array>
#include <memory>
#include <optional>

namespace kavro {

class UserDefaults;

enum class Permission {
    accessibility = 0, // read the text of other applications' windows
    screen = 1,        // capture what the machine plays and sample the desktop colour
    microphone = 2,    // record meetings
};

// Every permission, in order.
inline constexpr std::array<Permission, 3> kAllPermissions{Permission::accessibility, Permission::screen,
                                                           Permission::microphone};

[[nodiscard]] constexpr int rawValue(Permission permission) {
    return static_cast<int>(permission);
}
// The permission with that raw value; none outside 0 to 2.
[[nodiscard]] std::optional<Permission> permissionFromRawValue(int raw);
// The settings key recording that the permission was asked for.
[[nodiscard]] QLatin1String askedFlagKey(Permission permission);

// What keeps a permission from being usable on this desktop whatever the
// user allows: nothing, no sound server at all, or no microphone connected.
enum class PermissionObstacle { none, noSoundServer, noMicrophone };

// What the host answers for each permission. Every call blocks (a D-Bus
// round trip, a sound-server handshake) and is made off the UI thread.
class PermissionHost {
public:
    virtual ~PermissionHost();
    // What stands in the way of the capability here, without prompting or
    // changing anything; none by default (a host whose capabilities always exist).
    [[nodiscard]] virtual PermissionObstacle obstacle(Permission permission);
    // Whether the capability is usable now, without prompting or changing anything.
    [[nodiscard]] virtual bool isGranted(Permission permission) = 0;
    // Asks for it the way the host does (a prompt, switching it on) and
    // answers whether it is usable afterwards.
    [[nodiscard]] virtual bool ask(Permission permission) = 0;
    // Opens the desktop's own settings for the permission; false when none are known.
    virtual bool openSettings(Permission permission) = 0;
};

class Permissions final {
public:
    Permissions(UserDefaults& defaults, std::shared_ptr<PermissionHost> host);
    ~Permissions();
    Permissions(const Permissions&) = delete;
    Permissions& operator=(const Permissions&) = delete;

    // Records the asked flag, then asks the host; answers whether the
    // permission is now granted. A trusted accessibility request also sets
    // "hasGrantedAccessibility". A host failure answers false.
    [[nodiscard]] QCoro::Task<bool> request(Permission permission) const;
    // Whether the permission is usable now; asks nothing and writes nothing.
    [[nodiscard]] QCoro::Task<bool> isGranted(Permission permission) const;
    // What keeps the permission from being usable on this desktop at all; a
    // host failure answers none.
    [[nodiscard]] QCoro::Task<PermissionObstacle> obstacle(Permission permission) const;
    // Opens the desktop's settings for the permission (the user grants it by
    // hand there). Where none are known, nothing opens and that is logged
    // once per permission. Call on the UI thread; the settings open detached.
    bool openSettings(Permission permission) const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

} // namespace kavro
