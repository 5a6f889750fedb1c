#include "platform/permission.h"

#include "foundation/log.h"
#include "foundation/settings_keys.h"
#include "foundation/user_defaults.h"
#include "foundation/worker_call.h"
#include "platform/platform_texts.h"

#include <QCoro/QCoroFuture>
#include <QThreadPool>

#include <atomic>
#include <exception>

namespace kavro {

namespace {

enum class HostCall { check, ask };

// Runs on a pool thread: a host failure is an answer of "not granted".
bool callHost(std::shared_ptr<PermissionHost> host, Permission permission, HostCall call) {
    try {
        return call == HostCall::ask ? host->ask(permission) : host->isGranted(permission);
    } catch (const std::exception& error) {
        KLOG(LogLevel::kFailure, PlatformTexts::permissionHostFailed, rawValue(permission), error.what());
    } catch (...) {
        KLOG(LogLevel::kFailure, PlatformTexts::permissionHostFailed, rawValue(permission), "unknown error");
    }
    return false;
}

PermissionObstacle obstacleFromHost(std::shared_ptr<PermissionHost> host, Permission permission) {
    try {
        return host->obstacle(permission);
    } catch (const std::exception& error) {
        KLOG(LogLevel::kFailure, PlatformTexts::permissionHostFailed, rawValue(permission), error.what());
    } catch (...) {
        KLOG(LogLevel::kFailure, PlatformTexts::permissionHostFailed, rawValue(permission), "unknown error");
    }
    return PermissionObstacle::none;
}

QCoro::Task<bool> onPool(std::shared_ptr<PermissionHost> host, Permission permission, HostCall call) {
    // Named, not a temporary of the co_await expression: g++ 12 may destroy
    // such temporaries twice.
    QFuture<Outcome<bool>> answer = startOnWorker(
        QThreadPool::globalInstance(), [host, permission, call] { return callHost(host, permission, call); });
    const bool granted = unwrap(co_await answer);
    co_return granted;
}

} // namespace

struct Permissions::Shared {
    UserDefaults* defaults = nullptr;
    std::shared_ptr<PermissionHost> host;
    std::array<std::atomic<bool>, kAllPermissions.size()> missingSettingsLogged{};
};

PermissionHost::~PermissionHost() = default;

PermissionObstacle PermissionHost::obstacle(Permission) {
    return PermissionObstacle::none;
}

std::optional<Permission> permissionFromRawValue(int raw) {
    for (Permission permission : kAllPermissions) {
        if (rawValue(permission) == raw)
            return permission;
    }
    return std::nullopt;
}

QLatin1String askedFlagKey(Permission permission) {
    switch (permission) {
    case Permission::accessibility:
        return PermissionKeys::hasAskedForAccessibility;
    case Permission::screen:
        return PermissionKeys::hasAskedForScreen;
    case Permission::microphone:
        return PermissionKeys::hasAskedForMicrophone;
    }
    return PermissionKeys::hasAskedForAccessibility;
}

Permissions::Permissions(UserDefaults& defaults, std::shared_ptr<PermissionHost> host)
    : m_shared(std::make_shared<Shared>()) {
    m_shared->defaults = &defaults;
    m_shared->host = std::move(host);
}

Permissions::~Permissions() = default;

QCoro::Task<bool> Permissions::request(Permission permission) const {
    // Copies, so the request outlives this object.
    std::shared_ptr<Shared> shared = m_shared;
    // Written first: it records the question even when the answer is no.
    shared->defaults->setValue(askedFlagKey(permission), true);
    QCoro::Task<bool> asking = onPool(shared->host, permission, HostCall::ask);
    const bool granted = co_await std::move(asking);
    if (granted && permission == Permission::accessibility)
        shared->defaults->setHasGrantedAccessibility(true);
    co_return granted;
}

QCoro::Task<bool> Permissions::isGranted(Permission permission) const {
    QCoro::Task<bool> checking = onPool(m_shared->host, permission, HostCall::check);
    const bool granted = co_await std::move(checking);
    co_return granted;
}

QCoro::Task<PermissionObstacle> Permissions::obstacle(Permission permission) const {
    QFuture<Outcome<PermissionObstacle>> answer =
        startOnWorker(QThreadPool::globalInstance(),
                      [host = m_shared->host, permission] { return obstacleFromHost(host, permission); });
    const PermissionObstacle found = unwrap(co_await answer);
    co_return found;
}

bool Permissions::openSettings(Permission permission) const {
    bool opened = false;
    try {
        opened = m_shared->host->openSettings(permission);
    } catch (const std::exception& error) {
        KLOG(LogLevel::kFailure, PlatformTexts::permissionHostFailed, rawValue(permission), error.what());
    }
    if (!opened &&
        !m_shared->missingSettingsLogged[static_cast<std::size_t>(rawValue(permission))].exchange(true))
        KLOG(LogLevel::kRecoverable, PlatformTexts::noPermissionSettings, rawValue(permission));
    return opened;
}

} // namespace kavro
