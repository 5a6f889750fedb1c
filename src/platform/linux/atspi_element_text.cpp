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
// As many children as a full listing gives (see children()).
constexpr int kMaxVisibleChildren = 1000;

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
        const LiveAtspiNode node(object, m_session->requests());
        if (isSecretRole(node.role()))
            return AttributeRead::failed(AccessibilityResult::attributeUnsupported);
        const QString text = renderedText(node, qsizetype(end), false);
        return AttributeRead::succeeded(text.mid(qsizetype(location)));
    });
}

AttributeRead AtspiElement::visibleChildren(AtspiAccessible* object, int role) const {
    const LiveAtspiNode node(object, m_session->requests());
    const bool document = role == ATSPI_ROLE_DOCUMENT_WEB || role == ATSPI_ROLE_DOCUMENT_FRAME;
    ValueList list;
    const int count = std::min(node.childCount(), kMaxVisibleChildren);
    for (int index = 0; index < count; ++index) {
        const auto child = node.child(index);
        if (child == nullptr || !isReadable(*child, document))
            continue;
        list.items.emplace_back(
            wrap(m_session, static_cast<const LiveAtspiNode&>(*child).accessible(), m_pid));
    }
    return AttributeRead::succeeded(std::move(list));
}

} // namespace kavro::platform::linux_desktop
