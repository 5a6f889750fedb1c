#include "context/accessibility_client.h"
#include "context/accessibility_receiver.h"
#include "context/context_texts.h"
#include "foundation/clock.h"
#include "foundation/interval_timer.h"
#include "foundation/log.h"
#include "foundation/user_defaults.h"
#include "platform/fake/fake_accessibility.h"
#include "platform/fake/fake_page_reader.h"
#include "platform/fake/fake_workspace.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <future>
#include <mutex>

using namespace kavro;
using namespace kavro::platform;
using namespace std::chrono_literals;
using NodeId = FakeAccessibility::NodeId;
using RequestKind = FakeAccessibility::RequestKind;

namespace {

constexpr ProcessIdentifier kOwnPid = 4242;

class RecordingReceiver final : public AccessibilityReceiver {
public:
    void processScreenContent(QString text) override {
        const std::lock_guard lock(m_mutex);
        m_texts.append(std::move(text));
        m_onMainThread = m_onMainThread || QThread::currentThread() == QCoreApplication::instance()->thread();
    }
    [[nodiscard]] QStringList texts() const {
        const std::lock_guard lock(m_mutex);
        return m_texts;
    }
    [[nodiscard]] bool calledOnMainThread() const {
        const std::lock_guard lock(m_mutex);
        return m_onMainThread;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_texts;
    bool m_onMainThread = false;
};

class AccessibilityClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_settingsFolder.isValid());
        defaults = std::make_unique<UserDefaults>(m_settingsFolder.filePath("settings.json"));
        defaults->setHasGrantedAccessibility(true);
        workspace.launch(editor);
        workspace.setFrontmostApplication(editor);
        editorNode = fake.addApplication(editor.processIdentifier);
        makeClient();
    }

    // The client starts with nothing in front, so that its start-up
    // activation finds nothing to do; see startClient() for the other case.
    void makeClient(std::vector<std::shared_ptr<const PageReader>> pageReaders = {}) {
        const auto front = workspace.frontmostApplication();
        workspace.setFrontmostApplication(std::nullopt);
        startClient(std::move(pageReaders));
        QCoreApplication::processEvents();
        workspace.setFrontmostApplication(front);
    }

    // A client that finds whatever is in front when the event loop first runs.
    void startClient(std::vector<std::shared_ptr<const PageReader>> pageReaders = {}) {
        client.reset();
        auto scanTimer = std::make_unique<ManualIntervalTimer>();
        timer = scanTimer.get();
        auto deferredScanTimer = std::make_unique<ManualIntervalTimer>();
        deferredTimer = deferredScanTimer.get();
        auto pageProbeTimer = std::make_unique<ManualIntervalTimer>();
        probeTimer = pageProbeTimer.get();
        client = std::make_unique<AccessibilityClient>(AccessibilityClient::Environment{
            .accessibility = fake,
            .workspace = workspace,
            .defaults = *defaults,
            .clock = clock,
            .scanTimer = std::move(scanTimer),
            .deferredScanTimer = std::move(deferredScanTimer),
            .pageProbeTimer = std::move(pageProbeTimer),
            .ownApplication = {QString("com.kavro"), kOwnPid},
            .pageReaders = std::move(pageReaders),
        });
        client->setAccessibilityReceiver(&receiver);
    }

    // A window of `application` with children holding these texts (as AXValue).
    NodeId addWindow(NodeId application, const QStringList& values = {}) {
        const NodeId window = fake.addElement(application, {{"AXRole", QString("AXWindow")}});
        for (const auto& value : values)
            fake.addElement(window, {{"AXValue", value}});
        return window;
    }

    // A web document holding `page`, read in bulk (or, failing that, by its element).
    NodeId addDocument(NodeId parent, const QString& page) {
        const NodeId document =
            fake.addElement(parent, {{"AXRole", QString("AXWebArea")}, {"AXStringForRange", page}});
        fake.addElement(document, {{"AXValue", page}});
        return document;
    }
    // A browser's window showing `page`.
    NodeId addPageWindow(NodeId application, const QString& page) {
        const NodeId window = addWindow(application);
        addDocument(window, page);
        return window;
    }

    // Asks for a scan and waits until it (and anything it queued) is done.
    void scan() {
        client->updateContextEngine();
        finishScans();
    }
    void finishScans() { ASSERT_TRUE(client->waitForIdle(10s)); }
    // The next scan is past the throttle.
    void laterScan() {
        clock.advance(1001ms);
        scan();
    }
    // Lets an incomplete scan be read again until it counts (or nothing is
    // read again): the retries wait for the quiet second after each scan.
    void runRetries() {
        for (int retry = 0; retry <= AccessibilityClient::kMaxIncompleteRetries; ++retry) {
            QCoreApplication::processEvents(); // the retry is asked for on the main thread
            if (!deferredTimer->isActive())
                return;
            clock.advance(1001ms);
            deferredTimer->fire();
            finishScans();
        }
    }
    // How many scans got past the throttle: each turns the enhanced interface on.
    [[nodiscard]] int scansStarted() const {
        int count = 0;
        for (const auto& request : fake.requests())
            count += request.kind == RequestKind::write && request.name == "AXEnhancedUserInterface" ? 1 : 0;
        return count;
    }

    QTemporaryDir m_settingsFolder;
    std::unique_ptr<UserDefaults> defaults;
    FakeAccessibility fake;
    FakeWorkspace workspace;
    ManualClock clock;
    ManualIntervalTimer* timer = nullptr;
    ManualIntervalTimer* deferredTimer = nullptr;
    ManualIntervalTimer* probeTimer = nullptr;
    RecordingReceiver receiver;
    RunningApplication editor{101, QString("org.example.editor"), QString("Editor")};
    NodeId editorNode = -1;
    std::unique_ptr<AccessibilityClient> client;
};

TEST_F(AccessibilityClientTest, JoinsTheTextOfAWindowsChildrenBeforeTheirSubtrees) {
    const NodeId first = addWindow(editorNode);
    fake.addElement(first, {{"AXValue", QString("a")}});
    const NodeId group = fake.addElement(first, {{"AXRole", QString("AXGroup")}});
    fake.addElement(group, {{"AXValue", QString("b")}});
    fake.addElement(first, {{"AXTitle", QString("c")}});
    fake.addElement(editorNode, {{"AXRole", QString("AXMenuBar")}, {"AXTitle", QString("File")}});

    scan();
    EXPECT_EQ(receiver.texts(), (QStringList{"a c b"})) << "the menu bar is no window";
    EXPECT_FALSE(receiver.calledOnMainThread());
    EXPECT_EQ(fake.requestCount(first, RequestKind::read, "AXValue"), 0) << "a window's own text is not read";
}

TEST_F(AccessibilityClientTest, JoinsWordsWithSpacesAndBlocksWithLineBreaks) {
    // Chromium's title bar buttons, then two paragraphs (groups) of a page.
    const NodeId window = addWindow(editorNode);
    const NodeId bar = fake.addElement(window, {{"AXRole", QString("AXGroup")}});
    for (const char* button : {"Minimize", "Maximize", "Restore", "Close"})
        fake.addElement(bar, {{"AXRole", QString("AXButton")}, {"AXTitle", QString(button)}});
    const NodeId body = fake.addElement(window, {{"AXRole", QString("AXGroup")}});
    fake.addElement(body, {{"AXRole", QString("AXGroup")}, {"AXText", QString("Wind in Norway")}});
    fake.addElement(body, {{"AXRole", QString("AXGroup")}, {"AXText", QString("By Kari")}});
    fake.addElement(body, {{"AXRole", QString("AXLink")}, {"AXTitle", QString("More")}});
    fake.addElement(body, {{"AXRole", QString("AXStaticText")}, {"AXValue", QString("turbines.")}});
    fake.addElement(body, {{"AXRole", QString("AXStaticText")}, {"AXValue", QString(" Engineers")}});

    scan();
    EXPECT_EQ(
        receiver.texts(),
        (QStringList{"Minimize Maximize Restore Close\nWind in Norway\nBy Kari\nMore turbines. Engineers"}));
}

TEST_F(AccessibilityClientTest, ReadsOnlyTheElementsOnShow) {
    // Firefox keeps the previous tab's page and a preloaded new tab in the
    // tree: visible, but not showing.
    const NodeId window = addWindow(editorNode, {"Shown"});
    const NodeId background = fake.addElement(window, {{"AXRole", QString("AXGroup")}});
    fake.addElement(background, {{"AXValue", QString("Previous tab")}});
    fake.setHidden(background);
    const NodeId button =
        fake.addElement(window, {{"AXRole", QString("AXButton")}, {"AXTitle", QString("Hidden action")}});
    fake.setHidden(button);

    scan();
    EXPECT_EQ(receiver.texts(), (QStringList{"Shown"}));
    EXPECT_EQ(fake.requestCount(background, RequestKind::read, "AXVisibleChildren"), 0);
    EXPECT_EQ(fake.requestCount(button, RequestKind::read, "AXTitle"), 0);
}

TEST_F(AccessibilityClientTest, ReadsAWebDocumentInBulk) {
    // Chromium: each paragraph holds its text and a static child with the
    // same text; read element by element the page came out twice.
    const NodeId window = addWindow(editorNode, {"Back"});
    const NodeId document =
        fake.addElement(window, {{"AXRole", QString("AXWebArea")},
                                 {"AXTitle", QString("Wind farms")},
                                 {"AXStringForRange", QString("Wind farms\nRead more in the report.")}});
    const NodeId paragraph = fake.addElement(
        document, {{"AXRole", QString("AXStaticText")}, {"AXValue", QString("Read more in the report.")}});
    fake.addElement(paragraph,
                    {{"AXRole", QString("AXStaticText")}, {"AXValue", QString("Read more in the report.")}});

    scan();
    // The page leads its window.
    EXPECT_EQ(receiver.texts(), (QStringList{"Wind farms\nRead more in the report.\nBack"}));
    EXPECT_EQ(fake.requestCount(paragraph, RequestKind::read, "AXVisibleChildren"), 0) << "not walked";
    EXPECT_EQ(fake.requestCount(paragraph, RequestKind::read, "AXValue"), 0);

    // A platform that cannot read the document in bulk: element by element.
    fake.failRead(document, "AXStringForRange", AccessibilityResult::attributeUnsupported);
    laterScan();
    EXPECT_GT(fake.requestCount(paragraph, RequestKind::read, "AXValue"), 0);
    ASSERT_EQ(receiver.texts().size(), 2u);
    // The paragraph and its run count once.
    EXPECT_EQ(receiver.texts().back(), "Back\nWind farms\nRead more in the report.");
}

// Of a browser's window only its web documents are the page: its tab strip,
// address bar and buttons never reach the receiver, also where the document
// cannot be read in bulk, and a window with no document on show yet (a new
// one being built) gives nothing, not its controls. Other applications'
// windows are read whole.
TEST_F(AccessibilityClientTest, ABrowsersWindowGivesItsDocumentsAlone) {
    makeClient({std::make_shared<FakePageReader>(QStringList{"org.mozilla.firefox"})});
    struct Row {
        const char* name;
        const char* bundle;
        bool document; // on show
        bool bulk;     // read in bulk
        const char* page;
        bool controls; // given too
    };
    ProcessIdentifier pid = 700;
    for (const auto& row : {
             Row{"a browser's document", "org.mozilla.firefox", true, true, "Wind farms in Norway", false},
             Row{"read element by element", "org.mozilla.firefox", true, false, "Wind farms in Norway",
                 false},
             Row{"no document yet", "org.mozilla.firefox", false, false, "", false},
             Row{"an editor's document", "org.example.editor", true, true, "Wind farms in Norway", true},
         }) {
        SCOPED_TRACE(row.name);
        const RunningApplication application{++pid, QString::fromLatin1(row.bundle), QString("App")};
        const NodeId window = addWindow(fake.addApplication(pid));
        const NodeId tabs = fake.addElement(window, {{"AXRole", QString("AXToolbar")}});
        const NodeId tab = fake.addElement(
            tabs, {{"AXRole", QString("AXRadioButton")}, {"AXTitle", QString("Wind farms tab")}});
        const NodeId navigation = fake.addElement(window, {{"AXRole", QString("AXToolbar")}});
        fake.addElement(navigation, {{"AXRole", QString("AXTextField")},
                                     {"AXPlaceholderValue", QString("Search or enter address")}});
        const NodeId bookmark = fake.addElement(
            navigation, {{"AXRole", QString("AXButton")}, {"AXTitle", QString("Bookmark this page")}});
        const NodeId view = fake.addElement(window, {{"AXRole", QString("AXGroup")}});
        if (row.document) {
            const NodeId document = addDocument(view, QString::fromLatin1(row.page));
            if (!row.bulk)
                fake.failRead(document, "AXStringForRange", AccessibilityResult::attributeUnsupported);
        }
        const auto before = receiver.texts().size();
        clock.advance(3s);
        workspace.launch(application);
        workspace.activate(application);
        finishScans();
        runRetries();
        const QStringList texts = receiver.texts().mid(before);
        ASSERT_FALSE(texts.isEmpty());
        EXPECT_EQ(texts.back().left(qsizetype(qstrlen(row.page))), QLatin1String(row.page));
        for (const QString& text : texts) {
            for (const char* control : {"Wind farms tab", "Search or enter address", "Bookmark this page"})
                EXPECT_EQ(text.contains(QLatin1String(control)), row.controls && text == texts.back())
                    << control << " in " << text.toStdString();
        }
        if (!row.controls) {
            EXPECT_EQ(fake.requestCount(tab, RequestKind::read, "AXTitle"), 0) << "the controls are not read";
            EXPECT_EQ(fake.requestCount(bookmark, RequestKind::read, "AXTitle"), 0);
        }
    }
}

TEST_F(AccessibilityClientTest, TheTextEndsWhereTheClassifierStopsReading) {
    QString page;
    for (int i = 0; page.size() < 3 * AccessibilityClient::kMaxTextLength; ++i)
        page += QStringLiteral("Paragraph %1 of a long page about wind.\n").arg(i);
    const NodeId window = addWindow(editorNode);
    const NodeId document =
        fake.addElement(window, {{"AXRole", QString("AXWebArea")}, {"AXStringForRange", page}});
    fake.addElement(document, {{"AXValue", QString("Paragraph 0")}});
    const NodeId second = addWindow(editorNode, {"never read"});
    // Reading takes a varying time: the text must not depend on it.
    int requests = 0;
    fake.setRequestHook(
        [&](const FakeAccessibility::Request&) { clock.advance(std::chrono::milliseconds(++requests % 7)); });

    scan();
    laterScan();
    EXPECT_EQ(scansStarted(), 2);
    // A second scan that read anything else would have delivered it.
    ASSERT_EQ(receiver.texts().size(), 1u);
    EXPECT_EQ(receiver.texts().front(), page.left(AccessibilityClient::kMaxTextLength));
    EXPECT_EQ(fake.requestCount(second, RequestKind::read, "AXVisibleChildren"), 0)
        << "the walk stops at the cap";
}

TEST_F(AccessibilityClientTest, PrivateWindowsAreNotRead) {
    auto reader = std::make_shared<FakePageReader>(QStringList{"com.google.Chrome"});
    reader->setPrivateWindowNames({"Shop - Chromium (Incognito)"});
    makeClient({reader});
    const RunningApplication chromium{700, QString("com.google.Chrome"), QString("Chromium")};
    const NodeId application = fake.addApplication(700);
    const NodeId ordinary = addPageWindow(application, "Second tab");
    fake.setAttribute(ordinary, "AXTitle", QString("Second tab - Chromium"));
    fake.setAttribute(ordinary, "AXMain", Boolean{true});
    const NodeId incognito = addPageWindow(application, "Garden shop");
    fake.setAttribute(incognito, "AXTitle", QString("Shop - Chromium (Incognito)"));
    fake.setAttribute(incognito, "AXMain", Boolean{false});
    workspace.setFrontmostApplication(chromium);

    scan();
    EXPECT_EQ(receiver.texts(), (QStringList{"Second tab"}));
    EXPECT_EQ(fake.requestCount(incognito, RequestKind::read, "AXVisibleChildren"), 0);
}

// Only the window in front is on show: a long page in a window behind never
// takes the room of the text. The active window is in front (the last of
// two, while a new one is activated before the old one lets go), else the
// first.
TEST_F(AccessibilityClientTest, ReadsOnlyTheWindowInFront) {
    const QString longPage = QStringLiteral("Offshore wind report. ").repeated(300);
    const NodeId behind = addWindow(editorNode, {longPage});
    const NodeId front = addWindow(editorNode, {"Harbour notes"});
    struct Row {
        bool behindActive;
        bool frontActive;
        const char* text; // nullptr: the long page
    };
    for (const auto& row : {Row{false, true, "Harbour notes"}, Row{true, false, nullptr},
                            Row{true, true, "Harbour notes"}, Row{false, false, nullptr}}) {
        SCOPED_TRACE(::testing::Message() << row.behindActive << row.frontActive);
        fake.setAttribute(behind, "AXMain", Boolean{row.behindActive});
        fake.setAttribute(front, "AXMain", Boolean{row.frontActive});
        fake.clearRequests();
        // A switch between windows of one application changes nothing else: the timer sees it.
        clock.advance(5s);
        timer->fire();
        finishScans();
        ASSERT_FALSE(receiver.texts().isEmpty());
        EXPECT_EQ(receiver.texts().back(), row.text != nullptr
                                               ? QString::fromLatin1(row.text)
                                               : longPage.left(AccessibilityClient::kMaxTextLength));
        EXPECT_EQ(
            fake.requestCount(row.text != nullptr ? behind : front, RequestKind::read, "AXVisibleChildren"),
            0)
            << "the window behind is not walked";
    }
}

// Firefox names a new private window "Mozilla Firefox" for its first moments
// and says it is private only later; its controls say so at once (the
// private-browsing indicator among a toolbar's items). A window without
// controls yet cannot be told from a private one: nothing is read, and it is
// looked at again a second later. What the controls told is kept for the
// window's life, and an ordinary window is read as always.
TEST_F(AccessibilityClientTest, APrivateWindowIsToldByItsMarksBeforeItsName) {
    auto reader = std::make_shared<FakePageReader>(QStringList{"org.mozilla.firefox"});
    reader->setPrivateWindowMarks({{"reset-pbm-toolbar-button"}, {"private-browsing-indicator-icon"}});
    makeClient({reader});
    const RunningApplication firefox{700, QString("org.mozilla.firefox"), QString("Firefox")};
    const NodeId application = fake.addApplication(700);
    const auto addBrowserWindow = [&](const char* name, const char* page) {
        const NodeId window = addWindow(application);
        fake.setAttribute(window, "AXTitle", QString::fromLatin1(name));
        const NodeId document = fake.addElement(
            window, {{"AXRole", QString("AXWebArea")}, {"AXStringForRange", QString::fromLatin1(page)}});
        fake.addElement(document, {{"AXValue", QString::fromLatin1(page)}});
        return window;
    };
    const NodeId ordinary = addBrowserWindow("Wind farms — Mozilla Firefox", "Wind farms in Norway");
    const NodeId tabs = fake.addElement(ordinary, {{"AXRole", QString("AXToolbar")}});
    fake.addElement(tabs, {{"AXRole", QString("AXRadioButton")}, {"AXTitle", QString("Wind farms")}});
    fake.setAttribute(ordinary, "AXMain", Boolean{false});
    // Opening: no controls yet.
    const NodeId opening = addWindow(application);
    fake.setAttribute(opening, "AXTitle", QString("Mozilla Firefox"));
    fake.setAttribute(opening, "AXMain", Boolean{true});
    workspace.setFrontmostApplication(firefox);

    scan();
    EXPECT_EQ(receiver.texts(), (QStringList{QString()}));
    QCoreApplication::processEvents();
    ASSERT_TRUE(deferredTimer->isActive()) << "looked at again";

    // Its controls come, with the indicator, and its page.
    const NodeId strip = fake.addElement(opening, {{"AXRole", QString("AXToolbar")}});
    const NodeId tab =
        fake.addElement(strip, {{"AXRole", QString("AXRadioButton")}, {"AXTitle", QString("Shop")}});
    const NodeId indicator =
        fake.addElement(strip, {{"AXRole", QString("AXImage")},
                                {"AXDOMClassList", QString("private-browsing-indicator-icon")}});
    const NodeId page = fake.addElement(
        opening, {{"AXRole", QString("AXWebArea")}, {"AXStringForRange", QString("Garden shop basket")}});
    runRetries();
    for (int tick = 0; tick < 3; ++tick) {
        clock.advance(5s);
        client->updateContextEngine();
        finishScans();
    }
    EXPECT_EQ(receiver.texts(), (QStringList{QString()})) << "nothing of the private window";
    EXPECT_EQ(fake.requestCount(page, RequestKind::read, "AXStringForRange"), 0);
    EXPECT_EQ(fake.requestCount(tab, RequestKind::read, "AXTitle"), 0);
    EXPECT_EQ(fake.requestCount(indicator, RequestKind::read, "AXDOMClassList"), 1) << "told once";

    // The ordinary window in front again: read, and its controls looked at once.
    fake.setAttribute(opening, "AXMain", Boolean{false});
    fake.setAttribute(ordinary, "AXMain", Boolean{true});
    for (int tick = 0; tick < 2; ++tick) {
        clock.advance(5s);
        client->updateContextEngine();
        finishScans();
    }
    ASSERT_EQ(receiver.texts().size(), 2u);
    EXPECT_EQ(receiver.texts().back(), QStringLiteral("Wind farms in Norway")) << "its page, not its tabs";
    EXPECT_EQ(fake.requestCount(page, RequestKind::read, "AXStringForRange"), 0);
}

// A private window brought forward: the application stays in front, so no
// activation says so; the workspace's word that another window is in front
// is read at once, not at the next tick.
TEST_F(AccessibilityClientTest, AnotherWindowInFrontIsReadAtOnce) {
    auto reader = std::make_shared<FakePageReader>(QStringList{"com.google.Chrome"});
    reader->setPrivateWindowNames({"Shop - Chromium (Incognito)"});
    makeClient({reader});
    const RunningApplication chromium{700, QString("com.google.Chrome"), QString("Chromium")};
    const NodeId application = fake.addApplication(700);
    const NodeId ordinary = addPageWindow(application, "Wind farms in Norway");
    fake.setAttribute(ordinary, "AXTitle", QString("Wind farms - Chromium"));
    fake.setAttribute(ordinary, "AXMain", Boolean{true});
    const NodeId incognito = addPageWindow(application, "Garden shop");
    fake.setAttribute(incognito, "AXTitle", QString("Shop - Chromium (Incognito)"));
    fake.setAttribute(incognito, "AXMain", Boolean{false});
    workspace.setFrontmostApplication(chromium);
    scan();
    ASSERT_EQ(receiver.texts(), (QStringList{"Wind farms in Norway"}));

    fake.setAttribute(ordinary, "AXMain", Boolean{false});
    fake.setAttribute(incognito, "AXMain", Boolean{true});
    clock.advance(1500ms);
    workspace.changeFrontWindow();
    QCoreApplication::processEvents();
    finishScans();
    EXPECT_EQ(receiver.texts(), (QStringList{"Wind farms in Norway", ""}));
    EXPECT_EQ(fake.requestCount(incognito, RequestKind::read, "AXVisibleChildren"), 0);
}

// Ctrl+Shift+N in a busy browser: the scan that was reading the ordinary
// window when the incognito window came forward ends later. The receiver's
// text is cleared the moment the desktop says another window is in front,
// not when that scan or the next one ends, and what that scan read of the
// window behind is not given.
TEST_F(AccessibilityClientTest, AnotherWindowInFrontClearsTheTextAtOnce) {
    auto reader = std::make_shared<FakePageReader>(QStringList{"com.google.Chrome"});
    reader->setPrivateWindowNames({"Shop - Chromium (Incognito)"});
    makeClient({reader});
    const RunningApplication chromium{700, QString("com.google.Chrome"), QString("Chromium")};
    const NodeId application = fake.addApplication(700);
    const NodeId ordinary = addWindow(application);
    fake.setAttribute(ordinary, "AXTitle", QString("Wind farms - Chromium"));
    fake.setAttribute(ordinary, "AXMain", Boolean{true});
    const NodeId article = addDocument(ordinary, "Wind farms in Norway");
    const NodeId incognito = addPageWindow(application, "Garden shop");
    fake.setAttribute(incognito, "AXTitle", QString("Shop - Chromium (Incognito)"));
    fake.setAttribute(incognito, "AXMain", Boolean{false});
    workspace.setFrontmostApplication(chromium);
    scan();
    ASSERT_EQ(receiver.texts(), (QStringList{"Wind farms in Norway"}));

    // The next scan reads the ordinary window, and is held there.
    fake.setAttribute(article, "AXStringForRange", QString("Wind farms in Norway, updated"));
    std::promise<void> reading;
    std::promise<void> released;
    std::shared_future<void> release = released.get_future().share();
    bool held = false;
    fake.setRequestHook([&](const FakeAccessibility::Request& request) {
        if (request.node == article && request.name == "AXStringForRange" && !std::exchange(held, true)) {
            reading.set_value();
            release.wait();
        }
    });
    clock.advance(5s);
    client->updateContextEngine();
    // (A limit for a hang only.)
    ASSERT_EQ(reading.get_future().wait_for(60s), std::future_status::ready);

    fake.setAttribute(ordinary, "AXMain", Boolean{false});
    fake.setAttribute(incognito, "AXMain", Boolean{true});
    workspace.changeFrontWindow();
    EXPECT_EQ(receiver.texts(), (QStringList{"Wind farms in Norway", ""})) << "cleared at once";
    released.set_value();
    finishScans();
    runRetries();
    EXPECT_EQ(receiver.texts(), (QStringList{"Wind farms in Norway", ""}))
        << "nothing of the window behind: " << receiver.texts().join('|').toStdString();
}

// Another application's window put in front while a busy desktop has not yet
// said which application it is: the receiver's text is cleared at once (but
// for this application's own window, which leaves what is behind it to be
// acted on), nothing read of the window behind is given, and the
// application is read once the desktop names it.
TEST_F(AccessibilityClientTest, AnotherApplicationAnnouncedInFrontClearsTheTextAtOnce) {
    addWindow(editorNode, {"Meeting notes"});
    ProcessIdentifier browserPid = 700;
    for (const ProcessIdentifier announced : {editor.processIdentifier, kOwnPid}) {
        SCOPED_TRACE(announced);
        const RunningApplication browser{++browserPid, QString("com.google.Chrome"), QString("Chromium")};
        const NodeId browserWindow = addWindow(fake.addApplication(browserPid));
        const NodeId article = fake.addElement(browserWindow, {{"AXValue", QString("Wind farms in Norway")}});
        clock.advance(5s);
        workspace.activate(browser);
        finishScans();
        const qsizetype before = receiver.texts().size();
        ASSERT_EQ(receiver.texts().back(), QStringLiteral("Wind farms in Norway"));
        const auto since = [&] { return receiver.texts().mid(before); };

        // The next scan reads the browser's window, and is held there.
        fake.setAttribute(article, "AXValue", QString("Wind farms in Norway, updated"));
        std::promise<void> reading;
        std::promise<void> released;
        std::shared_future<void> release = released.get_future().share();
        bool held = false;
        fake.setRequestHook([&](const FakeAccessibility::Request& request) {
            if (request.node == article && request.name == "AXValue" && !std::exchange(held, true)) {
                reading.set_value();
                release.wait();
            }
        });
        clock.advance(5s);
        client->updateContextEngine();
        // (A limit for a hang only.)
        ASSERT_EQ(reading.get_future().wait_for(60s), std::future_status::ready);

        workspace.announceFrontApplication(announced);
        const QStringList atOnce = announced == kOwnPid ? QStringList{} : QStringList{""};
        EXPECT_EQ(since(), atOnce) << "cleared at once, unless this application's own window";
        released.set_value();
        finishScans();
        // Until the desktop names the application, none is read.
        clock.advance(5s);
        client->updateContextEngine();
        finishScans();
        runRetries();
        EXPECT_EQ(since(), atOnce) << "nothing of the window behind: " << since().join('|').toStdString();
        fake.setRequestHook({});
    }
    clock.advance(5s);
    workspace.activate(editor);
    finishScans();
    EXPECT_EQ(receiver.texts().back(), QStringLiteral("Meeting notes"));
}

// The window manager has put another window in front, but the browser's tree
// has not followed yet (it does a moment later, a second or more while a
// busy browser builds a new window): it still says the window behind is the
// active one (Chromium), or the window behind has let go and the new one is
// not active yet (Firefox). Nothing of the windows behind is read meanwhile,
// neither the one read last nor another taken at a guess, and the new window
// is read once the tree shows it active.
TEST_F(AccessibilityClientTest, TheWindowBehindIsNotReadWhileTheTreeLags) {
    struct Row {
        const char* name;
        bool behindStillActive; // else no window is active for a while
        bool newWindowInTree;   // at the change, not active yet
        bool olderWindowFirst;  // a window opened before, first in the tree
    };
    ProcessIdentifier pid = 700;
    for (const auto& row : {Row{"the window behind still active", true, false, false},
                            Row{"the window behind still active, the new one in the tree", true, true, false},
                            Row{"no window active, the new one in the tree", false, true, false},
                            Row{"no window active, an older window first", false, true, true}}) {
        SCOPED_TRACE(row.name);
        workspace.setFrontmostApplication(editor);
        makeClient({std::make_shared<FakePageReader>(QStringList{"com.google.Chrome"})});
        const qsizetype before = receiver.texts().size();
        const auto texts = [&] { return receiver.texts().mid(before); };
        const RunningApplication chromium{++pid, QString("com.google.Chrome"), QString("Chromium")};
        const NodeId application = fake.addApplication(pid);
        std::optional<NodeId> older;
        if (row.olderWindowFirst) {
            older = addPageWindow(application, "Harbour webcams");
            fake.setAttribute(*older, "AXTitle", QString("Webcams - Chromium"));
            fake.setAttribute(*older, "AXMain", Boolean{false});
        }
        const NodeId behind = addPageWindow(application, "Wind farms in Norway");
        fake.setAttribute(behind, "AXTitle", QString("Wind farms - Chromium"));
        fake.setAttribute(behind, "AXMain", Boolean{true});
        workspace.setFrontmostApplication(chromium);
        scan();
        ASSERT_EQ(texts(), (QStringList{"Wind farms in Norway"}));
        const auto windowsBehindWalked = [&] {
            return fake.requestCount(behind, RequestKind::read, "AXVisibleChildren") +
                   (older.has_value() ? fake.requestCount(*older, RequestKind::read, "AXVisibleChildren")
                                      : 0);
        };

        // Ctrl+N: the desktop says so; the tree has not followed.
        const auto addNewWindow = [&] {
            const NodeId added = addPageWindow(application, "Tide tables for Bergen");
            fake.setAttribute(added, "AXTitle", QString("Tide tables - Chromium"));
            fake.setAttribute(added, "AXMain", Boolean{false});
            return added;
        };
        std::optional<NodeId> added;
        if (row.newWindowInTree)
            added = addNewWindow();
        fake.setAttribute(behind, "AXMain", Boolean{row.behindStillActive});
        fake.clearRequests();
        clock.advance(1500ms);
        workspace.changeFrontWindow();
        QCoreApplication::processEvents();
        finishScans();
        EXPECT_EQ(texts(), (QStringList{"Wind farms in Norway", ""}));
        EXPECT_EQ(windowsBehindWalked(), 0) << "the windows behind are not walked";
        QCoreApplication::processEvents();
        ASSERT_TRUE(deferredTimer->isActive()) << "looked at again";

        if (!added.has_value())
            added = addNewWindow();
        fake.setAttribute(*added, "AXMain", Boolean{true});
        fake.setAttribute(behind, "AXMain", Boolean{false});
        runRetries();
        EXPECT_EQ(texts(), (QStringList{"Wind farms in Norway", "", "Tide tables for Bergen"}));
        EXPECT_EQ(windowsBehindWalked(), 0);
    }
}

// Firefox's tree follows the window manager a second or more late under
// load. The new window is looked at again soon, not a scan a second later
// (its page came two seconds late that way), and a tree that never follows
// costs a bounded number of looks, none of them a walk.
TEST_F(AccessibilityClientTest, ATreeLaggingTheWindowManagerIsLookedAtSoonAndBoundedly) {
    ProcessIdentifier pid = 800;
    for (const bool behindStillActive : {true, false}) {
        SCOPED_TRACE(behindStillActive ? "the window behind still active" : "no window active");
        workspace.setFrontmostApplication(editor);
        makeClient({std::make_shared<FakePageReader>(QStringList{"org.mozilla.firefox"})});
        const qsizetype before = receiver.texts().size();
        const auto texts = [&] { return receiver.texts().mid(before); };
        const RunningApplication firefox{++pid, QString("org.mozilla.firefox"), QString("Firefox")};
        const NodeId application = fake.addApplication(pid);
        const NodeId behind = addPageWindow(application, "Wind farms in Norway");
        fake.setAttribute(behind, "AXTitle", QString("Wind farms - Mozilla Firefox"));
        fake.setAttribute(behind, "AXMain", Boolean{true});
        workspace.setFrontmostApplication(firefox);
        scan();
        ASSERT_EQ(texts(), (QStringList{"Wind farms in Norway"}));
        const auto behindWalked = [&] {
            return fake.requestCount(behind, RequestKind::read, "AXVisibleChildren");
        };
        const auto looksUntilRead = [&](const QStringList& expected) {
            int looks = 0;
            for (; looks < 4 * AccessibilityClient::kMaxFrontLagRetries && texts() != expected; ++looks) {
                QCoreApplication::processEvents();
                if (!deferredTimer->isActive())
                    break;
                clock.advance(AccessibilityClient::kFrontLagInterval);
                deferredTimer->fire();
                finishScans();
            }
            return looks;
        };

        // Ctrl+N: the window manager puts the new window in front; the tree shows it a moment later.
        const NodeId added = addPageWindow(application, "Tide tables for Bergen");
        fake.setAttribute(added, "AXTitle", QString("Tide tables - Mozilla Firefox"));
        fake.setAttribute(added, "AXMain", Boolean{false});
        fake.setAttribute(behind, "AXMain", Boolean{behindStillActive});
        fake.clearRequests();
        clock.advance(1500ms);
        workspace.changeFrontWindow();
        QCoreApplication::processEvents();
        finishScans();
        ASSERT_EQ(texts(), (QStringList{"Wind farms in Norway", ""}));
        QCoreApplication::processEvents();
        ASSERT_TRUE(deferredTimer->isActive()) << "looked at again";
        fake.setAttribute(added, "AXMain", Boolean{true});
        fake.setAttribute(behind, "AXMain", Boolean{false});
        EXPECT_EQ(looksUntilRead({"Wind farms in Norway", "", "Tide tables for Bergen"}), 1)
            << "read at the first look after the tree followed";
        EXPECT_EQ(texts(), (QStringList{"Wind farms in Norway", "", "Tide tables for Bergen"}));
        EXPECT_EQ(behindWalked(), 0);

        // A change to a window the tree never shows: a bounded number of looks.
        clock.advance(3s);
        fake.clearRequests();
        workspace.changeFrontWindow();
        QCoreApplication::processEvents();
        finishScans();
        const int looks = looksUntilRead({});
        EXPECT_EQ(looks, AccessibilityClient::kMaxFrontLagRetries);
        EXPECT_EQ(scansStarted(), AccessibilityClient::kMaxFrontLagRetries + 1)
            << "the looks and one reading";
        EXPECT_EQ(fake.requestCount(added, RequestKind::read, "AXVisibleChildren"), 1)
            << "only the last reading walks the window";
        EXPECT_EQ(fake.requestCount(behind, RequestKind::read, "AXTitle"), 0)
            << "only the name of the window in front is read";
        EXPECT_EQ(texts().back(), QStringLiteral("Tide tables for Bergen"))
            << "what the tree shows counts once the looks are spent";
    }
}

// Chromium with an ordinary window and an incognito one (both expose their
// trees; the active one says so): while the incognito window is in front,
// not a word of Chromium is read, and the receiver learns the screen holds
// nothing it may read.
TEST_F(AccessibilityClientTest, NothingIsReadWhileAPrivateWindowIsInFront) {
    auto reader = std::make_shared<FakePageReader>(QStringList{"com.google.Chrome"});
    reader->setPrivateWindowNames({"Shop - Chromium (Incognito)"});
    makeClient({reader});
    const RunningApplication chromium{700, QString("com.google.Chrome"), QString("Chromium")};
    const NodeId application = fake.addApplication(700);
    const NodeId ordinary = addWindow(application);
    fake.setAttribute(ordinary, "AXTitle", QString("Wind farms - Chromium"));
    const NodeId article = fake.addElement(
        ordinary, {{"AXRole", QString("AXWebArea")}, {"AXStringForRange", QString("Wind farms in Norway")}});
    fake.addElement(article, {{"AXValue", QString("Wind farms in Norway")}});
    const NodeId incognito = addWindow(application, {"Garden shop"});
    fake.setAttribute(incognito, "AXTitle", QString("Shop - Chromium (Incognito)"));
    workspace.setFrontmostApplication(chromium);

    struct Row {
        const char* front; // the window that says it is active; nullptr: none says
        const char* text;
    };
    for (const auto& row : {Row{"ordinary", "Wind farms in Norway"}, Row{"incognito", ""},
                            Row{"ordinary", "Wind farms in Norway"}, Row{nullptr, ""}}) {
        SCOPED_TRACE(row.front != nullptr ? row.front : "none");
        fake.setAttribute(ordinary, "AXMain",
                          Boolean{row.front != nullptr && qstrcmp(row.front, "ordinary") == 0});
        fake.setAttribute(incognito, "AXMain",
                          Boolean{row.front != nullptr && qstrcmp(row.front, "incognito") == 0});
        if (row.front == nullptr) {
            fake.failRead(ordinary, "AXMain", AccessibilityResult::attributeUnsupported);
            fake.failRead(incognito, "AXMain", AccessibilityResult::attributeUnsupported);
        }
        fake.clearRequests();
        // The switch between windows of one application is seen by the timer.
        clock.advance(5s);
        timer->fire();
        finishScans();
        ASSERT_FALSE(receiver.texts().isEmpty());
        EXPECT_EQ(receiver.texts().back(), QString::fromLatin1(row.text));
        EXPECT_EQ(fake.requestCount(incognito, RequestKind::read, "AXVisibleChildren"), 0);
        if (QLatin1String(row.text).isEmpty()) {
            EXPECT_EQ(fake.requestCount(ordinary, RequestKind::read, "AXVisibleChildren"), 0)
                << "the window behind is not on show";
            EXPECT_EQ(fake.requestCount(article, RequestKind::read, "AXStringForRange"), 0);
        }
    }
    EXPECT_EQ(receiver.texts().size(), 4u);
    clock.advance(5s);
    timer->fire();
    finishScans();
    EXPECT_EQ(receiver.texts().size(), 4u) << "nothing twice in a row";
}

// Ctrl+Tab to a tab Chromium never showed: the address bar's text changes at
// once (its only event), the tab's document is there but empty, and its page
// comes some 0.3-1.5 s later without a word. The page is delivered within two
// seconds of the switch; the browser's chrome alone never is.
TEST_F(AccessibilityClientTest, ATabShownForTheFirstTimeIsReadOnceItsPageIsThere) {
    auto reader = std::make_shared<FakePageReader>(QStringList{"com.google.Chrome"});
    reader->setPageIdentity(QStringLiteral("127.0.0.1:8766/p1.html"));
    makeClient({reader});
    const RunningApplication chromium{700, QString("com.google.Chrome"), QString("Chromium")};
    const NodeId window = addWindow(fake.addApplication(700));
    fake.setAttribute(window, "AXTitle", QString("Page 1 - Chromium"));
    const NodeId toolbar = fake.addElement(window, {{"AXRole", QString("AXToolbar")}});
    const NodeId bar = fake.addElement(
        toolbar, {{"AXRole", QString("AXTextField")}, {"AXValue", QString("127.0.0.1:8766/p1.html")}});
    const NodeId first = fake.addElement(
        window, {{"AXRole", QString("AXWebArea")}, {"AXStringForRange", QString("Heading of page 1")}});
    fake.addElement(first, {{"AXValue", QString("Heading of page 1")}});
    workspace.launch(chromium);
    workspace.activate(chromium);
    finishScans();
    ASSERT_EQ(receiver.texts(), (QStringList{"Heading of page 1"})) << "the page, not the address bar";

    for (const auto pageComes : {400ms, 1500ms, 6000ms}) {
        SCOPED_TRACE(pageComes.count());
        const QString address = QStringLiteral("127.0.0.1:8766/p%1.html").arg(pageComes.count());
        const QString heading = QStringLiteral("Heading of %1").arg(pageComes.count());
        // Switches come faster than the timer: every three seconds.
        clock.advance(3s);
        const auto switched = clock.monotonicNow();
        const auto delivered = receiver.texts().size();
        // The switch: the old document goes, the new one is empty.
        const NodeId document = fake.addElement(window, {{"AXRole", QString("AXWebArea")}});
        fake.setChildren(window, {toolbar, document});
        fake.setAttribute(window, "AXTitle", QString("Page - Chromium"));
        fake.setAttribute(bar, "AXValue", address);
        reader->setPageIdentity(address);
        fake.postNotification(700, AccessibilityNotification::valueChanged, bar);
        bool pageThere = false;
        // A second at a time, as the retries and ticks come.
        while (receiver.texts().size() == delivered || !receiver.texts().back().contains(heading)) {
            ASSERT_LT(clock.monotonicNow() - switched, 20s) << receiver.texts().join('|').toStdString();
            test::processEventsFor(5ms);
            finishScans();
            QCoreApplication::processEvents();
            if (receiver.texts().size() > delivered && receiver.texts().back().contains(heading))
                break;
            clock.advance(100ms);
            if (!pageThere && clock.monotonicNow() - switched >= pageComes) {
                pageThere = true;
                fake.setAttribute(document, "AXStringForRange", heading);
                fake.addElement(document, {{"AXValue", heading}});
            }
            if (deferredTimer->isActive() && clock.monotonicNow() - switched >= 1100ms &&
                (clock.monotonicNow() - switched) % 1000ms < 100ms)
                deferredTimer->fire();
            if (probeTimer->isActive() && (clock.monotonicNow() - switched) % 300ms < 100ms)
                probeTimer->fire();
            if ((clock.monotonicNow() - switched) % 5000ms < 100ms)
                timer->fire();
        }
        const auto took = clock.monotonicNow() - switched;
        if (pageComes <= 1500ms) {
            EXPECT_LE(took, 2s) << "the page, on the client's clock";
            EXPECT_LE(took, pageComes + AccessibilityClient::kPageProbeInterval + 100ms)
                << "read when the probe first sees it, not at the next retry";
        } else
            EXPECT_LE(took, pageComes + 5s) << "a page later than the retries: the next tick";
        for (qsizetype i = delivered; i + 1 < receiver.texts().size(); ++i)
            EXPECT_EQ(receiver.texts()[i], QString()) << "nothing of the chrome, once the retries gave up";
    }
}

// A busy browser (Firefox under load) cuts every walk of its window. The
// walks cut in a row are counted whatever page is on show: switching tabs
// faster than the retries run must not start the count anew, or no tab would
// ever be given. The page is walked before the window's toolbars.
TEST_F(AccessibilityClientTest, WalksCutInARowCountWhateverThePage) {
    auto reader = std::make_shared<FakePageReader>(QStringList{"org.mozilla.firefox"});
    makeClient({reader});
    const RunningApplication firefox{700, QString("org.mozilla.firefox"), QString("Firefox")};
    const NodeId window = addWindow(fake.addApplication(700));
    const NodeId tabs = fake.addElement(window, {{"AXRole", QString("AXToolbar")}});
    std::vector<NodeId> buttons;
    for (int tab = 0; tab < 30; ++tab)
        buttons.push_back(fake.addElement(tabs, {{"AXTitle", QString("Tab %1").arg(tab)}}));
    const NodeId page = fake.addElement(window, {{"AXRole", QString("AXWebArea")}});
    fake.addElement(page, {{"AXValue", QString("text")}});
    // Each tab of the strip takes a tenth of a second to list.
    fake.setRequestHook([&](const FakeAccessibility::Request& request) {
        if (request.name == "AXVisibleChildren" &&
            std::find(buttons.begin(), buttons.end(), request.node) != buttons.end())
            clock.advance(100ms);
    });
    workspace.setFrontmostApplication(firefox);

    QStringList pages;
    for (int switched = 0; switched <= AccessibilityClient::kMaxIncompleteRetries; ++switched) {
        pages.append(QStringLiteral("Heading of page %1").arg(switched));
        fake.setAttribute(page, "AXStringForRange", pages.back());
        reader->setPageIdentity(QStringLiteral("127.0.0.1/p%1.html").arg(switched));
        clock.advance(3s);
        scan();
    }
    ASSERT_EQ(receiver.texts().size(), 1u) << "the last cut walk counts";
    EXPECT_EQ(receiver.texts().front(), pages.back());
}

// The page the address bar shows is given as soon as it is read, before the
// walk of a busy browser's controls ends (or is cut); the window's reading
// again completes the rest (the controls), and the page is not given a
// second time.
TEST_F(AccessibilityClientTest, APageGivenBeforeItsWindowWasReadWholeIsNotGivenTwice) {
    auto reader = std::make_shared<FakePageReader>(QStringList{"org.mozilla.firefox"});
    reader->setPageIdentity(QStringLiteral("http://127.0.0.1/p1.html"));
    makeClient({reader});
    const RunningApplication firefox{700, QString("org.mozilla.firefox"), QString("Firefox")};
    const NodeId window = addWindow(fake.addApplication(700));
    const NodeId tabs = fake.addElement(window, {{"AXRole", QString("AXToolbar")}});
    // Each tab's label is listed under it: what the cut walk did not reach is missing.
    std::vector<NodeId> buttons;
    for (int tab = 0; tab < 30; ++tab) {
        buttons.push_back(fake.addElement(tabs, {{"AXRole", QString("AXRadioButton")}}));
        fake.addElement(buttons.back(), {{"AXValue", QString("Tab %1").arg(tab)}});
    }
    const NodeId page = fake.addElement(window, {{"AXRole", QString("AXWebArea")},
                                                 {"AXDocument", QString("http://127.0.0.1/p1.html")},
                                                 {"AXStringForRange", QString("Heading of page 1")}});
    fake.addElement(page, {{"AXValue", QString("text")}});
    bool busy = true;
    fake.setRequestHook([&](const FakeAccessibility::Request& request) {
        if (busy && request.name == "AXVisibleChildren" &&
            std::find(buttons.begin(), buttons.end(), request.node) != buttons.end())
            clock.advance(100ms);
    });
    workspace.setFrontmostApplication(firefox);

    scan();
    ASSERT_EQ(receiver.texts().size(), 1u) << "the page, at once";
    EXPECT_EQ(receiver.texts().front(), QStringLiteral("Heading of page 1"));
    busy = false;
    runRetries();
    EXPECT_EQ(receiver.texts().size(), 1u) << receiver.texts().join('|').toStdString();
    // A change of the page is given as always.
    fake.setAttribute(page, "AXStringForRange", QString("Heading of page 1, edited"));
    laterScan();
    EXPECT_EQ(receiver.texts().size(), 2u);
}

// The page and its window read whole, then another reading of the same page
// in a browser grown busy: the walk is cut in the browser's controls (part of
// the tab strip read, a tab's title changed), and the page is not given again
// with fewer or other controls after it; the page changed is.
TEST_F(AccessibilityClientTest, APageIsNotGivenTwiceWithDifferentControls) {
    auto reader = std::make_shared<FakePageReader>(QStringList{"org.mozilla.firefox"});
    reader->setPageIdentity(QStringLiteral("http://127.0.0.1/p9.html"));
    makeClient({reader});
    const RunningApplication firefox{700, QString("org.mozilla.firefox"), QString("Firefox")};
    const NodeId window = addWindow(fake.addApplication(700));
    const NodeId tabs = fake.addElement(window, {{"AXRole", QString("AXToolbar")}});
    std::vector<NodeId> buttons;
    for (int tab = 0; tab < 30; ++tab) {
        buttons.push_back(fake.addElement(tabs, {{"AXRole", QString("AXRadioButton")}}));
        fake.addElement(buttons.back(), {{"AXValue", QString("Tab %1").arg(tab)}});
    }
    const NodeId page = fake.addElement(window, {{"AXRole", QString("AXWebArea")},
                                                 {"AXDocument", QString("http://127.0.0.1/p9.html")},
                                                 {"AXStringForRange", QString("Heading of page 9")}});
    fake.addElement(page, {{"AXValue", QString("text")}});
    workspace.setFrontmostApplication(firefox);
    scan();
    // The page, given as soon as it was read; its controls do not make it another.
    ASSERT_EQ(receiver.texts(), (QStringList{"Heading of page 9"}));

    bool busy = true;
    fake.setRequestHook([&](const FakeAccessibility::Request& request) {
        if (busy && request.name == "AXVisibleChildren" &&
            std::find(buttons.begin(), buttons.end(), request.node) != buttons.end())
            clock.advance(100ms);
    });
    fake.setAttribute(buttons.back(), "AXTitle", QString("Tab 29, loading"));
    laterScan();
    runRetries();
    EXPECT_EQ(receiver.texts().size(), 1u) << receiver.texts().join('|').toStdString();

    busy = false;
    fake.setAttribute(page, "AXStringForRange", QString("Heading of page 9, edited"));
    laterScan();
    ASSERT_EQ(receiver.texts().size(), 2u);
    EXPECT_TRUE(receiver.texts().back().startsWith(QLatin1String("Heading of page 9, edited")))
        << receiver.texts().join(QLatin1Char('|')).toStdString();
}

// A page loaded in a tab of a browser so busy that a walk in turn never gets
// past the panels before the page within its budget: the walk goes first the
// way to where the last page's document was, and the new page, which the
// browser puts there, is given by the first reading.
TEST_F(AccessibilityClientTest, ANewPageIsLookedForFirstWhereTheLastPageWas) {
    auto reader = std::make_shared<FakePageReader>(QStringList{"com.google.Chrome"});
    reader->setPageIdentity(QStringLiteral("127.0.0.1/p1.html"));
    makeClient({reader});
    const RunningApplication chromium{700, QString("com.google.Chrome"), QString("Chromium")};
    const NodeId window = addWindow(fake.addApplication(700));
    std::vector<NodeId> panels;
    for (int panel = 0; panel < 12; ++panel) {
        panels.push_back(fake.addElement(window, {{"AXRole", QString("AXGroup")}}));
        fake.addElement(panels.back(), {{"AXValue", QString("Panel %1").arg(panel)}});
    }
    const NodeId view = fake.addElement(window, {{"AXRole", QString("AXGroup")}});
    const auto addPage = [&](int number) {
        const NodeId page =
            fake.addElement(view, {{"AXRole", QString("AXWebArea")},
                                   {"AXDocument", QString("http://127.0.0.1/p%1.html").arg(number)},
                                   {"AXStringForRange", QString("Heading of page %1").arg(number)}});
        fake.addElement(page, {{"AXValue", QString("text")}});
        return page;
    };
    const NodeId first = addPage(1);
    workspace.setFrontmostApplication(chromium);
    scan();
    ASSERT_EQ(receiver.texts().size(), 1u);
    ASSERT_TRUE(receiver.texts().front().startsWith(QLatin1String("Heading of page 1")));

    // Each panel takes a fifth of a second to list.
    fake.setRequestHook([&](const FakeAccessibility::Request& request) {
        if (request.name == "AXVisibleChildren" &&
            std::find(panels.begin(), panels.end(), request.node) != panels.end())
            clock.advance(200ms);
    });
    fake.setHidden(first);
    addPage(2);
    reader->setPageIdentity(QStringLiteral("127.0.0.1/p2.html"));
    laterScan();
    ASSERT_EQ(receiver.texts().size(), 2u) << "the first reading gives it";
    EXPECT_EQ(receiver.texts().back(), QStringLiteral("Heading of page 2"));
}

// A busy Chromium answers each request slowly, and its page sits behind a
// dozen panels: a window it shows for the first time (a new one, or the
// other of two) is walked first where the page was in the window read last,
// so the page comes with the first scan instead of after the walk was cut in
// the panels and read again.
TEST_F(AccessibilityClientTest, AWindowNotReadBeforeIsWalkedFirstWhereThePageWasInTheLast) {
    auto reader = std::make_shared<FakePageReader>(QStringList{"com.google.Chrome"});
    reader->setPageIdentity(QStringLiteral("127.0.0.1/p1.html"));
    makeClient({reader});
    const RunningApplication chromium{700, QString("com.google.Chrome"), QString("Chromium")};
    const NodeId application = fake.addApplication(700);
    std::vector<NodeId> panels;
    const auto addBrowserWindow = [&](int number) {
        const NodeId window = addWindow(application);
        fake.setAttribute(window, "AXTitle", QString("Page %1 - Chromium").arg(number));
        for (int panel = 0; panel < 12; ++panel) {
            panels.push_back(fake.addElement(window, {{"AXRole", QString("AXGroup")}}));
            fake.addElement(panels.back(), {{"AXValue", QString("Panel %1").arg(panel)}});
        }
        const NodeId view = fake.addElement(window, {{"AXRole", QString("AXGroup")}});
        const NodeId contents = fake.addElement(view, {{"AXRole", QString("AXGroup")}});
        const NodeId page =
            fake.addElement(contents, {{"AXRole", QString("AXWebArea")},
                                       {"AXDocument", QString("http://127.0.0.1/p%1.html").arg(number)},
                                       {"AXStringForRange", QString("Heading of page %1").arg(number)}});
        fake.addElement(page, {{"AXValue", QString("text")}});
        return window;
    };
    const NodeId first = addBrowserWindow(1);
    fake.setAttribute(first, "AXMain", Boolean{true});
    workspace.setFrontmostApplication(chromium);
    scan();
    ASSERT_EQ(receiver.texts().size(), 1u);
    ASSERT_TRUE(receiver.texts().front().startsWith(QLatin1String("Heading of page 1")));

    // From here on each panel takes a fifth of a second to list.
    fake.setRequestHook([&](const FakeAccessibility::Request& request) {
        if (request.name == "AXVisibleChildren" &&
            std::find(panels.begin(), panels.end(), request.node) != panels.end())
            clock.advance(200ms);
    });
    struct Row {
        const char* name;
        int page;
        bool newWindow; // else the first window comes back
    };
    std::optional<NodeId> second;
    for (const auto& row : {Row{"a new window", 2, true}, Row{"the other of two windows", 1, false}}) {
        SCOPED_TRACE(row.name);
        const NodeId front = row.newWindow ? *(second = addBrowserWindow(row.page)) : first;
        fake.setAttribute(front, "AXMain", Boolean{true});
        fake.setAttribute(front == first ? *second : first, "AXMain", Boolean{false});
        reader->setPageIdentity(QStringLiteral("127.0.0.1/p%1.html").arg(row.page));
        const auto delivered = receiver.texts().size();
        clock.advance(3s);
        workspace.changeFrontWindow();
        QCoreApplication::processEvents();
        finishScans();
        ASSERT_EQ(receiver.texts().size(), delivered + 2) << "cleared, then the page";
        EXPECT_EQ(receiver.texts().back(), QStringLiteral("Heading of page %1").arg(row.page));
    }
}

// A walk of a busy browser cut in its panels before it reached the page goes
// on at once: nothing of the panels it listed is read, neither before the
// page (that held the page back another second) nor after it (they are no
// part of the page).
TEST_F(AccessibilityClientTest, AWalkCutBeforeThePageGoesOnBeforeReadingWhatItListed) {
    auto reader = std::make_shared<FakePageReader>(QStringList{"com.google.Chrome"});
    reader->setPageIdentity(QStringLiteral("127.0.0.1/p1.html"));
    makeClient({reader});
    ProcessIdentifier pid = 700;
    // Also when it read the document of the tab switched from, still on show.
    for (const bool tabBehind : {false, true}) {
        SCOPED_TRACE(tabBehind ? "the tab behind read" : "no document read");
        const RunningApplication chromium{++pid, QString("com.google.Chrome"), QString("Chromium")};
        const NodeId window = addWindow(fake.addApplication(pid));
        if (tabBehind) {
            const NodeId behind = fake.addElement(fake.addElement(window, {{"AXRole", QString("AXGroup")}}),
                                                  {{"AXRole", QString("AXWebArea")},
                                                   {"AXDocument", QString("http://127.0.0.1/p0.html")},
                                                   {"AXStringForRange", QString("Heading of page 0")}});
            fake.addElement(behind, {{"AXValue", QString("text")}});
        }
        std::vector<NodeId> panels;
        std::vector<NodeId> labels;
        for (int panel = 0; panel < 12; ++panel) {
            panels.push_back(fake.addElement(window, {{"AXRole", QString("AXGroup")}}));
            labels.push_back(fake.addElement(panels.back(), {{"AXValue", QString("Panel %1").arg(panel)}}));
        }
        const NodeId view = fake.addElement(window, {{"AXRole", QString("AXGroup")}});
        const NodeId page = fake.addElement(view, {{"AXRole", QString("AXWebArea")},
                                                   {"AXDocument", QString("http://127.0.0.1/p1.html")},
                                                   {"AXStringForRange", QString("Heading of page 1")}});
        fake.addElement(page, {{"AXValue", QString("text")}});
        fake.setRequestHook([&](const FakeAccessibility::Request& request) {
            if (request.name == "AXVisibleChildren" &&
                std::find(panels.begin(), panels.end(), request.node) != panels.end())
                clock.advance(200ms);
        });
        const auto labelsRead = [&] {
            int reads = 0;
            for (const NodeId label : labels)
                reads += fake.requestCount(label, RequestKind::read, "AXValue");
            return reads;
        };
        const auto before = receiver.texts().size();
        clock.advance(3s);
        workspace.launch(chromium);
        workspace.activate(chromium);
        finishScans();
        // (The first row's activation clears nothing: nothing was given before.)
        const auto given = [&] {
            QStringList texts = receiver.texts().mid(before);
            texts.removeAll(QString());
            return texts;
        };
        EXPECT_TRUE(given().isEmpty()) << "cut in the panels";
        EXPECT_EQ(labelsRead(), 0) << "nothing read before the walk goes on";
        runRetries();
        ASSERT_FALSE(given().isEmpty());
        EXPECT_EQ(given().front(), QStringLiteral("Heading of page 1"));
        EXPECT_EQ(labelsRead(), 0) << "the browser's panels are walked, never read";
        fake.setRequestHook({});
    }
}

// A page still loading in a busy Chromium: its document is there, with
// children, but its text is empty. That is no page read: the document is
// looked at until its text comes, rather than the browser's controls
// delivered as the page and the page's own changes then left for ten
// seconds as those of a live page.
TEST_F(AccessibilityClientTest, ADocumentWithoutTextYetIsWatchedUntilItsPageComes) {
    auto reader = std::make_shared<FakePageReader>(QStringList{"com.google.Chrome"});
    reader->setPageIdentity(QStringLiteral("127.0.0.1/long.html"));
    makeClient({reader});
    const RunningApplication chromium{700, QString("com.google.Chrome"), QString("Chromium")};
    const NodeId window = addWindow(fake.addApplication(700));
    const NodeId toolbar = fake.addElement(window, {{"AXRole", QString("AXToolbar")}});
    fake.addElement(toolbar,
                    {{"AXRole", QString("AXTextField")}, {"AXValue", QString("127.0.0.1/long.html")}});
    const NodeId view = fake.addElement(window, {{"AXRole", QString("AXGroup")}});
    const NodeId page = fake.addElement(view, {{"AXRole", QString("AXWebArea")},
                                               {"AXDocument", QString("http://127.0.0.1/long.html")},
                                               {"AXStringForRange", QString()}});
    fake.addElement(page, {{"AXRole", QString("AXGroup")}});
    workspace.launch(chromium);
    workspace.activate(chromium);
    finishScans();
    QCoreApplication::processEvents(); // the probe starts with a first look
    finishScans();
    EXPECT_TRUE(receiver.texts().isEmpty()) << receiver.texts().join('|').toStdString();
    ASSERT_TRUE(probeTimer->isActive()) << "the document is watched";

    fake.setAttribute(page, "AXStringForRange", QString("Heading of the long page"));
    clock.advance(AccessibilityClient::kPageProbeInterval);
    probeTimer->fire();
    finishScans();
    EXPECT_EQ(receiver.texts(), (QStringList{"Heading of the long page"}));

    // A page of pictures alone never has text: once the looks are spent,
    // what there is counts, and the timer does not read it again and again.
    reader->setPageIdentity(QStringLiteral("127.0.0.1/pictures.html"));
    fake.setAttribute(page, "AXDocument", QString("http://127.0.0.1/pictures.html"));
    fake.setAttribute(page, "AXStringForRange", QString());
    clock.advance(3s);
    scan();
    for (int step = 0; step < 60 && (probeTimer->isActive() || deferredTimer->isActive()); ++step) {
        clock.advance(1001ms);
        (probeTimer->isActive() ? probeTimer : deferredTimer)->fire();
        finishScans();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(receiver.texts().back(), QString()) << "the page's empty text, not the address bar";
    fake.clearRequests();
    clock.advance(AccessibilityClient::kScanTimerInterval);
    timer->fire();
    finishScans();
    EXPECT_EQ(fake.requestCount(page, RequestKind::read, "AXStringForRange"), 0) << "read again on a tick";
}

// Chromium's new tab: a document with no children for a second or more after
// the switch, and no event when its page comes. Only that document is looked
// at until then (a walk of a browser busy building a page is slow, and a
// retry's walk held the page up past two seconds under load); its page is read
// alone the moment it has children, even inside the quiet second. The
// address bar's second event may come before
// the switch's scan begins, or once it has ended (as it may while it runs): the
// same, either way.
enum class SecondBarEvent { withTheFirst, afterTheScan };

class EmptyNewDocumentTest : public AccessibilityClientTest,
                             public ::testing::WithParamInterface<SecondBarEvent> {};

INSTANTIATE_TEST_SUITE_P(AccessibilityClientTest, EmptyNewDocumentTest,
                         ::testing::Values(SecondBarEvent::withTheFirst, SecondBarEvent::afterTheScan),
                         [](const auto& info) {
                             return info.param == SecondBarEvent::withTheFirst ? std::string("withTheFirst")
                                                                               : std::string("afterTheScan");
                         });

TEST_P(EmptyNewDocumentTest, IsWatchedAloneUntilItsPageComes) {
    auto reader = std::make_shared<FakePageReader>(QStringList{"com.google.Chrome"});
    reader->setPageIdentity(QStringLiteral("127.0.0.1:8766/p1.html"));
    makeClient({reader});
    const RunningApplication chromium{700, QString("com.google.Chrome"), QString("Chromium")};
    const NodeId window = addWindow(fake.addApplication(700));
    fake.setAttribute(window, "AXTitle", QString("Page 1 - Chromium"));
    const NodeId toolbar = fake.addElement(window, {{"AXRole", QString("AXToolbar")}});
    const NodeId bar = fake.addElement(
        toolbar, {{"AXRole", QString("AXTextField")}, {"AXValue", QString("127.0.0.1:8766/p1.html")}});
    const NodeId first = fake.addElement(
        window, {{"AXRole", QString("AXWebArea")}, {"AXStringForRange", QString("Heading of page 1")}});
    fake.addElement(first, {{"AXValue", QString("Heading of page 1")}});
    workspace.launch(chromium);
    workspace.activate(chromium);
    finishScans();
    ASSERT_EQ(receiver.texts().size(), 1u);

    // Switches to a tab never shown: `document` is its page, still empty.
    const auto switchTo = [&](int page) {
        const QString address = QStringLiteral("127.0.0.1:8766/p%1.html").arg(page);
        const NodeId document = fake.addElement(window, {{"AXRole", QString("AXWebArea")}});
        fake.setChildren(window, {toolbar, document});
        fake.setAttribute(window, "AXTitle", QString("Page - Chromium"));
        fake.setAttribute(bar, "AXValue", address);
        reader->setPageIdentity(address);
        // As Chromium sends it: the address bar's text deleted, then inserted.
        fake.postNotification(700, AccessibilityNotification::valueChanged, bar);
        if (GetParam() == SecondBarEvent::afterTheScan) {
            QCoreApplication::processEvents();
            finishScans();
        }
        fake.postNotification(700, AccessibilityNotification::valueChanged, bar);
        QCoreApplication::processEvents();
        finishScans();
        QCoreApplication::processEvents(); // the probe starts with a first look
        finishScans();
        return document;
    };
    const auto fill = [&](NodeId document, const QString& heading) {
        fake.setAttribute(document, "AXStringForRange", heading);
        fake.addElement(document, {{"AXValue", heading}});
    };
    const auto probe = [&] {
        clock.advance(AccessibilityClient::kPageProbeInterval);
        probeTimer->fire();
        finishScans();
        QCoreApplication::processEvents();
    };

    clock.advance(3s);
    const NodeId second = switchTo(2);
    EXPECT_EQ(receiver.texts().size(), 1u) << "a page without its text is not the screen";
    ASSERT_TRUE(probeTimer->isActive());
    fake.clearRequests();
    for (int step = 0; step < 3; ++step)
        probe();
    // The second event's request, held for the quiet second, and a tick: the
    // window's names and address are compared, nothing is walked.
    clock.advance(200ms);
    if (deferredTimer->isActive())
        deferredTimer->fire();
    finishScans();
    QCoreApplication::processEvents();
    clock.advance(1001ms);
    timer->fire();
    finishScans();
    QCoreApplication::processEvents();
    int toDocument = 0;
    for (const auto& request : fake.requests()) {
        toDocument += request.node == second ? 1 : 0;
        EXPECT_TRUE(request.node != toolbar && request.node != bar)
            << "walked while waiting: " << request.name.toStdString();
    }
    EXPECT_LE(toDocument, 3 * 2) << "the document's children, at most two requests a look";
    EXPECT_FALSE(deferredTimer->isActive()) << "no walk a second later while the probe looks";
    const int scans = scansStarted();

    fill(second, QStringLiteral("Heading of page 2"));
    probe();
    EXPECT_EQ(receiver.texts().size(), 2u);
    EXPECT_EQ(receiver.texts().back(), QString("Heading of page 2"));
    EXPECT_EQ(scansStarted(), scans) << "the page alone was read, not the window";
    EXPECT_FALSE(probeTimer->isActive());
    finishScans();

    // The page comes 0.3 s after the switch's scan, inside the quiet second:
    // read then all the same (it is no scan).
    clock.advance(3s);
    const NodeId third = switchTo(3);
    fill(third, QStringLiteral("Heading of page 3"));
    probe();
    EXPECT_EQ(receiver.texts().size(), 3u);
    EXPECT_TRUE(receiver.texts().back().startsWith("Heading of page 3"));

    // The user switches on before the page comes, and the probe looks before
    // the new switch's scan: the tab switched from is not taken for the new one.
    clock.advance(3s);
    const NodeId fourth = switchTo(4);
    fill(fourth, QStringLiteral("Heading of page 4"));
    reader->setPageIdentity(QStringLiteral("127.0.0.1:8766/p5.html"));
    fake.setAttribute(bar, "AXValue", QString("127.0.0.1:8766/p5.html"));
    probe();
    EXPECT_EQ(receiver.texts().size(), 3u) << receiver.texts().back().toStdString();

    // A page later than the probes: the window is read again as before.
    clock.advance(3s);
    switchTo(6);
    for (int step = 0; step <= AccessibilityClient::kPageProbes; ++step)
        probe();
    EXPECT_FALSE(probeTimer->isActive());
    EXPECT_TRUE(deferredTimer->isActive()) << "the window is read again";
}

// Chromium as it really builds a new tab: two web areas of its own interface
// stay empty all along, the last tab's document leaves its place deep in the
// window, and the new page comes later as a new document in that place. The
// probe looks there (and at the empty ones), reads the page when it comes and
// walks nothing meanwhile.
TEST_F(AccessibilityClientTest, ANewTabsPageIsLookedForWhereTheLastPageWas) {
    auto reader = std::make_shared<FakePageReader>(QStringList{"com.google.Chrome"});
    reader->setPageIdentity(QStringLiteral("127.0.0.1:8766/p1.html"));
    makeClient({reader});
    const RunningApplication chromium{700, QString("com.google.Chrome"), QString("Chromium")};
    const NodeId window = addWindow(fake.addApplication(700));
    fake.setAttribute(window, "AXTitle", QString("Page 1 - Chromium"));
    const NodeId view = fake.addElement(window, {{"AXRole", QString("AXGroup")}});
    const NodeId toolbar = fake.addElement(view, {{"AXRole", QString("AXToolbar")}});
    const NodeId bar = fake.addElement(
        toolbar, {{"AXRole", QString("AXTextField")}, {"AXValue", QString("127.0.0.1:8766/p1.html")}});
    for (int own = 0; own < 2; ++own)
        fake.addElement(fake.addElement(view, {{"AXRole", QString("AXGroup")}}),
                        {{"AXRole", QString("AXWebArea")}});
    const NodeId panes = fake.addElement(view, {{"AXRole", QString("AXGroup")}});
    const NodeId contents = fake.addElement(panes, {{"AXRole", QString("AXGroup")}});
    const NodeId devtools = fake.addElement(contents, {{"AXRole", QString("AXGroup")}});
    const auto page = [&](int number) {
        const QString heading = QStringLiteral("Heading of page %1").arg(number);
        const NodeId document =
            fake.addElement(contents, {{"AXRole", QString("AXWebArea")}, {"AXStringForRange", heading}});
        fake.addElement(document, {{"AXValue", heading}});
        return document;
    };
    page(1);
    workspace.launch(chromium);
    workspace.activate(chromium);
    finishScans();
    ASSERT_EQ(receiver.texts().size(), 1u);
    ASSERT_TRUE(receiver.texts().front().startsWith("Heading of page 1"));

    for (int number = 2; number <= 3; ++number) {
        SCOPED_TRACE(number);
        clock.advance(3s);
        const QString address = QStringLiteral("127.0.0.1:8766/p%1.html").arg(number);
        fake.setChildren(contents, {devtools});
        fake.setAttribute(window, "AXTitle", QString("Page - Chromium"));
        fake.setAttribute(bar, "AXValue", address);
        reader->setPageIdentity(address);
        for (int event = 0; event < 2; ++event)
            fake.postNotification(700, AccessibilityNotification::valueChanged, bar);
        QCoreApplication::processEvents();
        finishScans();
        QCoreApplication::processEvents(); // the probe starts with a first look
        finishScans();
        const auto delivered = receiver.texts().size();
        ASSERT_TRUE(probeTimer->isActive());
        fake.clearRequests();
        for (int step = 0; step < 3; ++step) {
            clock.advance(AccessibilityClient::kPageProbeInterval);
            probeTimer->fire();
            finishScans();
        }
        EXPECT_EQ(receiver.texts().size(), delivered);
        EXPECT_EQ(fake.requestCount(bar, RequestKind::read, "AXValue"), 0) << "the window was walked";
        EXPECT_LE(fake.requests().size(), 3u * 12u) << "a look costs a few requests";

        page(number);
        clock.advance(AccessibilityClient::kPageProbeInterval);
        probeTimer->fire();
        finishScans();
        QCoreApplication::processEvents();
        ASSERT_EQ(receiver.texts().size(), delivered + 1);
        EXPECT_EQ(receiver.texts().back(), QStringLiteral("Heading of page %1").arg(number));
        EXPECT_EQ(scansStarted(), 0) << "the page alone was read";
    }
}

// A busy browser answers slowly after a switch: the walk runs out of time in
// its controls after it read the page. A document that says it is the page
// the bar shows is whole: it is given at once, and the window is read again
// for the rest. A document that cannot say which page it is is not.
TEST_F(AccessibilityClientTest, APageReadBeforeTheWalkWasCutIsGivenAtOnce) {
    auto reader = std::make_shared<FakePageReader>(QStringList{"com.google.Chrome"});
    reader->setPageIdentity(QStringLiteral("127.0.0.1:8766/p2.html"));
    makeClient({reader});
    for (const bool tellsAddress : {true, false}) {
        SCOPED_TRACE(tellsAddress);
        const RunningApplication chromium{tellsAddress ? 700 : 701, QString("com.google.Chrome"),
                                          QString("Chromium")};
        const NodeId window = addWindow(fake.addApplication(chromium.processIdentifier));
        const NodeId document = fake.addElement(
            window, {{"AXRole", QString("AXWebArea")}, {"AXStringForRange", QString("Heading of page 2")}});
        fake.addElement(document, {{"AXValue", QString("Heading of page 2")}});
        if (tellsAddress)
            fake.setAttribute(document, "AXDocument", QString("http://127.0.0.1:8766/p2.html"));
        const NodeId toolbar = fake.addElement(window, {{"AXRole", QString("AXToolbar")}});
        fake.addElement(toolbar,
                        {{"AXRole", QString("AXTextField")}, {"AXValue", QString("127.0.0.1:8766/p2.html")}});
        bool slow = true;
        fake.setRequestHook([&](const FakeAccessibility::Request& request) {
            if (slow && request.node == toolbar && request.name == "AXVisibleChildren")
                clock.advance(1500ms);
        });
        const auto delivered = receiver.texts().size();
        clock.advance(1001ms);
        workspace.launch(chromium);
        workspace.activate(chromium);
        finishScans();
        QCoreApplication::processEvents();
        EXPECT_TRUE(deferredTimer->isActive()) << "the window is read again";
        if (tellsAddress) {
            ASSERT_EQ(receiver.texts().size(), delivered + 1);
            EXPECT_TRUE(receiver.texts().back().startsWith("Heading of page 2"));
        } else {
            // The activation cleared the first browser's page at once.
            EXPECT_EQ(receiver.texts().mid(delivered), QStringList{QString()})
                << "perhaps the tab switched from";
        }
        slow = false;
        clock.advance(1001ms);
        deferredTimer->fire();
        finishScans();
        // The page given at once is not given again; nothing of the controls comes with it.
        EXPECT_EQ(receiver.texts().back(), QString("Heading of page 2"));
        EXPECT_EQ(receiver.texts().mid(delivered).count(QString("Heading of page 2")), 1)
            << receiver.texts().join('|').toStdString();
        fake.setRequestHook({});
    }
}

// A switch that comes while a scan reads the tab switched from (after it
// compared the address): that scan read the screen, but not this page. The
// page is compared again when it ends, not left to the next tick up to five
// seconds later (a tab at three-second spacing was never read).
TEST_F(AccessibilityClientTest, ASwitchWhileTheLastTabIsReadIsNotLeftToTheTick) {
    auto reader = std::make_shared<FakePageReader>(QStringList{"com.google.Chrome"});
    reader->setPageIdentity(QStringLiteral("127.0.0.1:8766/p1.html"));
    makeClient({reader});
    const RunningApplication chromium{700, QString("com.google.Chrome"), QString("Chromium")};
    const NodeId window = addWindow(fake.addApplication(700));
    fake.setAttribute(window, "AXTitle", QString("Page 1 - Chromium"));
    const NodeId bar = fake.addElement(
        window, {{"AXRole", QString("AXTextField")}, {"AXValue", QString("127.0.0.1:8766/p1.html")}});
    const NodeId first = fake.addElement(
        window, {{"AXRole", QString("AXWebArea")}, {"AXStringForRange", QString("Heading of page 1")}});
    fake.addElement(first, {{"AXValue", QString("Heading of page 1")}});
    const NodeId second = fake.addElement(
        window, {{"AXRole", QString("AXWebArea")}, {"AXStringForRange", QString("Heading of page 2")}});
    fake.addElement(second, {{"AXValue", QString("Heading of page 2")}});
    fake.setChildren(window, {bar, first});
    workspace.launch(chromium);
    workspace.activate(chromium);
    finishScans();
    ASSERT_EQ(receiver.texts().size(), 1u);

    // The scan of page 1 reads its text; Ctrl+Tab lands meanwhile.
    bool switched = false;
    fake.setRequestHook([&](const FakeAccessibility::Request& request) {
        if (switched || request.node != first || request.name != "AXStringForRange")
            return;
        switched = true;
        fake.setChildren(window, {bar, second});
        fake.setAttribute(window, "AXTitle", QString("Page 2 - Chromium"));
        fake.setAttribute(bar, "AXValue", QString("127.0.0.1:8766/p2.html"));
        reader->setPageIdentity(QStringLiteral("127.0.0.1:8766/p2.html"));
        client->respondToNotification(fake.element(bar), AccessibilityNotification::valueChanged);
    });
    clock.advance(2s);
    scan();
    ASSERT_TRUE(switched);
    QCoreApplication::processEvents();
    ASSERT_TRUE(deferredTimer->isActive()) << "the change is looked at once the quiet second ends";
    clock.advance(1001ms);
    deferredTimer->fire();
    finishScans();
    EXPECT_TRUE(receiver.texts().back().startsWith("Heading of page 2"))
        << receiver.texts().join('|').toStdString();
}

// Firefox in the middle of a tab switch answers slowly: the first scan runs out
// of time with part of the window read. It is read again, and only the whole
// window is delivered.
TEST_F(AccessibilityClientTest, AScanCutByItsTimeLimitIsReadAgain) {
    const NodeId window = addWindow(editorNode);
    const NodeId bar = fake.addElement(window, {{"AXValue", QString("http://127.0.0.1:8766/second.html")}});
    const NodeId document = fake.addElement(
        window, {{"AXRole", QString("AXWebArea")}, {"AXStringForRange", QString("Second tab heading")}});
    fake.addElement(document, {{"AXValue", QString("Second tab heading")}});
    bool slow = true;
    fake.setRequestHook([&](const FakeAccessibility::Request& request) {
        if (slow && request.node == bar && request.name == "AXVisibleChildren")
            clock.advance(1500ms);
    });
    scan();
    EXPECT_TRUE(receiver.texts().isEmpty()) << "not the screen: " << receiver.texts().join('|').toStdString();
    slow = false;
    runRetries();
    EXPECT_EQ(receiver.texts(), (QStringList{"Second tab heading\nhttp://127.0.0.1:8766/second.html"}));
    (void)bar;
}

// Firefox right after Ctrl+Tab: the address bar shows the new tab's address
// while the tab switched from is still the document on show. Its text is not
// delivered as the new tab's; the new tab's is, once it shows.
TEST_F(AccessibilityClientTest, ThePageSwitchedFromIsNotTakenForTheNewOne) {
    auto reader = std::make_shared<FakePageReader>(QStringList{"org.mozilla.firefox"});
    reader->setPageIdentity(QStringLiteral("http://127.0.0.1:8766/p6.html"));
    makeClient({reader});
    const RunningApplication firefox{800, QString("org.mozilla.firefox"), QString("Firefox")};
    const NodeId window = addWindow(fake.addApplication(800));
    const NodeId old = fake.addElement(window, {{"AXRole", QString("AXWebArea")},
                                                {"AXDocument", QString("http://127.0.0.1:8766/p5.html")},
                                                {"AXStringForRange", QString("Heading of page 5")}});
    fake.addElement(old, {{"AXValue", QString("Heading of page 5")}});
    workspace.setFrontmostApplication(firefox);
    scan();
    EXPECT_TRUE(receiver.texts().isEmpty()) << receiver.texts().join('|').toStdString();

    // The new tab's document shows (Chromium's bar leaves the scheme out: the same page).
    reader->setPageIdentity(QStringLiteral("127.0.0.1:8766/p6.html/"));
    const NodeId shown = fake.addElement(window, {{"AXRole", QString("AXWebArea")},
                                                  {"AXDocument", QString("http://127.0.0.1:8766/p6.html")},
                                                  {"AXStringForRange", QString("Heading of page 6")}});
    fake.addElement(shown, {{"AXValue", QString("Heading of page 6")}});
    fake.setChildren(window, {shown});
    runRetries();
    EXPECT_EQ(receiver.texts(), (QStringList{"Heading of page 6"}));

    // The user types in the bar: no document says it is that. It costs the
    // retries, not a reading on every tick.
    reader->setPageIdentity(QStringLiteral("wind farm news"));
    laterScan();
    runRetries();
    fake.clearRequests();
    clock.advance(5s);
    timer->fire();
    finishScans();
    EXPECT_EQ(fake.requestCount(shown, RequestKind::read, "AXStringForRange"), 0);
    EXPECT_EQ(receiver.texts(), (QStringList{"Heading of page 6"}));
}

// Firefox reports a clock on the page as two text changes a second, from
// inside the document. One change comes while a timer scan reads the page:
// that scan has read it, and no other scan, least of all a walk of the
// whole window, follows for it.
TEST_F(AccessibilityClientTest, AChangeDuringAScanMakesNoScanOfItsOwn) {
    const NodeId window = addWindow(editorNode);
    const NodeId reload =
        fake.addElement(window, {{"AXRole", QString("AXButton")}, {"AXTitle", QString("Reload")}});
    const NodeId document = fake.addElement(
        window, {{"AXRole", QString("AXWebArea")}, {"AXStringForRange", QString("Departures 12:00:00")}});
    const NodeId time = fake.addElement(document, {{"AXValue", QString("12:00:00")}});
    workspace.activate(editor);
    finishScans();
    ASSERT_EQ(receiver.texts().size(), 1u);

    // The change arrives while a scan reads the window's name, before it reads the page.
    fake.setRequestHook([&](const FakeAccessibility::Request& request) {
        if (request.node == window && request.name == "AXTitle")
            client->respondToNotification(fake.element(time), AccessibilityNotification::valueChanged);
    });
    for (int second = 1; second <= 60; ++second) {
        clock.advance(1s);
        fake.setAttribute(document, "AXStringForRange",
                          QString("Departures 12:01:%1").arg(second, 2, 10, QLatin1Char('0')));
        for (int event = 0; event < 2; ++event)
            fake.postNotification(editor.processIdentifier, AccessibilityNotification::valueChanged, time);
        QCoreApplication::processEvents();
        finishScans();
        QCoreApplication::processEvents();
        if (deferredTimer->isActive())
            deferredTimer->fire();
        finishScans();
        if (second % 5 == 0) {
            timer->fire();
            finishScans();
        }
    }
    EXPECT_EQ(fake.requestCount(reload, RequestKind::read, "AXTitle"), 1) << "the window was walked again";
    const int readings = fake.requestCount(document, RequestKind::read, "AXStringForRange");
    EXPECT_GE(readings, 6);
    EXPECT_LE(readings, 7) << "the page is read every other timer period";
    EXPECT_EQ(receiver.texts().size(), std::size_t(readings)) << receiver.texts().join('|').toStdString();
}

// After one switch the same text may be read more than once (the activation,
// the address bar's change): it is delivered once. The same text in another
// application is news.
TEST_F(AccessibilityClientTest, TheSameTextIsDeliveredOncePerApplication) {
    addWindow(editorNode, {"Notes"});
    const RunningApplication other{200, QString("org.example.notes"), QString("Notes")};
    addWindow(fake.addApplication(200), {"Notes"});
    scan();
    laterScan();
    laterScan();
    EXPECT_EQ(receiver.texts(), (QStringList{"Notes"}));
    workspace.setFrontmostApplication(other);
    laterScan();
    EXPECT_EQ(receiver.texts(), (QStringList{"Notes", "Notes"}));
    // A new receiver has seen nothing.
    RecordingReceiver fresh;
    client->setAccessibilityReceiver(&fresh);
    laterScan();
    EXPECT_EQ(fresh.texts(), (QStringList{"Notes"}));
    client->setAccessibilityReceiver(&receiver);
}

TEST_F(AccessibilityClientTest, TimerScansSkipAnUnchangedScreen) {
    const NodeId window = addWindow(editorNode);
    const NodeId page = fake.addElement(window, {{"AXValue", QString("page")}});
    const auto readings = [&] { return fake.requestCount(page, RequestKind::read, "AXValue"); };
    workspace.activate(editor); // observed: value changes reach the client
    finishScans();
    ASSERT_EQ(receiver.texts().size(), 1u);

    const auto tick = [&] {
        clock.advance(5s);
        timer->fire();
        finishScans();
    };
    fake.clearRequests();
    tick();
    EXPECT_EQ(receiver.texts().size(), 1u) << "nothing changed";
    for (const auto& request : fake.requests())
        EXPECT_TRUE(request.node == editorNode || request.node == window) << request.name.toStdString();

    fake.setAttribute(window, "AXTitle", QString("Another tab"));
    tick();
    EXPECT_EQ(readings(), 1) << "the window's name changed";
    tick();
    EXPECT_EQ(readings(), 1);

    // A value change right after a scan is throttled, but the next tick reads.
    fake.postNotification(editor.processIdentifier, AccessibilityNotification::valueChanged);
    test::processEventsFor(20ms);
    finishScans();
    EXPECT_EQ(readings(), 1);
    tick();
    EXPECT_EQ(readings(), 2);
    EXPECT_EQ(receiver.texts().size(), 1u) << "the same text is not delivered again";

    // Another application in front.
    const RunningApplication browser{200, QString("org.example.browser"), QString("Browser")};
    addWindow(fake.addApplication(200), {"other"});
    workspace.setFrontmostApplication(browser);
    tick();
    EXPECT_EQ(receiver.texts().back(), "other");
}

TEST_F(AccessibilityClientTest, EachElementGivesTheFirstAttributeThatReads) {
    struct Row {
        FakeAccessibility::Attributes attributes;
        QString failing; // an attribute whose read fails
        QString text;
    };
    const std::vector<Row> rows{
        {{{"AXValue", QString("")}, {"AXTitle", QString("T")}}, {}, ""},
        {{{"AXTitle", QString("T")}, {"AXDescription", QString("D")}}, {}, "T"},
        {{{"AXDescription", QString("D")}, {"AXHelp", QString("H")}}, {}, "D"},
        {{{"AXHelp", QString("H")}, {"AXPlaceholderValue", QString("P")}}, {}, "H"},
        {{{"AXPlaceholderValue", QString("P")}, {"AXText", QString("X")}}, {}, "P"},
        {{{"AXText", QString("X")}}, {}, "X"},
        {{{"AXValue", Number{42}}, {"AXTitle", QString("T")}}, {}, "42"},
        {{{"AXValue", Boolean{true}}}, {}, "true"},
        {{{"AXValue", QString("V")}, {"AXTitle", QString("T")}}, "AXValue", "T"},
        {{{"AXValue", OpaqueValue{"CFDictionary"}}, {"AXTitle", QString("T")}}, {}, "T"},
        {{{"AXRole", QString("AXImage")}}, {}, ""},
    };
    ProcessIdentifier pid = 500;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        const RunningApplication application{++pid, QString("org.example.app"), std::nullopt};
        const NodeId window = addWindow(fake.addApplication(pid));
        const NodeId element = fake.addElement(window, row.attributes);
        if (!row.failing.isEmpty())
            fake.failRead(element, row.failing, AccessibilityResult::cannotComplete);
        workspace.setFrontmostApplication(application);
        const auto before = receiver.texts().size();
        laterScan();
        ASSERT_EQ(receiver.texts().size(), before + 1);
        EXPECT_EQ(receiver.texts().back(), row.text);
    }
}

TEST_F(AccessibilityClientTest, ReadsStopAtTheFirstReadableAttribute) {
    const NodeId window = addWindow(editorNode);
    const NodeId label =
        fake.addElement(window, {{"AXTitle", QString("T")}, {"AXDescription", QString("D")}});
    scan();
    EXPECT_EQ(fake.requestCount(label, RequestKind::read, "AXValue"), 1);
    EXPECT_EQ(fake.requestCount(label, RequestKind::read, "AXTitle"), 1);
    EXPECT_EQ(fake.requestCount(label, RequestKind::read, "AXDescription"), 0);
}

TEST_F(AccessibilityClientTest, PasswordFieldsAreNeverRead) {
    const NodeId window = addWindow(editorNode, {"Sign in"});
    const NodeId password = fake.addElement(window, {{"AXRole", QString("AXTextField")},
                                                     {"AXSubrole", QString("AXSecureTextField")},
                                                     {"AXValue", QString("hunter2")},
                                                     {"AXTitle", QString("Password")}});
    // A password field that is also its own first child is dumped into the log.
    const NodeId cyclic = fake.addElement(
        window, {{"AXSubrole", QString("AXSecureTextField")}, {"AXValue", QString("swordfish")}});
    fake.setChildren(cyclic, {cyclic});
    // The fake is not told these fields are secure, so it would hand their
    // text out: only the client's own test keeps it unread.
    LogCapture log;

    scan();
    EXPECT_EQ(receiver.texts(), (QStringList{"Sign in"}));
    for (const NodeId node : {password, cyclic}) {
        for (const auto& request : fake.requests()) {
            if (request.node == node && request.kind == RequestKind::read) {
                EXPECT_FALSE(isSecretTextAttribute(request.name)) << request.name.toStdString();
            }
        }
    }
    EXPECT_EQ(log.countStartingWith(ContextTexts::foundCyclicalElement, 2), 1);
    EXPECT_FALSE(log.messages().join('\n').contains("swordfish"));
}

TEST_F(AccessibilityClientTest, AtMostOneScanStartsPerSecond) {
    addWindow(editorNode, {"x"});
    LogCapture log;
    scan();
    scan();
    EXPECT_EQ(scansStarted(), 1) << "a second request at once waits";
    clock.advance(1000ms);
    scan();
    EXPECT_EQ(scansStarted(), 1) << "the interval must be exceeded, not reached";
    clock.advance(1ms);
    scan();
    EXPECT_EQ(scansStarted(), 2);
    EXPECT_TRUE(log.records().empty())
        << "waiting requests leave no trace: " << log.messages().join('|').toStdString();
}

TEST_F(AccessibilityClientTest, RequestsInTheQuietSecondAreScannedOnceWhenItEnds) {
    // A tick, then the user switches to the browser 300 ms later: the
    // activation must not be lost.
    addWindow(editorNode, {"notes"});
    timer->fire();
    finishScans();
    ASSERT_EQ(receiver.texts(), (QStringList{"notes"}));

    const RunningApplication browser{200, QString("org.example.browser"), QString("Browser")};
    addWindow(fake.addApplication(200), {"page"});
    clock.advance(300ms);
    workspace.activate(browser);
    finishScans();
    test::waitUntil([&] { return deferredTimer->isActive(); });
    EXPECT_EQ(deferredTimer->interval(), 701ms) << "when the second since the tick's scan is past";
    for (int i = 0; i < 5; ++i) {
        clock.advance(100ms);
        client->updateContextEngine();
        finishScans();
    }
    test::processEventsFor(20ms);
    // The activation cleared the editor's text at once; nothing was scanned yet.
    EXPECT_EQ(receiver.texts(), (QStringList{"notes", ""}));

    clock.advance(201ms);
    deferredTimer->fire();
    finishScans();
    EXPECT_EQ(receiver.texts(), (QStringList{"notes", "", "page"})) << "six requests, one scan";
    EXPECT_FALSE(deferredTimer->isActive());

    // A timer tick in the quiet second is left out: the scan before it read the screen.
    workspace.setFrontmostApplication(editor);
    clock.advance(2s);
    scan();
    ASSERT_EQ(receiver.texts().size(), 4u);
    clock.advance(500ms);
    timer->fire();
    finishScans();
    test::processEventsFor(20ms);
    EXPECT_FALSE(deferredTimer->isActive());
    EXPECT_EQ(receiver.texts().size(), 4u);
}

TEST_F(AccessibilityClientTest, ALivePageIsReadEveryOtherTimerPeriod) {
    // Firefox reports every tick of a clock on the page as two text changes.
    const NodeId window = addWindow(editorNode, {"Departures"});
    const NodeId time = fake.addElement(window, {{"AXValue", QString("12:00:00")}});
    workspace.activate(editor);
    finishScans();
    ASSERT_EQ(receiver.texts().size(), 1u);

    for (int second = 1; second <= 20; ++second) {
        clock.advance(1s);
        fake.setAttribute(time, "AXValue", QString("12:00:%1").arg(second, 2, 10, QLatin1Char('0')));
        for (int event = 0; event < 2; ++event)
            fake.postNotification(editor.processIdentifier, AccessibilityNotification::valueChanged);
        QCoreApplication::processEvents();
        finishScans();
        if (second % 5 == 0) {
            timer->fire();
            finishScans();
        }
    }
    test::processEventsFor(20ms);
    finishScans();
    EXPECT_EQ(receiver.texts().size(), 3u) << receiver.texts().join('|').toStdString();
    EXPECT_EQ(receiver.texts().back(), "Departures 12:00:20") << "the last change is read";

    // After a quiet period the first change is read at once.
    clock.advance(AccessibilityClient::kLivePageInterval);
    fake.setAttribute(time, "AXValue", QString("Delayed"));
    fake.postNotification(editor.processIdentifier, AccessibilityNotification::valueChanged);
    test::waitUntil([&] {
        (void)client->waitForIdle(10s);
        return receiver.texts().size() == 4;
    });
    EXPECT_EQ(receiver.texts().back(), "Departures Delayed");
}

TEST_F(AccessibilityClientTest, AChangeInsideAWebDocumentReadsOnlyTheDocumentsAgain) {
    const NodeId window = addWindow(editorNode);
    const NodeId reload =
        fake.addElement(window, {{"AXRole", QString("AXButton")}, {"AXTitle", QString("Reload")}});
    const NodeId document =
        fake.addElement(window, {{"AXRole", QString("AXWebArea")},
                                 {"AXStringForRange", QString("Departures\nTime 12:00:00")}});
    const NodeId time = fake.addElement(document, {{"AXValue", QString("Time 12:00:00")}});
    fake.addElement(window, {{"AXRole", QString("AXStaticText")}, {"AXValue", QString("Done")}});
    workspace.activate(editor);
    finishScans();
    ASSERT_EQ(receiver.texts(), (QStringList{"Departures\nTime 12:00:00\nReload Done"}));

    const auto tick = [&] {
        clock.advance(AccessibilityClient::kLivePageInterval);
        timer->fire();
        finishScans();
    };
    // The clock on the page ticks.
    fake.setAttribute(document, "AXStringForRange", QString("Departures\nTime 12:00:05"));
    fake.postNotification(editor.processIdentifier, AccessibilityNotification::valueChanged, time);
    QCoreApplication::processEvents();
    fake.clearRequests();
    tick();
    EXPECT_EQ(receiver.texts().back(), "Departures\nTime 12:00:05\nReload Done");
    EXPECT_EQ(fake.requestCount(reload, RequestKind::read, "AXTitle"), 0) << "the rest is not read again";
    EXPECT_EQ(fake.requestCount(document, RequestKind::read, "AXStringForRange"), 1);
    const QString reread = receiver.texts().back();
    laterScan();
    EXPECT_EQ(receiver.texts().back(), reread) << "what a whole scan reads";

    // A change of an element read one by one reads the whole screen; the
    // page is the same, and is not given again for its controls alone.
    fake.setAttribute(reload, "AXTitle", QString("Stop"));
    fake.postNotification(editor.processIdentifier, AccessibilityNotification::valueChanged, reload);
    QCoreApplication::processEvents();
    finishScans();
    fake.clearRequests();
    const auto given = receiver.texts().size();
    tick();
    EXPECT_EQ(fake.requestCount(reload, RequestKind::read, "AXTitle"), 1);
    EXPECT_EQ(receiver.texts().size(), given);

    // A document that went away: the whole screen again.
    fake.setAttribute(reload, "AXTitle", QString("Reload"));
    fake.failRead(document, "AXStringForRange", AccessibilityResult::invalidElement);
    fake.postNotification(editor.processIdentifier, AccessibilityNotification::valueChanged, time);
    QCoreApplication::processEvents();
    finishScans();
    tick();
    EXPECT_EQ(receiver.texts().back(), "Reload Done Time 12:00:00") << "walked element by element";
}

// Chromium tells each tick of a clock on a page as two events at once. The
// first, once the live page's period passed, reads the page again; the
// second, in the quiet second after it, and a timer tick then, would find no
// more than that reading left: neither looks at the screen again a second
// later (a look is some seventy requests of a browser with two windows).
TEST_F(AccessibilityClientTest, ALivePagesEventsInTheQuietSecondMakeNoLookOfTheirOwn) {
    const NodeId window = addWindow(editorNode);
    const NodeId reload =
        fake.addElement(window, {{"AXRole", QString("AXButton")}, {"AXTitle", QString("Reload")}});
    const NodeId document = fake.addElement(
        window, {{"AXRole", QString("AXWebArea")}, {"AXStringForRange", QString("Departures 12:00:00")}});
    const NodeId time = fake.addElement(document, {{"AXValue", QString("12:00:00")}});
    workspace.activate(editor);
    finishScans();
    ASSERT_EQ(receiver.texts(), (QStringList{"Departures 12:00:00\nReload"}));

    for (int period = 1; period <= 2; ++period) {
        SCOPED_TRACE(period);
        clock.advance(AccessibilityClient::kLivePageInterval);
        const QString shown = QStringLiteral("Departures 12:00:%1").arg(period * 10);
        fake.setAttribute(document, "AXStringForRange", shown);
        fake.clearRequests();
        for (int event = 0; event < 2; ++event)
            fake.postNotification(editor.processIdentifier, AccessibilityNotification::valueChanged, time);
        QCoreApplication::processEvents();
        finishScans();
        clock.advance(300ms);
        timer->fire();
        finishScans();
        QCoreApplication::processEvents();
        EXPECT_FALSE(deferredTimer->isActive()) << "nothing left for a second later";
        EXPECT_EQ(scansStarted(), 1);
        EXPECT_EQ(receiver.texts().back(), shown + QStringLiteral("\nReload"));
    }

    // A change of an element read one by one in the quiet second is still read when it ends.
    fake.setAttribute(reload, "AXTitle", QString("Stop"));
    fake.postNotification(editor.processIdentifier, AccessibilityNotification::valueChanged, reload);
    QCoreApplication::processEvents();
    finishScans();
    QCoreApplication::processEvents();
    EXPECT_TRUE(deferredTimer->isActive());
}

// A live page's events keep a phase of their own, apart from the ticks'
// (Chromium: a clock's two events each second). Read by one of them between
// two ticks, the page was left by the tick nine seconds later and read by
// the next event: two looks for each reading (a look is some seventy
// requests of a browser with two windows). The ticks read it from then on,
// one look between two readings, and it is still read every other period.
TEST_F(AccessibilityClientTest, ALivePageReadBetweenTicksIsReadByTheTicksThereafter) {
    const NodeId window = addWindow(editorNode);
    const NodeId document = fake.addElement(
        window, {{"AXRole", QString("AXWebArea")}, {"AXStringForRange", QString("Departures 0")}});
    const NodeId time = fake.addElement(document, {{"AXValue", QString("0")}});
    workspace.activate(editor);
    finishScans();
    ASSERT_EQ(receiver.texts().size(), 1u);

    // In steps of 100 ms: the page's events 400 ms into each second, the ticks
    // 4.5 s into each period of five, the scan put off to the quiet second's
    // end once that has come.
    std::optional<std::chrono::steady_clock::duration> deferredDue;
    int scansBefore = 0;
    qsizetype textsBefore = 0;
    for (int tenth = 1; tenth <= 600; ++tenth) {
        clock.advance(100ms);
        if (tenth % 10 == 4) {
            fake.setAttribute(document, "AXStringForRange", QStringLiteral("Departures %1").arg(tenth / 10));
            for (int event = 0; event < 2; ++event)
                fake.postNotification(editor.processIdentifier, AccessibilityNotification::valueChanged,
                                      time);
        }
        if (tenth % 50 == 45)
            timer->fire();
        QCoreApplication::processEvents();
        finishScans();
        QCoreApplication::processEvents();
        const auto now = clock.monotonicNow().time_since_epoch();
        if (deferredTimer->isActive() && !deferredDue.has_value())
            deferredDue = now + deferredTimer->interval();
        if (deferredDue.has_value() && now >= *deferredDue) {
            deferredDue.reset();
            if (deferredTimer->isActive()) {
                deferredTimer->fire();
                finishScans();
                QCoreApplication::processEvents();
            }
        }
        if (tenth == 200) {
            scansBefore = scansStarted();
            textsBefore = receiver.texts().size();
        }
    }
    // The last 40 s: four readings, a look between each two.
    EXPECT_LE(scansStarted() - scansBefore, 8) << receiver.texts().join('|').toStdString();
    EXPECT_GE(receiver.texts().size() - textsBefore, 4);
}

TEST_F(AccessibilityClientTest, TheApplicationInFrontAtStartUpIsFollowedAcrossTabsOfOneTitle) {
    // Chromium is in front when Kavro starts; it shows one of two tabs with
    // the same title.
    auto reader = std::make_shared<FakePageReader>(QStringList{"com.google.Chrome"});
    reader->setPageIdentity(QStringLiteral("https://example.org/a\nexample.org/a"));
    const RunningApplication chromium{700, QString("com.google.Chrome"), QString("Chromium")};
    const NodeId window = addWindow(fake.addApplication(700));
    fake.setAttribute(window, "AXTitle", QString("Docs - Chromium"));
    const NodeId document = fake.addElement(window, {{"AXRole", QString("AXWebArea")}});
    const NodeId page = fake.addElement(document, {{"AXValue", QString("First tab")}});
    workspace.launch(chromium);
    workspace.setFrontmostApplication(chromium);
    startClient({reader});
    test::waitUntil([&] {
        (void)client->waitForIdle(10s);
        return !receiver.texts().isEmpty();
    });
    EXPECT_EQ(receiver.texts(), (QStringList{"First tab"}));
    EXPECT_EQ(client->observedProcesses(), (QList<ProcessIdentifier>{700}));
    {
        // The workspace's own word of that activation comes late: nothing to do.
        LogCapture log;
        emit workspace.applicationActivated(chromium);
        finishScans();
        EXPECT_TRUE(log.records().empty()) << log.messages().join('|').toStdString();
        EXPECT_EQ(receiver.texts().size(), 1u);
    }

    // Ctrl+Tab: the address bar's text changes.
    clock.advance(10s);
    fake.setAttribute(page, "AXValue", QString("Second tab"));
    reader->setPageIdentity(QStringLiteral("https://example.org/b\nexample.org/b"));
    fake.postNotification(700, AccessibilityNotification::valueChanged);
    test::waitUntil([&] {
        (void)client->waitForIdle(10s);
        return receiver.texts().size() == 2;
    });
    EXPECT_EQ(receiver.texts().back(), "Second tab");

    // Back, and no change reported: the timer's scan tells by the page.
    clock.advance(5s);
    fake.setAttribute(page, "AXValue", QString("First tab"));
    reader->setPageIdentity(QStringLiteral("https://example.org/a\nexample.org/a"));
    timer->fire();
    finishScans();
    EXPECT_EQ(receiver.texts().size(), 3u);
    EXPECT_EQ(receiver.texts().back(), "First tab");
    clock.advance(5s);
    timer->fire();
    finishScans();
    EXPECT_EQ(receiver.texts().size(), 3u) << "the same page is not read again";
}

TEST_F(AccessibilityClientTest, ABarAndItsOnlyLabelCountOnce) {
    // Chromium's infobar: a panel and its one static text carry the same
    // text; a panel with more than one child, or another text, keeps its own.
    const NodeId window = addWindow(editorNode);
    const NodeId infobar = fake.addElement(
        window, {{"AXRole", QString("AXGroup")}, {"AXText", QString("Unsupported flag: --no-sandbox")}});
    fake.addElement(infobar, {{"AXRole", QString("AXStaticText")},
                              {"AXValue", QString("Unsupported flag: --no-sandbox")}});
    const NodeId tabs =
        fake.addElement(window, {{"AXRole", QString("AXTabGroup")}, {"AXTitle", QString("Tabs")}});
    fake.addElement(tabs, {{"AXRole", QString("AXButton")}, {"AXTitle", QString("Tabs")}});
    fake.addElement(tabs, {{"AXRole", QString("AXButton")}, {"AXTitle", QString("New Tab")}});
    const NodeId status = fake.addElement(window, {{"AXTitle", QString("Status")}});
    fake.addElement(status, {{"AXValue", QString("Ready")}});

    scan();
    EXPECT_EQ(receiver.texts(),
              (QStringList{"Unsupported flag: --no-sandbox\nTabs\nStatus Tabs New Tab Ready"}));
}

TEST_F(AccessibilityClientTest, TheWalkOfAWindowStopsAtItsBudgetAndKeepsWhatItRead) {
    const NodeId first = addWindow(editorNode);
    const NodeId a = fake.addElement(first, {{"AXValue", QString("a")}});
    fake.addElement(first, {{"AXValue", QString("b")}});
    fake.addElement(first, {{"AXValue", QString("c")}});
    const NodeId a1 = fake.addElement(a, {{"AXValue", QString("1")}});
    const NodeId a2 = fake.addElement(a, {{"AXValue", QString("2")}});
    fake.addElement(a1, {{"AXValue", QString("x")}});
    fake.addElement(a2, {{"AXValue", QString("never")}});
    // Listing a1's children takes two seconds.
    fake.setRequestHook([&](const FakeAccessibility::Request& request) {
        if (request.node == a1 && request.name == "AXVisibleChildren")
            clock.advance(2s);
    });
    LogCapture log;

    scan();
    EXPECT_TRUE(receiver.texts().isEmpty()) << "a walk cut short is read again first";
    // a1, a and the window each still had a child to visit when time ran out.
    EXPECT_EQ(log.count(ContextTexts::itemCollectionTimeout, 2), 3);
    EXPECT_EQ(fake.requestCount(a2, RequestKind::read, "AXVisibleChildren"), 0);
    // The next reading goes on where the walk stopped: what was listed and
    // read is not asked for again (in a busy browser every walk is cut, and
    // one started again each time never gets past its first part).
    runRetries();
    EXPECT_EQ(receiver.texts(), (QStringList{"a b c 1 2 x never"}));
    EXPECT_EQ(log.count(ContextTexts::itemCollectionTimeout, 2), 3);
    for (const NodeId listed : {first, a, a1, a2})
        EXPECT_EQ(fake.requestCount(listed, RequestKind::read, "AXVisibleChildren"), 1) << listed;
    EXPECT_EQ(fake.requestCount(a, RequestKind::read, "AXValue"), 1);
}

TEST_F(AccessibilityClientTest, ReadingTextsHasABudgetOfItsOwn) {
    const NodeId window = addWindow(editorNode);
    const NodeId slow = fake.addElement(window, {{"AXValue", QString("x")}});
    fake.addElement(window, {{"AXValue", QString("y")}});
    fake.setRequestHook([&](const FakeAccessibility::Request& request) {
        if (request.node == slow && request.name == "AXValue")
            clock.advance(1500ms);
    });
    LogCapture log;
    scan();
    EXPECT_TRUE(receiver.texts().isEmpty());
    // The texts read before the budget ran out are kept for the next reading.
    runRetries();
    EXPECT_EQ(receiver.texts(), (QStringList{"x y"}));
    EXPECT_EQ(log.count(ContextTexts::textCollectionTimeout, 2), 1);
    EXPECT_EQ(fake.requestCount(slow, RequestKind::read, "AXValue"), 1);
}

TEST_F(AccessibilityClientTest, ASlowApplicationCannotHoldTheScanPastItsBudget) {
    const NodeId window = addWindow(editorNode);
    for (int i = 0; i < 40; ++i) {
        const NodeId group = fake.addElement(window, {{"AXTitle", QString("g")}});
        for (int j = 0; j < 10; ++j)
            fake.addElement(group, {{"AXTitle", QString("t")}});
    }
    fake.setRequestHook([&](const FakeAccessibility::Request&) { clock.advance(50ms); });
    const auto started = clock.monotonicNow();
    scan();
    ASSERT_EQ(receiver.texts().size(), 0u) << "cut short";
    // One second for the walk, one for the texts, and the requests under way when each ran out.
    EXPECT_LT(clock.monotonicNow() - started, 2600ms);
    runRetries();
    ASSERT_EQ(receiver.texts().size(), 1u);
    EXPECT_FALSE(receiver.texts().front().isEmpty());
    EXPECT_EQ(fake.messagingTimeout(editorNode), 1.0f) << "no single request may outlast the budget";
}

TEST_F(AccessibilityClientTest, AnElementThatIsItsOwnFirstChildIsLeftOut) {
    const NodeId window = addWindow(editorNode, {"l"});
    const NodeId cyclic = fake.addElement(window, {{"AXValue", QString("s")}});
    const NodeId hidden = fake.addElement(cyclic, {{"AXValue", QString("hidden")}});
    fake.setChildren(cyclic, {cyclic, hidden});
    fake.addElement(window, {{"AXValue", QString("m")}});
    LogCapture log;

    scan();
    EXPECT_EQ(receiver.texts(), (QStringList{"l s m"})) << "its children are skipped, its siblings are not";
    ASSERT_EQ(log.countStartingWith(ContextTexts::foundCyclicalElement + QStringLiteral(" "), 2), 1);
    const auto records = log.records();
    const auto cycle = std::find_if(records.begin(), records.end(), [](const LogRecord& r) {
        return r.message.startsWith(ContextTexts::foundCyclicalElement);
    });
    EXPECT_TRUE(cycle->message.contains("\nAXValue = s (CFString)\n"))
        << "the line carries the element's dump";
}

TEST_F(AccessibilityClientTest, ADeeperCycleEndsWithoutWaitingForTheBudget) {
    // p → q → p: the first-child test alone would walk this until the budget
    // ran out, gathering p and q again and again.
    const NodeId window = addWindow(editorNode);
    const NodeId p = fake.addElement(window, {{"AXValue", QString("p")}});
    const NodeId q = fake.addElement(p, {{"AXValue", QString("q")}});
    fake.setChildren(q, {p});
    fake.setRequestHook([&](const FakeAccessibility::Request&) { clock.advance(1ms); });
    LogCapture log;
    scan();
    EXPECT_EQ(receiver.texts(), (QStringList{"p q p"}));
    EXPECT_EQ(log.countStartingWith(ContextTexts::foundCyclicalElement, 2), 1);
    EXPECT_EQ(log.count(ContextTexts::itemCollectionTimeout), 0);
}

TEST_F(AccessibilityClientTest, NeverScansItselfTheLoginWindowOrNothing) {
    struct Row {
        OptionalApplication front;
        const char* what;
    };
    const Row rows[] = {
        {RunningApplication{7, QString("com.kavro"), QString("Kavro")}, "our identifier"},
        {RunningApplication{kOwnPid, QString("kavro.desktop"), std::nullopt}, "our process"},
        {RunningApplication{8, QString("com.apple.loginwindow"), std::nullopt}, "the login window"},
        {std::nullopt, "no frontmost application"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        workspace.setFrontmostApplication(row.front);
        fake.clearRequests();
        LogCapture log;
        laterScan();
        EXPECT_TRUE(receiver.texts().isEmpty());
        EXPECT_TRUE(fake.requests().empty());
        EXPECT_EQ(
            log.count(ContextTexts::failedToGetAccessibilityContent + QStringLiteral(" No Current App"), 6),
            1);
    }
    // An application without identifier is scanned.
    const RunningApplication anonymous{9, std::nullopt, std::nullopt};
    addWindow(fake.addApplication(9), {"ok"});
    workspace.setFrontmostApplication(anonymous);
    laterScan();
    EXPECT_EQ(receiver.texts(), (QStringList{"ok"}));
}

TEST_F(AccessibilityClientTest, AnApplicationWithoutWindowsGivesTheEmptyText) {
    fake.addElement(editorNode, {{"AXRole", QString("AXMenuBar")}});
    scan();
    EXPECT_EQ(receiver.texts(), (QStringList{""}));
}

TEST_F(AccessibilityClientTest, SwitchesEnhancedInterfaceOnAtTheStartAndManualAccessibilityOffAtTheEnd) {
    addWindow(editorNode, {"x"});
    scan();
    const auto requests = fake.requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests.front().node, editorNode);
    EXPECT_EQ(requests.front().kind, RequestKind::write);
    EXPECT_EQ(requests.front().name, "AXEnhancedUserInterface");
    EXPECT_EQ(requests.back().node, editorNode);
    EXPECT_EQ(requests.back().kind, RequestKind::write);
    EXPECT_EQ(requests.back().name, "AXManualAccessibility");
    EXPECT_EQ(fake.attribute(editorNode, "AXEnhancedUserInterface"), AccessibilityValue(Boolean{true}));
    EXPECT_EQ(fake.attribute(editorNode, "AXManualAccessibility"), AccessibilityValue(Boolean{false}));
}

// Before the onboarding ends the timer fires every 5 s for as long as it
// takes: an hour of it (720 ticks, an activation with each) reads nothing and
// says why once; being granted is said once too, and a refusal that comes
// back is said again.
TEST_F(AccessibilityClientTest, WithoutAccessibilityGrantedRequestsAreRefusedAndSaidOnce) {
    addWindow(editorNode, {"x"});
    defaults->removeValue(PermissionKeys::hasGrantedAccessibility); // absent counts as not granted
    LogCapture log;
    const int anHour = 3600 / 5;
    for (int tick = 0; tick < anHour; ++tick) {
        timer->fire();
        workspace.activate(
            RunningApplication{300 + tick % 2, QString("org.example.browser"), QString("Browser")});
    }
    finishScans();
    EXPECT_TRUE(receiver.texts().isEmpty());
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_TRUE(client->observedProcesses().isEmpty());
    EXPECT_EQ(log.count(ContextTexts::hasNotAskedForAccessibility, 3), 1);
    EXPECT_EQ(log.count(ContextTexts::accessibilityNowGranted), 0);

    defaults->setHasGrantedAccessibility(true);
    timer->fire();
    timer->fire();
    finishScans();
    EXPECT_EQ(receiver.texts().size(), 1u) << "read once granted";
    EXPECT_EQ(log.count(ContextTexts::accessibilityNowGranted, 3), 1);

    defaults->setHasGrantedAccessibility(false);
    timer->fire();
    timer->fire();
    finishScans();
    EXPECT_EQ(log.count(ContextTexts::hasNotAskedForAccessibility, 3), 2) << "refused again: said again";
}

TEST_F(AccessibilityClientTest, TheTimerScansEveryFiveSecondsWhileTheDisplaysAreAwake) {
    const NodeId window = addWindow(editorNode, {"x"});
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 5s);

    timer->fire();
    finishScans();
    EXPECT_EQ(receiver.texts().size(), 1u);

    workspace.sleepScreens();
    EXPECT_TRUE(client->isSleeping());
    clock.advance(5s);
    timer->fire();
    finishScans();
    EXPECT_EQ(scansStarted(), 1) << "no timer scans while the displays sleep";
    scan();
    EXPECT_EQ(scansStarted(), 2) << "other requests still scan";

    workspace.wakeScreens();
    fake.setAttribute(window, "AXTitle", QString("Renamed"));
    clock.advance(5s);
    timer->fire();
    finishScans();
    EXPECT_EQ(scansStarted(), 3);
}

TEST_F(AccessibilityClientTest, ObserversFollowTheActiveApplication) {
    const RunningApplication browser{200, QString("org.example.browser"), QString("Browser")};
    const RunningApplication anonymous{300, std::nullopt, std::nullopt};
    addWindow(fake.addApplication(200), {"page"});
    addWindow(fake.addApplication(300), {"tool"});
    LogCapture log;

    // Activation: an observer for the application and a scan at once.
    workspace.activate(browser);
    finishScans();
    EXPECT_EQ(client->observedProcesses(), (QList<ProcessIdentifier>{200}));
    EXPECT_EQ(fake.observedProcesses(), (QList<ProcessIdentifier>{200}));
    EXPECT_EQ(receiver.texts(), (QStringList{"page"}));

    // A value change in the active application asks for a scan.
    clock.advance(10s);
    fake.postNotification(200, AccessibilityNotification::valueChanged);
    test::waitUntil([&] {
        (void)client->waitForIdle(10s);
        return scansStarted() == 2;
    });

    // Another activation: the previous application loses its observer.
    workspace.activate(anonymous);
    finishScans();
    EXPECT_EQ(log.count(ContextTexts::removingObserverFrom + QStringLiteral("Browser"), 3), 1);
    EXPECT_EQ(fake.observedProcesses(), (QList<ProcessIdentifier>{300}));
    const auto before = scansStarted();
    clock.advance(2s);
    fake.postNotification(200, AccessibilityNotification::valueChanged);
    test::processEventsFor(20ms);
    finishScans();
    EXPECT_EQ(scansStarted(), before) << "a background application asks for nothing";

    workspace.activate(browser);
    EXPECT_EQ(log.count(ContextTexts::removingObserverFrom + QStringLiteral("App (300)"), 3), 1);

    // Quitting removes the observer through the running-application list.
    workspace.terminate(200);
    EXPECT_TRUE(client->observedProcesses().isEmpty());
    EXPECT_TRUE(fake.observedProcesses().isEmpty());
}

TEST_F(AccessibilityClientTest, ActivationWithoutObserverRequestsNoScan) {
    LogCapture log;
    addWindow(fake.addApplication(200), {"page"});
    fake.failObserverCreation(200, AccessibilityResult::cannotComplete);
    workspace.activate(RunningApplication{200, QString("org.example.browser"), QString("Browser")});
    finishScans();
    EXPECT_EQ(log.count(ContextTexts::failedToCreateObserver +
                            QStringLiteral(" Failed to create observer cannotComplete"),
                        1),
              1);
    EXPECT_TRUE(receiver.texts().isEmpty());

    // Activating our own application creates nothing and scans nothing.
    workspace.activate(RunningApplication{kOwnPid, QString("com.kavro"), QString("Kavro")});
    finishScans();
    EXPECT_TRUE(client->observedProcesses().isEmpty());
    EXPECT_TRUE(receiver.texts().isEmpty());

    // An activation that does not say which application observes the frontmost one, without a scan.
    workspace.setFrontmostApplication(editor);
    emit workspace.applicationActivated(std::nullopt);
    finishScans();
    EXPECT_EQ(log.count(ContextTexts::unableToRetrieveActivatedApplication, 2), 1);
    EXPECT_EQ(client->observedProcesses(), (QList<ProcessIdentifier>{editor.processIdentifier}));
    EXPECT_TRUE(receiver.texts().isEmpty());

    // A second activation of an observed application is refused: nothing is observed twice.
    workspace.activate(editor);
    finishScans();
    EXPECT_EQ(
        log.count(ContextTexts::failedToCreateObserver + QStringLiteral(" Observer already created"), 1), 1);
    EXPECT_EQ(client->observedProcesses(), (QList<ProcessIdentifier>{editor.processIdentifier}));
}

// As a window manager names a window before the application it belongs to:
// the activation that does not say which application observes the one in
// front by the time it is heard, and the activation naming it follows. The
// page in front is read then, not at the next tick (seen closing a second
// browser window: the first one's page came 5 s late).
TEST_F(AccessibilityClientTest, AnActivationOfTheApplicationObservedWithoutItsNameReadsItsPage) {
    const RunningApplication browser{200, QString("org.example.browser"), QString("Browser")};
    addWindow(fake.addApplication(200), {"page"});
    workspace.launch(browser);
    workspace.setFrontmostApplication(browser);
    emit workspace.applicationActivated(std::nullopt);
    finishScans();
    ASSERT_EQ(client->observedProcesses(), (QList<ProcessIdentifier>{200}));
    EXPECT_TRUE(receiver.texts().isEmpty()) << "the activation without its application asks for no scan";

    emit workspace.applicationActivated(browser);
    finishScans();
    EXPECT_EQ(receiver.texts(), (QStringList{"page"}));
    EXPECT_EQ(client->observedProcesses(), (QList<ProcessIdentifier>{200}));
}

TEST_F(AccessibilityClientTest, DestroyingTheClientDropsQueuedScans) {
    addWindow(editorNode, {"x"});
    for (int i = 0; i < 20; ++i)
        client->updateContextEngine();
    client.reset();
    EXPECT_LE(receiver.texts().size(), 1u);
}

TEST_F(AccessibilityClientTest, TrustComesFromThePlatformWithoutPrompting) {
    fake.setTrusted(false);
    EXPECT_FALSE(client->isTrusted());
    fake.setTrusted(true);
    EXPECT_TRUE(client->isTrusted());
    EXPECT_EQ(fake.trustPrompts(), 0);
}

} // namespace
