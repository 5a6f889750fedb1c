#include "context/workspace_monitor.h"

#include "context/accessibility_navigator.h"
#include "context/app_observer.h"
#include "context/context_texts.h"
#include "context/element.h"
#include "context/element_search.h"
#include "context/workspace_scripts.h"
#include "foundation/cancellation_error.h"
#include "foundation/log.h"
#include "foundation/worker_call.h"
#include "platform/page_reader.h"
#include "platform/workspace.h"

#include <QCoro/QCoroFuture>
#include <QPointer>

#include <exception>
#include <mutex>
#include <optional>

namespace kavro {

namespace {

using platform::ScriptDescriptor;
using platform::ScriptRunResult;

// Who won the race between a run and its time limit; decided once.
enum class RaceState { running, finished, timedOut };

WMError appleScriptReturnedError(const platform::ScriptErrorInfo& error) {
    return WMError(WMErrorCase::appleScriptReturnedError, error.description());
}

// What a page reader answered, as a script run would have: its failure is the
// script's failure.
ScriptDescriptor answered(const ScriptRunResult& result) {
    if (result.error.has_value())
        throw appleScriptReturnedError(*result.error);
    return result.descriptor;
}

QString textOf(const ScriptDescriptor& descriptor) {
    auto text = descriptor.stringValue();
    if (!text.has_value())
        throw WMError(WMErrorCase::invalidStringValue);
    return std::move(*text);
}

QUrl parsedURL(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid())
        throw WMError(WMErrorCase::unknownURL);
    return url;
}

// Only web pages, and the PDF viewer's local documents, are pages to
// summarise: anything else (about:, chrome:, data:, javascript:, a file shown
// in a browser) would hand the downloader an address it must not fetch.
QUrl acceptedPage(URLSource source, const QUrl& url) {
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        if (url.host().isEmpty())
            throw WMError(WMErrorCase::unknownURL, QStringLiteral("address without host"));
        return url;
    }
    if (source == URLSource::preview && scheme == QLatin1String("file")) {
        const bool local = url.host().isEmpty() || url.host() == QLatin1String("localhost");
        if (!local || !url.path().endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
            throw WMError(WMErrorCase::unknownURL, QStringLiteral("not a local PDF file"));
        return url;
    }
    KLOG(ContextTexts::kWorkspaceDetailLevel, ContextTexts::rejectedURLScheme,
         scheme.isEmpty() ? QStringLiteral("none") : scheme);
    throw WMError(WMErrorCase::unknownURL, QStringLiteral("unsupported scheme: %1").arg(scheme));
}

} // namespace

class WorkspaceMonitor::Sources final {
public:
    explicit Sources(Environment& environment)
        : m_workspace(environment.workspace)
        , m_scripting(environment.scripting)
        , m_navigator(environment.accessibility)
        , m_observer(environment.workspace)
        , m_pageReaders(std::move(environment.pageReaders)) {}

    [[nodiscard]] QString currentAppBundle() const {
        const std::lock_guard lock(m_mutex);
        return m_currentAppBundle;
    }
    void setCurrentAppBundle(QString bundleIdentifier) {
        const std::lock_guard lock(m_mutex);
        m_currentAppBundle = std::move(bundleIdentifier);
    }

    // On the run thread.
    [[nodiscard]] URLSource frontmostSource() const;
    [[nodiscard]] bool isPrivateWindow() const;
    [[nodiscard]] QUrl currentURL() const;

private:
    [[nodiscard]] QUrl urlFromScript(URLSource source) const;
    [[nodiscard]] QUrl firefoxURL() const;
    [[nodiscard]] bool isPrivateFirefoxWindow() const;
    [[nodiscard]] Element firefoxWindow() const;
    [[nodiscard]] ScriptDescriptor runScript(const QString& source) const;
    [[nodiscard]] const platform::PageReader* readerFor(URLSource source) const;
    [[nodiscard]] platform::RunningApplication runningApplication(URLSource source) const;

    platform::Workspace& m_workspace;
    platform::ScriptingService& m_scripting;
    AccessibilityNavigator m_navigator;
    AppObserver m_observer;
    std::vector<std::shared_ptr<const platform::PageReader>> m_pageReaders;

    mutable std::mutex m_mutex;
    QString m_currentAppBundle;
};

WorkspaceMonitor::WorkspaceMonitor(Environment environment, QObject* parent)
    : QObject(parent)
    , m_workspace(environment.workspace)
    , m_sources(std::make_shared<Sources>(environment))
    , m_timeoutTimer(environment.timeoutTimer ? std::move(environment.timeoutTimer)
                                              : std::make_unique<QtIntervalTimer>()) {
    m_runQueue.setObjectName(QStringLiteral("workspace-monitor-queue"));
    m_runQueue.setMaxThreadCount(1);

    KLOG(ContextTexts::kWorkspaceDetailLevel, ContextTexts::initializingWorkspaceMonitor);
    // Listening first: an activation announced while the front is read is not missed.
    // An activation that names its application is taken at its word: the
    // front may be unknown again by the time it is heard (a desktop whose
    // window manager announces another window meanwhile), and what was
    // stored then would stay until the next activation.
    connect(&m_workspace, &platform::Workspace::applicationActivated, this,
            [this](const platform::OptionalApplication& application) {
                if (application.has_value())
                    setCurrentAppBundle(application->bundleIdentifier.value_or(QString()));
                else
                    updateContext();
            });
    updateContext();
    KLOG(ContextTexts::kWorkspaceCompletionLevel, ContextTexts::finishedInitializingWorkspace);
}

WorkspaceMonitor::~WorkspaceMonitor() {
    m_timeoutTimer->stop();
    m_runQueue.waitForDone();
}

QString WorkspaceMonitor::currentAppBundle() const {
    return m_sources->currentAppBundle();
}

bool WorkspaceMonitor::runningScript() const {
    return m_runningScript.load();
}

void WorkspaceMonitor::updateContext() {
    const auto front = m_workspace.frontmostApplication();
    setCurrentAppBundle(front.has_value() ? front->bundleIdentifier.value_or(QString()) : QString());
}

void WorkspaceMonitor::setCurrentAppBundle(QString bundleIdentifier) {
    m_sources->setCurrentAppBundle(std::move(bundleIdentifier));
}

QCoro::Task<bool> WorkspaceMonitor::isValidSource() {
    return timedRun<bool>(
        [sources = std::shared_ptr<const Sources>(m_sources)] { return !sources->isPrivateWindow(); },
        {ContextTexts::runningAppleScript, ContextTexts::appleScriptTimedOut, [](const bool&) {
             KLOG(ContextTexts::kWorkspaceDetailLevel, ContextTexts::doneRunningAppleScript);
         }});
}

QCoro::Task<QUrl> WorkspaceMonitor::updateCurrentURLWrapper() {
    return timedRun<QUrl>(
        [sources = std::shared_ptr<const Sources>(m_sources)] { return sources->currentURL(); },
        {ContextTexts::retrievingURL, ContextTexts::retrievingURLTimedOut, [](const QUrl& url) {
             KLOG(ContextTexts::kWorkspaceCompletionLevel, ContextTexts::doneRetrievingURL, url);
         }});
}

QCoro::Task<QUrl> WorkspaceMonitor::currentURLUnlessPrivate() {
    return timedRun<QUrl>(
        [sources = std::shared_ptr<const Sources>(m_sources)] {
            if (sources->isPrivateWindow())
                return QUrl();
            QUrl url = sources->currentURL();
            return sources->isPrivateWindow() ? QUrl() : url;
        },
        {ContextTexts::retrievingURL, ContextTexts::retrievingURLTimedOut, [](const QUrl& url) {
             if (url.isEmpty())
                 KLOG(ContextTexts::kWorkspaceCompletionLevel, ContextTexts::privateWindowNotRead);
             else
                 KLOG(ContextTexts::kWorkspaceCompletionLevel, ContextTexts::doneRetrievingURL, url);
         }});
}

template <typename T>
QCoro::Task<T> WorkspaceMonitor::timedRun(std::function<T()> work, RunLog<T> log) {
    if (m_runningScript.load())
        throw WMError(WMErrorCase::alreadyRunning);
    (void)m_sources->frontmostSource();
    // The test above only spares a needless lookup; this one decides, so two
    // callers that start together never both run.
    if (m_runningScript.exchange(true))
        throw WMError(WMErrorCase::alreadyRunning);
    KLOG(ContextTexts::kWorkspaceDetailLevel, log.start);

    auto race = std::make_shared<std::atomic<RaceState>>(RaceState::running);
    m_timeoutTimer->start(kScriptTimeout, [timer = m_timeoutTimer.get(), race, timeoutLine = log.timeout] {
        timer->stop();
        auto expected = RaceState::running;
        if (race->compare_exchange_strong(expected, RaceState::timedOut))
            KLOG(ContextTexts::kWorkspaceTimeoutLevel, timeoutLine);
    });

    const QPointer<WorkspaceMonitor> self(this);
    // A script cannot be interrupted: the run always goes to its end, and only
    // then is its result dropped when the time limit passed first. The future
    // is named rather than awaited in place: g++ 12 destroys the captures of a
    // lambda temporary inside a co_await expression twice.
    auto run = startOnWorker(&m_runQueue, [work = std::move(work), race]() -> T {
        std::optional<T> value;
        std::exception_ptr error;
        try {
            value.emplace(work());
        } catch (...) {
            error = std::current_exception();
        }
        auto expected = RaceState::running;
        const bool inTime = race->compare_exchange_strong(expected, RaceState::finished);
        if (error)
            std::rethrow_exception(error);
        if (!inTime)
            throw CancellationError();
        return std::move(*value);
    });
    Outcome<T> outcome = co_await run;
    if (self.isNull())
        throw CancellationError();

    m_timeoutTimer->stop();
    if (outcome.error) {
        m_runningScript.store(false);
        std::rethrow_exception(outcome.error);
    }
    log.success(*outcome.value);
    m_runningScript.store(false);
    co_return std::move(*outcome.value);
}

URLSource WorkspaceMonitor::Sources::frontmostSource() const {
    const QString bundle = currentAppBundle();
    if (const auto source = urlSource(bundle))
        return *source;
    throw WMError(WMErrorCase::unsupportedURLSource, bundle);
}

bool WorkspaceMonitor::Sources::isPrivateWindow() const {
    const URLSource source = frontmostSource();
    if (source == URLSource::preview)
        return false;
    if (const auto* reader = readerFor(source))
        return answered(reader->isPrivateWindow(runningApplication(source))).booleanValue();
    if (source == URLSource::firefox)
        return isPrivateFirefoxWindow();
    return runScript(*WorkspaceScripts::privateWindow(source)).booleanValue();
}

QUrl WorkspaceMonitor::Sources::currentURL() const {
    const URLSource source = frontmostSource();
    QUrl url;
    if (const auto* reader = readerFor(source))
        url = parsedURL(textOf(answered(reader->currentAddress(runningApplication(source)))));
    else if (source == URLSource::firefox)
        url = firefoxURL();
    else
        url = urlFromScript(source);
    return acceptedPage(source, url);
}

QUrl WorkspaceMonitor::Sources::urlFromScript(URLSource source) const {
    return parsedURL(textOf(runScript(*WorkspaceScripts::currentURL(source))));
}

QUrl WorkspaceMonitor::Sources::firefoxURL() const {
    const Element group = firstWithRole(firefoxWindow().children(), ElementRole::group);
    const Element toolbar = elementAt(allWithRole(group.children(), ElementRole::toolbar), 1);
    const Element comboBox = firstWithRole(toolbar.children(), ElementRole::comboBox);
    const Element field = elementAt(comboBox.children(), 0);
    return parsedURL(field.value(Attribute::ValueAttribute).stringValue());
}

// Firefox cannot be scripted; its window's title tells a private window.
bool WorkspaceMonitor::Sources::isPrivateFirefoxWindow() const {
    const QString title = firefoxWindow().value(Attribute::TitleAttribute).stringValue();
    return title.endsWith(kFirefoxPrivateTitleSuffix);
}

Element WorkspaceMonitor::Sources::firefoxWindow() const {
    const auto firefox = runningApplication(URLSource::firefox);
    const Element application = m_navigator.application(firefox.processIdentifier);
    return firstWithSubrole(application.children(), ElementSubrole::standardWindow);
}

ScriptDescriptor WorkspaceMonitor::Sources::runScript(const QString& source) const {
    const auto script = m_scripting.makeScript(source);
    if (!script)
        throw WMError(WMErrorCase::invalidAppleScript);
    return answered(script->run());
}

const platform::PageReader* WorkspaceMonitor::Sources::readerFor(URLSource source) const {
    const QString identifier = bundleIdentifier(source);
    for (const auto& reader : m_pageReaders) {
        if (reader->reads(identifier))
            return reader.get();
    }
    return nullptr;
}

// The running application of `source`. The list of running applications can
// lag behind an activation for a moment; the frontmost application then
// stands in, since that is where the source was seen.
platform::RunningApplication WorkspaceMonitor::Sources::runningApplication(URLSource source) const {
    const QString identifier = bundleIdentifier(source);
    for (auto& application : m_observer.runningApplications()) {
        if (application.bundleIdentifier == identifier)
            return std::move(application);
    }
    if (auto front = m_workspace.frontmostApplication();
        front.has_value() && front->bundleIdentifier == identifier)
        return std::move(*front);
    throw WMError(WMErrorCase::unsupportedURLSource, identifier);
}

} // namespace kavro
