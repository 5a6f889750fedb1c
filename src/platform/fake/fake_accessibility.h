#pragma once

// A scripted accessibility facility for tests.
//
// The test builds a tree of elements per application, with attribute values,
// failing reads, writes and actions, and secure fields. Every request through
// an element is recorded, and an optional hook runs for each (to advance a
// manual clock, so that a walk "takes time"). Observers deliver the
// notifications the test posts. Thread-safe like the real facility; destroy
// observers on the thread of their context object.
//
//   FakeAccessibility fake;
//   auto app = fake.addApplication(42);
//   auto window = fake.addElement(app, {{"AXRole", QString("AXWindow")}});
//   fake.addElement(window, {{"AXValue", QString("Hello")}});

#include "platform/accessibility.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kavro::platform {

class FakeAccessibility final : public Accessibility {
public:
    using NodeId = int;
    using Attributes = QList<std::pair<QString, AccessibilityValue>>;

    enum class RequestKind { read, write, action };
    struct Request {
        NodeId node = -1; // -1: an element of an application that was never added
        RequestKind kind = RequestKind::read;
        QString name;
    };

    FakeAccessibility();
    ~FakeAccessibility() override;
    FakeAccessibility(const FakeAccessibility&) = delete;
    FakeAccessibility& operator=(const FakeAccessibility&) = delete;

    // The tree. "AXChildren" answers the node's children unless the test set
    // that attribute itself, "AXVisibleChildren" those not hidden; an
    // attribute never set answers attributeUnsupported. A parameterized read
    // ("AXStringForRange" with a Range) answers that part of the text set
    // under the attribute's name.
    NodeId addApplication(ProcessIdentifier pid, const Attributes& attributes = {});
    NodeId addElement(NodeId parent, const Attributes& attributes = {});
    // Replaces the children (any nodes, the node itself included, so cycles can be built).
    void setChildren(NodeId node, const QList<NodeId>& children);
    void setAttribute(NodeId node, const QString& name, AccessibilityValue value);
    void failRead(NodeId node, const QString& attribute, AccessibilityResult result);
    void failWrite(NodeId node, const QString& attribute, AccessibilityResult result);
    void failAction(NodeId node, const QString& action, AccessibilityResult result);
    // A secure field: its secret-bearing attributes answer attributeUnsupported.
    void setSecure(NodeId node, bool secure = true);
    // A node that is not showing: left out of its parent's "AXVisibleChildren".
    void setHidden(NodeId node, bool hidden = true);
    // Every element of the application answers invalidElement from now on.
    void quitApplication(ProcessIdentifier pid);

    // A fresh reference to a node, as the platform would hand out.
    [[nodiscard]] ElementRef element(NodeId node) const;
    // What the node holds under `name` now (writes land here).
    [[nodiscard]] std::optional<AccessibilityValue> attribute(NodeId node, const QString& name) const;
    [[nodiscard]] std::optional<float> messagingTimeout(NodeId node) const;

    // Runs for every request, on the requesting thread, without the fake's lock held.
    void setRequestHook(std::function<void(const Request&)> hook);
    [[nodiscard]] std::vector<Request> requests() const;
    [[nodiscard]] int requestCount(NodeId node, RequestKind kind, const QString& name) const;
    void clearRequests();

    void setTrusted(bool trusted);
    [[nodiscard]] int trustPrompts() const;

    // The next observers created for `pid` fail with `result` (success lets them be created again).
    void failObserverCreation(ProcessIdentifier pid, AccessibilityResult result);
    // Delivers `notification` from the application element of `pid` (or from
    // `source`, one of its nodes) to every observer of that process registered for it.
    void postNotification(ProcessIdentifier pid, const QString& notification,
                          std::optional<NodeId> source = std::nullopt);
    // The process of every live observer, in creation order.
    [[nodiscard]] QList<ProcessIdentifier> observedProcesses() const;

    // Accessibility
    [[nodiscard]] bool isProcessTrusted() const override;
    bool isProcessTrustedWithPrompt() override;
    [[nodiscard]] ElementRef applicationElement(ProcessIdentifier pid) const override;
    [[nodiscard]] ElementRef systemWideElement() const override;
    [[nodiscard]] ObserverCreation createObserver(ProcessIdentifier pid, QObject* context,
                                                  NotificationCallback callback) override;

    struct State; // shared with the element references and observers handed out

private:
    std::shared_ptr<State> m_state;
};

} // namespace kavro::platform
