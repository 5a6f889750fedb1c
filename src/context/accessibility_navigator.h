#pragma once

// Where element navigation starts: the element of an application, or the
// system-wide element. Neither fails; a process that does not exist shows
// only when its element is read.

#include "context/element.h"
#include "platform/accessibility_value.h"

namespace kavro {

namespace platform {
class Accessibility;
}

class AccessibilityNavigator final {
public:
    explicit AccessibilityNavigator(platform::Accessibility& accessibility);

    [[nodiscard]] Element application(platform::ProcessIdentifier pid) const;
    [[nodiscard]] Element systemWide() const;

private:
    platform::Accessibility* m_accessibility;
};

} // namespace kavro
