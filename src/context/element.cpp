#include "context/element.h"

#include "platform/accessibility.h"

namespace kavro {

namespace {

QString describeCase(ElementErrorCase errorCase) {
    switch (errorCase) {
    case ElementErrorCase::copyAttributeError:
        return QStringLiteral("copyAttributeError");
    case ElementErrorCase::performActionError:
        return QStringLiteral("performActionError");
    case ElementErrorCase::setValueError:
        return QStringLiteral("setValueError");
    case ElementErrorCase::unknownType:
        return QStringLiteral("unknownType");
    case ElementErrorCase::axValueInvalid:
        return QStringLiteral("axValueInvalid");
    case ElementErrorCase::axValueNil:
        return QStringLiteral("axValueNil");
    case ElementErrorCase::invalidValue:
        return QStringLiteral("invalidValue");
    }
    return {};
}

// The error's printed form, as logs show it: "ElementError.copyAttributeError(attributeUnsupported)".
QString describe(ElementErrorCase errorCase, std::optional<platform::AccessibilityResult> error) {
    QString text = QStringLiteral("ElementError.") + describeCase(errorCase);
    if (error.has_value())
        text += QStringLiteral("(") + platform::describe(*error) + QStringLiteral(")");
    return text;
}

const QString kChildren = QStringLiteral("AXChildren");
const QString kRole = QStringLiteral("AXRole");
const QString kSubrole = QStringLiteral("AXSubrole");

void setSwitch(const platform::ElementRef& element, Attribute attribute, bool on) {
    // The result is not looked at: applications without the switch simply ignore it.
    (void)element->setAttributeValue(axName(attribute), platform::Boolean{on});
}

} // namespace

ElementError::ElementError(ElementErrorCase errorCase, std::optional<platform::AccessibilityResult> error)
    : CaseError(errorCase, describe(errorCase, error))
    , m_error(error) {}

Element::Element(platform::ElementRef element)
    : m_element(std::move(element)) {
    Q_ASSERT(m_element != nullptr);
}

AttributeValue Element::value(Attribute attribute) const {
    const auto read = m_element->copyAttributeValue(axName(attribute));
    if (read.result != platform::AccessibilityResult::success)
        throw ElementError(ElementErrorCase::copyAttributeError, read.result);
    return AttributeValue::fromPlatform(read.value);
}

std::optional<AttributeValue> Element::valueIfReadable(Attribute attribute) const {
    const auto read = m_element->copyAttributeValue(axName(attribute));
    if (read.result != platform::AccessibilityResult::success)
        return std::nullopt;
    try {
        return AttributeValue::fromPlatform(read.value);
    } catch (const ElementError&) {
        return std::nullopt;
    }
}

const Element& Element::set(Attribute attribute, const AttributeValue& value) const {
    const auto object = value.platformObject();
    if (!object.has_value())
        throw ElementError(ElementErrorCase::invalidValue);
    const auto result = m_element->setAttributeValue(axName(attribute), *object);
    if (result != platform::AccessibilityResult::success)
        throw ElementError(ElementErrorCase::setValueError, result);
    return *this;
}

const Element& Element::perform(Action action) const {
    return performAction(axName(action));
}

const Element& Element::performAction(const QString& name) const {
    const auto result = m_element->performAction(name);
    if (result != platform::AccessibilityResult::success)
        throw ElementError(ElementErrorCase::performActionError, result);
    return *this;
}

const Element& Element::press() const {
    return performAction(QStringLiteral("AXPress"));
}

const Element& Element::confirm() const {
    return performAction(QStringLiteral("AXConfirm"));
}

std::vector<Element> Element::children() const {
    std::vector<Element> result;
    const auto references = elementsAttribute(kChildren);
    if (!references.has_value())
        return result;
    result.reserve(references->size());
    for (const auto& reference : *references)
        result.emplace_back(reference);
    return result;
}

std::vector<Element> Element::descendants() const {
    std::vector<Element> result = children();
    for (const auto& child : children()) {
        auto below = child.descendants();
        result.insert(result.end(), std::make_move_iterator(below.begin()),
                      std::make_move_iterator(below.end()));
    }
    return result;
}

std::optional<ElementRole> Element::role() const {
    const auto text = stringAttribute(kRole);
    return text.has_value() ? fromRawValue<ElementRole>(*text) : std::nullopt;
}

std::optional<ElementSubrole> Element::subrole() const {
    const auto text = stringAttribute(kSubrole);
    return text.has_value() ? fromRawValue<ElementSubrole>(*text) : std::nullopt;
}

std::optional<QString> Element::stringAttribute(const QString& name) const {
    const auto read = m_element->copyAttributeValue(name);
    if (read.result != platform::AccessibilityResult::success)
        return std::nullopt;
    if (const auto* text = read.value.get<QString>())
        return *text;
    return std::nullopt;
}

std::optional<std::vector<platform::ElementRef>> Element::elementsAttribute(const QString& name) const {
    const auto read = m_element->copyAttributeValue(name);
    if (read.result != platform::AccessibilityResult::success)
        return std::nullopt;
    const auto* list = read.value.get<platform::ValueList>();
    if (list == nullptr)
        return std::nullopt;
    std::vector<platform::ElementRef> references;
    references.reserve(list->items.size());
    for (const auto& item : list->items) {
        const auto* reference = item.get<platform::ElementRef>();
        if (reference == nullptr || *reference == nullptr)
            return std::nullopt;
        references.push_back(*reference);
    }
    return references;
}

const Element& Element::setMessagingTimeout(float seconds) const {
    (void)m_element->setMessagingTimeout(seconds);
    return *this;
}

const Element& Element::enableManualAccessibility() const {
    setSwitch(m_element, Attribute::AXManualAccessibility, true);
    return *this;
}

const Element& Element::disableManualAccessibility() const {
    setSwitch(m_element, Attribute::AXManualAccessibility, false);
    return *this;
}

const Element& Element::enableEnhancedUserInterface() const {
    setSwitch(m_element, Attribute::AXEnhancedUserInterface, true);
    return *this;
}

const Element& Element::disableEnhancedUserInterface() const {
    setSwitch(m_element, Attribute::AXEnhancedUserInterface, false);
    return *this;
}

QString Element::dumpAttributes() const {
    const bool secure = subrole() == ElementSubrole::secureTextField;
    QString dump;
    for (const Attribute attribute : allCases<Attribute>()) {
        const QLatin1String name = axName(attribute);
        std::optional<AttributeValue> value;
        if (!(secure && platform::isSecretTextAttribute(QString(name))))
            value = valueIfReadable(attribute);
        dump += name + QStringLiteral(" = ");
        if (value.has_value())
            dump += value->stringValue() + QStringLiteral(" (") + value->typeName() + QStringLiteral(")\n");
        else
            dump += QStringLiteral("nil ()\n");
    }
    return dump;
}

bool operator==(const Element& lhs, const Element& rhs) {
    return lhs.m_element->isEqual(*rhs.m_element);
}

} // namespace kavro
