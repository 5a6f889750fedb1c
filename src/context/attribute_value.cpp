#include "context/attribute_value.h"

#include "context/element.h"
#include "platform/accessibility.h"

#include <QLocale>
#include <QStringList>

namespace kavro {

namespace {

using namespace platform;

QString number(double value) {
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString describe(const Point& p) {
    return QStringLiteral("(%1, %2)").arg(number(p.x), number(p.y));
}
QString describe(const Size& s) {
    return QStringLiteral("(%1, %2)").arg(number(s.width), number(s.height));
}
QString describe(const Rect& r) {
    return QStringLiteral("(%1, %2, %3, %4)")
        .arg(number(r.origin.x), number(r.origin.y), number(r.size.width), number(r.size.height));
}
QString describe(const Range& r) {
    return QStringLiteral("(%1, %2)").arg(r.location).arg(r.length);
}
QString describe(const ErrorCode& e) {
    return QStringLiteral("AXError(%1)").arg(platform::describe(static_cast<AccessibilityResult>(e.value)));
}
QString describe(const ValueBox& box) {
    if (!box.contents.has_value())
        return QStringLiteral("AXValue(type %1)").arg(box.type);
    return std::visit([](const auto& contents) { return describe(contents); }, *box.contents);
}
QString describe(const ElementRef& element) {
    return element != nullptr ? element->description() : QStringLiteral("AXUIElement");
}
QString describe(const AccessibilityValue& value);
QString describe(const ValueList& list) {
    QStringList items;
    for (const auto& item : list.items)
        items.append(describe(item));
    return QStringLiteral("(") + items.join(QStringLiteral(", ")) + QStringLiteral(")");
}
QString describe(const Boolean& b) {
    return b.value ? QStringLiteral("true") : QStringLiteral("false");
}
QString describe(const Number& n) {
    return number(n.value);
}
QString describe(const QString& s) {
    return s;
}
QString describe(const QUrl& url) {
    return url.toString();
}
QString describe(const AttributedText& text) {
    return text.text;
}
QString describe(const OpaqueValue& value) {
    return QStringLiteral("<%1>").arg(value.typeName);
}
QString describe(const AttributeValue::Illegal&) {
    return QStringLiteral("Illegal");
}
QString describe(const AccessibilityValue& value) {
    return std::visit([](const auto& payload) { return describe(payload); }, value.data);
}

// A rectangle with a negative width or height covers the same area as its
// mirror with positive sizes.
Rect standardized(Rect r) {
    if (r.size.width < 0) {
        r.origin.x += r.size.width;
        r.size.width = -r.size.width;
    }
    if (r.size.height < 0) {
        r.origin.y += r.size.height;
        r.size.height = -r.size.height;
    }
    return r;
}

struct PayloadEqual {
    bool operator()(const ElementRef& lhs, const ElementRef& rhs) const {
        return AccessibilityValue(lhs) == AccessibilityValue(rhs);
    }
    bool operator()(const Rect& lhs, const Rect& rhs) const { return standardized(lhs) == standardized(rhs); }
    template <typename T>
    bool operator()(const T& lhs, const T& rhs) const {
        return lhs == rhs;
    }
    template <typename T, typename U>
    bool operator()(const T&, const U&) const {
        return false;
    }
};

struct ToPlatform {
    std::optional<AccessibilityValue> operator()(const AttributeValue::Illegal&) const {
        return std::nullopt;
    }
    std::optional<AccessibilityValue> operator()(const Point& p) const { return ValueBox::of(p); }
    std::optional<AccessibilityValue> operator()(const Size& s) const { return ValueBox::of(s); }
    std::optional<AccessibilityValue> operator()(const Rect& r) const { return ValueBox::of(r); }
    std::optional<AccessibilityValue> operator()(const Range& r) const { return ValueBox::of(r); }
    std::optional<AccessibilityValue> operator()(const ErrorCode& e) const { return ValueBox::of(e); }
    template <typename T>
    std::optional<AccessibilityValue> operator()(const T& object) const {
        return AccessibilityValue(object);
    }
};

} // namespace

AttributeValue::AttributeValue()
    : m_payload(Illegal{}) {}

AttributeValue::AttributeValue(Payload payload)
    : m_payload(std::move(payload)) {}

AttributeValue AttributeValue::fromValueBox(const ValueBox& box) {
    const auto type = static_cast<ValueBoxType>(box.type);
    const auto unpack = [&box]<typename T>() -> AttributeValue {
        if (!box.contents.has_value() || !std::holds_alternative<T>(*box.contents))
            throw ElementError(ElementErrorCase::axValueInvalid);
        return AttributeValue(std::get<T>(*box.contents));
    };
    switch (type) {
    case ValueBoxType::point:
        return unpack.operator()<Point>();
    case ValueBoxType::size:
        return unpack.operator()<Size>();
    case ValueBoxType::rect:
        return unpack.operator()<Rect>();
    case ValueBoxType::range:
        return unpack.operator()<Range>();
    case ValueBoxType::error:
        return unpack.operator()<ErrorCode>();
    case ValueBoxType::illegal:
        break;
    }
    return AttributeValue(Illegal{});
}

AttributeValue AttributeValue::fromPlatform(const AccessibilityValue& value) {
    struct Convert {
        AttributeValue operator()(const OpaqueValue&) const {
            throw ElementError(ElementErrorCase::unknownType);
        }
        AttributeValue operator()(const ElementRef& element) const {
            if (element == nullptr)
                throw ElementError(ElementErrorCase::unknownType);
            return AttributeValue(element);
        }
        AttributeValue operator()(const ValueBox& box) const { return fromValueBox(box); }
        AttributeValue operator()(const ValueList& list) const { return AttributeValue(list); }
        AttributeValue operator()(const Boolean& b) const { return AttributeValue(b); }
        AttributeValue operator()(const Number& n) const { return AttributeValue(n); }
        AttributeValue operator()(const QString& s) const { return AttributeValue(s); }
        AttributeValue operator()(const QUrl& url) const { return AttributeValue(url); }
        AttributeValue operator()(const AttributedText& text) const { return AttributeValue(text); }
    };
    return std::visit(Convert{}, value.data);
}

QString AttributeValue::typeName() const {
    switch (valueCase()) {
    case Case::axIUElement:
        return QStringLiteral("AXUIElement");
    case Case::axValue:
        return QStringLiteral("AXValue");
    case Case::cfArray:
        return QStringLiteral("CFArray");
    case Case::cfBoolean:
        return QStringLiteral("CFBoolean");
    case Case::cfNumber:
        return QStringLiteral("CFNumber");
    case Case::cfString:
        return QStringLiteral("CFString");
    case Case::cfURL:
        return QStringLiteral("CFURL");
    case Case::cfAttributedString:
        return QStringLiteral("CFAttributedString");
    case Case::cgPoint:
        return QStringLiteral("CGPoint");
    case Case::cgSize:
        return QStringLiteral("CGSize");
    case Case::cgRect:
        return QStringLiteral("CGRect");
    case Case::cfRange:
        return QStringLiteral("CFRange");
    case Case::axError:
        return QStringLiteral("AXError");
    case Case::illegal:
        break;
    }
    return QStringLiteral("Illegal");
}

QString AttributeValue::stringValue() const {
    return std::visit([](const auto& payload) { return describe(payload); }, m_payload);
}

bool AttributeValue::contains(const QString& text) const {
    return stringValue().toLower().contains(text.toLower());
}

std::optional<AccessibilityValue> AttributeValue::platformObject() const {
    return std::visit(ToPlatform{}, m_payload);
}

bool operator==(const AttributeValue& lhs, const AttributeValue& rhs) {
    return std::visit(PayloadEqual{}, lhs.m_payload, rhs.m_payload);
}

} // namespace kavro
