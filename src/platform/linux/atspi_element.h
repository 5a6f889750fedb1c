#pragma once

// An element of another application read through AT-SPI 2: an application
// (found by its process), one of its objects, or the desktop.
//
// Attributes answer in Kavro's vocabulary (see the table in atspi_element.cpp):
// "AXRole" and "AXSubrole" from the AT-SPI role, "AXTitle" the accessible
// name, "AXDescription" its description, "AXValue" the text of a field or label
// (text interface) or the number of a slider (value interface), "AXText" any
// element's own text, "AXPlaceholderValue" and "AXHelp" from the object
// attributes, "AXChildren" the children. An empty name or description reads as
// noValue, so a caller looking for some text goes on to the next attribute.
// "AXVisibleChildren" lists the children on show: those showing, and of a
// web document also those merely visible (scrolled out of view), never a
// hidden control, a background tab or a preloaded page. Password fields never give their text
// (attributeUnsupported).
//
// Requests run on the session thread and block the caller until the
// application answers or the session's request time-out passes.

#include "platform/accessibility.h"

#include <QString>

#include <memory>

using AtspiAccessible = struct _AtspiAccessible;

namespace kavro::platform::linux_desktop {

class AtspiSession;

class AtspiElement final : public AccessibleElement {
public:
    enum class Kind { object, application, desktop };

    // Session thread: wraps `accessible` (keeps a reference of its own) of process `pid`.
    [[nodiscard]] static ElementRef wrap(const std::shared_ptr<AtspiSession>& session,
                                         AtspiAccessible* accessible, ProcessIdentifier pid);
    // Any thread: the application of process `pid`, found when first read.
    [[nodiscard]] static ElementRef application(const std::shared_ptr<AtspiSession>& session,
                                                ProcessIdentifier pid);
    [[nodiscard]] static ElementRef desktop(const std::shared_ptr<AtspiSession>& session);

    AtspiElement(std::shared_ptr<AtspiSession> session, Kind kind, ProcessIdentifier pid);
    ~AtspiElement() override;
    AtspiElement(const AtspiElement&) = delete;
    AtspiElement& operator=(const AtspiElement&) = delete;

    [[nodiscard]] AttributeRead copyAttributeValue(const QString& attribute) const override;
    // "AXStringForRange" with a Range: that part of the element's rendered
    // text (its subtree's text read in bulk, see atspi_tree.h).
    [[nodiscard]] AttributeRead
    copyParameterizedAttributeValue(const QString& attribute,
                                    const AccessibilityValue& parameter) const override;
    [[nodiscard]] AccessibilityResult setAttributeValue(const QString& attribute,
                                                        const AccessibilityValue& value) const override;
    [[nodiscard]] AccessibilityResult performAction(const QString& action) const override;
    AccessibilityResult setMessagingTimeout(float seconds) const override;
    [[nodiscard]] bool isEqual(const AccessibleElement& other) const override;
    [[nodiscard]] QString description() const override;

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] ProcessIdentifier processIdentifier() const { return m_pid; }

    // Session thread: the accessible behind the element; null when an
    // application element finds no application of its process.
    [[nodiscard]] AtspiAccessible* accessible() const;

private:
    friend struct AtspiAttributeReaders;

    [[nodiscard]] AttributeRead read(const QString& attribute) const;
    [[nodiscard]] AttributeRead parentOf(AtspiAccessible* accessible) const;
    [[nodiscard]] AttributeRead readDesktop(const QString& attribute) const;
    [[nodiscard]] AttributeRead children(AtspiAccessible* accessible, bool windowsOnly) const;
    // The children on show: showing, or, of a web document, visible.
    [[nodiscard]] AttributeRead visibleChildren(AtspiAccessible* accessible, int role) const;
    [[nodiscard]] AccessibilityResult act(const QString& action) const;

    std::shared_ptr<AtspiSession> m_session;
    Kind m_kind;
    ProcessIdentifier m_pid;
    // An object's identity on the bus; set when wrapped.
    QString m_busName;
    QString m_path;
    // Session thread only.
    mutable AtspiAccessible* m_accessible = nullptr;
};

} // namespace kavro::platform::linux_desktop
