// AtspiElement's parameterized reads: an element's text read in bulk.

#include "platform/linux/atspi_element.h"

#include "platform/linux/atspi_roles.h"
#include "platform/linux/atspi_session.h"
#include "platform/linux/atspi_tree.h"
#include "platform/linux/atspi_util.h"

#include <atspi/atspi.h>

namespace kavro::platform::linux_desktop {

namespace {

// The most one read hands over, whatever range is asked for.
constexpr qint64 kMaxRenderedText = 1 << 20;

} // namespace

AttributeRead AtspiElement::copyParameterizedAttributeValue(const QString& attribute,
                                                            const AccessibilityValue& parameter) const {
    if (!m_session->isAvailable())
        return AttributeRead::failed(AccessibilityResult::apiDisabled);
    if (attribute != QLatin1String("AXStringForRange") || m_kind == Kind::desktop)
        return AttributeRead::failed(AccessibilityResult::attributeUnsupported);
    const auto* box = parameter.get<ValueBox>();
    const auto* range =
        box != nullptr && box->contents.has_value() ? std::get_if<Range>(&*box->contents) : nullptr;
    if (range == nullptr || range->location < 0 || range->length < 0)
        return AttributeRead::failed(AccessibilityResult::illegalArgument);
    const qint64 end = std::min(range->location + range->length, kMaxRenderedText);
    return m_session->invoke([this, location = range->location, end] {
        AtspiAccessible* object = accessible();
        if (object == nullptr || isGone(object))
            return AttributeRead::failed(AccessibilityResult::invalidElement);
        const LiveAtspiNode node(object);
        if (isSecretRole(node.role()))
            return AttributeRead::failed(AccessibilityResult::attributeUnsupported);
        const QString text = renderedText(node, qsizetype(end), false);
        return AttributeRead::succeeded(text.mid(qsizetype(location)));
    });
}

} // namespace kavro::platform::linux_desktop
