#pragma once

// How AT-SPI roles read in Kavro's accessibility vocabulary: the platform role
// ("AXWindow") and subrole ("AXStandardWindow") an element of each AT-SPI role
// answers, and which roles hold text of their own.

#include <QLatin1String>

#include <optional>

namespace kavro::platform::linux_desktop {

struct MappedRole {
    QLatin1String role;
    std::optional<QLatin1String> subrole;

    friend bool operator==(const MappedRole&, const MappedRole&) = default;
};

// `atspiRole` is an AtspiRole value; `singleLine` whether the element holds a
// single line (a one-line "text" is a text field, not an area).
// Unknown roles read as "AXUnknown".
[[nodiscard]] MappedRole mapRole(int atspiRole, bool singleLine = false);

// Password fields: their text never leaves the backend.
[[nodiscard]] bool isSecretRole(int atspiRole);

// Roles whose text interface holds the element's own value (a field, a label,
// a paragraph), as opposed to containers whose text merely strings their
// children together.
[[nodiscard]] bool holdsTextValue(int atspiRole);

// Roles of an application's top-level windows.
[[nodiscard]] bool isWindowRole(int atspiRole);

} // namespace kavro::platform::linux_desktop
