#include "context/accessibility_client.h"

#include "context/accessibility_receiver.h"
#include "context/context_texts.h"
#include "context/element_search.h"
#include "foundation/log.h"
#include "foundation/user_defaults.h"
#include "foundation/utilities.h"

#include <QCoreApplication>

#include <array>

namespace kavro {

namespace {

using platform::AccessibilityResult;
using platform::ProcessIdentifier;
using platform::RunningApplication;

QString describe(AccessibilityClient::ACErrorCase errorCase, std::optional<AccessibilityResult> error) {
    using Case = AccessibilityClient::ACErrorCase;
    switch (errorCase) {
    case Case::observerError:
        return ContextTexts::observerError + platform::describe(error.value_or(AccessibilityResult::failure));
    case Case::noCurrentApp:
        return ContextTexts::noCurrentApp;
    case Case::underScanInterval:
        return ContextTexts::underScanInterval;
    case Case::observerCreated:
        return ContextTexts::observerCreated;
    }
    return {};
}

// The attributes that give an element's text, in order of preference.
constexpr std::array kTextAttributes{
    Attribute::ValueAttribute,
    Attribute::TitleAttribute,
    Attribute::Description,
    Attribute::HelpAttribute,
    Attribute::PlaceholderValueAttribute,
    Attribute::TextAttribute,
};

// The first of the text attributes that reads, as text; none when none reads.
// A password field is never read at all.
std::optional<QString> elementText(const Element& element) {
    if (element.subrole() == ElementSubrole::secureTextField)
        return std::nullopt;
    for (const Attribute attribute : kTextAttributes) {
        if (const auto value = element.valueIfReadable(attribute))
            return value->stringValue();
    }
    return std::nullopt;
}

float seconds(std::chrono::milliseconds duration) {
    return std::chrono::duration<float>(duration).count();
}

} // namespace

AccessibilityClient::ACError::ACError(ACErrorCase errorCase, std::optional<AccessibilityResult> error)
    : CaseError(errorCase, describe(errorCase, error))
    , m_error(error) {}

AccessibilityClient::OwnApplication AccessibilityClient::OwnApplication::current() {
    return {QString::fromLatin1(Utilities::kBundleIdentifier),
            static_cast<ProcessIdentifier>(QCoreApplication::applicationPid())};
}

AccessibilityClient::AccessibilityClient(Environment environment, QObject* parent)
    : QObject(parent)
    , m_accessibility(environment.accessibility)
    , m_workspace(environment.workspace)
    , m_defaults(environment.defaults)
    , m_clock(environment.clock)
    , m_navigator(environment.accessibility)
    , m_ownApplication(std::move(environment.ownApplication))
    , m_timer(environment.scanTimer ? std::move(environment.scanTimer)
                                    : std::make_unique<QtIntervalTimer>()) {
    m_scanQueue.setObjectName(kScanQueueName);
    m_scanQueue.setMaxThreadCount(1);

    m_lastRunningApplications = m_workspace.runningApplications();
    connect(&m_workspace, &platform::Workspace::runningApplicationsChanged, this,
            &AccessibilityClient::runningApplicationsChanged);
    connect(&m_workspace, &platform::Workspace::applicationTerminated, this,
            [this](const RunningApplication& application) { removeObserver(application.processIdentifier); });
    connect(&m_workspace, &platform::Workspace::applicationActivated, this,
            &AccessibilityClient::didActivitateApp);
    connect(&m_workspace, &platform::Workspace::applicationDeactivated, this,
            &AccessibilityClient::didDeactivateApp);
    connect(&m_workspace, &platform::Workspace::screensDidSleep, this, &AccessibilityClient::systemSleep);
    connect(&m_workspace, &platform::Workspace::screensDidWake, this, &AccessibilityClient::systemWake);

    m_timer->start(kScanTimerInterval, [this] { timerFired(); });
}

AccessibilityClient::~AccessibilityClient() {
    m_timer->stop();
    m_scanQueue.clear();
    m_scanQueue.waitForDone();
    m_observers.clear();
}

bool AccessibilityClient::isTrusted() const {
    return m_accessibility.isProcessTrusted();
}

AccessibilityReceiver* AccessibilityClient::accessibilityReceiver() const {
    const std::lock_guard lock(m_receiverMutex);
    return m_receiver;
}

void AccessibilityClient::setAccessibilityReceiver(AccessibilityReceiver* receiver) {
    const std::lock_guard lock(m_receiverMutex);
    m_receiver = receiver;
}

void AccessibilityClient::updateContextEngine() {
    if (!m_defaults.hasGrantedAccessibility()) {
        KLOG(ContextTexts::kDefaultLevel, ContextTexts::hasNotAskedForAccessibility);
        return;
    }
    m_scanQueue.start([this] { scanAndDeliver(); });
}

void AccessibilityClient::systemSleep() {
    m_isSleeping = true;
}

void AccessibilityClient::systemWake() {
    m_isSleeping = false;
}

// A notification without its application still means the frontmost one may
// have changed: observe whatever is frontmost now.
void AccessibilityClient::observeFrontmostApplicationInstead() {
    KLOG(ContextTexts::kMissingApplicationLevel, ContextTexts::unableToRetrieveActivatedApplication);
    if (const auto front = m_workspace.frontmostApplication()) {
        try {
            createObserver(front->processIdentifier);
        } catch (const ACError&) {
            // The frontmost application may well be observed already.
        }
    }
}

void AccessibilityClient::didActivitateApp(const platform::OptionalApplication& application) {
    if (!m_defaults.hasGrantedAccessibility()) {
        KLOG(ContextTexts::kDefaultLevel, ContextTexts::hasNotAskedForAccessibility);
        return;
    }
    if (!application.has_value()) {
        observeFrontmostApplicationInstead();
        return;
    }
    if (isOwnApplication(*application) || isLoginWindow(*application))
        return;
    try {
        createObserver(application->processIdentifier);
    } catch (const ACError& error) {
        KLOG(ContextTexts::kObserverFailureLevel, ContextTexts::failedToCreateObserver, error);
        return;
    }
    updateContextEngine();
}

void AccessibilityClient::didDeactivateApp(const platform::OptionalApplication& application) {
    if (!application.has_value()) {
        observeFrontmostApplicationInstead();
        return;
    }
    const QString name =
        application->localizedName.value_or(QStringLiteral("App (%1)").arg(application->processIdentifier));
    KLOG(ContextTexts::kDefaultLevel, ContextTexts::removingObserverFrom + name);
    removeObserver(application->processIdentifier);
}

void AccessibilityClient::respondToNotification(const platform::ElementRef& /*element*/,
                                                const QString& /*name*/) {
    updateContextEngine();
}

QList<ProcessIdentifier> AccessibilityClient::observedProcesses() const {
    QList<ProcessIdentifier> pids;
    for (const auto& [pid, observer] : m_observers)
        pids.append(pid);
    return pids;
}

bool AccessibilityClient::waitForIdle(std::chrono::milliseconds timeout) {
    return m_scanQueue.waitForDone(static_cast<int>(timeout.count()));
}

void AccessibilityClient::timerFired() {
    if (!m_isSleeping)
        updateContextEngine();
}

void AccessibilityClient::runningApplicationsChanged() {
    // An application that left the list has quit: its observer goes with it.
    // (Compared by process, so a mere reordering keeps observers.)
    const auto current = m_workspace.runningApplications();
    for (const auto& previous : std::as_const(m_lastRunningApplications)) {
        const bool stillRunning =
            std::any_of(current.begin(), current.end(), [&](const RunningApplication& app) {
                return app.processIdentifier == previous.processIdentifier;
            });
        if (!stillRunning)
            removeObserver(previous.processIdentifier);
    }
    m_lastRunningApplications = current;
}

void AccessibilityClient::createObserver(ProcessIdentifier pid) {
    if (m_observers.contains(pid))
        throw ACError(ACErrorCase::observerCreated);
    auto creation = m_accessibility.createObserver(
        pid, this, [this](const platform::ElementRef& element, const QString& name) {
            respondToNotification(element, name);
        });
    if (creation.result != AccessibilityResult::success || creation.observer == nullptr)
        throw ACError(ACErrorCase::observerError, creation.result);
    auto& observer = *creation.observer;
    m_observers.emplace(pid, std::move(creation.observer));
    // A refused registration leaves an observer that never fires; the timer still scans.
    (void)observer.addNotification(m_accessibility.applicationElement(pid),
                                   platform::AccessibilityNotification::valueChanged);
}

void AccessibilityClient::removeObserver(ProcessIdentifier pid) {
    m_observers.erase(pid);
}

bool AccessibilityClient::isOwnApplication(const RunningApplication& application) const {
    if (application.processIdentifier == m_ownApplication.processIdentifier)
        return true;
    return m_ownApplication.bundleIdentifier.has_value() &&
           application.bundleIdentifier == m_ownApplication.bundleIdentifier;
}

bool AccessibilityClient::isLoginWindow(const RunningApplication& application) {
    return application.bundleIdentifier == QString(kLoginWindowBundleIdentifier);
}

void AccessibilityClient::scanAndDeliver() {
    QString text;
    try {
        text = collectScreenText();
    } catch (const ACError& error) {
        // Requests closer together than the minimum interval are dropped without a trace.
        if (error.errorCase() != ACErrorCase::underScanInterval)
            KLOG(ContextTexts::kScanFailureLevel, ContextTexts::failedToGetAccessibilityContent, error);
        return;
    } catch (const std::exception& error) {
        KLOG(ContextTexts::kScanFailureLevel, ContextTexts::failedToGetAccessibilityContent, error);
        return;
    }
    const std::lock_guard lock(m_receiverMutex);
    if (m_receiver != nullptr)
        m_receiver->processScreenContent(std::move(text));
}

QString AccessibilityClient::collectScreenText() {
    const auto front = m_workspace.frontmostApplication();
    if (!front.has_value() || isOwnApplication(*front) || isLoginWindow(*front))
        throw ACError(ACErrorCase::noCurrentApp);

    // The interval counts from the start of one scan to the start of the next.
    const auto now = m_clock.monotonicNow();
    if (m_lastScan.has_value() && !(now - *m_lastScan > kMinimumScanInterval))
        throw ACError(ACErrorCase::underScanInterval);
    m_lastScan = now;

    const Element application = m_navigator.application(front->processIdentifier);
    // No single request may outlast a window's budget: an application that
    // stops answering costs one time-out, not the platform's default.
    application.setMessagingTimeout(seconds(kCollectElementsTimeout)).enableEnhancedUserInterface();

    QString text;
    for (const auto& window : allWithRole(application.children(), ElementRole::window)) {
        const auto elements = collectAllElements(window, m_clock.monotonicNow());
        appendTexts(elements, text);
    }
    application.disableManualAccessibility();
    return text;
}

std::vector<Element>
AccessibilityClient::collectAllElements(const Element& window,
                                        std::chrono::steady_clock::time_point started) const {
    // Depth-first, without recursion so a deep tree cannot exhaust the stack:
    // an element's children come first, then the subtree of each child in turn.
    struct Level {
        Element element;
        std::vector<Element> children;
        std::size_t next = 0;
    };
    std::vector<Element> collected;
    std::vector<Level> path;

    const auto open = [&](const Element& element) {
        // An element that is its own ancestor would be walked forever.
        for (const auto& level : path) {
            if (level.element == element) {
                KLOG(ContextTexts::kCycleLevel, ContextTexts::foundCyclicalElement, element.dumpAttributes());
                return;
            }
        }
        auto children = element.children();
        if (!children.empty() && children.front() == element) {
            KLOG(ContextTexts::kCycleLevel, ContextTexts::foundCyclicalElement, element.dumpAttributes());
            return;
        }
        if (children.empty())
            return;
        collected.insert(collected.end(), children.begin(), children.end());
        path.push_back(Level{element, std::move(children)});
    };

    open(window);
    while (!path.empty()) {
        Level& level = path.back();
        if (level.next >= level.children.size()) {
            path.pop_back();
            continue;
        }
        if (m_clock.monotonicNow() - started > kCollectElementsTimeout) {
            // Every open level with children still to visit says so once.
            KLOG(ContextTexts::kTimeoutLevel, ContextTexts::itemCollectionTimeout);
            path.pop_back();
            continue;
        }
        const Element child = level.children[level.next++];
        open(child);
    }
    return collected;
}

void AccessibilityClient::appendTexts(const std::vector<Element>& elements, QString& text) const {
    const auto started = m_clock.monotonicNow();
    for (const auto& element : elements) {
        if (m_clock.monotonicNow() - started > kCollectElementsTimeout) {
            KLOG(ContextTexts::kTimeoutLevel, ContextTexts::textCollectionTimeout);
            return;
        }
        if (const auto part = elementText(element))
            text += *part;
    }
}

} // namespace kavro
