#pragma once

// The settings sheet's view of the application's permissions: the same three
// permissions, asked through the one Permissions service.
//
//   SettingsPermissionAccess access(permissions);
//   SettingsEnvironment environment{..., .permissions = &access};
//
// Main thread; `permissions` must outlive the adapter.

#include "ui/settings/permissions_section.h"

namespace kavro {

class Permissions;

class SettingsPermissionAccess final : public PermissionAccess {
public:
    explicit SettingsPermissionAccess(const Permissions& permissions);

    [[nodiscard]] QCoro::Task<bool> request(SettingsPermission permission) override;
    [[nodiscard]] QCoro::Task<bool> isGranted(SettingsPermission permission) override;
    bool openSettings(SettingsPermission permission) override;
    [[nodiscard]] QCoro::Task<PermissionObstacle> obstacle(SettingsPermission permission) override;

private:
    const Permissions& m_permissions;
};

} // namespace kavro
