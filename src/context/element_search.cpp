#include "context/element_search.h"

#include <functional>

namespace kavro {

namespace {

using Predicate = std::function<bool(const Element&)>;

ElementList all(const ElementList& elements, const Predicate& matches) {
    ElementList result;
    for (const auto& element : elements) {
        if (matches(element))
            result.push_back(element);
    }
    return result;
}

std::optional<Element> first(const ElementList& elements, const Predicate& matches) {
    for (const auto& element : elements) {
        if (matches(element))
            return element;
    }
    return std::nullopt;
}

std::optional<Element> last(const ElementList& elements, const Predicate& matches) {
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
        if (matches(*it))
            return *it;
    }
    return std::nullopt;
}

// Both variants skip an element whose attribute cannot be read.
Predicate valueTest(Attribute attribute, const AttributeValue& value, bool equal) {
    return [attribute, value, equal](const Element& element) {
        const auto read = element.valueIfReadable(attribute);
        return read.has_value() && (*read == value) == equal;
    };
}

Predicate textTest(Attribute attribute, const QString& text, bool contains) {
    return [attribute, text, contains](const Element& element) {
        const auto read = element.valueIfReadable(attribute);
        return read.has_value() && read->contains(text) == contains;
    };
}

// An unreadable or unknown role counts as "not this role".
Predicate roleTest(ElementRole role, bool equal) {
    return [role, equal](const Element& element) { return (element.role() == role) == equal; };
}

Predicate subroleTest(ElementSubrole subrole, bool equal) {
    return [subrole, equal](const Element& element) { return (element.subrole() == subrole) == equal; };
}

Element orThrow(std::optional<Element> found, const std::function<FindError()>& failure) {
    if (!found.has_value())
        throw failure();
    return std::move(*found);
}

} // namespace

FindError::FindError(FindErrorCase errorCase, QString message)
    : CaseError(errorCase, std::move(message)) {}

FindError FindError::noElementWithValue(AttributeValue value, Attribute attribute) {
    FindError error(
        FindErrorCase::noElementWithValue,
        QStringLiteral("FindError.noElementWithValue(%1, %2)").arg(value.stringValue(), rawValue(attribute)));
    error.m_value = std::move(value);
    error.m_attribute = attribute;
    return error;
}

FindError FindError::noElementContains(QString string, Attribute attribute) {
    FindError error(FindErrorCase::noElementContains,
                    QStringLiteral("FindError.noElementContains(%1, %2)").arg(string, rawValue(attribute)));
    error.m_string = std::move(string);
    error.m_attribute = attribute;
    return error;
}

FindError FindError::noElementWithRole(ElementRole role) {
    FindError error(FindErrorCase::noElementWithRole,
                    QStringLiteral("FindError.noElementWithRole(%1)").arg(rawValue(role)));
    error.m_role = role;
    return error;
}

FindError FindError::noElementWithSubrole(ElementSubrole subrole) {
    FindError error(FindErrorCase::noElementWithSubrole,
                    QStringLiteral("FindError.noElementWithSubrole(%1)").arg(rawValue(subrole)));
    error.m_subrole = subrole;
    return error;
}

FindError FindError::outOfRange(qint64 index) {
    FindError error(FindErrorCase::outOfRange, QStringLiteral("FindError.outOfRange(%1)").arg(index));
    error.m_index = index;
    return error;
}

ElementList allWithValue(const ElementList& elements, Attribute attribute, const AttributeValue& value) {
    return all(elements, valueTest(attribute, value, true));
}
Element firstWithValue(const ElementList& elements, Attribute attribute, const AttributeValue& value) {
    return orThrow(first(elements, valueTest(attribute, value, true)),
                   [&] { return FindError::noElementWithValue(value, attribute); });
}
Element lastWithValue(const ElementList& elements, Attribute attribute, const AttributeValue& value) {
    return orThrow(last(elements, valueTest(attribute, value, true)),
                   [&] { return FindError::noElementWithValue(value, attribute); });
}
ElementList allWithoutValue(const ElementList& elements, Attribute attribute, const AttributeValue& value) {
    return all(elements, valueTest(attribute, value, false));
}
Element firstWithoutValue(const ElementList& elements, Attribute attribute, const AttributeValue& value) {
    return orThrow(first(elements, valueTest(attribute, value, false)),
                   [&] { return FindError::noElementWithValue(value, attribute); });
}
Element lastWithoutValue(const ElementList& elements, Attribute attribute, const AttributeValue& value) {
    return orThrow(last(elements, valueTest(attribute, value, false)),
                   [&] { return FindError::noElementWithValue(value, attribute); });
}

ElementList allContaining(const ElementList& elements, Attribute attribute, const QString& text) {
    return all(elements, textTest(attribute, text, true));
}
Element firstContaining(const ElementList& elements, Attribute attribute, const QString& text) {
    return orThrow(first(elements, textTest(attribute, text, true)),
                   [&] { return FindError::noElementContains(text, attribute); });
}
Element lastContaining(const ElementList& elements, Attribute attribute, const QString& text) {
    return orThrow(last(elements, textTest(attribute, text, true)),
                   [&] { return FindError::noElementContains(text, attribute); });
}
ElementList allNotContaining(const ElementList& elements, Attribute attribute, const QString& text) {
    return all(elements, textTest(attribute, text, false));
}
Element firstNotContaining(const ElementList& elements, Attribute attribute, const QString& text) {
    return orThrow(first(elements, textTest(attribute, text, false)),
                   [&] { return FindError::noElementContains(text, attribute); });
}
Element lastNotContaining(const ElementList& elements, Attribute attribute, const QString& text) {
    return orThrow(last(elements, textTest(attribute, text, false)),
                   [&] { return FindError::noElementContains(text, attribute); });
}

ElementList allWithRole(const ElementList& elements, ElementRole role) {
    return all(elements, roleTest(role, true));
}
Element firstWithRole(const ElementList& elements, ElementRole role) {
    return orThrow(first(elements, roleTest(role, true)), [&] { return FindError::noElementWithRole(role); });
}
Element lastWithRole(const ElementList& elements, ElementRole role) {
    return orThrow(last(elements, roleTest(role, true)), [&] { return FindError::noElementWithRole(role); });
}
ElementList allWithoutRole(const ElementList& elements, ElementRole role) {
    return all(elements, roleTest(role, false));
}
Element firstWithoutRole(const ElementList& elements, ElementRole role) {
    return orThrow(first(elements, roleTest(role, false)),
                   [&] { return FindError::noElementWithRole(role); });
}
Element lastWithoutRole(const ElementList& elements, ElementRole role) {
    return orThrow(last(elements, roleTest(role, false)), [&] { return FindError::noElementWithRole(role); });
}

ElementList allWithSubrole(const ElementList& elements, ElementSubrole subrole) {
    return all(elements, subroleTest(subrole, true));
}
Element firstWithSubrole(const ElementList& elements, ElementSubrole subrole) {
    return orThrow(first(elements, subroleTest(subrole, true)),
                   [&] { return FindError::noElementWithSubrole(subrole); });
}
Element lastWithSubrole(const ElementList& elements, ElementSubrole subrole) {
    return orThrow(last(elements, subroleTest(subrole, true)),
                   [&] { return FindError::noElementWithSubrole(subrole); });
}
ElementList allWithoutSubrole(const ElementList& elements, ElementSubrole subrole) {
    return all(elements, subroleTest(subrole, false));
}
Element firstWithoutSubrole(const ElementList& elements, ElementSubrole subrole) {
    return orThrow(first(elements, subroleTest(subrole, false)),
                   [&] { return FindError::noElementWithSubrole(subrole); });
}
Element lastWithoutSubrole(const ElementList& elements, ElementSubrole subrole) {
    return orThrow(last(elements, subroleTest(subrole, false)),
                   [&] { return FindError::noElementWithSubrole(subrole); });
}

Element elementAt(const ElementList& elements, qint64 index) {
    if (index < 0 || index >= static_cast<qint64>(elements.size()))
        throw FindError::outOfRange(index);
    return elements[static_cast<std::size_t>(index)];
}

} // namespace kavro
