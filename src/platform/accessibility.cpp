#include "platform/accessibility.h"

#include <array>

namespace kavro::platform {

bool isSecretTextAttribute(const QString& attribute) {
    static constexpr std::array<QLatin1String, 9> kSecretBearing{
        QLatin1String("AXValue"),
        QLatin1String("AXValueDescription"),
        QLatin1String("AXSelectedText"),
        QLatin1String("AXText"),
        QLatin1String("AXVisibleText"),
        QLatin1String("AXStringForRange"),
        QLatin1String("AXAttributedStringForRange"),
        QLatin1String("AXRTFForRange"),
        QLatin1String("AXNumberOfCharacters"),
    };
    for (const auto& name : kSecretBearing) {
        if (attribute == name)
            return true;
    }
    return false;
}

AttributeRead
AccessibleElement::copyParameterizedAttributeValue(const QString& /*attribute*/,
                                                   const AccessibilityValue& /*parameter*/) const {
    return AttributeRead::failed(AccessibilityResult::attributeUnsupported);
}

} // namespace kavro::platform
