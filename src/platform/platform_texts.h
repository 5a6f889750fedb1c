#pragma once

// The log lines of the host-facility layer.

#include <QLatin1String>

namespace kavro::PlatformTexts {

// Level 2, + the permission's raw value: the desktop offers no settings page
// for it (logged once per permission and process).
inline constexpr QLatin1String noPermissionSettings{"Permissions: no desktop settings known for permission"};
// Level 1, + the permission's raw value and the reason: the host failed while asked.
inline constexpr QLatin1String permissionHostFailed{"Permissions: the host failed to answer for permission"};

} // namespace kavro::PlatformTexts
