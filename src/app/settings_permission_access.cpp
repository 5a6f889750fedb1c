#include "app/settings_permission_access.h"

#include "platform/permission.h"

namespace kavro {

namespace {

// The two enumerations share their raw values.
Permission toPermission(SettingsPermission permission) {
    return permissionFromRawValue(static_cast<int>(permission)).value_or(Permission::accessibility);
}

} // namespace

SettingsPermissionAccess::SettingsPermissionAccess(const Permissions& permissions)
    : m_permissions(permissions) {}

QCoro::Task<bool> SettingsPermissionAccess::request(SettingsPermission permission) {
    return m_permissions.request(toPermission(permission));
}

QCoro::Task<bool> SettingsPermissionAccess::isGranted(SettingsPermission permission) {
    return m_permissions.isGranted(toPermission(permission));
}

bool SettingsPermissionAccess::openSettings(SettingsPermission permission) {
    return m_permissions.openSettings(toPermission(permission));
}

QCoro::Task<PermissionObstacle> SettingsPermissionAccess::obstacle(SettingsPermission permission) {
    return m_permissions.obstacle(toPermission(permission));
}

} // namespace kavro
