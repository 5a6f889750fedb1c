#include "context/accessibility_navigator.h"

#include "platform/accessibility.h"

namespace kavro {

AccessibilityNavigator::AccessibilityNavigator(platform::Accessibility& accessibility)
    : m_accessibility(&accessibility) {}

Element AccessibilityNavigator::application(platform::ProcessIdentifier pid) const {
    return Element(m_accessibility->applicationElement(pid));
}

Element AccessibilityNavigator::systemWide() const {
    return Element(m_accessibility->systemWideElement());
}

} // namespace kavro
