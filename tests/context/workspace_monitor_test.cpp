#include "context/context_texts.h"
#include "context/element.h"
#include "context/element_search.h"
#include "context/workspace_monitor.h"
#include "context/workspace_scripts.h"
#include "foundation/cancellation_error.h"
#include "foundation/log.h"
#include "platform/fake/fake_accessibility.h"
#include "platform/fake/fake_page_reader.h"
#include "platform/fake/fake_scripting_service.h"
#include "platform/fake/fake_workspace.h"
#include "script_answers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

using namespace kavro;
using namespace kavro::platform;
using namespace kavro::platform::script_answers;
using namespace std::chrono_literals;
using NodeId = FakeAccessibility::NodeId;

namespace {

// Holds the runs given its answers until opened; opens when destroyed, so a
// failing test never leaves a run blocked.
class Gate {
public:
    Gate()
        : m_promise(std::make_shared<std::promise<void>>())
        , m_future(m_promise->get_future().share()) {}
    ~Gate() { open(); }
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

    void open() {
        if (!m_opened.exchange(true))
            m_promise->set_value();
    }
    [[nodiscard]] std::function<ScriptRunResult()> holding(ScriptRunResult result) const {
        return [future = m_future, result = std::move(result)] {
            future.wait();
            return result;
        };
    }

private:
    std::shared_ptr<std::promise<void>> m_promise;
    std::shared_future<void> m_future;
    std::atomic<bool> m_opened{false};
};

template <typename E, typename T>
E awaitFailure(QCoro::Task<T> task) {
    try {
        (void)test::await(std::move(task));
    } catch (const E& error) {
        return error;
    } catch (const std::exception& other) {
        ADD_FAILURE() << "failed otherwise: " << other.what();
        throw;
    }
    ADD_FAILURE() << "did not fail";
    throw std::logic_error("no failure");
}

template <typename T>
QCoro::Task<void> discardResult(QCoro::Task<T> task) {
    (void)co_await std::move(task);
}

RunningApplication application(URLSource source, ProcessIdentifier pid) {
    return {pid, QString(bundleIdentifier(source)), QString("App %1").arg(pid)};
}

const RunningApplication kEditor{7, QString("org.example.editor"), QString("Editor")};
const std::vector<URLSource> kScriptedBrowsers{URLSource::safari, URLSource::chrome, URLSource::arc,
                                               URLSource::brave,  URLSource::edge,   URLSource::opera,
                                               URLSource::vivaldi};

class WorkspaceMonitorTest : public ::testing::Test {
protected:
    void makeMonitor(std::vector<std::shared_ptr<const PageReader>> readers = {}) {
        auto timeout = std::make_unique<ManualIntervalTimer>();
        timer = timeout.get();
        monitor = std::make_unique<WorkspaceMonitor>(WorkspaceMonitor::Environment{
            .workspace = workspace,
            .accessibility = accessibility,
            .scripting = scripting,
            .pageReaders = std::move(readers),
            .timeoutTimer = std::move(timeout),
        });
    }

    QUrl currentURL() { return test::await(monitor->updateCurrentURLWrapper()); }
    bool isValidSource() { return test::await(monitor->isValidSource()); }
    WMError urlFailure() { return awaitFailure<WMError>(monitor->updateCurrentURLWrapper()); }
    WMError sourceFailure() { return awaitFailure<WMError>(monitor->isValidSource()); }

    // A Firefox window laid out as Firefox lays it out: the address field is
    // the first child of the combo box in the second toolbar of the window's
    // group. The first toolbar holds a combo box too, with another address.
    struct FirefoxTree {
        ProcessIdentifier pid;
        NodeId application, window, group, firstToolbar, secondToolbar, comboBox, field;
    };
    FirefoxTree addFirefoxTree(ProcessIdentifier pid, const QString& address,
                               const QString& title = "Example Domain — Mozilla Firefox") {
        FirefoxTree tree{};
        tree.pid = pid;
        tree.application = accessibility.addApplication(pid);
        accessibility.addElement(tree.application, {{"AXRole", QString("AXMenuBar")}});
        accessibility.addElement(tree.application,
                                 {{"AXRole", QString("AXWindow")}, {"AXSubrole", QString("AXDialog")}});
        tree.window = accessibility.addElement(tree.application, {{"AXRole", QString("AXWindow")},
                                                                  {"AXSubrole", QString("AXStandardWindow")},
                                                                  {"AXTitle", title}});
        accessibility.addElement(tree.window, {{"AXRole", QString("AXButton")}});
        tree.group = accessibility.addElement(tree.window, {{"AXRole", QString("AXGroup")}});
        tree.firstToolbar = accessibility.addElement(tree.group, {{"AXRole", QString("AXToolbar")}});
        const NodeId tabsCombo =
            accessibility.addElement(tree.firstToolbar, {{"AXRole", QString("AXComboBox")}});
        accessibility.addElement(tabsCombo, {{"AXValue", QString("https://wrong.example/")}});
        accessibility.addElement(tree.group, {{"AXRole", QString("AXGroup")}});
        tree.secondToolbar = accessibility.addElement(tree.group, {{"AXRole", QString("AXToolbar")}});
        accessibility.addElement(tree.secondToolbar, {{"AXRole", QString("AXButton")}});
        tree.comboBox = accessibility.addElement(tree.secondToolbar, {{"AXRole", QString("AXComboBox")}});
        tree.field = accessibility.addElement(tree.comboBox,
                                              {{"AXRole", QString("AXTextField")}, {"AXValue", address}});
        return tree;
    }

    LogCapture log;
    FakeWorkspace workspace;
    FakeAccessibility accessibility;
    FakeScriptingService scripting;
    ManualIntervalTimer* timer = nullptr;
    std::unique_ptr<WorkspaceMonitor> monitor;
};

TEST_F(WorkspaceMonitorTest, FollowsTheFrontmostApplication) {
    workspace.activate(application(URLSource::chrome, 10));
    makeMonitor();
    EXPECT_EQ(log.messages(), (QStringList{ContextTexts::initializingWorkspaceMonitor,
                                           ContextTexts::finishedInitializingWorkspace}));
    EXPECT_TRUE(log.contains(ContextTexts::initializingWorkspaceMonitor, 5));
    EXPECT_TRUE(log.contains(ContextTexts::finishedInitializingWorkspace, 4));
    EXPECT_EQ(monitor->currentAppBundle(), "com.google.Chrome") << "the application in front at creation";

    workspace.activate(kEditor);
    EXPECT_EQ(monitor->currentAppBundle(), "org.example.editor");
    workspace.activate({9, std::nullopt, QString("Tool")});
    EXPECT_EQ(monitor->currentAppBundle(), "") << "an application without identifier";
    workspace.setFrontmostApplication(application(URLSource::safari, 11));
    EXPECT_EQ(monitor->currentAppBundle(), "") << "only activations are followed";
    workspace.activate(application(URLSource::safari, 11));
    EXPECT_EQ(monitor->currentAppBundle(), "com.apple.Safari");

    // Heard while the front is unknown again (another window announced
    // since): the activated application is the one in front.
    workspace.announceFrontApplication(12);
    emit workspace.applicationActivated(application(URLSource::firefox, 12));
    EXPECT_EQ(monitor->currentAppBundle(), "org.mozilla.firefox");
    // One that does not say which application: the front, whatever it is.
    emit workspace.applicationActivated(std::nullopt);
    EXPECT_EQ(monitor->currentAppBundle(), "");
}

TEST_F(WorkspaceMonitorTest, ScriptedSourcesAnswerTheirAddress) {
    makeMonitor();
    std::vector<std::pair<URLSource, QString>> rows;
    for (const auto source : kScriptedBrowsers)
        rows.emplace_back(source, QString("https://example.org/%1?q=1").arg(bundleIdentifier(source)));
    rows.emplace_back(URLSource::preview, "file:///Users/me/Documents/paper.pdf");

    ProcessIdentifier pid = 100;
    for (const auto& [source, address] : rows) {
        SCOPED_TRACE(address.toStdString());
        const QString script = *WorkspaceScripts::currentURL(source);
        scripting.answer(script, text(address));
        workspace.activate(application(source, ++pid));
        scripting.clearRecords();
        log.clear();

        EXPECT_EQ(currentURL(), QUrl(address));
        EXPECT_EQ(scripting.runs(), QStringList{script});
        EXPECT_EQ(log.messages(), (QStringList{ContextTexts::retrievingURL,
                                               QString(ContextTexts::doneRetrievingURL) + " " + address}));
        EXPECT_TRUE(log.contains(ContextTexts::retrievingURL, 5));
        EXPECT_EQ(log.countStartingWith(ContextTexts::doneRetrievingURL, 4), 1);
        EXPECT_FALSE(monitor->runningScript());
        EXPECT_FALSE(timer->isActive()) << "a run within the time limit stops the timer";
    }
}

TEST_F(WorkspaceMonitorTest, ScriptedBrowsersTellPrivateWindows) {
    makeMonitor();
    struct Row {
        ScriptRunResult answer;
        bool validSource;
    };
    const std::vector<Row> rows{
        {boolean(true), false},
        {boolean(false), true},
        // A browser without windows answers nothing: not private.
        {ScriptRunResult::success(ScriptDescriptor()), true},
    };
    ProcessIdentifier pid = 100;
    for (const auto source : kScriptedBrowsers) {
        workspace.activate(application(source, ++pid));
        const QString script = *WorkspaceScripts::privateWindow(source);
        for (const auto& row : rows) {
            SCOPED_TRACE(script.toStdString());
            scripting.answer(script, row.answer);
            scripting.clearRecords();
            log.clear();
            EXPECT_EQ(isValidSource(), row.validSource);
            EXPECT_EQ(scripting.runs(), QStringList{script});
            EXPECT_EQ(log.messages(),
                      (QStringList{ContextTexts::runningAppleScript, ContextTexts::doneRunningAppleScript}));
            EXPECT_EQ(log.count(ContextTexts::doneRunningAppleScript, 5), 1);
        }
    }
}

TEST_F(WorkspaceMonitorTest, ThePdfViewerIsNeverPrivate) {
    workspace.activate(application(URLSource::preview, 20));
    makeMonitor();
    log.clear();
    EXPECT_TRUE(isValidSource());
    EXPECT_TRUE(scripting.madeScripts().isEmpty());
    EXPECT_EQ(log.messages(),
              (QStringList{ContextTexts::runningAppleScript, ContextTexts::doneRunningAppleScript}));
}

TEST_F(WorkspaceMonitorTest, FailedScriptsFailTheRun) {
    workspace.activate(application(URLSource::chrome, 10));
    makeMonitor();
    const QString urlScript = *WorkspaceScripts::currentURL(URLSource::chrome);
    const QString privateScript = *WorkspaceScripts::privateWindow(URLSource::chrome);
    const ScriptErrorInfo refused{-1743, "Not authorized to send Apple events to Chrome."};

    struct Row {
        const char* name;
        bool urlOperation;
        std::function<void()> arrange;
        WMErrorCase expected;
        QString detail;
    };
    const std::vector<Row> rows{
        {"address script refused", true, [&] { scripting.refuse(urlScript); },
         WMErrorCase::invalidAppleScript, ""},
        {"address script error", true,
         [&] { scripting.answer(urlScript, ScriptRunResult::failure(refused)); },
         WMErrorCase::appleScriptReturnedError, refused.description()},
        {"address without text", true, [&] { scripting.answer(urlScript, boolean(true)); },
         WMErrorCase::invalidStringValue, ""},
        {"text that is no address", true, [&] { scripting.answer(urlScript, text("not an address")); },
         WMErrorCase::unknownURL, ""},
        {"empty text", true, [&] { scripting.answer(urlScript, text("")); }, WMErrorCase::unknownURL, ""},
        {"private test refused", false, [&] { scripting.refuse(privateScript); },
         WMErrorCase::invalidAppleScript, ""},
        {"private test error", false,
         [&] { scripting.answer(privateScript, ScriptRunResult::failure(refused)); },
         WMErrorCase::appleScriptReturnedError, refused.description()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.arrange();
        log.clear();
        const WMError error = row.urlOperation ? urlFailure() : sourceFailure();
        EXPECT_EQ(error.errorCase(), row.expected);
        EXPECT_EQ(error.errorPrefix(), 130);
        EXPECT_EQ(error.detail(), row.detail);
        EXPECT_FALSE(monitor->runningScript());
        EXPECT_EQ(log.messages().size(), 1)
            << "only the start line: " << log.messages().join("|").toStdString();
    }
}

TEST_F(WorkspaceMonitorTest, AnApplicationThatIsNoSourceIsRefusedBeforeAnyRun) {
    makeMonitor();
    for (const auto& front :
         {std::optional<RunningApplication>(kEditor), std::optional<RunningApplication>()}) {
        workspace.setFrontmostApplication(front);
        monitor->updateContext();
        const QString identifier = front.has_value() ? *front->bundleIdentifier : QString();
        log.clear();
        for (const auto& error : {urlFailure(), sourceFailure()}) {
            EXPECT_EQ(error.errorCase(), WMErrorCase::unsupportedURLSource);
            EXPECT_EQ(error.detail(), identifier);
        }
        EXPECT_TRUE(log.records().empty());
        EXPECT_FALSE(monitor->runningScript());
        EXPECT_TRUE(scripting.madeScripts().isEmpty());
    }
}

TEST_F(WorkspaceMonitorTest, OneRunAtATimeForAllCallers) {
    workspace.activate(application(URLSource::chrome, 10));
    makeMonitor();
    const QString urlScript = *WorkspaceScripts::currentURL(URLSource::chrome);
    Gate gate;
    scripting.answer(urlScript, gate.holding(text("https://example.org/slow")));

    auto first = monitor->updateCurrentURLWrapper();
    test::waitUntil([&] { return scripting.runs().size() == 1; });
    EXPECT_TRUE(monitor->runningScript());
    EXPECT_EQ(urlFailure().errorCase(), WMErrorCase::alreadyRunning);
    EXPECT_EQ(sourceFailure().errorCase(), WMErrorCase::alreadyRunning);
    workspace.activate(kEditor);
    EXPECT_EQ(urlFailure().errorCase(), WMErrorCase::alreadyRunning) << "tested before the source";
    EXPECT_EQ(scripting.runs().size(), 1) << "the refused calls ran nothing";

    gate.open();
    EXPECT_EQ(test::await(std::move(first)), QUrl("https://example.org/slow"));
    EXPECT_FALSE(monitor->runningScript());

    workspace.activate(application(URLSource::chrome, 10));
    scripting.answer(urlScript, text("https://example.org/next"));
    EXPECT_EQ(currentURL(), QUrl("https://example.org/next")) << "free again";
}

TEST_F(WorkspaceMonitorTest, RunsPastTheTimeLimitFailOnceTheyEnd) {
    workspace.activate(application(URLSource::vivaldi, 10));
    makeMonitor();
    const QString urlScript = *WorkspaceScripts::currentURL(URLSource::vivaldi);
    const QString privateScript = *WorkspaceScripts::privateWindow(URLSource::vivaldi);
    const ScriptErrorInfo scriptError{-600, "Application isn't running."};

    struct Row {
        const char* name;
        std::function<QCoro::Task<void>()> start;
        QString script;
        ScriptRunResult answer;
        QLatin1String timeoutLine;
        QLatin1String successLine;
        bool cancelled; // otherwise the script's own failure comes out
    };
    const std::vector<Row> rows{
        {"address", [&] { return discardResult(monitor->updateCurrentURLWrapper()); }, urlScript,
         text("https://example.org/late"), ContextTexts::retrievingURLTimedOut,
         ContextTexts::doneRetrievingURL, true},
        {"private test", [&] { return discardResult(monitor->isValidSource()); }, privateScript,
         boolean(false), ContextTexts::appleScriptTimedOut, ContextTexts::doneRunningAppleScript, true},
        {"address that fails late", [&] { return discardResult(monitor->updateCurrentURLWrapper()); },
         urlScript, ScriptRunResult::failure(scriptError), ContextTexts::retrievingURLTimedOut,
         ContextTexts::doneRetrievingURL, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Gate gate;
        scripting.answer(row.script, gate.holding(row.answer));
        scripting.clearRecords();
        log.clear();

        auto run = row.start();
        test::waitUntil([&] { return scripting.runs().size() == 1; });
        ASSERT_TRUE(timer->isActive());
        EXPECT_EQ(timer->interval(), 2000ms);
        EXPECT_FALSE(log.contains(row.timeoutLine));

        timer->fire();
        EXPECT_EQ(log.count(row.timeoutLine, 1), 1);
        EXPECT_TRUE(monitor->runningScript()) << "the script still runs";
        EXPECT_EQ(urlFailure().errorCase(), WMErrorCase::alreadyRunning);

        gate.open();
        if (row.cancelled) {
            (void)awaitFailure<CancellationError>(std::move(run));
        } else {
            const auto error = awaitFailure<WMError>(std::move(run));
            EXPECT_EQ(error.errorCase(), WMErrorCase::appleScriptReturnedError);
        }
        EXPECT_FALSE(monitor->runningScript());
        EXPECT_EQ(log.countStartingWith(row.successLine), 0);
        EXPECT_EQ(log.count(row.timeoutLine), 1);
    }
}

TEST_F(WorkspaceMonitorTest, ARunEndedByTheMonitorsDestructionIsCancelled) {
    workspace.activate(application(URLSource::chrome, 10));
    makeMonitor();
    Gate gate;
    scripting.answer(*WorkspaceScripts::currentURL(URLSource::chrome),
                     gate.holding(text("https://example.org/")));
    auto run = monitor->updateCurrentURLWrapper();
    test::waitUntil([&] { return scripting.runs().size() == 1; });
    gate.open();
    monitor.reset();
    (void)awaitFailure<CancellationError>(std::move(run));
}

TEST_F(WorkspaceMonitorTest, FirefoxAddressComesFromItsWindow) {
    workspace.activate(application(URLSource::firefox, 30));
    addFirefoxTree(30, "https://example.org/firefox");
    makeMonitor();
    log.clear();
    EXPECT_EQ(currentURL(), QUrl("https://example.org/firefox"));
    EXPECT_TRUE(scripting.madeScripts().isEmpty());
    EXPECT_EQ(log.messages(),
              (QStringList{ContextTexts::retrievingURL,
                           QString(ContextTexts::doneRetrievingURL) + " https://example.org/firefox"}));
}

TEST_F(WorkspaceMonitorTest, FirefoxWindowsWithoutTheAddressPathFail) {
    makeMonitor();
    struct Row {
        const char* name;
        std::function<void(const FirefoxTree&)> change;
        std::function<void(const Error&)> check;
    };
    const auto findError = [](FindErrorCase errorCase) {
        return [errorCase](const Error& error) {
            const auto* find = dynamic_cast<const FindError*>(&error);
            ASSERT_NE(find, nullptr) << error.what();
            EXPECT_EQ(find->errorCase(), errorCase);
        };
    };
    const std::vector<Row> rows{
        {"no standard window",
         [&](const FirefoxTree& t) {
             accessibility.setAttribute(t.window, "AXSubrole", QString("AXDialog"));
         },
         [&](const Error& error) {
             findError(FindErrorCase::noElementWithSubrole)(error);
             EXPECT_EQ(dynamic_cast<const FindError&>(error).subrole(), ElementSubrole::standardWindow);
         }},
        {"only one toolbar",
         [&](const FirefoxTree& t) { accessibility.setChildren(t.group, {t.firstToolbar}); },
         [&](const Error& error) {
             findError(FindErrorCase::outOfRange)(error);
             EXPECT_EQ(dynamic_cast<const FindError&>(error).index(), 1);
         }},
        {"second toolbar without combo box",
         [&](const FirefoxTree& t) { accessibility.setChildren(t.secondToolbar, {}); },
         [&](const Error& error) {
             findError(FindErrorCase::noElementWithRole)(error);
             EXPECT_EQ(dynamic_cast<const FindError&>(error).role(), ElementRole::comboBox);
         }},
        {"empty combo box", [&](const FirefoxTree& t) { accessibility.setChildren(t.comboBox, {}); },
         [&](const Error& error) {
             findError(FindErrorCase::outOfRange)(error);
             EXPECT_EQ(dynamic_cast<const FindError&>(error).index(), 0);
         }},
        {"unreadable address",
         [&](const FirefoxTree& t) {
             accessibility.failRead(t.field, "AXValue", AccessibilityResult::cannotComplete);
         },
         [](const Error& error) {
             const auto* element = dynamic_cast<const ElementError*>(&error);
             ASSERT_NE(element, nullptr) << error.what();
             EXPECT_EQ(element->errorCase(), ElementErrorCase::copyAttributeError);
             EXPECT_EQ(element->error(), AccessibilityResult::cannotComplete);
         }},
        {"Firefox quit", [&](const FirefoxTree& t) { accessibility.quitApplication(t.pid); },
         findError(FindErrorCase::noElementWithSubrole)},
    };
    ProcessIdentifier pid = 40;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        workspace.activate(application(URLSource::firefox, pid));
        const auto tree = addFirefoxTree(pid, "https://example.org/firefox");
        row.change(tree);
        try {
            (void)currentURL();
            ADD_FAILURE() << "an address was found";
        } catch (const Error& error) {
            row.check(error);
        }
        EXPECT_FALSE(monitor->runningScript());
        workspace.terminate(pid++);
    }
}

TEST_F(WorkspaceMonitorTest, FirefoxProcessIsLookedUpByItsIdentifier) {
    makeMonitor();
    addFirefoxTree(50, "https://example.org/lagging");
    // Activated before the list of running applications knows it.
    workspace.setFrontmostApplication(application(URLSource::firefox, 50));
    monitor->updateContext();
    EXPECT_EQ(currentURL(), QUrl("https://example.org/lagging"));

    workspace.activate(application(URLSource::firefox, 50));
    workspace.terminate(50);
    EXPECT_EQ(monitor->currentAppBundle(), "org.mozilla.firefox") << "no activation since";
    const auto error = urlFailure();
    EXPECT_EQ(error.errorCase(), WMErrorCase::unsupportedURLSource);
    EXPECT_EQ(error.detail(), "org.mozilla.firefox");
}

TEST_F(WorkspaceMonitorTest, FirefoxPrivateWindowsAreToldByTheirTitle) {
    makeMonitor();
    const std::vector<std::pair<QString, bool>> rows{
        {"Example Domain — Mozilla Firefox", true},
        {"Example Domain", true},
        {"Example Domain — Mozilla Firefox Private Browsing", false},
        {"Example Domain — Private Browsing", false},
        {"Mozilla Firefox Private Browsing", false},
    };
    ProcessIdentifier pid = 60;
    for (const auto& [title, valid] : rows) {
        SCOPED_TRACE(title.toStdString());
        workspace.activate(application(URLSource::firefox, pid));
        addFirefoxTree(pid, "https://example.org/", title);
        EXPECT_EQ(isValidSource(), valid);
        workspace.terminate(pid++);
    }
    EXPECT_TRUE(scripting.madeScripts().isEmpty()) << "Firefox is never scripted";

    // A window whose title cannot be read is not taken for an ordinary one.
    workspace.activate(application(URLSource::firefox, pid));
    const auto tree = addFirefoxTree(pid, "https://example.org/");
    accessibility.failRead(tree.window, "AXTitle", AccessibilityResult::cannotComplete);
    EXPECT_THROW((void)isValidSource(), ElementError);
}

TEST_F(WorkspaceMonitorTest, OnlyWebPagesAndThePdfViewersDocumentsAreAccepted) {
    makeMonitor();
    struct Row {
        URLSource source;
        QString address;
        bool accepted;
        QString loggedScheme; // the rejection line's scheme, when one is logged
    };
    const std::vector<Row> rows{
        {URLSource::chrome, "https://example.org/a", true, {}},
        {URLSource::chrome, "http://example.org", true, {}},
        {URLSource::safari, "HTTPS://Example.org/b", true, {}},
        {URLSource::chrome, "ftp://example.org/file", false, "ftp"},
        {URLSource::chrome, "about:blank", false, "about"},
        {URLSource::chrome, "chrome://settings/", false, "chrome"},
        {URLSource::safari, "javascript:alert(1)", false, "javascript"},
        {URLSource::chrome, "data:text/html,hello", false, "data"},
        {URLSource::chrome, "file:///home/me/paper.pdf", false, "file"},
        {URLSource::chrome, "example.org/page", false, "none"},
        {URLSource::chrome, "http:///path", false, {}},
        {URLSource::preview, "file:///home/me/paper.pdf", true, {}},
        {URLSource::preview, "file:///home/me/Paper.PDF", true, {}},
        {URLSource::preview, "https://example.org/paper.pdf", true, {}},
        {URLSource::preview, "file:///home/me/notes.txt", false, {}},
        {URLSource::preview, "file://server/share/paper.pdf", false, {}},
        {URLSource::preview, "Error: Current document is not a PDF.", false, {}},
    };
    ProcessIdentifier pid = 100;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.address.toStdString());
        workspace.activate(application(row.source, ++pid));
        scripting.answer(*WorkspaceScripts::currentURL(row.source), text(row.address));
        log.clear();
        if (row.accepted) {
            EXPECT_EQ(currentURL(), QUrl(row.address));
            continue;
        }
        EXPECT_EQ(urlFailure().errorCase(), WMErrorCase::unknownURL);
        EXPECT_EQ(log.countStartingWith(ContextTexts::doneRetrievingURL), 0);
        if (row.loggedScheme.isEmpty()) {
            EXPECT_EQ(log.countStartingWith(ContextTexts::rejectedURLScheme), 0);
        } else {
            EXPECT_EQ(log.count(QString(ContextTexts::rejectedURLScheme) + " " + row.loggedScheme, 5), 1);
        }
    }

    // Firefox's field is held to the same rule.
    workspace.activate(application(URLSource::firefox, ++pid));
    addFirefoxTree(pid, "about:newtab");
    EXPECT_EQ(urlFailure().errorCase(), WMErrorCase::unknownURL);
}

// The address a summary is made from: never a private window's, also when
// the private window came to the front while the address was read.
TEST_F(WorkspaceMonitorTest, TheAddressForASummaryIsNeverAPrivateWindows) {
    auto chromium = std::make_shared<FakePageReader>(QStringList{"com.google.Chrome"});
    makeMonitor({chromium});
    workspace.activate(application(URLSource::chrome, 10));
    std::atomic<bool> inFrontPrivate{false};
    chromium->setPrivateWindow([&] { return boolean(inFrontPrivate.load()); });
    chromium->setCurrentAddress(text("https://example.org/read"));
    EXPECT_EQ(test::await(monitor->currentURLUnlessPrivate()), QUrl("https://example.org/read"));

    inFrontPrivate = true;
    const auto asked = chromium->reads().size();
    EXPECT_EQ(test::await(monitor->currentURLUnlessPrivate()), QUrl());
    EXPECT_EQ(chromium->reads().size(), asked + 1) << "no address read";
    EXPECT_TRUE(log.contains(ContextTexts::privateWindowNotRead));

    inFrontPrivate = false;
    chromium->setCurrentAddress([&] {
        inFrontPrivate = true;
        return text("https://example.org/private");
    });
    EXPECT_EQ(test::await(monitor->currentURLUnlessPrivate()), QUrl());
    EXPECT_FALSE(monitor->runningScript());

    // Scripts where no reader reads: the incognito test first.
    workspace.activate(application(URLSource::vivaldi, 20));
    scripting.answer(*WorkspaceScripts::privateWindow(URLSource::vivaldi), boolean(true));
    scripting.answer(*WorkspaceScripts::currentURL(URLSource::vivaldi), text("https://example.org/vivaldi"));
    scripting.clearRecords();
    EXPECT_EQ(test::await(monitor->currentURLUnlessPrivate()), QUrl());
    EXPECT_EQ(scripting.runs(), QStringList{*WorkspaceScripts::privateWindow(URLSource::vivaldi)});
}

TEST_F(WorkspaceMonitorTest, PageReadersStandInForScriptsAndTheElementTree) {
    auto chromium = std::make_shared<FakePageReader>(QStringList{"com.google.Chrome", "com.brave.Browser"});
    auto firefox = std::make_shared<FakePageReader>(QStringList{"org.mozilla.firefox"});
    auto pdfViewer = std::make_shared<FakePageReader>(QStringList{"com.apple.Preview"});
    makeMonitor({chromium, firefox, pdfViewer});

    workspace.activate(application(URLSource::chrome, 10));
    chromium->setCurrentAddress(text("https://example.org/read"));
    chromium->setPrivateWindow(boolean(false));
    log.clear();
    EXPECT_TRUE(isValidSource());
    EXPECT_EQ(currentURL(), QUrl("https://example.org/read"));
    EXPECT_EQ(log.messages(),
              (QStringList{ContextTexts::runningAppleScript, ContextTexts::doneRunningAppleScript,
                           ContextTexts::retrievingURL,
                           QString(ContextTexts::doneRetrievingURL) + " https://example.org/read"}))
        << "the same lines as with scripts";
    ASSERT_EQ(chromium->reads().size(), 2u);
    EXPECT_EQ(chromium->reads()[0].question, FakePageReader::Question::isPrivateWindow);
    EXPECT_EQ(chromium->reads()[1].application, application(URLSource::chrome, 10));

    chromium->setPrivateWindow(boolean(true));
    EXPECT_FALSE(isValidSource());

    // Failures take the script's roads.
    struct Row {
        ScriptRunResult answer;
        WMErrorCase expected;
        QString detail;
    };
    const std::vector<Row> rows{
        {ScriptRunResult::failure({3, "No address bar"}), WMErrorCase::appleScriptReturnedError,
         "No address bar (3)"},
        {boolean(true), WMErrorCase::invalidStringValue, ""},
        {text("javascript:alert(1)"), WMErrorCase::unknownURL, "unsupported scheme: javascript"},
    };
    for (const auto& row : rows) {
        chromium->setCurrentAddress(row.answer);
        const auto error = urlFailure();
        EXPECT_EQ(error.errorCase(), row.expected);
        EXPECT_EQ(error.detail(), row.detail);
    }

    // The time limit holds for readers as for scripts.
    {
        Gate gate;
        chromium->setCurrentAddress(gate.holding(text("https://example.org/late")));
        auto run = monitor->updateCurrentURLWrapper();
        test::waitUntil([&] { return chromium->reads().size() == 7; });
        timer->fire();
        gate.open();
        (void)awaitFailure<CancellationError>(std::move(run));
        EXPECT_TRUE(log.contains(ContextTexts::retrievingURLTimedOut, 1));
    }

    workspace.activate(application(URLSource::firefox, 30));
    firefox->setCurrentAddress(text("https://example.org/fx"));
    firefox->setPrivateWindow(boolean(true));
    EXPECT_EQ(currentURL(), QUrl("https://example.org/fx"));
    EXPECT_FALSE(isValidSource());
    EXPECT_TRUE(accessibility.requests().empty()) << "the reader replaces the element tree";

    workspace.activate(application(URLSource::preview, 40));
    pdfViewer->setCurrentAddress(text("file:///home/me/paper.pdf"));
    EXPECT_TRUE(isValidSource());
    EXPECT_EQ(currentURL(), QUrl("file:///home/me/paper.pdf"));
    ASSERT_EQ(pdfViewer->reads().size(), 1u) << "the PDF viewer is never asked about private windows";

    EXPECT_TRUE(scripting.madeScripts().isEmpty());
    workspace.activate(application(URLSource::safari, 50));
    scripting.answer(*WorkspaceScripts::currentURL(URLSource::safari), text("https://example.org/safari"));
    EXPECT_EQ(currentURL(), QUrl("https://example.org/safari")) << "scripts where no reader reads";
}

} // namespace
