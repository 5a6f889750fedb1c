#include "platform/fake/fake_accessibility.h"

#include "foundation/posted_call.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <map>
#include <mutex>

namespace kavro::platform {

namespace {

constexpr FakeAccessibility::NodeId kNoNode = -1;
constexpr FakeAccessibility::NodeId kSystemWideNode = -2;

struct Node {
    ProcessIdentifier pid = 0;
    QList<FakeAccessibility::NodeId> children;
    QHash<QString, AccessibilityValue> attributes;
    QHash<QString, AccessibilityResult> failingReads;
    QHash<QString, AccessibilityResult> failingWrites;
    QHash<QString, AccessibilityResult> failingActions;
    bool secure = false;
    bool hidden = false;
    std::optional<float> messagingTimeout;
};

struct Registration {
    int id = 0;
    ProcessIdentifier pid = 0;
    QPointer<QObject> context;
    NotificationCallback callback;
    QSet<QString> notifications;
    std::shared_ptr<bool> alive;
};

} // namespace

struct FakeAccessibility::State {
    mutable std::mutex mutex;
    std::map<NodeId, Node> nodes;
    QHash<ProcessIdentifier, NodeId> applications;
    QSet<ProcessIdentifier> quit;
    NodeId nextNode = 0;
    std::vector<Request> requests;
    std::function<void(const Request&)> hook;
    bool trusted = true;
    int prompts = 0;
    QHash<ProcessIdentifier, AccessibilityResult> observerFailures;
    std::vector<Registration> registrations;
    int nextRegistration = 0;

    // With the lock held: the node when it still answers.
    const Node* liveNode(NodeId id) const {
        const auto found = nodes.find(id);
        if (found == nodes.end() || quit.contains(found->second.pid))
            return nullptr;
        return &found->second;
    }
    // With the lock held: a node the test added (a test that names another is wrong).
    Node& node(NodeId id) { return nodes.at(id); }
};

namespace {

using State = FakeAccessibility::State;
using Request = FakeAccessibility::Request;
using RequestKind = FakeAccessibility::RequestKind;

class FakeElement final : public AccessibleElement {
public:
    FakeElement(std::weak_ptr<State> state, FakeAccessibility::NodeId node, ProcessIdentifier pid)
        : m_state(std::move(state))
        , m_node(node)
        , m_pid(pid) {}

    [[nodiscard]] FakeAccessibility::NodeId node() const { return m_node; }

    [[nodiscard]] AttributeRead copyAttributeValue(const QString& attribute) const override {
        AttributeRead answer = AttributeRead::failed(AccessibilityResult::invalidElement);
        const auto state = m_state.lock();
        if (state == nullptr)
            return answer;
        {
            const std::lock_guard lock(state->mutex);
            if (const Node* node = state->liveNode(m_node)) {
                answer = read(*state, *node, attribute);
            }
        }
        record(state, RequestKind::read, attribute);
        return answer;
    }

    [[nodiscard]] AttributeRead
    copyParameterizedAttributeValue(const QString& attribute,
                                    const AccessibilityValue& parameter) const override {
        AttributeRead answer = AttributeRead::failed(AccessibilityResult::invalidElement);
        const auto state = m_state.lock();
        if (state == nullptr)
            return answer;
        {
            const std::lock_guard lock(state->mutex);
            if (const Node* node = state->liveNode(m_node)) {
                answer = read(*state, *node, attribute);
                // A text attribute answers the part the range asks for.
                const auto* text = answer.value.get<QString>();
                const auto* box = parameter.get<ValueBox>();
                const auto* range = box != nullptr && box->contents.has_value()
                                        ? std::get_if<Range>(&*box->contents)
                                        : nullptr;
                if (answer.result == AccessibilityResult::success && text != nullptr && range != nullptr)
                    answer = AttributeRead::succeeded(
                        text->mid(qsizetype(range->location), qsizetype(range->length)));
                else if (answer.result == AccessibilityResult::success)
                    answer = AttributeRead::failed(AccessibilityResult::illegalArgument);
            }
        }
        record(state, RequestKind::read, attribute);
        return answer;
    }

    [[nodiscard]] AccessibilityResult setAttributeValue(const QString& attribute,
                                                        const AccessibilityValue& value) const override {
        auto result = AccessibilityResult::invalidElement;
        const auto state = m_state.lock();
        if (state == nullptr)
            return result;
        {
            const std::lock_guard lock(state->mutex);
            if (state->liveNode(m_node) != nullptr) {
                Node& node = state->node(m_node);
                result = node.failingWrites.value(attribute, AccessibilityResult::success);
                if (result == AccessibilityResult::success)
                    node.attributes.insert(attribute, value);
            }
        }
        record(state, RequestKind::write, attribute);
        return result;
    }

    [[nodiscard]] AccessibilityResult performAction(const QString& action) const override {
        auto result = AccessibilityResult::invalidElement;
        const auto state = m_state.lock();
        if (state == nullptr)
            return result;
        {
            const std::lock_guard lock(state->mutex);
            if (const Node* node = state->liveNode(m_node))
                result = node->failingActions.value(action, AccessibilityResult::success);
        }
        record(state, RequestKind::action, action);
        return result;
    }

    AccessibilityResult setMessagingTimeout(float seconds) const override {
        const auto state = m_state.lock();
        if (state == nullptr)
            return AccessibilityResult::invalidElement;
        const std::lock_guard lock(state->mutex);
        if (state->liveNode(m_node) == nullptr)
            return AccessibilityResult::invalidElement;
        state->node(m_node).messagingTimeout = seconds;
        return AccessibilityResult::success;
    }

    [[nodiscard]] bool isEqual(const AccessibleElement& other) const override {
        const auto* fake = dynamic_cast<const FakeElement*>(&other);
        if (fake == nullptr || fake->m_state.lock() != m_state.lock())
            return false;
        if (m_node == kNoNode)
            return fake->m_node == kNoNode && fake->m_pid == m_pid;
        return fake->m_node == m_node;
    }

    [[nodiscard]] QString description() const override {
        return QStringLiteral("<fake element %1 of pid %2>").arg(m_node).arg(m_pid);
    }

private:
    AttributeRead read(const State& state, const Node& node, const QString& attribute) const {
        if (node.secure && isSecretTextAttribute(attribute))
            return AttributeRead::failed(AccessibilityResult::attributeUnsupported);
        if (const auto failure = node.failingReads.constFind(attribute); failure != node.failingReads.cend())
            return AttributeRead::failed(*failure);
        if (const auto value = node.attributes.constFind(attribute); value != node.attributes.cend())
            return AttributeRead::succeeded(*value);
        const bool visibleOnly = attribute == QLatin1String("AXVisibleChildren");
        if (attribute == QLatin1String("AXChildren") || visibleOnly) {
            ValueList children;
            for (const auto child : node.children) {
                const auto found = state.nodes.find(child);
                if (visibleOnly && found != state.nodes.end() && found->second.hidden)
                    continue;
                const ProcessIdentifier pid = found != state.nodes.end() ? found->second.pid : m_pid;
                children.items.emplace_back(ElementRef(std::make_shared<FakeElement>(m_state, child, pid)));
            }
            return AttributeRead::succeeded(std::move(children));
        }
        return AttributeRead::failed(AccessibilityResult::attributeUnsupported);
    }

    void record(const std::shared_ptr<State>& state, RequestKind kind, const QString& name) const {
        const Request request{m_node, kind, name};
        std::function<void(const Request&)> hook;
        {
            const std::lock_guard lock(state->mutex);
            state->requests.push_back(request);
            hook = state->hook;
        }
        if (hook)
            hook(request);
    }

    std::weak_ptr<State> m_state;
    FakeAccessibility::NodeId m_node;
    ProcessIdentifier m_pid;
};

class FakeObserver final : public AccessibilityObserver {
public:
    FakeObserver(std::weak_ptr<State> state, int registration, std::shared_ptr<bool> alive)
        : m_state(std::move(state))
        , m_registration(registration)
        , m_alive(std::move(alive)) {}

    ~FakeObserver() override {
        *m_alive = false;
        const auto state = m_state.lock();
        if (state == nullptr)
            return;
        const std::lock_guard lock(state->mutex);
        std::erase_if(state->registrations, [this](const Registration& r) { return r.id == m_registration; });
    }

    [[nodiscard]] AccessibilityResult addNotification(const ElementRef& element,
                                                      const QString& notification) override {
        const auto state = m_state.lock();
        const auto* fake = dynamic_cast<const FakeElement*>(element.get());
        if (state == nullptr || fake == nullptr)
            return AccessibilityResult::illegalArgument;
        const std::lock_guard lock(state->mutex);
        if (state->liveNode(fake->node()) == nullptr)
            return AccessibilityResult::invalidElement;
        for (auto& registration : state->registrations) {
            if (registration.id != m_registration)
                continue;
            if (registration.notifications.contains(notification))
                return AccessibilityResult::notificationAlreadyRegistered;
            registration.notifications.insert(notification);
            return AccessibilityResult::success;
        }
        return AccessibilityResult::failure;
    }

private:
    std::weak_ptr<State> m_state;
    int m_registration;
    std::shared_ptr<bool> m_alive;
};

} // namespace

FakeAccessibility::FakeAccessibility()
    : m_state(std::make_shared<State>()) {}

FakeAccessibility::~FakeAccessibility() = default;

FakeAccessibility::NodeId FakeAccessibility::addApplication(ProcessIdentifier pid,
                                                            const Attributes& attributes) {
    const std::lock_guard lock(m_state->mutex);
    const NodeId id = m_state->nextNode++;
    Node node;
    node.pid = pid;
    for (const auto& [name, value] : attributes)
        node.attributes.insert(name, value);
    m_state->nodes.emplace(id, std::move(node));
    m_state->applications.insert(pid, id);
    m_state->quit.remove(pid);
    return id;
}

FakeAccessibility::NodeId FakeAccessibility::addElement(NodeId parent, const Attributes& attributes) {
    const std::lock_guard lock(m_state->mutex);
    const NodeId id = m_state->nextNode++;
    Node& parentNode = m_state->node(parent);
    parentNode.children.append(id);
    Node node;
    node.pid = parentNode.pid;
    for (const auto& [name, value] : attributes)
        node.attributes.insert(name, value);
    m_state->nodes.emplace(id, std::move(node));
    return id;
}

void FakeAccessibility::setChildren(NodeId node, const QList<NodeId>& children) {
    const std::lock_guard lock(m_state->mutex);
    m_state->node(node).children = children;
}

void FakeAccessibility::setAttribute(NodeId node, const QString& name, AccessibilityValue value) {
    const std::lock_guard lock(m_state->mutex);
    m_state->node(node).attributes.insert(name, std::move(value));
}

void FakeAccessibility::failRead(NodeId node, const QString& attribute, AccessibilityResult result) {
    const std::lock_guard lock(m_state->mutex);
    m_state->node(node).failingReads.insert(attribute, result);
}

void FakeAccessibility::failWrite(NodeId node, const QString& attribute, AccessibilityResult result) {
    const std::lock_guard lock(m_state->mutex);
    m_state->node(node).failingWrites.insert(attribute, result);
}

void FakeAccessibility::failAction(NodeId node, const QString& action, AccessibilityResult result) {
    const std::lock_guard lock(m_state->mutex);
    m_state->node(node).failingActions.insert(action, result);
}

void FakeAccessibility::setHidden(NodeId node, bool hidden) {
    const std::lock_guard lock(m_state->mutex);
    m_state->node(node).hidden = hidden;
}

void FakeAccessibility::setSecure(NodeId node, bool secure) {
    const std::lock_guard lock(m_state->mutex);
    m_state->node(node).secure = secure;
}

void FakeAccessibility::quitApplication(ProcessIdentifier pid) {
    const std::lock_guard lock(m_state->mutex);
    m_state->quit.insert(pid);
}

ElementRef FakeAccessibility::element(NodeId node) const {
    const std::lock_guard lock(m_state->mutex);
    return std::make_shared<FakeElement>(m_state, node, m_state->node(node).pid);
}

std::optional<AccessibilityValue> FakeAccessibility::attribute(NodeId node, const QString& name) const {
    const std::lock_guard lock(m_state->mutex);
    const auto& attributes = m_state->node(node).attributes;
    if (const auto found = attributes.constFind(name); found != attributes.cend())
        return *found;
    return std::nullopt;
}

std::optional<float> FakeAccessibility::messagingTimeout(NodeId node) const {
    const std::lock_guard lock(m_state->mutex);
    return m_state->node(node).messagingTimeout;
}

void FakeAccessibility::setRequestHook(std::function<void(const Request&)> hook) {
    const std::lock_guard lock(m_state->mutex);
    m_state->hook = std::move(hook);
}

std::vector<FakeAccessibility::Request> FakeAccessibility::requests() const {
    const std::lock_guard lock(m_state->mutex);
    return m_state->requests;
}

int FakeAccessibility::requestCount(NodeId node, RequestKind kind, const QString& name) const {
    const std::lock_guard lock(m_state->mutex);
    return static_cast<int>(
        std::count_if(m_state->requests.begin(), m_state->requests.end(),
                      [&](const Request& r) { return r.node == node && r.kind == kind && r.name == name; }));
}

void FakeAccessibility::clearRequests() {
    const std::lock_guard lock(m_state->mutex);
    m_state->requests.clear();
}

void FakeAccessibility::setTrusted(bool trusted) {
    const std::lock_guard lock(m_state->mutex);
    m_state->trusted = trusted;
}

int FakeAccessibility::trustPrompts() const {
    const std::lock_guard lock(m_state->mutex);
    return m_state->prompts;
}

void FakeAccessibility::failObserverCreation(ProcessIdentifier pid, AccessibilityResult result) {
    const std::lock_guard lock(m_state->mutex);
    if (result == AccessibilityResult::success)
        m_state->observerFailures.remove(pid);
    else
        m_state->observerFailures.insert(pid, result);
}

void FakeAccessibility::postNotification(ProcessIdentifier pid, const QString& notification,
                                         std::optional<NodeId> source) {
    std::vector<Registration> targets;
    NodeId application = kNoNode;
    {
        const std::lock_guard lock(m_state->mutex);
        application = m_state->applications.value(pid, kNoNode);
        for (const auto& registration : m_state->registrations) {
            if (registration.pid == pid && registration.notifications.contains(notification))
                targets.push_back(registration);
        }
    }
    const ElementRef element = std::make_shared<FakeElement>(m_state, source.value_or(application), pid);
    for (const auto& target : targets) {
        if (target.context.isNull())
            continue;
        postTo(target.context.data(),
               [callback = target.callback, alive = target.alive, element, notification] {
                   if (*alive)
                       callback(element, notification);
               });
    }
}

QList<ProcessIdentifier> FakeAccessibility::observedProcesses() const {
    const std::lock_guard lock(m_state->mutex);
    QList<ProcessIdentifier> pids;
    for (const auto& registration : m_state->registrations)
        pids.append(registration.pid);
    return pids;
}

bool FakeAccessibility::isProcessTrusted() const {
    const std::lock_guard lock(m_state->mutex);
    return m_state->trusted;
}

bool FakeAccessibility::isProcessTrustedWithPrompt() {
    const std::lock_guard lock(m_state->mutex);
    if (!m_state->trusted)
        ++m_state->prompts;
    return m_state->trusted;
}

ElementRef FakeAccessibility::applicationElement(ProcessIdentifier pid) const {
    const std::lock_guard lock(m_state->mutex);
    return std::make_shared<FakeElement>(m_state, m_state->applications.value(pid, kNoNode), pid);
}

ElementRef FakeAccessibility::systemWideElement() const {
    return std::make_shared<FakeElement>(m_state, kSystemWideNode, 0);
}

ObserverCreation FakeAccessibility::createObserver(ProcessIdentifier pid, QObject* context,
                                                   NotificationCallback callback) {
    const std::lock_guard lock(m_state->mutex);
    if (const auto failure = m_state->observerFailures.constFind(pid);
        failure != m_state->observerFailures.cend())
        return {*failure, nullptr};
    Registration registration;
    registration.id = m_state->nextRegistration++;
    registration.pid = pid;
    registration.context = context;
    registration.callback = std::move(callback);
    registration.alive = std::make_shared<bool>(true);
    auto observer = std::make_unique<FakeObserver>(m_state, registration.id, registration.alive);
    m_state->registrations.push_back(std::move(registration));
    return {AccessibilityResult::success, std::move(observer)};
}

} // namespace kavro::platform
