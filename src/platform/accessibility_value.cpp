#include "platform/accessibility_value.h"

#include "platform/accessibility.h"

namespace kavro::platform {

QString describe(AccessibilityResult result) {
    switch (result) {
    case AccessibilityResult::success:
        return QStringLiteral("success");
    case AccessibilityResult::failure:
        return QStringLiteral("failure");
    case AccessibilityResult::illegalArgument:
        return QStringLiteral("illegalArgument");
    case AccessibilityResult::invalidElement:
        return QStringLiteral("invalidElement");
    case AccessibilityResult::cannotComplete:
        return QStringLiteral("cannotComplete");
    case AccessibilityResult::attributeUnsupported:
        return QStringLiteral("attributeUnsupported");
    case AccessibilityResult::actionUnsupported:
        return QStringLiteral("actionUnsupported");
    case AccessibilityResult::notificationUnsupported:
        return QStringLiteral("notificationUnsupported");
    case AccessibilityResult::notImplemented:
        return QStringLiteral("notImplemented");
    case AccessibilityResult::notificationAlreadyRegistered:
        return QStringLiteral("notificationAlreadyRegistered");
    case AccessibilityResult::apiDisabled:
        return QStringLiteral("apiDisabled");
    case AccessibilityResult::noValue:
        return QStringLiteral("noValue");
    }
    return QStringLiteral("result %1").arg(static_cast<qint32>(result));
}

AccessibilityValue::AccessibilityValue(OpaqueValue value)
    : data(std::move(value)) {}
AccessibilityValue::AccessibilityValue(ElementRef value)
    : data(std::move(value)) {}
AccessibilityValue::AccessibilityValue(ValueBox value)
    : data(std::move(value)) {}
AccessibilityValue::AccessibilityValue(ValueList value)
    : data(std::move(value)) {}
AccessibilityValue::AccessibilityValue(Boolean value)
    : data(value) {}
AccessibilityValue::AccessibilityValue(Number value)
    : data(value) {}
AccessibilityValue::AccessibilityValue(QString value)
    : data(std::move(value)) {}
AccessibilityValue::AccessibilityValue(QUrl value)
    : data(std::move(value)) {}
AccessibilityValue::AccessibilityValue(AttributedText value)
    : data(std::move(value)) {}

namespace {

struct Equal {
    bool operator()(const OpaqueValue&, const OpaqueValue&) const { return false; }
    bool operator()(const ElementRef& lhs, const ElementRef& rhs) const {
        if (lhs == nullptr || rhs == nullptr)
            return lhs == rhs;
        return lhs->isEqual(*rhs);
    }
    template <typename T>
    bool operator()(const T& lhs, const T& rhs) const {
        return lhs == rhs;
    }
    template <typename T, typename U>
    bool operator()(const T&, const U&) const {
        return false;
    }
};

} // namespace

bool operator==(const AccessibilityValue& lhs, const AccessibilityValue& rhs) {
    return std::visit(Equal{}, lhs.data, rhs.data);
}

bool operator==(const ValueList& lhs, const ValueList& rhs) {
    if (lhs.items.size() != rhs.items.size())
        return false;
    for (std::size_t i = 0; i < lhs.items.size(); ++i) {
        if (!(lhs.items[i] == rhs.items[i]))
            return false;
    }
    return true;
}

} // namespace kavro::platform
