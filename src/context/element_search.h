#pragma once

// Searches over lists of elements: by an attribute's value, by text an
// attribute contains (ignoring case), by role and by subrole, each with its
// negation, plus indexed access.
//
// all… returns the matches in list order (possibly none, never a failure).
// first… scans from the start, last… from the end, and stops at the first
// match; both throw FindError when nothing matches. Each element's attribute,
// role or subrole is read once. An element whose attribute cannot be read
// matches neither the value/text searches nor their negations; an element
// whose role or subrole cannot be read (or is unknown) matches only the
// negations.

#include "platform/accessibility_vocabulary.h"
#include "context/attribute_value.h"
#include "context/element.h"
#include "foundation/kavro_error.h"

#include <QString>

#include <optional>
#include <vector>

namespace kavro {

enum class FindErrorCase {
    noElementWithValue,
    noElementContains,
    noElementWithRole,
    noElementWithSubrole,
    outOfRange
};

// Outside the KavroError interface: users see it as 600 and the case's code.
// Each case carries what was searched for.
class FindError final : public CaseError<FindErrorCase> {
public:
    [[nodiscard]] static FindError noElementWithValue(AttributeValue value, Attribute attribute);
    [[nodiscard]] static FindError noElementContains(QString string, Attribute attribute);
    [[nodiscard]] static FindError noElementWithRole(ElementRole role);
    [[nodiscard]] static FindError noElementWithSubrole(ElementSubrole subrole);
    [[nodiscard]] static FindError outOfRange(qint64 index);

    [[nodiscard]] const std::optional<AttributeValue>& value() const { return m_value; }
    [[nodiscard]] const std::optional<QString>& string() const { return m_string; }
    [[nodiscard]] std::optional<Attribute> attribute() const { return m_attribute; }
    [[nodiscard]] std::optional<ElementRole> role() const { return m_role; }
    [[nodiscard]] std::optional<ElementSubrole> subrole() const { return m_subrole; }
    [[nodiscard]] std::optional<qint64> index() const { return m_index; }

private:
    FindError(FindErrorCase errorCase, QString message);

    std::optional<AttributeValue> m_value;
    std::optional<QString> m_string;
    std::optional<Attribute> m_attribute;
    std::optional<ElementRole> m_role;
    std::optional<ElementSubrole> m_subrole;
    std::optional<qint64> m_index;
};

using ElementList = std::vector<Element>;

// value, equal / not equal
[[nodiscard]] ElementList allWithValue(const ElementList& elements, Attribute attribute,
                                       const AttributeValue& value);
[[nodiscard]] Element firstWithValue(const ElementList& elements, Attribute attribute,
                                     const AttributeValue& value);
[[nodiscard]] Element lastWithValue(const ElementList& elements, Attribute attribute,
                                    const AttributeValue& value);
[[nodiscard]] ElementList allWithoutValue(const ElementList& elements, Attribute attribute,
                                          const AttributeValue& value);
[[nodiscard]] Element firstWithoutValue(const ElementList& elements, Attribute attribute,
                                        const AttributeValue& value);
[[nodiscard]] Element lastWithoutValue(const ElementList& elements, Attribute attribute,
                                       const AttributeValue& value);

// text, contains / does not contain
[[nodiscard]] ElementList allContaining(const ElementList& elements, Attribute attribute,
                                        const QString& text);
[[nodiscard]] Element firstContaining(const ElementList& elements, Attribute attribute, const QString& text);
[[nodiscard]] Element lastContaining(const ElementList& elements, Attribute attribute, const QString& text);
[[nodiscard]] ElementList allNotContaining(const ElementList& elements, Attribute attribute,
                                           const QString& text);
[[nodiscard]] Element firstNotContaining(const ElementList& elements, Attribute attribute,
                                         const QString& text);
[[nodiscard]] Element lastNotContaining(const ElementList& elements, Attribute attribute,
                                        const QString& text);

// role
[[nodiscard]] ElementList allWithRole(const ElementList& elements, ElementRole role);
[[nodiscard]] Element firstWithRole(const ElementList& elements, ElementRole role);
[[nodiscard]] Element lastWithRole(const ElementList& elements, ElementRole role);
[[nodiscard]] ElementList allWithoutRole(const ElementList& elements, ElementRole role);
[[nodiscard]] Element firstWithoutRole(const ElementList& elements, ElementRole role);
[[nodiscard]] Element lastWithoutRole(const ElementList& elements, ElementRole role);

// subrole
[[nodiscard]] ElementList allWithSubrole(const ElementList& elements, ElementSubrole subrole);
[[nodiscard]] Element firstWithSubrole(const ElementList& elements, ElementSubrole subrole);
[[nodiscard]] Element lastWithSubrole(const ElementList& elements, ElementSubrole subrole);
[[nodiscard]] ElementList allWithoutSubrole(const ElementList& elements, ElementSubrole subrole);
[[nodiscard]] Element firstWithoutSubrole(const ElementList& elements, ElementSubrole subrole);
[[nodiscard]] Element lastWithoutSubrole(const ElementList& elements, ElementSubrole subrole);

// The element at `index`; throws FindError (outOfRange) below 0 or past the end.
[[nodiscard]] Element elementAt(const ElementList& elements, qint64 index);

} // namespace kavro
