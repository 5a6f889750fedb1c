#include "context/accessibility_client.h"

#include "context/accessibility_receiver.h"
#include "context/context_texts.h"
#include "context/element_search.h"
#include "context/text_classifier_model.h"
#include "foundation/log.h"
#include "foundation/user_defaults.h"
#include "foundation/utilities.h"
#include "platform/page_reader.h"

#include <QCoreApplication>
#include <QTimer>

#include <array>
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
    , m_pageReaders(std::move(environment.pageReaders)) {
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
    connect(&m_workspace, &platform::Workspace::screensDidSleep, this, &AccessibilityClient::systemSleep);
    connect(&m_workspace, &platform::Workspace::screensDidWake, this, &AccessibilityClient::systemWake);

    m_timer->start(kScanTimerInterval, [this] { timerFired(); });
    // The application in front was activated before anyone listened.
    QTimer::singleShot(0, this, &AccessibilityClient::activateStartUpApplication);
}

AccessibilityClient::~AccessibilityClient() {
    m_timer->stop();
    m_deferredScanTimer->stop();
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
    if (receiver != nullptr)
        markChanged(Change::screen);
}

void AccessibilityClient::updateContextEngine() {
    requestScan(false);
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

void AccessibilityClient::requestScan(bool onlyIfChanged) {
    if (!mayReadWindows())
        return;
    if (!onlyIfChanged)
        markChanged(Change::screen);
    m_scanQueue.start([this, onlyIfChanged] { scanAndDeliver(onlyIfChanged); });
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
    try {
        createObserver(application->processIdentifier);
    } catch (const ACError& error) {
        KLOG(ContextTexts::kObserverFailureLevel, ContextTexts::failedToCreateObserver, error);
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

void AccessibilityClient::respondToNotification(const platform::ElementRef& element,
                                                const QString& /*name*/) {
    bool walked = false;
    if (element != nullptr) {
        const Element source(element);
        const std::lock_guard lock(m_walkedMutex);
        walked =
            std::find(m_walkedElements.begin(), m_walkedElements.end(), source) != m_walkedElements.end();
    }
    markChanged(walked ? Change::screen : Change::documents);
    // A live page sends changes all the time; the timer's scans read them.
    // The first change after a quiet period (a tab switched, a page loaded)
    // is read at once.
    if (sinceLastReading() < (walked ? kScanTimerInterval : kLivePageInterval))
        return;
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
        requestScan(true);
}

void AccessibilityClient::activateStartUpApplication() {
    const auto front = m_workspace.frontmostApplication();
    // An activation announced meanwhile has done it already.
    if (!front.has_value() || m_observers.contains(front->processIdentifier))
        return;
    didActivateApp(front);
    if (m_observers.contains(front->processIdentifier))
        m_startUpActivation = front->processIdentifier;
}

void AccessibilityClient::deferScan(std::chrono::milliseconds wait) {
    if (m_deferredScanTimer->isActive())
        return;
    m_deferredScanTimer->start(wait, [this] {
        m_deferredScanTimer->stop();
        // In place of every request that waited.
        requestScan(false);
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

void AccessibilityClient::scanAndDeliver(bool onlyIfChanged) {
    std::optional<QString> text;
    try {
        text = collectScreenText(onlyIfChanged);
    } catch (const ACError& error) {
        // A request in the quiet second after a scan waits for its end, without
        // a trace. A timer tick need not: the scan that just started read the
        // screen, and the next tick comes.
        if (error.errorCase() == ACErrorCase::underScanInterval) {
            if (!onlyIfChanged) {
                QMetaObject::invokeMethod(
                    this, [this, wait = untilNextScan()] { deferScan(wait); }, Qt::QueuedConnection);
            }
            return;
        }
        KLOG(ContextTexts::kScanFailureLevel, ContextTexts::failedToGetAccessibilityContent, error);
        return;
    } catch (const std::exception& error) {
        markChanged(Change::screen);
        KLOG(ContextTexts::kScanFailureLevel, ContextTexts::failedToGetAccessibilityContent, error);
        return;
    }
    if (!text.has_value())
        return;
    const std::lock_guard lock(m_receiverMutex);
    if (m_receiver != nullptr)
        m_receiver->processScreenContent(std::move(*text));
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

std::optional<QString> AccessibilityClient::collectScreenText(bool onlyIfChanged) {
    const auto front = m_workspace.frontmostApplication();
    if (!front.has_value() || isOwnApplication(*front) || isLoginWindow(*front))
        throw ACError(ACErrorCase::noCurrentApp);

    // The interval counts from the start of one scan to the start of the next.
    const auto now = m_clock.monotonicNow();
    if (m_lastScan.has_value() && !(now - *m_lastScan > kMinimumScanInterval))
        throw ACError(ACErrorCase::underScanInterval);
    m_lastScan = now;
    const Change change = m_change.exchange(Change::nothing);

    const Element application = m_navigator.application(front->processIdentifier);
    // No single request may outlast a window's budget: an application that
    // stops answering costs one time-out, not the platform's default.
    application.setMessagingTimeout(seconds(kCollectElementsTimeout)).enableEnhancedUserInterface();

    std::vector<SeenWindow> windows;
    for (auto& window : allWithRole(application.children(), ElementRole::window)) {
        QString title = window.stringAttribute(axName(Attribute::TitleAttribute)).value_or(QString());
        windows.push_back({std::move(window), std::move(title)});
    }
    const platform::PageReader* reader = readerFor(*front);
    // Two tabs of one title give the same windows: the page on show tells them apart.
    QString pageIdentity = reader != nullptr ? reader->pageIdentity(*front) : QString();
    const bool samePage = m_lastScannedProcess == front->processIdentifier &&
                          m_lastWindows.size() == windows.size() &&
                          std::equal(windows.begin(), windows.end(), m_lastWindows.begin(),
                                     [](const SeenWindow& a, const SeenWindow& b) {
                                         return a.window == b.window && a.title == b.title;
                                     }) &&
                          pageIdentity == m_lastPageIdentity;
    m_lastScannedProcess = front->processIdentifier;
    m_lastWindows = windows;
    m_lastPageIdentity = std::move(pageIdentity);
    if (onlyIfChanged && change == Change::nothing && samePage) {
        application.disableManualAccessibility();
        return std::nullopt;
    }
    // A live page: its documents alone are read again, and not on every tick.
    if (onlyIfChanged && change == Change::documents && samePage && sinceLastReading() < kLivePageInterval) {
        markChanged(Change::documents);
        application.disableManualAccessibility();
        return std::nullopt;
    }
    m_lastReading.store(now.time_since_epoch().count());
    if (onlyIfChanged && change == Change::documents && samePage) {
        if (auto text = rereadDocuments()) {
            application.disableManualAccessibility();
            return text;
        }
    }

    QString text;
    std::vector<Piece> pieces;
    std::vector<Element> documents;
    std::vector<Element> walked;
    for (const auto& [window, title] : windows) {
        if (text.size() >= kMaxTextLength)
            break;
        // A private window is not read at all.
        if (reader != nullptr && reader->isPrivateWindowName(title))
            continue;
        const auto elements = collectAllElements(window, m_clock.monotonicNow());
        appendTexts(elements, pieces, text, documents);
        for (const auto& entry : elements) {
            if (!entry.bulkText.has_value())
                walked.push_back(entry.element);
        }
    }
    application.disableManualAccessibility();
    m_lastPieces = std::move(pieces);
    m_lastDocuments = std::move(documents);
    m_lastReachedLimit = text.size() >= kMaxTextLength;
    {
        const std::lock_guard lock(m_walkedMutex);
        m_walkedElements = std::move(walked);
    }
    text.truncate(kMaxTextLength);
    return text;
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
    QString text;
    bool previousBlock = true;
    for (const auto& piece : pieces) {
        if (text.size() >= kMaxTextLength)
            break;
        if (piece.startsWindow)
            previousBlock = true;
        join(text, piece.text, piece.block, previousBlock);
    }
    // The last walk stopped at the limit: what came after it was never read.
    if (m_lastReachedLimit && text.size() < kMaxTextLength)
        return std::nullopt;
    m_lastPieces = std::move(pieces);
    m_lastReachedLimit = text.size() >= kMaxTextLength;
    text.truncate(kMaxTextLength);
    return text;
}

std::vector<AccessibilityClient::Collected>
AccessibilityClient::collectAllElements(const Element& window,
                                        std::chrono::steady_clock::time_point started) const {
    // Depth-first, without recursion so a deep tree cannot exhaust the stack:
    // an element's children come first, then the subtree of each child in turn.
    // A web document read in bulk is not walked: its text is already complete.
    struct Level {
        Element element;
        std::size_t first = 0; // its children in `collected`
        std::size_t count = 0;
        std::size_t next = 0;
    };
    std::vector<Collected> collected;
    std::vector<Level> path;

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
            const auto role = element.role();
            collected[*entry].role = role;
            if (role == ElementRole::webArea) {
                collected[*entry].bulkText = bulkText(element, kMaxTextLength);
                if (collected[*entry].bulkText.has_value())
                    return;
            }
        }
        const std::size_t first = collected.size();
        for (auto& child : children)
            collected.push_back(Collected{std::move(child), std::nullopt, std::nullopt, entry, 0});
        path.push_back(Level{element, first, children.size()});
    };

    open(window, std::nullopt);
    while (!path.empty()) {
        Level& level = path.back();
        if (level.next >= level.count) {
            path.pop_back();
            continue;
        }
        if (m_clock.monotonicNow() - started > kCollectElementsTimeout) {
            // Every open level with children still to visit says so once.
            KLOG(ContextTexts::kTimeoutLevel, ContextTexts::itemCollectionTimeout);
            path.pop_back();
            continue;
        }
        const std::size_t entry = level.first + level.next++;
        open(Element(collected[entry].element), entry);
    }
    return collected;
}

void AccessibilityClient::appendTexts(const std::vector<Collected>& elements, std::vector<Piece>& pieces,
                                      QString& text, std::vector<Element>& documents) const {
    const auto started = m_clock.monotonicNow();
    // A window begins on a line of its own.
    bool previousBlock = true;
    bool startsWindow = true;
    const auto add = [&](Piece piece) {
        piece.startsWindow = std::exchange(startsWindow, false);
        join(text, piece.text, piece.block, previousBlock);
        pieces.push_back(std::move(piece));
    };
    // What each element gave, for its children to compare with.
    std::vector<QString> texts(elements.size());
    for (std::size_t index = 0; index < elements.size(); ++index) {
        const Collected& entry = elements[index];
        if (text.size() >= kMaxTextLength)
            return;
        if (m_clock.monotonicNow() - started > kCollectElementsTimeout) {
            KLOG(ContextTexts::kTimeoutLevel, ContextTexts::textCollectionTimeout);
            return;
        }
        if (entry.bulkText.has_value()) {
            documents.push_back(entry.element);
            add({*entry.bulkText, true, false, documents.size() - 1});
        } else if (const auto part = elementText(entry.element); part.has_value() && !part->isEmpty()) {
            texts[index] = *part;
            // A bar and its only label carry one text (Chromium's panels): it counts once.
            if (entry.parent.has_value() && elements[*entry.parent].childCount == 1 &&
                texts[*entry.parent] == *part)
                continue;
            const auto role = entry.role.has_value() ? *entry.role : entry.element.role();
            add({*part, isBlock(role), false, std::nullopt});
        }
    }
}

} // namespace kavro
