#include "platform/linux/atspi_element.h"

#include "platform/accessibility_vocabulary.h"

#include "platform/linux/atspi_roles.h"
#include "platform/linux/atspi_session.h"
#include "platform/linux/atspi_util.h"

#include <atspi/atspi.h>

#include <QHash>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace kavro::platform::linux_desktop {

namespace {

// A listing larger than this (a huge table, a log of thousands of lines) is
// cut: every child costs the application a request, and a scan must not
// spend its whole time budget in one list.
constexpr gint kMaxChildren = 1000;

constexpr char kRootPath[] = "/org/a11y/atspi/accessible/root";

AttributeRead textOrNoValue(gchar* owned) {
    const QString text = takeString(owned);
    if (text.isEmpty())
        return AttributeRead::failed(AccessibilityResult::noValue);
    return AttributeRead::succeeded(text);
}

// One of the object attributes ("placeholder-text"), when set.
AttributeRead objectAttribute(AtspiAccessible* accessible, const char* name) {
    GError* error = nullptr;
    GHashTable* attributes = atspi_accessible_get_attributes(accessible, &error);
    if (error != nullptr)
        return AttributeRead::failed(resultOf(error));
    if (attributes == nullptr)
        return AttributeRead::failed(AccessibilityResult::attributeUnsupported);
    const auto* value = static_cast<const gchar*>(g_hash_table_lookup(attributes, name));
    const QString text = value != nullptr ? QString::fromUtf8(value) : QString();
    const bool present = value != nullptr;
    g_hash_table_unref(attributes);
    if (!present)
        return AttributeRead::failed(AccessibilityResult::attributeUnsupported);
    if (text.isEmpty())
        return AttributeRead::failed(AccessibilityResult::noValue);
    return AttributeRead::succeeded(text);
}

AttributeRead stateOf(AtspiAccessible* accessible, AtspiStateType state) {
    AtspiStateSet* states = atspi_accessible_get_state_set(accessible);
    if (states == nullptr)
        return AttributeRead::failed(AccessibilityResult::failure);
    const bool present = atspi_state_set_contains(states, state);
    g_object_unref(states);
    return AttributeRead::succeeded(Boolean{present});
}

AttributeRead numberFromValue(AtspiAccessible* accessible, gdouble (*read)(AtspiValue*, GError**)) {
    AtspiValue* value = atspi_accessible_get_value_iface(accessible);
    if (value == nullptr)
        return AttributeRead::failed(AccessibilityResult::attributeUnsupported);
    GError* error = nullptr;
    const gdouble number = read(value, &error);
    g_object_unref(value);
    if (error != nullptr)
        return AttributeRead::failed(resultOf(error));
    return AttributeRead::succeeded(Number{number});
}

AttributeRead extents(AtspiAccessible* accessible, bool position) {
    AtspiComponent* component = atspi_accessible_get_component_iface(accessible);
    if (component == nullptr)
        return AttributeRead::failed(AccessibilityResult::attributeUnsupported);
    GError* error = nullptr;
    AtspiRect* rect = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, &error);
    g_object_unref(component);
    if (error != nullptr)
        return AttributeRead::failed(resultOf(error));
    if (rect == nullptr)
        return AttributeRead::failed(AccessibilityResult::failure);
    const ValueBox box = position ? ValueBox::of(Point{double(rect->x), double(rect->y)})
                                  : ValueBox::of(Size{double(rect->width), double(rect->height)});
    g_boxed_free(ATSPI_TYPE_RECT, rect);
    return AttributeRead::succeeded(box);
}

// The address of the document a viewer or browser shows, where it says.
AttributeRead documentAddress(AtspiAccessible* accessible) {
    AtspiDocument* document = atspi_accessible_get_document_iface(accessible);
    if (document == nullptr)
        return AttributeRead::failed(AccessibilityResult::attributeUnsupported);
    for (const char* name : {"DocURL", "URI"}) {
        GError* error = nullptr;
        gchar* value =
            atspi_document_get_document_attribute_value(document, const_cast<gchar*>(name), &error);
        g_clear_error(&error);
        const QString text = takeString(value);
        if (!text.isEmpty()) {
            g_object_unref(document);
            return AttributeRead::succeeded(text);
        }
    }
    g_object_unref(document);
    return AttributeRead::failed(AccessibilityResult::noValue);
}

AttributeRead roleOrSubrole(AtspiAccessible* object, AtspiRole role, bool subrole) {
    bool singleLine = false;
    if (role == ATSPI_ROLE_TEXT) {
        // GTK says "single line"; Qt only says "multi line" of the others.
        const auto multiLine = stateOf(object, ATSPI_STATE_MULTI_LINE);
        singleLine = multiLine.value.get<Boolean>() != nullptr && !multiLine.value.get<Boolean>()->value;
    }
    const MappedRole mapped = mapRole(role, singleLine);
    if (!subrole)
        return AttributeRead::succeeded(QString(mapped.role));
    if (!mapped.subrole.has_value())
        return AttributeRead::failed(AccessibilityResult::attributeUnsupported);
    return AttributeRead::succeeded(QString(*mapped.subrole));
}

AttributeRead text(gchar* (*get)(AtspiAccessible*, GError**), AtspiAccessible* object) {
    GError* error = nullptr;
    gchar* value = get(object, &error);
    if (error != nullptr)
        return AttributeRead::failed(resultOf(error));
    return textOrNoValue(value);
}

AttributeRead ownTextRead(AtspiAccessible* object) {
    const auto text = ownText(object);
    return text.result == AccessibilityResult::success ? AttributeRead::succeeded(text.text)
                                                       : AttributeRead::failed(text.result);
}

} // namespace

// How each attribute of the vocabulary that AT-SPI can answer is read, by its
// platform name ("AXTitle"); anything else is unsupported.
struct AtspiAttributeReaders {
    using Reader = AttributeRead (*)(const AtspiElement& element, AtspiAccessible* object, AtspiRole role);
    static const QHash<QString, Reader>& byPlatformName();
};

ElementRef AtspiElement::wrap(const std::shared_ptr<AtspiSession>& session, AtspiAccessible* accessible,
                              ProcessIdentifier pid) {
    auto element = std::make_shared<AtspiElement>(session, Kind::object, pid);
    element->m_accessible = static_cast<AtspiAccessible*>(g_object_ref(accessible));
    const auto* object = ATSPI_OBJECT(accessible);
    if (object->app != nullptr && object->app->bus_name != nullptr)
        element->m_busName = QString::fromUtf8(object->app->bus_name);
    if (object->path != nullptr)
        element->m_path = QString::fromUtf8(object->path);
    return element;
}

ElementRef AtspiElement::application(const std::shared_ptr<AtspiSession>& session, ProcessIdentifier pid) {
    return std::make_shared<AtspiElement>(session, Kind::application, pid);
}

ElementRef AtspiElement::desktop(const std::shared_ptr<AtspiSession>& session) {
    return std::make_shared<AtspiElement>(session, Kind::desktop, 0);
}

AtspiElement::AtspiElement(std::shared_ptr<AtspiSession> session, Kind kind, ProcessIdentifier pid)
    : m_session(std::move(session))
    , m_kind(kind)
    , m_pid(pid) {
    if (kind == Kind::application)
        m_path = QString::fromLatin1(kRootPath);
}

AtspiElement::~AtspiElement() {
    m_session->release(m_accessible);
}

AtspiAccessible* AtspiElement::accessible() const {
    if (m_accessible == nullptr && m_kind == Kind::application)
        m_accessible = m_session->application(m_pid);
    if (m_accessible == nullptr && m_kind == Kind::desktop)
        m_accessible = atspi_get_desktop(0);
    return m_accessible;
}

AttributeRead AtspiElement::copyAttributeValue(const QString& attribute) const {
    if (!m_session->isAvailable())
        return AttributeRead::failed(AccessibilityResult::apiDisabled);
    return m_session->invoke([this, &attribute] { return read(attribute); });
}

AccessibilityResult AtspiElement::setAttributeValue(const QString& /*attribute*/,
                                                    const AccessibilityValue& /*value*/) const {
    // Kavro only reads other applications. The switches a scan flips on
    // another desktop ("AXEnhancedUserInterface") have no AT-SPI counterpart.
    if (!m_session->isAvailable())
        return AccessibilityResult::apiDisabled;
    return AccessibilityResult::attributeUnsupported;
}

AccessibilityResult AtspiElement::performAction(const QString& action) const {
    if (!m_session->isAvailable())
        return AccessibilityResult::apiDisabled;
    return m_session->invoke([this, &action] { return act(action); });
}

AccessibilityResult AtspiElement::setMessagingTimeout(float seconds) const {
    if (!m_session->isAvailable())
        return AccessibilityResult::apiDisabled;
    if (!std::isfinite(seconds) || seconds < 0)
        return AccessibilityResult::illegalArgument;
    const auto timeout = std::chrono::milliseconds(std::lround(double(seconds) * 1000.0));
    m_session->invoke([this, timeout] { m_session->setRequestTimeout(timeout); });
    return AccessibilityResult::success;
}

bool AtspiElement::isEqual(const AccessibleElement& other) const {
    const auto* element = dynamic_cast<const AtspiElement*>(&other);
    if (element == nullptr)
        return false;
    if (m_kind == Kind::desktop || element->m_kind == Kind::desktop)
        return m_kind == element->m_kind;
    if (m_kind == Kind::application && element->m_kind == Kind::application)
        return m_pid == element->m_pid;
    if (m_kind == Kind::application || element->m_kind == Kind::application)
        return m_pid == element->m_pid && m_path == element->m_path;
    return m_busName == element->m_busName && m_path == element->m_path;
}

QString AtspiElement::description() const {
    switch (m_kind) {
    case Kind::desktop:
        return QStringLiteral("<desktop>");
    case Kind::application:
        return QStringLiteral("<application pid %1>").arg(m_pid);
    case Kind::object:
        break;
    }
    return QStringLiteral("<element pid %1 %2>").arg(m_pid).arg(m_path);
}

AttributeRead AtspiElement::read(const QString& attribute) const {
    if (m_kind == Kind::desktop)
        return readDesktop(attribute);
    AtspiAccessible* object = accessible();
    if (object == nullptr || isGone(object))
        return AttributeRead::failed(AccessibilityResult::invalidElement);

    // The role, and about one request for the attribute (listings count their children).
    m_session->requests().add(2);
    GError* error = nullptr;
    const AtspiRole role = atspi_accessible_get_role(object, &error);
    if (error != nullptr)
        return AttributeRead::failed(resultOf(error));
    if (isSecretRole(role) && isSecretTextAttribute(attribute))
        return AttributeRead::failed(AccessibilityResult::attributeUnsupported);

    const auto& readers = AtspiAttributeReaders::byPlatformName();
    const auto reader = readers.constFind(attribute);
    if (reader == readers.cend())
        return AttributeRead::failed(AccessibilityResult::attributeUnsupported);
    return (*reader)(*this, object, role);
}

const QHash<QString, AtspiAttributeReaders::Reader>& AtspiAttributeReaders::byPlatformName() {
    // Built once, read-only afterwards.
    static const QHash<QString, Reader> table = [] {
        using A = Attribute;
        const std::pair<Attribute, Reader> entries[] = {
            {A::RoleAttribute, [](const AtspiElement&, AtspiAccessible* object,
                                  AtspiRole role) { return roleOrSubrole(object, role, false); }},
            {A::SubroleAttribute, [](const AtspiElement&, AtspiAccessible* object,
                                     AtspiRole role) { return roleOrSubrole(object, role, true); }},
            {A::RoleDescriptionAttribute,
             [](const AtspiElement&, AtspiAccessible* object, AtspiRole) {
                 return text(atspi_accessible_get_localized_role_name, object);
             }},
            {A::TitleAttribute, [](const AtspiElement&, AtspiAccessible* object,
                                   AtspiRole) { return text(atspi_accessible_get_name, object); }},
            {A::DescriptionAttribute,
             [](const AtspiElement&, AtspiAccessible* object, AtspiRole) {
                 return text(atspi_accessible_get_description, object);
             }},
            {A::IdentifierAttribute,
             [](const AtspiElement&, AtspiAccessible* object, AtspiRole) {
                 return text(atspi_accessible_get_accessible_id, object);
             }},
            {A::ValueAttribute,
             [](const AtspiElement&, AtspiAccessible* object, AtspiRole role) {
                 if (holdsTextValue(role)) {
                     const auto text = ownText(object);
                     if (text.result != AccessibilityResult::attributeUnsupported)
                         return text.result == AccessibilityResult::success
                                    ? AttributeRead::succeeded(text.text)
                                    : AttributeRead::failed(text.result);
                 }
                 return numberFromValue(object, atspi_value_get_current_value);
             }},
            {A::TextAttribute,
             [](const AtspiElement&, AtspiAccessible* object, AtspiRole) { return ownTextRead(object); }},
            {A::NumberOfCharactersAttribute,
             [](const AtspiElement&, AtspiAccessible* object, AtspiRole) {
                 const auto text = ownText(object);
                 return text.result == AccessibilityResult::success
                            ? AttributeRead::succeeded(Number{double(text.text.size())})
                            : AttributeRead::failed(text.result);
             }},
            {A::MinValueAttribute,
             [](const AtspiElement&, AtspiAccessible* object, AtspiRole) {
                 return numberFromValue(object, atspi_value_get_minimum_value);
             }},
            {A::MaxValueAttribute,
             [](const AtspiElement&, AtspiAccessible* object, AtspiRole) {
                 return numberFromValue(object, atspi_value_get_maximum_value);
             }},
            {A::PlaceholderValueAttribute,
             [](const AtspiElement&, AtspiAccessible* object, AtspiRole) {
                 return objectAttribute(object, "placeholder-text");
             }},
            {A::HelpAttribute, [](const AtspiElement&, AtspiAccessible* object,
                                  AtspiRole) { return objectAttribute(object, "help-text"); }},
            {A::ChildrenAttribute, [](const AtspiElement& self, AtspiAccessible* object,
                                      AtspiRole) { return self.children(object, false); }},
            {A::VisibleChildrenAttribute, [](const AtspiElement& self, AtspiAccessible* object,
                                             AtspiRole role) { return self.visibleChildren(object, role); }},
            {A::WindowsAttribute, [](const AtspiElement& self, AtspiAccessible* object,
                                     AtspiRole) { return self.children(object, true); }},
            {A::ParentAttribute, [](const AtspiElement& self, AtspiAccessible* object,
                                    AtspiRole) { return self.parentOf(object); }},
            {A::EnabledAttribute, [](const AtspiElement&, AtspiAccessible* object,
                                     AtspiRole) { return stateOf(object, ATSPI_STATE_ENABLED); }},
            {A::FocusedAttribute, [](const AtspiElement&, AtspiAccessible* object,
                                     AtspiRole) { return stateOf(object, ATSPI_STATE_FOCUSED); }},
            {A::SelectedAttribute, [](const AtspiElement&, AtspiAccessible* object,
                                      AtspiRole) { return stateOf(object, ATSPI_STATE_SELECTED); }},
            {A::ExpandedAttribute, [](const AtspiElement&, AtspiAccessible* object,
                                      AtspiRole) { return stateOf(object, ATSPI_STATE_EXPANDED); }},
            {A::MainAttribute, [](const AtspiElement&, AtspiAccessible* object,
                                  AtspiRole) { return stateOf(object, ATSPI_STATE_ACTIVE); }},
            {A::FrontmostAttribute, [](const AtspiElement&, AtspiAccessible* object,
                                       AtspiRole) { return stateOf(object, ATSPI_STATE_ACTIVE); }},
            {A::PositionAttribute,
             [](const AtspiElement&, AtspiAccessible* object, AtspiRole) { return extents(object, true); }},
            {A::SizeAttribute,
             [](const AtspiElement&, AtspiAccessible* object, AtspiRole) { return extents(object, false); }},
            {A::DocumentAttribute,
             [](const AtspiElement&, AtspiAccessible* object, AtspiRole) { return documentAddress(object); }},
            {A::AXDOMIdentifierAttribute, [](const AtspiElement&, AtspiAccessible* object,
                                             AtspiRole) { return objectAttribute(object, "id"); }},
        };
        QHash<QString, Reader> byName;
        for (const auto& [attribute, reader] : entries)
            byName.insert(QString(axName(attribute)), reader);
        // The element's classes, blank-separated as in the DOM (a browser's
        // controls are built from a document of their own).
        byName.insert(QString(kDomClassListAttribute),
                      [](const AtspiElement&, AtspiAccessible* object, AtspiRole) {
                          return objectAttribute(object, "class");
                      });
        return byName;
    }();
    return table;
}

AttributeRead AtspiElement::parentOf(AtspiAccessible* object) const {
    GError* error = nullptr;
    AtspiAccessible* parent = atspi_accessible_get_parent(object, &error);
    if (error != nullptr)
        return AttributeRead::failed(resultOf(error));
    if (parent == nullptr)
        return AttributeRead::failed(AccessibilityResult::noValue);
    auto element = wrap(m_session, parent, m_pid);
    g_object_unref(parent);
    return AttributeRead::succeeded(element);
}

AttributeRead AtspiElement::readDesktop(const QString& attribute) const {
    if (attribute == axName(Attribute::RoleAttribute))
        return AttributeRead::succeeded(QString(rawValue(ElementRole::systemWide)));
    if (attribute != axName(Attribute::ChildrenAttribute))
        return AttributeRead::failed(AccessibilityResult::attributeUnsupported);
    ValueList list;
    for (auto& application : m_session->applications()) {
        list.items.emplace_back(wrap(m_session, application.accessible, application.processIdentifier));
        g_object_unref(application.accessible);
    }
    return AttributeRead::succeeded(std::move(list));
}

AttributeRead AtspiElement::children(AtspiAccessible* object, bool windowsOnly) const {
    GError* error = nullptr;
    const gint count = atspi_accessible_get_child_count(object, &error);
    if (error != nullptr)
        return AttributeRead::failed(resultOf(error));
    ValueList list;
    m_session->requests().add(std::uint64_t(std::clamp(count, 0, kMaxChildren)) * (windowsOnly ? 2 : 1));
    for (gint index = 0; index < std::min(count, kMaxChildren); ++index) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(object, index, &error);
        if (error != nullptr) {
            const auto result = resultOf(error);
            // A child that went away meanwhile is skipped; an application
            // that stopped answering ends the listing.
            if (result == AccessibilityResult::invalidElement)
                continue;
            return AttributeRead::failed(result);
        }
        if (child == nullptr)
            continue;
        bool keep = true;
        if (windowsOnly) {
            GError* roleError = nullptr;
            keep = isWindowRole(atspi_accessible_get_role(child, &roleError));
            g_clear_error(&roleError);
        }
        if (keep)
            list.items.emplace_back(wrap(m_session, child, m_pid));
        g_object_unref(child);
    }
    return AttributeRead::succeeded(std::move(list));
}

AccessibilityResult AtspiElement::act(const QString& action) const {
    if (m_kind == Kind::desktop)
        return AccessibilityResult::actionUnsupported;
    AtspiAccessible* object = accessible();
    if (object == nullptr || isGone(object))
        return AccessibilityResult::invalidElement;
    if (action != QLatin1String("AXPress"))
        return AccessibilityResult::actionUnsupported;
    AtspiAction* actions = atspi_accessible_get_action_iface(object);
    if (actions == nullptr)
        return AccessibilityResult::actionUnsupported;
    GError* error = nullptr;
    const gint count = atspi_action_get_n_actions(actions, &error);
    auto result = AccessibilityResult::actionUnsupported;
    for (gint index = 0; error == nullptr && index < count; ++index) {
        const QString name = takeString(atspi_action_get_action_name(actions, index, &error)).toLower();
        if (name != QLatin1String("press") && name != QLatin1String("click") &&
            name != QLatin1String("activate"))
            continue;
        result = atspi_action_do_action(actions, index, &error) ? AccessibilityResult::success
                                                                : AccessibilityResult::failure;
        break;
    }
    if (error != nullptr)
        result = resultOf(error);
    g_object_unref(actions);
    return result;
}

} // namespace kavro::platform::linux_desktop
