#include "context/accessibility_client.h"

#include "context/accessibility_receiver.h"
#include "context/context_texts.h"
#include "context/element_search.h"
#include "context/text_classifier_model.h"
#include "foundation/log.h"
#include "foundation/posted_call.h"
#include "foundation/user_defaults.h"
#include "foundation/utilities.h"
#include "foundation/worker_call.h"
#include "platform/page_reader.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <array>
#include <numeric>
#include <utility>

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

static_assert(AccessibilityClient::kMaxTextLength == TextClassifierModel::kMaxTextLength,
              "the screen text ends where the classifier stops reading");

// Elements that stand on lines of their own in the joined text.
bool isBlock(std::optional<ElementRole> role) {
    if (!role.has_value())
        return false;
    switch (*role) {
    case ElementRole::window:
    case ElementRole::sheet:
    case ElementRole::drawer:
    case ElementRole::group:
    case ElementRole::heading:
    case ElementRole::list:
    case ElementRole::table:
    case ElementRole::row:
    case ElementRole::outline:
    case ElementRole::grid:
    case ElementRole::webArea:
    case ElementRole::scrollArea:
    case ElementRole::textArea:
    case ElementRole::splitGroup:
    case ElementRole::tabGroup:
    case ElementRole::toolbar:
    case ElementRole::browser:
    case ElementRole::layoutArea:
        return true;
    default:
        return false;
    }
}

// The children on show, where the platform tells them apart; else all.
std::vector<Element> visibleChildren(const Element& element) {
    const auto visible = element.elementsAttribute(axName(Attribute::VisibleChildrenAttribute));
    if (!visible.has_value())
        return element.children();
    return {visible->begin(), visible->end()};
}

// A web document's whole text, up to `length` characters, where the platform
// reads it in bulk.
std::optional<QString> bulkText(const Element& document, qsizetype length) {
    const auto read = document.element()->copyParameterizedAttributeValue(
        axName(Attribute::StringForRangeParameterizedAttribute),
        platform::ValueBox::of(platform::Range{0, length}));
    if (read.result != AccessibilityResult::success)
        return std::nullopt;
    if (const auto* text = read.value.get<QString>())
        return *text;
    return std::nullopt;
}

// Whether a document's own address and the address a browser's bar shows
// name the same page: the bar may leave out the scheme and a leading "www."
// (Chromium), and either may end in a slash.
bool samePlace(const QString& documentAddress, const QString& shown) {
    const auto bare = [](QString address) {
        address = address.trimmed();
        for (const QLatin1String scheme : {QLatin1String("https://"), QLatin1String("http://")}) {
            if (address.startsWith(scheme, Qt::CaseInsensitive)) {
                address.remove(0, scheme.size());
                break;
            }
        }
        if (address.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
            address.remove(0, 4);
        while (address.endsWith(QLatin1Char('/')))
            address.chop(1);
        return address;
    };
    return bare(documentAddress) == bare(shown);
}

// Appends `part` after a line break when a block begins or ends there, else
// after a space; nothing where the text already breaks.
void join(QString& text, const QString& part, bool block, bool& previousBlock) {
    if (part.isEmpty())
        return;
    if (!text.isEmpty() && !text.back().isSpace() && !part.front().isSpace())
        text += (block || previousBlock) ? QLatin1Char('\n') : QLatin1Char(' ');
    text += part;
    previousBlock = block;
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
    , m_timer(environment.scanTimer ? std::move(environment.scanTimer) : std::make_unique<QtIntervalTimer>())
    , m_deferredScanTimer(environment.deferredScanTimer ? std::move(environment.deferredScanTimer)
                                                        : std::make_unique<QtIntervalTimer>())
    , m_pageProbeTimer(environment.pageProbeTimer ? std::move(environment.pageProbeTimer)
                                                  : std::make_unique<QtIntervalTimer>())
    , m_pageReaders(std::move(environment.pageReaders))
    , m_trace(std::move(environment.trace)) {
    m_scanQueue.setObjectName(kScanQueueName);
    m_scanQueue.setMaxThreadCount(1);
    if (environment.startAtOnce)
        start();
}

void AccessibilityClient::start() {
    if (std::exchange(m_started, true))
        return;
    m_lastRunningApplications = m_workspace.runningApplications();
    connect(&m_workspace, &platform::Workspace::runningApplicationsChanged, this,
            &AccessibilityClient::runningApplicationsChanged);
    connect(&m_workspace, &platform::Workspace::applicationTerminated, this,
            [this](const RunningApplication& application) { removeObserver(application.processIdentifier); });
    connect(&m_workspace, &platform::Workspace::applicationActivated, this,
            &AccessibilityClient::didActivateApp);
    connect(&m_workspace, &platform::Workspace::applicationDeactivated, this,
            &AccessibilityClient::didDeactivateApp);
    connect(&m_workspace, &platform::Workspace::frontWindowChanged, this,
            &AccessibilityClient::didChangeFrontWindow);
    connect(&m_workspace, &platform::Workspace::frontApplicationAnnounced, this,
            &AccessibilityClient::didAnnounceFrontApplication);
    connect(&m_workspace, &platform::Workspace::screensDidSleep, this, &AccessibilityClient::systemSleep);
    connect(&m_workspace, &platform::Workspace::screensDidWake, this, &AccessibilityClient::systemWake);

    m_timer->start(kScanTimerInterval, [this] { timerFired(); });
    // The application in front was activated before anyone listened.
    QTimer::singleShot(0, this, &AccessibilityClient::activateStartUpApplication);
}

AccessibilityClient::~AccessibilityClient() {
    m_timer->stop();
    m_deferredScanTimer->stop();
    m_pageProbeTimer->stop();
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
    m_lastDelivered.reset();
    m_shownWindow.reset();
    if (receiver != nullptr)
        markChanged(Change::screen);
}

void AccessibilityClient::updateContextEngine() {
    requestScan(Request::explicitScan);
}

void AccessibilityClient::deliverAgain() {
    {
        const std::lock_guard lock(m_receiverMutex);
        m_lastDelivered.reset();
    }
    requestScan(Request::explicitScan);
}

bool AccessibilityClient::mayReadWindows() {
    const bool granted = m_defaults.hasGrantedAccessibility();
    const bool wasRefusing = m_refusingRequests.exchange(!granted);
    if (!granted && !wasRefusing)
        KLOG(ContextTexts::kDefaultLevel, ContextTexts::hasNotAskedForAccessibility);
    else if (granted && wasRefusing)
        KLOG(ContextTexts::kDefaultLevel, ContextTexts::accessibilityNowGranted);
    return granted;
}

void AccessibilityClient::requestScan(Request request) {
    if (!mayReadWindows())
        return;
    if (request == Request::explicitScan)
        markChanged(Change::screen);
    runOnWorker(&m_scanQueue, [this, request] { scanAndDeliver(request); });
}

void AccessibilityClient::markChanged(Change change) {
    Change current = m_change.load();
    while (current < change && !m_change.compare_exchange_weak(current, change)) {
    }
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

void AccessibilityClient::didActivateApp(const platform::OptionalApplication& application) {
    activate(application, true);
}

void AccessibilityClient::activate(const platform::OptionalApplication& application, bool announced) {
    trace([&] {
        return QStringLiteral("activated: %1")
            .arg(application.has_value() ? application->processIdentifier : 0);
    });
    if (!mayReadWindows())
        return;
    if (!application.has_value()) {
        observeFrontmostApplicationInstead();
        return;
    }
    // The workspace's own word of the activation that start-up stood in for.
    if (std::exchange(m_startUpActivation, std::nullopt) == application->processIdentifier &&
        m_observers.contains(application->processIdentifier))
        return;
    if (isOwnApplication(*application) || isLoginWindow(*application))
        return;
    // (At start-up nothing changed on the screen.)
    if (announced)
        frontChanged(application->processIdentifier);
    try {
        createObserver(application->processIdentifier);
    } catch (const ACError& error) {
        KLOG(ContextTexts::kObserverFailureLevel, ContextTexts::failedToCreateObserver, error);
        // Observed already: an activation that did not name its application
        // observed whatever was in front by the time it was heard, this one
        // often (a window named before its application). What came to the
        // front is read all the same, not left to the next tick.
        if (error.errorCase() != ACErrorCase::observerCreated)
            return;
    }
    updateContextEngine();
}

void AccessibilityClient::didDeactivateApp(const platform::OptionalApplication& application) {
    m_startUpActivation.reset();
    if (!application.has_value()) {
        observeFrontmostApplicationInstead();
        return;
    }
    const QString name =
        application->localizedName.value_or(QStringLiteral("App (%1)").arg(application->processIdentifier));
    KLOG(ContextTexts::kDefaultLevel, ContextTexts::removingObserverFrom + name);
    removeObserver(application->processIdentifier);
}

void AccessibilityClient::didChangeFrontWindow() {
    trace([] { return QStringLiteral("another window in front"); });
    if (const auto front = m_workspace.frontmostApplication();
        front.has_value() && !isOwnApplication(*front) && !isLoginWindow(*front))
        frontChanged(front->processIdentifier);
    // No activation says so, and the window may be private: read at once.
    updateContextEngine();
}

void AccessibilityClient::didAnnounceFrontApplication(ProcessIdentifier pid) {
    trace([&] { return QStringLiteral("announced in front: %1").arg(pid); });
    // The activation that names the application comes later, and reads it.
    if (pid != m_ownApplication.processIdentifier)
        frontChanged(pid);
}

void AccessibilityClient::frontChanged(ProcessIdentifier front) {
    const std::lock_guard lock(m_receiverMutex);
    // Cleared now rather than by the scan that follows: a browser building a
    // new window may take seconds to answer it, and the window may be private.
    if (m_receiver == nullptr || !m_lastDelivered.has_value() || m_lastDelivered->text.isEmpty())
        return;
    trace([] { return QStringLiteral("the text cleared: another window in front"); });
    m_lastDelivered = Delivered{front, {}, {}};
    m_receiver->processScreenContent(QString());
}

void AccessibilityClient::respondToNotification(const platform::ElementRef& element,
                                                const QString& /*name*/) {
    bool walked = false;
    if (element != nullptr) {
        const Element source(element);
        const std::lock_guard lock(m_walkedMutex);
        walked =
            std::find(m_walkedElements.begin(), m_walkedElements.end(), source) != m_walkedElements.end();
    }
    // Within a timer period of the last reading, a change of an element read
    // one by one asks only whether the page changed.
    Change change = Change::documents;
    if (walked)
        change = dueFor(Change::screen) ? Change::screen : Change::element;
    markChanged(change);
    trace([&] {
        return QStringLiteral("value change, walked %1, scanning %2").arg(walked).arg(m_scanning.load());
    });
    // A scan under way may be reading the screen right now: it tells when it
    // ends whether the change still needs a scan.
    if (m_scanning.load()) {
        m_changedWhileScanning.store(true);
        if (m_scanning.load())
            return;
    }
    // A live page sends changes all the time; the timer's scans read them.
    // The first change after a quiet period (a tab switched, a page loaded)
    // is read at once.
    if (dueFor(change))
        requestScan(Request::change);
}

bool AccessibilityClient::dueFor(Change change) const {
    switch (change) {
    case Change::nothing:
        return false;
    case Change::documents:
        return sinceLastReading() >= kLivePageInterval;
    case Change::element:
        return true;
    case Change::screen:
        return sinceLastReading() >= kScanTimerInterval;
    }
    return false;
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
        requestScan(Request::timer);
}

void AccessibilityClient::activateStartUpApplication() {
    const auto front = m_workspace.frontmostApplication();
    // An activation announced meanwhile has done it already.
    if (!front.has_value() || m_observers.contains(front->processIdentifier))
        return;
    activate(front, false);
    if (m_observers.contains(front->processIdentifier))
        m_startUpActivation = front->processIdentifier;
}

void AccessibilityClient::deferScan(std::chrono::milliseconds wait, Request request) {
    const auto due = m_clock.monotonicNow() + wait;
    if (m_deferredScanTimer->isActive()) {
        m_deferredRequest = std::max(m_deferredRequest, request);
        // A look asked for sooner (the tree lagging) is not held to a later one.
        if (!(due < m_deferredDue))
            return;
    } else {
        m_deferredRequest = request;
    }
    m_deferredDue = due;
    m_deferredScanTimer->start(wait, [this] {
        m_deferredScanTimer->stop();
        // In place of every request that waited.
        requestScan(m_deferredRequest);
    });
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

void AccessibilityClient::scanAndDeliver(Request request) {
    ScanResult result;
    m_changedWhileScanning.store(false);
    m_scanning.store(true);
    try {
        result = collectScreenText(request);
    } catch (const ACError& error) {
        m_scanning.store(false);
        // A request in the quiet second after a scan waits for its end, without
        // a trace. A timer tick need not when the scan that just started read
        // the screen: the next tick comes.
        if (error.errorCase() == ACErrorCase::underScanInterval) {
            trace([&] { return QStringLiteral("too soon, request %1").arg(int(request)); });
            // The scan that just started compared the screen, and left no
            // more than a live page's changes, which wait for their period.
            const bool leftByLast = request != Request::explicitScan && m_lastScanLooked &&
                                    m_change.load() <= Change::documents && !dueFor(Change::documents);
            if (!leftByLast && (request != Request::timer || !m_lastScanRead)) {
                postTo(this, [this, wait = untilNextScan(), request] { deferScan(wait, request); });
            }
            return;
        }
        m_lastScanLooked = false;
        KLOG(ContextTexts::kScanFailureLevel, ContextTexts::failedToGetAccessibilityContent, error);
        return;
    } catch (const std::exception& error) {
        m_scanning.store(false);
        m_lastScanLooked = false;
        markChanged(Change::screen);
        KLOG(ContextTexts::kScanFailureLevel, ContextTexts::failedToGetAccessibilityContent, error);
        return;
    }
    m_scanning.store(false);
    m_lastScanRead = result.read;
    m_lastScanLooked = result.looked;
    // A change that came while this scan ran and that it did not read is
    // read now, as it would have been had it come a moment later. One that
    // came while it read may have come after it listed the windows and the
    // address (a tab switch's address bar while the last tab was read): the
    // page is compared again, which reads it only when it changed.
    if (m_changedWhileScanning.exchange(false)) {
        const Change pending = m_change.load();
        if (result.read ? pending >= Change::element : dueFor(pending))
            requestScan(Request::change);
    }
    if (result.delivery.has_value())
        deliver(std::move(*result.delivery));
}

bool AccessibilityClient::deliveredBefore(ProcessIdentifier process, const QString& page) const {
    const std::lock_guard lock(m_receiverMutex);
    return m_lastDelivered.has_value() && m_lastDelivered->process == process &&
           m_lastDelivered->page == page;
}

void AccessibilityClient::deliver(Delivery delivery) {
    const std::lock_guard lock(m_receiverMutex);
    if (m_receiver == nullptr)
        return;
    // Read from a window that is no longer in front: the scan began before
    // the change (which may not even be announced yet).
    if (delivery.frontChanges != m_workspace.frontChanges()) {
        trace([] { return QStringLiteral("another window came to the front meanwhile: not delivered"); });
        return;
    }
    // What the receiver holds is of this window now (also when it is the same).
    if (delivery.window.has_value())
        m_shownWindow = ShownWindow{*delivery.window, delivery.process, delivery.frontChanges};
    QString page = delivery.text.left(delivery.pageLength);
    if (m_lastDelivered.has_value() && m_lastDelivered->process == delivery.process) {
        if (m_lastDelivered->text == delivery.text) {
            trace([] { return QStringLiteral("the same text, not delivered"); });
            return;
        }
        // The page given before its window was read whole, then with the
        // window's controls, or again by a walk cut in the controls: the
        // page is what is read, and it is not given twice.
        if (!page.isEmpty() && m_lastDelivered->page == page) {
            trace([] { return QStringLiteral("the same page, not delivered again"); });
            return;
        }
    }
    m_lastDelivered = Delivered{delivery.process, delivery.text, std::move(page)};
    m_receiver->processScreenContent(std::move(delivery.text));
}

std::chrono::steady_clock::duration AccessibilityClient::sinceLastReading() const {
    const auto lastReading = m_lastReading.load();
    if (lastReading == kNeverRead)
        return std::chrono::steady_clock::duration::max();
    return m_clock.monotonicNow().time_since_epoch() - std::chrono::steady_clock::duration(lastReading);
}

std::chrono::milliseconds AccessibilityClient::untilNextScan() const {
    if (!m_lastScan.has_value())
        return std::chrono::milliseconds(0);
    // The interval must be exceeded, not reached.
    const auto due = *m_lastScan + kMinimumScanInterval + std::chrono::milliseconds(1);
    return std::max(std::chrono::milliseconds(1),
                    std::chrono::ceil<std::chrono::milliseconds>(due - m_clock.monotonicNow()));
}

const platform::PageReader* AccessibilityClient::readerFor(const RunningApplication& application) const {
    if (!application.bundleIdentifier.has_value())
        return nullptr;
    for (const auto& reader : m_pageReaders) {
        if (reader->reads(*application.bundleIdentifier))
            return reader.get();
    }
    return nullptr;
}

AccessibilityClient::ScanResult AccessibilityClient::collectScreenText(Request request) {
    const bool onlyIfChanged = request != Request::explicitScan;
    // Before the front is looked at: a change from here on drops the text.
    const std::uint64_t frontChanges = m_workspace.frontChanges();
    const auto front = m_workspace.frontmostApplication();
    if (!front.has_value() || isOwnApplication(*front) || isLoginWindow(*front))
        throw ACError(ACErrorCase::noCurrentApp);

    // The interval counts from the start of one scan to the start of the next.
    const auto now = m_clock.monotonicNow();
    if (m_lastScan.has_value() && !(now - *m_lastScan > kMinimumScanInterval))
        throw ACError(ACErrorCase::underScanInterval);
    const auto previousScan = std::exchange(m_lastScan, now);
    const Change change = m_change.exchange(Change::nothing);
    ScanResult result;
    const ProcessIdentifier pid = front->processIdentifier;
    const Element application = m_navigator.application(front->processIdentifier);
    // No single request may outlast a window's budget: an application that
    // stops answering costs one time-out, not the platform's default.
    application.setMessagingTimeout(seconds(kCollectElementsTimeout)).enableEnhancedUserInterface();

    std::vector<SeenWindow> windows;
    for (auto& window : allWithRole(application.children(), ElementRole::window)) {
        const auto main = window.valueIfReadable(Attribute::MainAttribute);
        const auto* active = main.has_value() ? main->get<platform::Boolean>() : nullptr;
        windows.push_back({std::move(window), QString(), active != nullptr && active->value});
    }
    // The names of the windows that may be in front: the active ones, or,
    // while none is, all (a browser keeps hidden windows besides its own:
    // Chromium six for two, read on every timer tick).
    const bool anyActive =
        std::any_of(windows.begin(), windows.end(), [](const SeenWindow& seen) { return seen.main; });
    for (auto& seen : windows) {
        if (seen.main || !anyActive)
            seen.title = seen.window.stringAttribute(axName(Attribute::TitleAttribute)).value_or(QString());
    }
    const platform::PageReader* reader = readerFor(*front);
    const FrontWindow inFront = frontWindow(windows, reader, front->bundleIdentifier.value_or(QString()));
    const bool privateInFront = inFront.privacy != Privacy::normal;
    const std::optional<SeenWindow> shown =
        inFront.window.has_value() ? std::optional(windows[*inFront.window]) : std::nullopt;
    // Another window came to the front since the receiver got the text of
    // the window in front then, and the tree still shows that window as the
    // active one, or none of several: its states follow the window
    // manager's late (Chromium: a new window missing for half a second, a
    // private one not active yet; Firefox: the old window let go before the
    // new one, most of a second). The receiver's text was cleared at the
    // change; the window behind is not read again, nor one of them at a
    // guess, until a later look (by then the tree has followed, or the
    // change was to a window the tree does not show, or back to that window).
    const bool lagging = !privateInFront && shown.has_value() && [&] {
        const std::lock_guard lock(m_receiverMutex);
        return m_shownWindow.has_value() && m_shownWindow->process == pid &&
               m_shownWindow->frontChanges != frontChanges &&
               (m_shownWindow->window == shown->window || inFront.guessed);
    }();
    if (lagging && m_frontLagRetries < kMaxFrontLagRetries) {
        ++m_frontLagRetries;
        // A look, not a reading: the next one comes sooner than a scan may,
        // and the reading that follows it need not wait either.
        m_lastScan = previousScan;
        markChanged(Change::screen);
        application.disableManualAccessibility();
        postTo(this, [this] { deferScan(kFrontLagInterval, Request::change); });
        trace([&] {
            return QStringLiteral("the window in front is not in the tree yet: %1").arg(shown->title);
        });
        return result;
    }
    m_frontLagRetries = 0;
    result.looked = true;
    // Two tabs of one title give the same windows: the page on show tells them apart.
    QString pageIdentity = reader != nullptr ? reader->pageIdentity(*front) : QString();
    const bool samePage = m_lastScannedProcess == front->processIdentifier &&
                          m_lastFront.has_value() == shown.has_value() &&
                          (!shown.has_value() ||
                           (m_lastFront->window == shown->window && m_lastFront->title == shown->title)) &&
                          pageIdentity == m_lastPageIdentity && privateInFront == m_lastPrivateInFront;
    // A browser's window is read for its page alone: all of its text is the page.
    const bool browser = reader != nullptr && reader->showsWebPages(*front->bundleIdentifier);
    const auto delivery = [&](QString text, qsizetype pageLength) {
        if (browser)
            pageLength = text.size();
        return Delivery{pid, std::move(text), std::min(pageLength, kMaxTextLength), frontChanges,
                        shown.has_value() ? std::optional(shown->window) : std::nullopt};
    };
    m_lastScannedProcess = front->processIdentifier;
    m_lastFront = shown;
    m_lastPrivateInFront = privateInFront;
    if (!samePage)
        m_incompleteRetries = 0;
    const bool showsAddress = browser && !pageIdentity.isEmpty();
    m_lastPageIdentity = std::move(pageIdentity);
    const auto traceScan = [&](const char* outcome, qsizetype length = 0) {
        trace([&] {
            return QStringLiteral(
                       "%1: request %2, change %3, same page %4, awaiting page %5, text %6, retries %7, "
                       "took %8 ms, window \"%9\", page \"%10\"")
                .arg(QLatin1String(outcome))
                .arg(int(request))
                .arg(int(change))
                .arg(samePage)
                .arg(m_awaitingDocument)
                .arg(length)
                .arg(m_incompleteRetries)
                .arg(std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.monotonicNow() - now)
                         .count())
                .arg(shown.has_value() ? shown->title : QString(), m_lastPageIdentity);
        });
    };
    // A window that showed an address without its page is read again on
    // every tick until the page comes (browsers do not always say when),
    // unless the page probe is looking at its empty document: a full walk
    // of a browser busy building the page is slow and holds the probe up.
    const bool probing = m_pendingPage.has_value() && m_pendingPage->process == front->processIdentifier;
    const bool awaiting = m_awaitingDocument && !probing;
    if (onlyIfChanged && change == Change::nothing && samePage && !awaiting) {
        application.disableManualAccessibility();
        traceScan("unchanged");
        return result;
    }
    // An element changed on the same page: the next tick reads it.
    if (request == Request::change && change == Change::element && samePage && !awaiting) {
        markChanged(Change::element);
        application.disableManualAccessibility();
        traceScan("same page, left to the tick");
        return result;
    }
    // While the probe looks for this window's page, a changed element waits
    // for it to end (the page read alone, or the window walked again when the
    // page is late): a walk now would hold the probe up behind it, in a
    // browser busy building the page. (A switch's second address-bar event
    // comes before its scan or after it, as the threads run.)
    if (onlyIfChanged && change == Change::element && samePage && probing) {
        markChanged(Change::element);
        application.disableManualAccessibility();
        traceScan("same page, left until the page probe ends");
        return result;
    }
    // A live page: its documents alone are read again, and not on every tick.
    // A tick reads them once the live period has passed but for half a timer
    // period: ticks keep a phase of their own, and after a reading between
    // two of them (one of the page's events made it) no tick comes a whole
    // period later; the one before that left the page to the next event, a
    // look more for every reading.
    const auto liveWait =
        request == Request::timer ? kLivePageInterval - kScanTimerInterval / 2 : kLivePageInterval;
    if (onlyIfChanged && change == Change::documents && samePage && sinceLastReading() < liveWait) {
        markChanged(Change::documents);
        application.disableManualAccessibility();
        traceScan("live page, left to later");
        return result;
    }
    m_lastReading.store(now.time_since_epoch().count());
    result.read = true;
    // A private window in front: not a word of this application is read,
    // not even of its other windows, which are not on show. A window that
    // cannot be told from a private one yet (one that is opening) is looked
    // at again a second later.
    if (privateInFront) {
        m_awaitingDocument = false;
        application.disableManualAccessibility();
        m_lastPieces.clear();
        m_lastDocuments.clear();
        m_lastReachedLimit = false;
        {
            const std::lock_guard lock(m_walkedMutex);
            m_walkedElements.clear();
        }
        result.delivery = delivery(QString(), 0);
        if (inFront.privacy == Privacy::unknown && retryIncomplete(m_incompleteRetries)) {
            traceScan("a window in front that cannot be told from a private one yet");
            return result;
        }
        traceScan("private window in front");
        return result;
    }
    if (onlyIfChanged && change == Change::documents && samePage) {
        if (auto text = rereadDocuments()) {
            application.disableManualAccessibility();
            traceScan("documents read again", text->size());
            result.delivery = delivery(std::move(*text), pageLength(m_lastPieces));
            return result;
        }
    }

    QString text;
    std::vector<Piece> pieces;
    std::vector<Element> documents;
    std::vector<Element> walked;
    bool cut = false;
    // Another window came to the front while this one was walked.
    bool abandoned = false;
    bool sawDocument = false;
    // Documents that say which page they are, and whether one is the page shown.
    bool knownAddresses = false;
    bool shownPage = false;
    std::vector<std::pair<Element, std::size_t>> emptyDocuments;
    std::vector<Element> loadingDocuments;
    bool sawLoading = false;
    // A document read in bulk with no text: its page is still loading (read
    // as it was, a page loading would count as read until the next reading
    // of a live page, ten seconds on).
    const auto loading = [](const Collected& entry) {
        return entry.bulkText.has_value() && entry.bulkText->trimmed().isEmpty();
    };
    std::vector<PendingPage::Place> places;
    std::vector<std::vector<Element>> documentAncestors;
    std::optional<PagePlace> pagePlace;
    // Only the window in front is on show. A walk of it that the last scan
    // cut short, on the same page, goes on where it stopped.
    std::optional<Walk> walk;
    if (shown.has_value()) {
        const bool resumes = m_cutWalk.has_value() && m_cutWalk->process == pid &&
                             m_cutWalk->frontChanges == frontChanges &&
                             m_cutWalk->walk.window == shown->window && m_cutWalk->title == shown->title &&
                             m_cutWalk->pageIdentity == m_lastPageIdentity;
        if (resumes)
            trace([&] {
                return QStringLiteral("the cut walk goes on: %1 elements")
                    .arg(m_cutWalk->walk.elements.size());
            });
        walk = resumes ? std::move(m_cutWalk->walk) : Walk{shown->window, {}, {}, false};
        if (!resumes && m_lastPagePlace.has_value() && m_lastPagePlace->process == pid)
            walk->pagePlace = m_lastPagePlace->indices;
    }
    m_cutWalk.reset();
    if (walk.has_value()) {
        const Element& window = walk->window;
        const std::size_t windowStart = pieces.size();
        // The page the address bar shows is given as soon as it is read, not
        // once the browser's controls are walked: a busy browser takes a
        // second or more to walk. The window's text, the same page, is then
        // not given again (see deliver()).
        const auto pageRead = [&](const Collected& document) {
            if (!showsAddress || !document.address.has_value() || !document.bulkText.has_value() ||
                document.bulkText->isEmpty() || !samePlace(*document.address, m_lastPageIdentity))
                return;
            QString page = document.bulkText->left(kMaxTextLength);
            if (deliveredBefore(pid, page))
                return;
            traceScan("the page, before its window's controls", page.size());
            const qsizetype length = page.size();
            deliver(delivery(std::move(page), length));
        };
        collectAllElements(*walk, m_clock.monotonicNow(), cut, frontChanges, abandoned, browser, pageRead);
        // A browser's walk cut before it reached a page goes on at once,
        // before anything it listed is read: the page waits behind nothing.
        const bool pageAhead =
            cut && showsAddress && m_cutRetries < kMaxIncompleteRetries &&
            std::none_of(walk->elements.begin(), walk->elements.end(), [this](const Collected& entry) {
                // A document of another page is the tab switched from, still on show.
                return entry.bulkText.has_value() &&
                       (!entry.address.has_value() || samePlace(*entry.address, m_lastPageIdentity));
            });
        if (!abandoned && !pageAhead &&
            !appendTexts(walk->elements, pieces, text, documents, browser, frontChanges, abandoned))
            cut = true;
        if (abandoned) {
            // Not on show any more: the next scan, which the change asks
            // for, need not wait for the quiet second after this one.
            application.disableManualAccessibility();
            m_lastScan.reset();
            markChanged(Change::screen);
            traceScan("another window came to the front: the walk abandoned", text.size());
            return result;
        }
        const std::vector<Collected>& elements = walk->elements;
        bool windowDocument = false;
        for (std::size_t index = 0; index < elements.size(); ++index) {
            const Collected& entry = elements[index];
            if (entry.bulkText.has_value()) {
                // The page's place, for the next window not read before.
                if (!pagePlace.has_value() && !entry.bulkText->isEmpty() &&
                    (!entry.address.has_value() || samePlace(*entry.address, m_lastPageIdentity)))
                    pagePlace = PagePlace{pid, placeOf(elements, index)};
                std::vector<Element> ancestors;
                for (auto at = entry.parent; at.has_value(); at = elements[*at].parent)
                    ancestors.push_back(elements[*at].element);
                ancestors.push_back(window);
                documentAncestors.push_back(std::move(ancestors));
            } else {
                walked.push_back(entry.element);
            }
            sawLoading = sawLoading || (entry.childCount != 0 && loading(entry));
            // A document without children, or without text, is one whose page is still to come.
            if (entry.childCount != 0 && !loading(entry) &&
                entry.role == std::optional(ElementRole::webArea)) {
                sawDocument = true;
                windowDocument = true;
                if (entry.address.has_value()) {
                    knownAddresses = true;
                    shownPage = shownPage || samePlace(*entry.address, m_lastPageIdentity);
                } else {
                    shownPage = true; // it cannot tell: taken for the page
                }
            }
        }
        // A window showing an address without a page: the page probe looks
        // where the last page's document was (a browser builds a new tab's
        // page there, as a new document) and at empty documents, which may
        // fill. (The walk reads no role of an element without children; only
        // here is it worth a request each.)
        if (showsAddress && !windowDocument && !cut) {
            const auto addPlace = [&](const Element& parent, std::optional<std::size_t> parentIndex) {
                if (std::any_of(places.begin(), places.end(),
                                [&](const PendingPage::Place& place) { return place.parent == parent; }))
                    return;
                PendingPage::Place place{parent, {}, windowStart};
                for (const auto& sibling : elements) {
                    if (sibling.parent == parentIndex)
                        place.children.push_back(sibling.element);
                }
                places.push_back(std::move(place));
            };
            // The nearest ancestor of the last page's document still there.
            for (const auto& ancestors : m_lastDocumentAncestors) {
                if (ancestors.empty() || ancestors.back() != window)
                    continue;
                for (const auto& ancestor : ancestors) {
                    if (ancestor == window) {
                        addPlace(window, std::nullopt);
                        break;
                    }
                    const auto found =
                        std::find_if(elements.begin(), elements.end(),
                                     [&](const Collected& entry) { return entry.element == ancestor; });
                    if (found != elements.end()) {
                        addPlace(ancestor, std::size_t(found - elements.begin()));
                        break;
                    }
                }
            }
            for (const auto& entry : elements) {
                if ((entry.childCount != 0 && !loading(entry)) ||
                    (entry.role.has_value() ? *entry.role : entry.element.role()) != ElementRole::webArea)
                    continue;
                if (loading(entry))
                    loadingDocuments.push_back(entry.element);
                emptyDocuments.emplace_back(entry.element, windowStart);
                addPlace(entry.parent.has_value() ? elements[*entry.parent].element : window, entry.parent);
            }
        }
    }
    application.disableManualAccessibility();
    {
        const std::lock_guard lock(m_walkedMutex);
        m_walkedElements = std::move(walked);
    }
    // A walk cut short, or a browser showing an address without its page
    // (the tab's document is built after the switch), is not the screen.
    const bool withoutDocument = showsAddress && !sawDocument && text.size() < kMaxTextLength;
    // Only documents of another page: the switch is under way. (A bar that
    // names the page otherwise than its document, or holds what the user
    // types, costs the retries and no more.)
    const bool otherPage = showsAddress && knownAddresses && !shownPage && text.size() < kMaxTextLength;
    // A document without text after the retries may be a page of pictures
    // alone: it is not read again on every tick.
    m_awaitingDocument = withoutDocument && !sawLoading;
    // The new tab's page is still to come: instead of walking the whole
    // window again a second later, the probe looks at the places found above
    // every kPageProbeInterval and reads the page alone the moment it comes.
    // Counts as one of the retries.
    m_pendingPage.reset();
    if (withoutDocument && !cut && (!emptyDocuments.empty() || !places.empty()) &&
        m_incompleteRetries < kMaxIncompleteRetries) {
        ++m_incompleteRetries;
        m_pendingPage = PendingPage{
            .process = pid,
            .pieces = std::move(pieces),
            .documents = std::move(documents),
            .emptyDocuments = std::move(emptyDocuments),
            .places = std::move(places),
            .loadingDocuments = std::move(loadingDocuments),
            .frontChanges = frontChanges,
            .window = shown.has_value() ? std::optional(shown->window) : std::nullopt,
        };
        postTo(this, [this] { startPageProbe(); });
        traceScan("incomplete: an empty document, probed", text.size());
        return result;
    }
    // A cut walk is read again whatever page the user is on: a busy
    // browser cuts every walk, and a switch must not start the count anew,
    // or no page would ever be given while the user moves on.
    if ((cut ? retryIncomplete(m_cutRetries)
             : (withoutDocument || otherPage) && retryIncomplete(m_incompleteRetries))) {
        traceScan(cut               ? "incomplete: cut"
                  : withoutDocument ? "incomplete: no page"
                                    : "incomplete: other page",
                  text.size());
        if (cut && walk.has_value())
            m_cutWalk = CutWalk{pid, m_lastPageIdentity, shown->title, frontChanges, std::move(*walk)};
        // Where the documents this walk reached were: the next page comes there.
        if (cut && !documentAncestors.empty())
            m_lastDocumentAncestors = std::move(documentAncestors);
        if (pagePlace.has_value())
            m_lastPagePlace = std::move(pagePlace);
        // Cut in the browser's controls after the page itself was read, a
        // document that says it is the page the bar shows: the page is
        // there whole (read in bulk, ahead of the controls) and is given at
        // once; the window is read again for what the cut left. (A busy
        // browser's walk may take two seconds before it is cut.)
        if (cut && showsAddress && knownAddresses && shownPage) {
            text.truncate(kMaxTextLength);
            result.delivery = delivery(std::move(text), pageLength(pieces));
        }
        return result;
    }
    traceScan(withoutDocument ? "read, still no page" : "read", text.size());
    m_incompleteRetries = 0;
    m_cutRetries = 0;
    m_lastDocumentAncestors = std::move(documentAncestors);
    if (pagePlace.has_value())
        m_lastPagePlace = std::move(pagePlace);
    m_lastPieces = std::move(pieces);
    m_lastDocuments = std::move(documents);
    m_lastReachedLimit = text.size() >= kMaxTextLength;
    text.truncate(kMaxTextLength);
    result.delivery = delivery(std::move(text), pageLength(m_lastPieces));
    return result;
}

qsizetype AccessibilityClient::pageLength(const std::vector<Piece>& pieces) {
    const auto end = std::find_if(pieces.begin(), pieces.end(),
                                  [](const Piece& piece) { return !piece.document.has_value(); });
    return std::min(joinPieces({pieces.begin(), end}).size(), kMaxTextLength);
}

QString AccessibilityClient::joinPieces(const std::vector<Piece>& pieces) {
    QString text;
    bool previousBlock = true;
    for (const auto& piece : pieces) {
        if (text.size() >= kMaxTextLength)
            break;
        if (piece.startsWindow)
            previousBlock = true;
        join(text, piece.text, piece.block, previousBlock);
    }
    return text;
}

void AccessibilityClient::startPageProbe() {
    // The page may have come while the scan walked a busy browser: a first look at once.
    runOnWorker(&m_scanQueue, [this] { probePendingPage(); });
    m_pageProbeTimer->start(kPageProbeInterval,
                            [this] { runOnWorker(&m_scanQueue, [this] { probePendingPage(); }); });
}

void AccessibilityClient::stopPageProbe() {
    m_pageProbeTimer->stop();
}

void AccessibilityClient::probePendingPage() {
    const auto stop = [this] {
        m_pendingPage.reset();
        postTo(this, [this] { stopPageProbe(); });
    };
    if (!m_pendingPage.has_value())
        return stop();
    PendingPage& pending = *m_pendingPage;
    const auto front = m_workspace.frontmostApplication();
    // Another window came to the front: its own scan looks at it.
    if (!front.has_value() || front->processIdentifier != pending.process ||
        pending.frontChanges != m_workspace.frontChanges())
        return stop();
    if (--pending.probesLeft < 0) {
        // The page is late, or came as another document: the window is read again.
        trace([] { return QStringLiteral("page probe, no page in time"); });
        stop();
        markChanged(Change::screen);
        postTo(this, [this, wait = untilNextScan()] { deferScan(wait, Request::change); });
        return;
    }
    // One request per document and a listing per place while the page is not there.
    const auto hasPage = [&pending](const std::pair<Element, std::size_t>& entry) {
        const auto& loading = pending.loadingDocuments;
        if (std::find(loading.begin(), loading.end(), entry.first) == loading.end())
            return !visibleChildren(entry.first).empty();
        const auto text = bulkText(entry.first, kMaxTextLength);
        return text.has_value() && !text->trimmed().isEmpty();
    };
    auto filled = std::find_if(pending.emptyDocuments.begin(), pending.emptyDocuments.end(), hasPage);
    if (filled == pending.emptyDocuments.end()) {
        bool moved = false;
        for (auto& place : pending.places) {
            auto children = visibleChildren(place.parent);
            if (children == place.children)
                continue;
            moved = true;
            // The documents among what is new there (a few levels down at most).
            std::vector<Element> search;
            for (const auto& child : children) {
                if (std::find(place.children.begin(), place.children.end(), child) == place.children.end())
                    search.push_back(child);
            }
            for (std::size_t index = 0; index < search.size() && index < std::size_t(kPageProbeSearch);
                 ++index) {
                const Element candidate = search[index];
                if (candidate.role() == ElementRole::webArea) {
                    pending.emptyDocuments.emplace_back(candidate, place.windowStart);
                    continue;
                }
                auto below = visibleChildren(candidate);
                search.insert(search.end(), below.begin(), below.end());
            }
            place.children = std::move(children);
        }
        trace([&] {
            return QStringLiteral("page probe, still empty; a place changed %1, documents %2")
                .arg(moved)
                .arg(pending.emptyDocuments.size());
        });
        filled = std::find_if(pending.emptyDocuments.begin(), pending.emptyDocuments.end(), hasPage);
        if (filled == pending.emptyDocuments.end())
            return;
    }
    const Element document = filled->first;
    const std::size_t windowStart = filled->second;
    // A document that says it is another page (a tab behind) is not looked at again.
    if (const auto address = document.valueIfReadable(Attribute::DocumentAttribute);
        address.has_value() && !samePlace(address->stringValue(), m_lastPageIdentity)) {
        trace([] { return QStringLiteral("page probe, a document of another page"); });
        pending.emptyDocuments.erase(filled);
        return;
    }
    // The user may have switched on meanwhile: the page must be the one the
    // scan saw announced. (The switch's own scan reads the new one.)
    const platform::PageReader* reader = readerFor(*front);
    if (reader != nullptr && reader->pageIdentity(*front) != m_lastPageIdentity) {
        trace([] { return QStringLiteral("page probe, another page shown"); });
        return stop();
    }
    auto page = bulkText(document, kMaxTextLength);
    if (!page.has_value() || page->isEmpty())
        return;
    std::vector<Piece> pieces = std::move(pending.pieces);
    std::vector<Element> documents = std::move(pending.documents);
    documents.push_back(document);
    // The page leads its window, as a scan puts it.
    if (windowStart < pieces.size())
        pieces[windowStart].startsWindow = false;
    const auto at = pieces.begin() + std::ptrdiff_t(std::min(windowStart, pieces.size()));
    pieces.insert(at, Piece{std::move(*page), true, true, documents.size() - 1});
    QString text = joinPieces(pieces);
    m_lastReading.store(m_clock.monotonicNow().time_since_epoch().count());
    m_awaitingDocument = false;
    m_incompleteRetries = 0;
    m_cutRetries = 0;
    m_lastPieces = std::move(pieces);
    m_lastDocuments = std::move(documents);
    m_lastReachedLimit = text.size() >= kMaxTextLength;
    text.truncate(kMaxTextLength);
    Delivery delivery{pending.process, std::move(text), pageLength(m_lastPieces), pending.frontChanges,
                      pending.window};
    stop();
    trace([&] { return QStringLiteral("page probe, page read: %1").arg(delivery.text.size()); });
    deliver(std::move(delivery));
}

bool AccessibilityClient::retryIncomplete(int& retries) {
    if (retries >= kMaxIncompleteRetries)
        return false;
    ++retries;
    markChanged(Change::screen);
    postTo(this, [this, wait = untilNextScan()] { deferScan(wait, Request::change); });
    return true;
}

AccessibilityClient::Privacy AccessibilityClient::windowPrivacy(const SeenWindow& window,
                                                                const platform::PageReader& reader,
                                                                const platform::PrivateWindowMarks& marks) {
    if (reader.isPrivateWindowName(window.title))
        return Privacy::privateWindow;
    if (marks.isEmpty())
        return Privacy::normal;
    // A window's privacy is its own for life: its controls are searched once.
    const auto known = std::find_if(m_windowPrivacy.begin(), m_windowPrivacy.end(),
                                    [&](const auto& entry) { return entry.first == window.window; });
    if (known != m_windowPrivacy.end())
        return known->second;
    const auto controls = visibleChildren(window.window);
    // Just opened: nothing tells it from a private window yet.
    if (controls.empty())
        return Privacy::unknown;
    Privacy privacy = Privacy::normal;
    for (const auto& control : controls) {
        if (control.role() != ElementRole::toolbar)
            continue;
        for (const auto& item : visibleChildren(control)) {
            const QString identifier =
                item.stringAttribute(axName(Attribute::AXDOMIdentifierAttribute)).value_or(QString());
            const QString classes =
                item.stringAttribute(QString(platform::kDomClassListAttribute)).value_or(QString());
            if (marks.marks(identifier, classes)) {
                privacy = Privacy::privateWindow;
                break;
            }
        }
        if (privacy == Privacy::privateWindow)
            break;
    }
    m_windowPrivacy.emplace_back(window.window, privacy);
    return privacy;
}

AccessibilityClient::FrontWindow AccessibilityClient::frontWindow(const std::vector<SeenWindow>& windows,
                                                                  const platform::PageReader* reader,
                                                                  const QString& bundleIdentifier) {
    // Windows that closed are forgotten.
    std::erase_if(m_windowPrivacy, [&](const auto& entry) {
        return std::none_of(windows.begin(), windows.end(),
                            [&](const SeenWindow& window) { return window.window == entry.first; });
    });
    FrontWindow front;
    // The active window; the last while a new one is activated before the
    // old one lets go; else the first.
    for (std::size_t index = windows.size(); index-- > 0;) {
        if (windows[index].main) {
            front.window = index;
            break;
        }
    }
    const bool anyActive = front.window.has_value();
    if (!anyActive && !windows.empty()) {
        front.window = 0;
        front.guessed = windows.size() > 1;
    }
    if (reader == nullptr)
        return front;
    // While no window is active (between two windows, one of them opening),
    // any of them may be the one in front.
    const platform::PrivateWindowMarks marks = reader->privateWindowMarks(bundleIdentifier);
    for (const auto& window : windows) {
        if (anyActive && !window.main)
            continue;
        front.privacy = std::max(front.privacy, windowPrivacy(window, *reader, marks));
    }
    return front;
}

std::optional<QString> AccessibilityClient::rereadDocuments() {
    if (m_lastDocuments.empty())
        return std::nullopt;
    std::vector<Piece> pieces = m_lastPieces;
    for (auto& piece : pieces) {
        if (!piece.document.has_value())
            continue;
        auto text = bulkText(m_lastDocuments[*piece.document], kMaxTextLength);
        if (!text.has_value())
            return std::nullopt;
        piece.text = std::move(*text);
    }
    QString text = joinPieces(pieces);
    // The last walk stopped at the limit: what came after it was never read.
    if (m_lastReachedLimit && text.size() < kMaxTextLength)
        return std::nullopt;
    m_lastPieces = std::move(pieces);
    m_lastReachedLimit = text.size() >= kMaxTextLength;
    text.truncate(kMaxTextLength);
    return text;
}

void AccessibilityClient::collectAllElements(
    Walk& walk, std::chrono::steady_clock::time_point started, bool& cut, std::uint64_t frontChanges,
    bool& abandoned, bool controlsLast, const std::function<void(const Collected&)>& documentRead) const {
    // Without recursion, so a deep tree cannot exhaust the stack. A web
    // document read in bulk is not walked: its text is already complete.
    std::vector<Collected>& collected = walk.elements;
    std::vector<Walk::Level>& path = walk.path;

    // `entry`: the element's place in `collected`, none for the window.
    const auto open = [&](const Element& element, std::optional<std::size_t> entry) {
        // An element that is its own ancestor would be walked forever.
        for (const auto& level : path) {
            if (level.element == element) {
                KLOG(ContextTexts::kCycleLevel, ContextTexts::foundCyclicalElement, element.dumpAttributes());
                return;
            }
        }
        auto children = visibleChildren(element);
        if (!children.empty() && children.front() == element) {
            KLOG(ContextTexts::kCycleLevel, ContextTexts::foundCyclicalElement, element.dumpAttributes());
            return;
        }
        if (children.empty())
            return;
        if (entry.has_value()) {
            collected[*entry].childCount = children.size();
            const auto role = collected[*entry].role.has_value() ? *collected[*entry].role : element.role();
            collected[*entry].role = role;
            if (role == ElementRole::webArea) {
                if (const auto address = element.valueIfReadable(Attribute::DocumentAttribute))
                    collected[*entry].address = address->stringValue();
                collected[*entry].bulkText = bulkText(element, kMaxTextLength);
                if (collected[*entry].bulkText.has_value()) {
                    if (documentRead)
                        documentRead(collected[*entry]);
                    return;
                }
            }
        }
        const std::size_t first = collected.size();
        for (auto& child : children)
            collected.push_back(Collected{std::move(child), std::nullopt, std::nullopt, entry, 0,
                                          std::nullopt, std::nullopt});
        Walk::Level level{element, first, children.size(), 0, {}};
        // The window's toolbars (a browser's tab strip, its address bar) are
        // walked after its page: a walk cut short in a busy browser then
        // holds the page, which is given at once.
        if (!entry.has_value() && controlsLast) {
            std::vector<std::size_t> controls;
            for (std::size_t index = first; index < collected.size(); ++index) {
                const auto role = collected[index].element.role();
                collected[index].role = role;
                (role == ElementRole::toolbar ? controls : level.order).push_back(index - first);
            }
            level.order.insert(level.order.end(), controls.begin(), controls.end());
        }
        // The way to where the last page's document was comes first: a
        // browser puts a new page there, and a busy one answers so slowly
        // that a walk in turn reaches it seconds later. In a window not read
        // before, the way is the one the page took in the last window read.
        if (controlsLast) {
            const auto walkFirst = [&](std::size_t index) {
                if (level.order.empty()) {
                    level.order.resize(children.size());
                    std::iota(level.order.begin(), level.order.end(), std::size_t(0));
                }
                const auto at = std::find(level.order.begin(), level.order.end(), index);
                std::rotate(level.order.begin(), at, at + 1);
            };
            if (const auto next = nextTowardsLastPage(element)) {
                for (std::size_t index = 0; index < children.size(); ++index) {
                    if (collected[first + index].element == *next) {
                        walkFirst(index);
                        break;
                    }
                }
            } else if (path.size() < walk.pagePlace.size() && walk.pagePlace[path.size()] < children.size() &&
                       std::equal(path.begin(), path.end(), walk.pagePlace.begin(),
                                  [](const Walk::Level& open, std::size_t index) {
                                      // The child of that level being walked.
                                      return open.next > 0 &&
                                             (open.order.empty() ? open.next - 1
                                                                 : open.order[open.next - 1]) == index;
                                  })) {
                walkFirst(walk.pagePlace[path.size()]);
            }
        }
        path.push_back(std::move(level));
    };

    if (!std::exchange(walk.opened, true))
        open(walk.window, std::nullopt);
    while (!path.empty()) {
        Walk::Level& level = path.back();
        if (level.next >= level.count) {
            path.pop_back();
            continue;
        }
        if (m_workspace.frontChanges() != frontChanges) {
            abandoned = true;
            return;
        }
        if (m_clock.monotonicNow() - started > kCollectElementsTimeout) {
            // Every open level with children still to visit says so once;
            // the walk stays where it is, to go on from there.
            for (const auto& open : path) {
                if (open.next < open.count)
                    KLOG(ContextTexts::kTimeoutLevel, ContextTexts::itemCollectionTimeout);
            }
            cut = true;
            return;
        }
        const std::size_t next = level.next++;
        const std::size_t entry = level.first + (level.order.empty() ? next : level.order[next]);
        open(Element(collected[entry].element), entry);
    }
}

std::vector<std::size_t> AccessibilityClient::placeOf(const std::vector<Collected>& elements,
                                                      std::size_t index) {
    // A parent's children were listed together, in their order.
    std::vector<std::size_t> place;
    for (std::optional<std::size_t> at = index; at.has_value(); at = elements[*at].parent) {
        std::size_t first = *at;
        while (first > 0 && elements[first - 1].parent == elements[*at].parent)
            --first;
        place.push_back(*at - first);
    }
    std::reverse(place.begin(), place.end());
    return place;
}

std::optional<Element> AccessibilityClient::nextTowardsLastPage(const Element& element) const {
    for (const auto& ancestors : m_lastDocumentAncestors) {
        // Parent first, window last: the element's child on the way is the one before it.
        for (std::size_t index = ancestors.size(); index-- > 1;) {
            if (ancestors[index] == element)
                return ancestors[index - 1];
        }
    }
    return std::nullopt;
}

bool AccessibilityClient::appendTexts(std::vector<Collected>& elements, std::vector<Piece>& pieces,
                                      QString& text, std::vector<Element>& documents, bool pageOnly,
                                      std::uint64_t frontChanges, bool& abandoned) const {
    const auto started = m_clock.monotonicNow();
    // A window begins on a line of its own.
    bool previousBlock = true;
    bool startsWindow = true;
    const auto add = [&](Piece piece) {
        piece.startsWindow = std::exchange(startsWindow, false);
        join(text, piece.text, piece.block, previousBlock);
        pieces.push_back(std::move(piece));
    };
    // The window's documents lead: what the user reads comes before the
    // application's own controls (a viewer's page numbers and zoom, a
    // browser's tabs), and the classifier reads the text's beginning.
    for (const Collected& entry : elements) {
        if (entry.bulkText.has_value() && text.size() < kMaxTextLength) {
            documents.push_back(entry.element);
            add({*entry.bulkText, true, false, documents.size() - 1});
        }
    }
    const auto textOf = [](const Collected& entry) {
        return entry.text.has_value() && entry.text->has_value() ? **entry.text : QString();
    };
    // Inside a web document not read in bulk, its elements are its text.
    const auto insideDocument = [&elements](const Collected& entry) {
        for (auto at = entry.parent; at.has_value(); at = elements[*at].parent) {
            const auto& role = elements[*at].role;
            if (role.has_value() && *role == ElementRole::webArea)
                return true;
        }
        return false;
    };
    for (std::size_t index = 0; index < elements.size(); ++index) {
        Collected& entry = elements[index];
        if (text.size() >= kMaxTextLength)
            return true;
        if (entry.bulkText.has_value() || (pageOnly && !insideDocument(entry)))
            continue;
        if (!entry.text.has_value()) {
            if (m_workspace.frontChanges() != frontChanges) {
                abandoned = true;
                return false;
            }
            if (m_clock.monotonicNow() - started > kCollectElementsTimeout) {
                KLOG(ContextTexts::kTimeoutLevel, ContextTexts::textCollectionTimeout);
                return false;
            }
            entry.text = elementText(entry.element);
        }
        const QString part = textOf(entry);
        if (part.isEmpty())
            continue;
        // A bar and its only label carry one text (Chromium's panels): it counts once.
        if (entry.parent.has_value() && elements[*entry.parent].childCount == 1 &&
            textOf(elements[*entry.parent]) == part)
            continue;
        if (!entry.role.has_value())
            entry.role = entry.element.role();
        add({part, isBlock(*entry.role), false, std::nullopt});
    }
    return true;
}

} // namespace kavro
