#pragma once

// Element: one accessibility element of another application (an application,
// a window, a button, a text field), read and driven through the platform's
// accessibility facility.
//
// An Element is a shared handle: copies refer to the same platform element,
// and nothing is cached, so every read asks the application again. Reads,
// writes and actions block the calling thread until the application answers
// (or the messaging time-out passes): call them off the UI thread. Failures
// are thrown as ElementError; nothing here logs.

#include "platform/accessibility_vocabulary.h"
#include "context/attribute_value.h"
#include "foundation/kavro_error.h"
#include "platform/accessibility_value.h"

#include <QString>

#include <optional>
#include <vector>

namespace kavro {

enum class ElementErrorCase {
    copyAttributeError, // reading failed; carries the platform's result
    performActionError, // the action failed; carries the platform's result
    setValueError,      // writing failed; carries the platform's result
    unknownType,        // the value is of a kind the navigator does not know
    axValueInvalid,     // a value box could not be unpacked
    axValueNil,         // a value box gave no value (raised by nothing here)
    invalidValue,       // an illegal value was to be written
};

// Outside the KavroError interface: users see it as 600 and the case's code.
class ElementError final : public CaseError<ElementErrorCase> {
public:
    explicit ElementError(ElementErrorCase errorCase,
                          std::optional<platform::AccessibilityResult> error = std::nullopt);

    // The platform's result for the three failing requests.
    [[nodiscard]] std::optional<platform::AccessibilityResult> error() const { return m_error; }

private:
    std::optional<platform::AccessibilityResult> m_error;
};

class Element final {
public:
    explicit Element(platform::ElementRef element);

    [[nodiscard]] const platform::ElementRef& element() const { return m_element; }

    // The attribute's value; throws ElementError: copyAttributeError with the
    // platform's result, unknownType, axValueInvalid.
    [[nodiscard]] AttributeValue value(Attribute attribute) const;
    // The same read without throwing: none when value() would throw.
    [[nodiscard]] std::optional<AttributeValue> valueIfReadable(Attribute attribute) const;

    // Writes, and actions; each returns the element, so that calls chain.
    // Throw ElementError: invalidValue (illegal, nothing sent), setValueError,
    // performActionError.
    const Element& set(Attribute attribute, const AttributeValue& value) const;
    const Element& perform(Action action) const;
    const Element& performAction(const QString& name) const;
    const Element& press() const;
    const Element& confirm() const;

    // The children in the platform's order; empty when unreadable or not a
    // list of elements. New handles on every call.
    [[nodiscard]] std::vector<Element> children() const;
    // The children, then the descendants of each child in turn. No depth limit
    // and no cycle test: never call it on a tree that may contain a cycle.
    [[nodiscard]] std::vector<Element> descendants() const;
    // None when unreadable, not text, or not a known role or subrole.
    [[nodiscard]] std::optional<ElementRole> role() const;
    [[nodiscard]] std::optional<ElementSubrole> subrole() const;

    // Reads by platform name; none when the read fails or the value is not
    // text (respectively a list of elements, the empty list included).
    [[nodiscard]] std::optional<QString> stringAttribute(const QString& name) const;
    [[nodiscard]] std::optional<std::vector<platform::ElementRef>>
    elementsAttribute(const QString& name) const;

    // These never fail: the platform's result is not looked at.
    const Element& setMessagingTimeout(float seconds) const;
    const Element& enableManualAccessibility() const;
    const Element& disableManualAccessibility() const;
    const Element& enableEnhancedUserInterface() const;
    const Element& disableEnhancedUserInterface() const;

    // One line per attribute of the vocabulary, in its order: the platform
    // name, " = ", the text form and the kind in brackets, or "nil ()" for a
    // failed read. The secret text of a secure field is never read: its
    // secret-bearing attributes are written as failed reads.
    [[nodiscard]] QString dumpAttributes() const;

    // The same element of the same application, by the platform's equality.
    friend bool operator==(const Element& lhs, const Element& rhs);

private:
    platform::ElementRef m_element;
};

} // namespace kavro
