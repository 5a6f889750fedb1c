#pragma once

// The value of an accessibility attribute, as the element navigator reads it:
// one case per kind of value the platform answers, each with its payload.

#include "platform/accessibility_value.h"

#include <QString>
#include <QUrl>

#include <optional>
#include <variant>

namespace kavro {

class AttributeValue final {
public:
    // The cases, in order; the payload of each is the matching alternative of Payload.
    enum class Case {
        axIUElement,        // an element of the application
        axValue,            // a value box (never the result of a read: reads unpack boxes)
        cfArray,            // a list of values
        cfBoolean,          //
        cfNumber,           //
        cfString,           //
        cfURL,              //
        cfAttributedString, //
        cgPoint,            // x and y
        cgSize,             // width and height
        cgRect,             // origin and size
        cfRange,            // location and length
        axError,            // an accessibility result code
        illegal,            // a box of no known type; no payload
    };

    struct Illegal {
        friend bool operator==(Illegal, Illegal) = default;
    };
    using Payload =
        std::variant<platform::ElementRef, platform::ValueBox, platform::ValueList, platform::Boolean,
                     platform::Number, QString, QUrl, platform::AttributedText, platform::Point,
                     platform::Size, platform::Rect, platform::Range, platform::ErrorCode, Illegal>;

    // Illegal.
    AttributeValue();
    explicit AttributeValue(Payload payload);

    // A value box unpacked: point, size, rectangle, range and error code give
    // their cases, any other type gives illegal. Throws ElementError
    // (axValueInvalid) when the box cannot be unpacked.
    [[nodiscard]] static AttributeValue fromValueBox(const platform::ValueBox& box);
    // What a read answers, by the kind of platform value. Throws ElementError:
    // unknownType for a kind outside the eight object kinds, and as
    // fromValueBox for a value box.
    [[nodiscard]] static AttributeValue fromPlatform(const platform::AccessibilityValue& value);

    [[nodiscard]] Case valueCase() const { return static_cast<Case>(m_payload.index()); }
    [[nodiscard]] const Payload& payload() const { return m_payload; }
    template <typename T>
    [[nodiscard]] const T* get() const {
        return std::get_if<T>(&m_payload);
    }

    // The kind's name: "AXUIElement", "AXValue", "CFArray", "CFBoolean",
    // "CFNumber", "CFString", "CFURL", "CFAttributedString", "CGPoint",
    // "CGSize", "CGRect", "CFRange", "AXError", "Illegal".
    [[nodiscard]] QString typeName() const;
    // The text form: a string is itself, unchanged; other payloads give a
    // plain description ("42", "true", "(10, 20)"); illegal gives "Illegal".
    [[nodiscard]] QString stringValue() const;
    // Whether the text form contains `text`, ignoring case on both sides.
    [[nodiscard]] bool contains(const QString& text) const;
    // What a write hands to the platform: the object itself for the object
    // cases, a value box for geometry, ranges and error codes, none for illegal.
    [[nodiscard]] std::optional<platform::AccessibilityValue> platformObject() const;

    // Values of different cases are never equal; the same case compares its
    // payload (elements as the same element, numbers by value so NaN never
    // equals, rectangles as the same area whatever the sign of their size).
    friend bool operator==(const AttributeValue& lhs, const AttributeValue& rhs);

private:
    Payload m_payload;
};

} // namespace kavro
