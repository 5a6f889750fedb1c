#pragma once

// What another application's accessibility interface answers: the result code
// of every request and the values of attributes.
//
// These are plain values, safe to copy and to pass between threads. Element
// references inside them (ElementRef) follow the thread rules of
// AccessibleElement (accessibility.h).

#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace kavro::platform {

using ProcessIdentifier = qint32;

// The outcome of one request to another application.
enum class AccessibilityResult : qint32 {
    success = 0,
    failure,                 // failed for a reason the platform does not name
    illegalArgument,         // a name or value the platform does not accept
    invalidElement,          // the element is gone: its window closed, its application quit
    cannotComplete,          // no answer within the messaging time-out, or the application is busy
    attributeUnsupported,    // the element has no such attribute; also the secret text of a secure field
    actionUnsupported,       // the element has no such action
    notificationUnsupported, // the element cannot send that notification
    notImplemented,          // the application does not implement accessibility
    notificationAlreadyRegistered, // the observer already has that notification
    apiDisabled,                   // this process is not trusted, or the accessibility service is off
    noValue,                       // the attribute exists but has no value now
};

// The result's name ("cannotComplete"), for logs.
[[nodiscard]] QString describe(AccessibilityResult result);

class AccessibleElement;
// A reference to one element of another application; shared, never null when
// handed out by this layer.
using ElementRef = std::shared_ptr<const AccessibleElement>;

struct Point {
    double x = 0;
    double y = 0;

    friend bool operator==(const Point&, const Point&) = default;
};
struct Size {
    double width = 0;
    double height = 0;

    friend bool operator==(const Size&, const Size&) = default;
};
struct Rect {
    Point origin;
    Size size;

    friend bool operator==(const Rect&, const Rect&) = default;
};
struct Range {
    qint64 location = 0;
    qint64 length = 0;

    friend bool operator==(const Range&, const Range&) = default;
};
struct Boolean {
    bool value = false;

    friend bool operator==(const Boolean&, const Boolean&) = default;
};
struct Number {
    double value = 0;

    friend bool operator==(const Number&, const Number&) = default;
};
// Styled text; only its characters travel.
struct AttributedText {
    QString text;

    friend bool operator==(const AttributedText&, const AttributedText&) = default;
};
// An accessibility result carried as a value (some attributes answer one).
struct ErrorCode {
    qint32 value = 0;

    friend bool operator==(const ErrorCode&, const ErrorCode&) = default;
};

// The type numbers of a value box. Other numbers may arrive; they are kept.
enum class ValueBoxType : qint32 { illegal = 0, point = 1, size = 2, rect = 3, range = 4, error = 5 };

// A typed box around a geometric value or an error code: how the platform
// hands over positions, sizes, frames and text ranges. `contents` is absent
// when the platform cannot unpack the box.
struct ValueBox {
    using Contents = std::variant<Point, Size, Rect, Range, ErrorCode>;
    qint32 type = 0;
    std::optional<Contents> contents;

    [[nodiscard]] static ValueBox of(Point value) {
        return {static_cast<qint32>(ValueBoxType::point), value};
    }
    [[nodiscard]] static ValueBox of(Size value) { return {static_cast<qint32>(ValueBoxType::size), value}; }
    [[nodiscard]] static ValueBox of(Rect value) { return {static_cast<qint32>(ValueBoxType::rect), value}; }
    [[nodiscard]] static ValueBox of(Range value) {
        return {static_cast<qint32>(ValueBoxType::range), value};
    }
    [[nodiscard]] static ValueBox of(ErrorCode value) {
        return {static_cast<qint32>(ValueBoxType::error), value};
    }

    friend bool operator==(const ValueBox&, const ValueBox&) = default;
};

// A value of a kind this layer does not model (a dictionary, a date, raw
// data): only the name of its type travels ("CFDictionary").
struct OpaqueValue {
    QString typeName;
};

struct AccessibilityValue;
struct ValueList {
    std::vector<AccessibilityValue> items;
};

// One attribute value. Default-constructed it is an OpaqueValue without a type
// name: a value nobody can use.
struct AccessibilityValue {
    using Data = std::variant<OpaqueValue, ElementRef, ValueBox, ValueList, Boolean, Number, QString, QUrl,
                              AttributedText>;
    Data data;

    AccessibilityValue() = default;
    AccessibilityValue(OpaqueValue value);
    AccessibilityValue(ElementRef value);
    AccessibilityValue(ValueBox value);
    AccessibilityValue(ValueList value);
    AccessibilityValue(Boolean value);
    AccessibilityValue(Number value);
    AccessibilityValue(QString value);
    AccessibilityValue(QUrl value);
    AccessibilityValue(AttributedText value);

    template <typename T>
    [[nodiscard]] const T* get() const {
        return std::get_if<T>(&data);
    }
};

// The platform's equality: values of the same kind only; elements by
// AccessibleElement::isEqual, lists item by item, everything else by value (so
// a NaN is never equal); opaque values are never equal.
[[nodiscard]] bool operator==(const AccessibilityValue& lhs, const AccessibilityValue& rhs);
[[nodiscard]] bool operator==(const ValueList& lhs, const ValueList& rhs);

// What a read answers: a result code, and the value when the code is success.
struct AttributeRead {
    AccessibilityResult result = AccessibilityResult::failure;
    AccessibilityValue value;

    [[nodiscard]] static AttributeRead failed(AccessibilityResult code) { return {code, {}}; }
    [[nodiscard]] static AttributeRead succeeded(AccessibilityValue value) {
        return {AccessibilityResult::success, std::move(value)};
    }
};

} // namespace kavro::platform
