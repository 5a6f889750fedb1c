// The AT-SPI readers against trees recorded from Debian's Chromium, Firefox
// ESR and evince (fixtures/*.json, made by fixtures/record_tree.py against
// pages from a loopback server):
//   chromium_article   an http page loaded, a second tab in the background
//   chromium_loading   a new tab whose page has not arrived yet
//   chromium_incognito an ordinary window and an incognito one in front
//   firefox_tabs       a page in front, the previous tab and a preloaded new tab behind
//   firefox_loading    a tab whose page has not arrived yet
//   firefox_private    a private window in front of an ordinary one
//   firefox_private_opening
//                      a private window caught while it opened (under load): Firefox
//                      still named it "Mozilla Firefox", and neither window was active
//   evince_document    a PDF open in evince
//   chromium_form, firefox_form
//                      a sign-in form (labels, a field, a password, a button)
//   chromium_same_title_1, chromium_same_title_2, firefox_same_title_1, firefox_same_title_2
//                      two tabs of one title, before and after Ctrl+Tab
//   chromium_two_windows, firefox_two_windows
//                      two ordinary windows: a long article behind (opened first), a
//                      form with a select (Norway chosen) in front
//   chromium_new_window, firefox_new_window
//                      an article, and in front of it a new window (Ctrl+N) with its
//                      first page loaded
//   chromium_private_over_two, firefox_private_over_two
//                      the two windows of *_new_window and a private window opened from
//                      the second, recorded as soon as the desktop put it in front
//   firefox_new_window_building_1 to _6
//                      Ctrl+N over an article, then an address typed into the new window,
//                      recorded while Firefox built it (record_tree.py --new-window; the
//                      window behind kept by its name and states): not active yet; active,
//                      its controls built, no document; the New Tab page; the address
//                      bar's suggestions over it; the address typed, no document; the page
//                      loaded (Firefox's processes run at a higher priority than the
//                      machine's load, so that each record takes less time than a step)
// The accessibility client reads the same trees through the fake facility,
// each node as the desktop backend answers for it (see FakeFromRecorded).

#include "recorded_tree.h"

#include "context/accessibility_client.h"
#include "context/accessibility_receiver.h"
#include "context/workspace_monitor.h"
#include "foundation/clock.h"
#include "foundation/interval_timer.h"
#include "foundation/user_defaults.h"
#include "platform/fake/fake_accessibility.h"
#include "platform/fake/fake_workspace.h"
#include "platform/linux/atspi_roles.h"
#include "platform/unavailable_scripting_service.h"

#include "platform/linux/atspi_page_reader.h"
#include "platform/linux/atspi_tree.h"
#include "platform/linux/pdf_document_finder.h"
#include "platform/linux/platform_linux_texts.h"

#include "desktop_fixture.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <atspi/atspi.h>

#include <algorithm>
#include <iterator>
#include <mutex>

namespace kavro::platform::linux_desktop {
namespace {

using test::findRecorded;
using test::loadRecordedTree;

struct AddressCase {
    const char* tree;
    const char* address; // nullptr: no address, error `errorNumber`
    int errorNumber = 0;
};

TEST(RecordedBrowsersTest, AddressesKeepTheSchemeThePageHas) {
    for (const auto& row : {
             AddressCase{"chromium_article", "http://127.0.0.1:8766/article.html"},
             // Chromium's bar shows "127.0.0.1:8766/slow.html": no scheme is made up.
             AddressCase{"chromium_loading", nullptr, PlatformLinuxTexts::kNoSchemeNumber},
             AddressCase{"chromium_incognito", "http://127.0.0.1:8766/shop.html"},
             // The page in front, not the tab behind it nor the preloaded new tab.
             AddressCase{"firefox_tabs", "http://127.0.0.1:8766/second.html"},
             // Firefox's address bar is a combo box holding the whole address.
             AddressCase{"firefox_loading", "http://127.0.0.1:8766/slow.html"},
             AddressCase{"firefox_private", "http://127.0.0.1:8766/shop.html"},
         }) {
        SCOPED_TRACE(row.tree);
        const auto tree = loadRecordedTree(QString::fromLatin1(row.tree));
        const auto page = AtspiPageReader::readAddress(*tree, false);
        if (row.address == nullptr) {
            ASSERT_TRUE(page.address.error.has_value())
                << page.address.descriptor.stringValue()->toStdString();
            EXPECT_EQ(page.address.error->number, row.errorNumber);
            continue;
        }
        ASSERT_FALSE(page.address.error.has_value()) << page.address.error->description().toStdString();
        EXPECT_EQ(page.address.descriptor.stringValue(), QString::fromLatin1(row.address));
    }
}

TEST(RecordedBrowsersTest, TellsTheFrontWindowsPrivacy) {
    const AtspiPageReader reader(nullptr);
    for (const auto& [tree, isPrivate] :
         {std::pair{"chromium_article", false}, std::pair{"chromium_incognito", true},
          std::pair{"firefox_tabs", false}, std::pair{"firefox_private", true},
          // Told by the private-browsing indicator of its tab strip, not its name.
          std::pair{"firefox_private_opening", true}}) {
        SCOPED_TRACE(tree);
        const auto marks = AtspiPageReader::privateWindowMarksOf(
            QLatin1String(QLatin1String(tree).startsWith(QLatin1String("firefox")) ? "org.mozilla.firefox"
                                                                                   : "com.google.Chrome"));
        const auto result =
            AtspiPageReader::readPrivateWindow(*loadRecordedTree(QString::fromLatin1(tree)), marks);
        ASSERT_FALSE(result.error.has_value());
        EXPECT_EQ(result.descriptor.booleanValue(), isPrivate);
    }
    EXPECT_TRUE(reader.isPrivateWindowName(QStringLiteral("Shop - Chromium (Incognito)")));
    EXPECT_TRUE(reader.isPrivateWindowName(QStringLiteral("Shop — Mozilla Firefox Private Browsing")));
    EXPECT_FALSE(reader.isPrivateWindowName(QStringLiteral("Second tab - Chromium")));
}

TEST(RecordedBrowsersTest, FindsEvincesDocumentThroughTheRecentFiles) {
    const auto tree = loadRecordedTree(QStringLiteral("evince_document"));
    const auto page = AtspiPageReader::readAddress(*tree, true);
    ASSERT_TRUE(page.address.error.has_value());
    EXPECT_EQ(page.address.error->number, PlatformLinuxTexts::kNoDocumentNumber);
    EXPECT_EQ(PdfDocumentFinder::fileNameOf(page.windowName), QStringLiteral("survey-report.pdf"));

    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString older = home.filePath(QStringLiteral("old/survey-report.pdf"));
    const QString newer = home.filePath(QStringLiteral("new/survey-report.pdf"));
    const QString gone = home.filePath(QStringLiteral("gone/survey-report.pdf"));
    for (const QString& path : {older, newer}) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const auto bookmark = [](const QString& path, const char* visited) {
        return QStringLiteral("<bookmark href=\"%1\" added=\"2026-01-01T00:00:00Z\" visited=\"%2\"/>\n")
            .arg(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded), QLatin1String(visited));
    };
    QFile recent(home.filePath(QStringLiteral("recently-used.xbel")));
    ASSERT_TRUE(recent.open(QIODevice::WriteOnly));
    recent.write(QStringLiteral("<?xml version=\"1.0\"?>\n<xbel version=\"1.0\">\n%1%2%3%4</xbel>\n")
                     .arg(bookmark(older, "2026-03-01T10:00:00.000001Z"),
                          bookmark(home.filePath(QStringLiteral("other.pdf")), "2026-06-01T10:00:00Z"),
                          bookmark(gone, "2026-05-01T10:00:00Z"), bookmark(newer, "2026-04-01T10:00:00Z"))
                     .toUtf8());
    recent.close();

    // No viewer service answers here: the most recent file of that name that still exists.
    const PdfDocumentFinder finder({recent.fileName(), {QStringLiteral("org.kavro.test.NoViewer")}});
    EXPECT_EQ(finder.find(4242, page.windowName), QUrl::fromLocalFile(newer).toString(QUrl::FullyEncoded));
    EXPECT_EQ(finder.find(4242, QStringLiteral("notes.txt — Viewer")), std::nullopt);
    EXPECT_EQ(finder.find(4242, QStringLiteral("unknown.pdf")), std::nullopt);
}

// Stands in for evince's daemon: says which process has a document open.
class ViewerDaemon final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.evince.Daemon")

public:
    explicit ViewerDaemon(QString openDocument)
        : m_openDocument(std::move(openDocument)) {}

public slots:
    QString FindDocument(const QString& uri, bool /*spawn*/) {
        return uri == m_openDocument ? QDBusConnection::sessionBus().baseService() : QString();
    }

private:
    QString m_openDocument;
};

TEST(RecordedBrowsersTest, TheViewersOwnServiceTellsWhichRecentFileIsOpen) {
    KAVRO_REQUIRE_DESKTOP();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString older = home.filePath(QStringLiteral("old/survey-report.pdf"));
    const QString newer = home.filePath(QStringLiteral("new/survey-report.pdf"));
    for (const QString& path : {older, newer}) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QFile recent(home.filePath(QStringLiteral("recently-used.xbel")));
    ASSERT_TRUE(recent.open(QIODevice::WriteOnly));
    recent.write(QStringLiteral("<?xml version=\"1.0\"?>\n<xbel version=\"1.0\">\n"
                                "<bookmark href=\"%1\" visited=\"2026-03-01T10:00:00Z\"/>\n"
                                "<bookmark href=\"%2\" visited=\"2026-04-01T10:00:00Z\"/>\n</xbel>\n")
                     .arg(QUrl::fromLocalFile(older).toString(QUrl::FullyEncoded),
                          QUrl::fromLocalFile(newer).toString(QUrl::FullyEncoded))
                     .toUtf8());
    recent.close();

    const QString service = QStringLiteral("org.kavro.test.ViewerDaemon");
    auto bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    ViewerDaemon daemon(QUrl::fromLocalFile(older).toString(QUrl::FullyEncoded));
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/gnome/evince/Daemon"), &daemon,
                                   QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(service));

    // The viewer is this process: the older file is the one it has open.
    const PdfDocumentFinder finder({recent.fileName(), {service}});
    const auto pid = ProcessIdentifier(QCoreApplication::applicationPid());
    EXPECT_EQ(finder.find(pid, QStringLiteral("survey-report.pdf — Wind farms")),
              QUrl::fromLocalFile(older).toString(QUrl::FullyEncoded));
    // Another viewer process: the service speaks for someone else.
    EXPECT_EQ(finder.find(pid + 1, QStringLiteral("survey-report.pdf")),
              QUrl::fromLocalFile(newer).toString(QUrl::FullyEncoded));
    bus.unregisterService(service);
    bus.unregisterObject(QStringLiteral("/org/gnome/evince/Daemon"));
}

TEST(RecordedBrowsersTest, TellsTheFileAWindowIsNamedAfter) {
    for (const auto& [name, file] :
         {std::pair{"survey-report.pdf — Wind farms in Norway", "survey-report.pdf"},
          std::pair{"survey-report.pdf", "survey-report.pdf"},
          std::pair{"Wind farms – Report.PDF", "Report.PDF"}, std::pair{"a.pdf - Okular", "a.pdf"},
          std::pair{"Document Viewer", ""}, std::pair{".pdf", ""}})
        EXPECT_EQ(PdfDocumentFinder::fileNameOf(QString::fromUtf8(name)), QString::fromUtf8(file)) << name;
}

TEST(RecordedBrowsersTest, ReadsChromiumsPageOnceWithItsLinksInPlace) {
    const auto tree = loadRecordedTree(QStringLiteral("chromium_article"));
    const auto document =
        findRecorded(*tree, QStringLiteral("document web"), QStringLiteral("Wind farms in Norway"));
    ASSERT_NE(document, nullptr);
    // Each paragraph holds its text and a "static" child with the same text:
    // read once. The link's text stands where its object sits. The password
    // field gives nothing.
    const QString page = renderedText(*document, 100000, false);
    EXPECT_EQ(page,
              QStringLiteral("Wind farms in Norway\n"
                             "By Kari Nordmann\n"
                             "Subscribe\n"
                             "Norway is building floating wind turbines. Engineers test them off the coast.\n"
                             "Read more in the report before the next funding round.\n"
                             "Costs\n"
                             "Each turbine costs more than one on land, but the wind is steadier at sea.\n"
                             "\u2022 Cables\n"
                             "\u2022 Towers\n"
                             "Password"));
    // A limit ends the read with exactly as many characters.
    EXPECT_EQ(renderedText(*document, 30, false), page.left(30));
}

TEST(RecordedBrowsersTest, ReadsOnlyFirefoxsTabOnShow) {
    const auto tree = loadRecordedTree(QStringLiteral("firefox_tabs"));
    const auto window = findRecorded(*tree, QStringLiteral("frame"));
    ASSERT_NE(window, nullptr);
    const QString text = renderedText(*window, 100000, false);
    EXPECT_TRUE(text.contains(QStringLiteral("Second tab heading\nText of the second tab only.")))
        << text.toStdString();
    // The previous tab and the preloaded new tab are visible but not showing.
    for (const char* hidden : {"Norway is building", "YouTube", "Customize"})
        EXPECT_FALSE(text.contains(QLatin1String(hidden))) << hidden;

    // The tab behind, read on its own, keeps Firefox's link in its sentence.
    const auto behind =
        findRecorded(*tree, QStringLiteral("document web"), QStringLiteral("Wind farms in Norway"));
    ASSERT_NE(behind, nullptr);
    EXPECT_TRUE(renderedText(*behind, 100000, false)
                    .contains(QStringLiteral(
                        "Norway is building floating wind turbines. Engineers test them off the coast.\n"
                        "Read more in the report before the next funding round.\nCosts")));
}

TEST(RecordedBrowsersTest, KeepsTheWordsOfAFormApart) {
    // Both browsers expose a form as one embedded object per label, field and
    // button, with nothing between them.
    for (const char* browser : {"chromium_form", "firefox_form"}) {
        SCOPED_TRACE(browser);
        const auto tree = loadRecordedTree(QString::fromLatin1(browser));
        const auto document = findRecorded(*tree, QStringLiteral("document web"), QStringLiteral("Sign in"));
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(renderedText(*document, 100000, false),
                  QStringLiteral("Wind farm portal\n"
                                 "Username visible-field-text Password Sign in\n"
                                 "Read the terms."));
    }
    // A select gives its chosen option, not every option nor none: Chromium
    // hides the list of options, Firefox shows it without showing it.
    for (const char* browser : {"chromium_two_windows", "firefox_two_windows"}) {
        SCOPED_TRACE(browser);
        const auto tree = loadRecordedTree(QString::fromLatin1(browser));
        const auto document =
            findRecorded(*tree, QStringLiteral("document web"), QStringLiteral("Crew sign-up"));
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(renderedText(*document, 100000, false), QStringLiteral("Crew sign-up\n"
                                                                         "Name Kari Country Norway Send\n"
                                                                         "We answer within a week."));
    }
}

// A node that counts the children read through it and its descendants: what
// each would cost as a request to the browser.
class CountingNode final : public AtspiNode {
public:
    CountingNode(std::unique_ptr<AtspiNode> node, int& reads)
        : m_node(std::move(node))
        , m_reads(reads) {}

    [[nodiscard]] int role() const override { return m_node->role(); }
    [[nodiscard]] QString name() const override { return m_node->name(); }
    [[nodiscard]] bool hasState(int state) const override { return m_node->hasState(state); }
    [[nodiscard]] std::optional<QString> text(qsizetype limit) const override { return m_node->text(limit); }
    [[nodiscard]] QString documentAttribute(const char* name) const override {
        return m_node->documentAttribute(name);
    }
    [[nodiscard]] QString objectAttribute(const char* name) const override {
        return m_node->objectAttribute(name);
    }
    [[nodiscard]] int childCount() const override { return m_node->childCount(); }
    [[nodiscard]] std::unique_ptr<AtspiNode> child(int index) const override {
        ++m_reads;
        auto child = m_node->child(index);
        return child != nullptr ? std::make_unique<CountingNode>(std::move(child), m_reads) : nullptr;
    }

private:
    std::unique_ptr<AtspiNode> m_node;
    int& m_reads;
};

TEST(RecordedBrowsersTest, TellsTwoTabsOfOneTitleApartCheaply) {
    for (const char* browser : {"chromium", "firefox"}) {
        SCOPED_TRACE(browser);
        int reads = 0;
        const CountingNode before(
            loadRecordedTree(QStringLiteral("%1_same_title_1").arg(QLatin1String(browser))), reads);
        const CountingNode after(
            loadRecordedTree(QStringLiteral("%1_same_title_2").arg(QLatin1String(browser))), reads);
        ASSERT_EQ(AtspiPageReader::readAddress(before, false).windowName,
                  AtspiPageReader::readAddress(after, false).windowName)
            << "the window's name does not tell";

        AtspiPageReader::AddressBarPath known;
        reads = 0;
        // Chromium's bar leaves the scheme out.
        const QString first = QLatin1String(qstrcmp(browser, "firefox") == 0 ? "http://" : "") +
                              QStringLiteral("127.0.0.1:8766/same1.html");
        EXPECT_EQ(AtspiPageReader::readPageIdentity(before, false, known), first);
        const int searchReads = reads;
        // Ctrl+Tab: the bar is where it was found.
        reads = 0;
        EXPECT_TRUE(
            AtspiPageReader::readPageIdentity(after, false, known).endsWith(QLatin1String("/same2.html")));
        EXPECT_LE(reads, 20) << "the search read " << searchReads;
        EXPECT_GT(searchReads, 3 * reads);
        EXPECT_TRUE(
            AtspiPageReader::readPageIdentity(before, false, known).endsWith(QLatin1String("/same1.html")));
    }

    // Where the path leads elsewhere (another browser's tree), the bar is searched again.
    AtspiPageReader::AddressBarPath known;
    (void)AtspiPageReader::readPageIdentity(*loadRecordedTree(QStringLiteral("chromium_same_title_1")), false,
                                            known);
    EXPECT_EQ(AtspiPageReader::readPageIdentity(*loadRecordedTree(QStringLiteral("firefox_same_title_2")),
                                                false, known),
              QStringLiteral("http://127.0.0.1:8766/same2.html"));

    // A window without a bar is not searched again while its name stays.
    int reads = 0;
    const CountingNode evince(loadRecordedTree(QStringLiteral("evince_document")), reads);
    AtspiPageReader::AddressBarPath none;
    EXPECT_EQ(AtspiPageReader::readPageIdentity(evince, false, none), QString());
    reads = 0;
    EXPECT_EQ(AtspiPageReader::readPageIdentity(evince, false, none), QString());
    EXPECT_LE(reads, 5);
    // A PDF viewer's document is told by its window's name.
    EXPECT_TRUE(
        AtspiPageReader::readPageIdentity(evince, true, none).startsWith(QLatin1String("survey-report.pdf")));
}

// A recorded tree in the fake facility, each node answering what the AT-SPI
// element answers for it: its mapped role, its name as title, its own text
// as value where it holds one, a web document's rendered text in bulk, the
// active state of a window, and only the children a scan would see.
class FakeFromRecorded {
public:
    FakeFromRecorded(FakeAccessibility& fake, ProcessIdentifier pid, const AtspiNode& application)
        : m_fake(fake) {
        const auto node = fake.addApplication(pid);
        addChildren(node, application, false);
    }

    // The windows, by name.
    [[nodiscard]] const std::vector<std::pair<QString, FakeAccessibility::NodeId>>& windows() const {
        return m_windows;
    }

private:
    void addChildren(FakeAccessibility::NodeId parent, const AtspiNode& node, bool insideDocument) {
        for (int index = 0; index < node.childCount(); ++index) {
            const auto child = node.child(index);
            if (child != nullptr)
                add(parent, *child, insideDocument);
        }
    }

    void add(FakeAccessibility::NodeId parent, const AtspiNode& node, bool insideDocument) {
        const int role = node.role();
        const bool singleLine = !node.hasState(ATSPI_STATE_MULTI_LINE);
        const MappedRole mapped = mapRole(role, singleLine);
        FakeAccessibility::Attributes attributes{{"AXRole", QString(mapped.role)}};
        if (mapped.subrole.has_value())
            attributes.append({"AXSubrole", QString(*mapped.subrole)});
        if (const QString name = node.name(); !name.isEmpty())
            attributes.append({"AXTitle", name});
        if (const auto text = node.text(1 << 20);
            text.has_value() && holdsTextValue(role) && !text->contains(QChar(0xFFFC)))
            attributes.append({"AXValue", *text});
        if (isWindowRole(role))
            attributes.append({"AXMain", Boolean{node.hasState(ATSPI_STATE_ACTIVE)}});
        if (const QString identifier = node.objectAttribute("id"); !identifier.isEmpty())
            attributes.append({"AXDOMIdentifier", identifier});
        if (const QString classes = node.objectAttribute("class"); !classes.isEmpty())
            attributes.append({QString(kDomClassListAttribute), classes});
        const bool document = mapped.role == rawValue(ElementRole::webArea);
        if (document)
            attributes.append({"AXStringForRange", renderedText(node, 1 << 20, false)});
        const auto id = m_fake.addElement(parent, attributes);
        if (isWindowRole(role))
            m_windows.emplace_back(node.name(), id);
        m_fake.setHidden(id, !isReadable(node, insideDocument));
        if (isSecretRole(role))
            m_fake.setSecure(id);
        addChildren(id, node, insideDocument || document);
    }

    FakeAccessibility& m_fake;
    std::vector<std::pair<QString, FakeAccessibility::NodeId>> m_windows;
};

// The desktop's page reader on a recorded tree: private windows told by
// their names, the page by the address bar found in the tree.
class RecordedPageReader final : public PageReader {
public:
    explicit RecordedPageReader(const AtspiNode& application)
        : m_application(application) {}

    [[nodiscard]] bool reads(const QString& bundleIdentifier) const override {
        return m_reader.reads(bundleIdentifier);
    }
    [[nodiscard]] bool showsWebPages(const QString& bundleIdentifier) const override {
        return m_reader.showsWebPages(bundleIdentifier);
    }
    [[nodiscard]] ScriptRunResult currentAddress(const RunningApplication&) const override {
        return AtspiPageReader::readAddress(m_application, false).address;
    }
    [[nodiscard]] ScriptRunResult isPrivateWindow(const RunningApplication& application) const override {
        return AtspiPageReader::readPrivateWindow(
            m_application,
            AtspiPageReader::privateWindowMarksOf(application.bundleIdentifier.value_or(QString())));
    }
    [[nodiscard]] QString pageIdentity(const RunningApplication&) const override {
        const std::lock_guard lock(m_mutex);
        return AtspiPageReader::readPageIdentity(m_application, false, m_known);
    }
    [[nodiscard]] bool isPrivateWindowName(const QString& windowName) const override {
        return m_reader.isPrivateWindowName(windowName);
    }
    [[nodiscard]] PrivateWindowMarks privateWindowMarks(const QString& bundleIdentifier) const override {
        return m_reader.privateWindowMarks(bundleIdentifier);
    }

private:
    const AtspiNode& m_application;
    const AtspiPageReader m_reader{nullptr};
    mutable std::mutex m_mutex;
    mutable AtspiPageReader::AddressBarPath m_known;
};

class RecordingReceiver final : public AccessibilityReceiver {
public:
    void processScreenContent(QString text) override {
        const std::lock_guard lock(m_mutex);
        m_texts.append(std::move(text));
    }
    [[nodiscard]] QStringList texts() const {
        const std::lock_guard lock(m_mutex);
        return m_texts;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_texts;
};

// The accessibility client on a recorded tree, as the assistant runs it.
struct RecordedDesktop {
    explicit RecordedDesktop(const QString& treeName, const QString& bundle)
        : tree(loadRecordedTree(treeName))
        , recorded(fake, kPid, *tree)
        , application{kPid, bundle, QString("Recorded")} {
        workspace.launch(application);
        defaults.setHasGrantedAccessibility(true);
        auto retryTimer = std::make_unique<ManualIntervalTimer>();
        retries = retryTimer.get();
        auto probeTimer = std::make_unique<ManualIntervalTimer>();
        probes = probeTimer.get();
        client = std::make_unique<AccessibilityClient>(AccessibilityClient::Environment{
            .accessibility = fake,
            .workspace = workspace,
            .defaults = defaults,
            .clock = clock,
            .scanTimer = std::make_unique<ManualIntervalTimer>(),
            .deferredScanTimer = std::move(retryTimer),
            .pageProbeTimer = std::move(probeTimer),
            .ownApplication = {QString("com.kavro"), 4242},
            .pageReaders = {std::make_shared<RecordedPageReader>(*tree)},
        });
        client->setAccessibilityReceiver(&receiver);
        workspace.setFrontmostApplication(application);
    }
    ~RecordedDesktop() { client->setAccessibilityReceiver(nullptr); }

    static constexpr ProcessIdentifier kPid = 700;
    std::unique_ptr<test::RecordedNode> tree;
    FakeAccessibility fake;
    FakeFromRecorded recorded;
    FakeWorkspace workspace;
    RunningApplication application;
    QTemporaryDir settings;
    UserDefaults defaults{settings.filePath("settings.json")};
    ManualClock clock;
    RecordingReceiver receiver;
    ManualIntervalTimer* retries = nullptr;
    ManualIntervalTimer* probes = nullptr;
    std::unique_ptr<AccessibilityClient> client;
};

// evince with a PDF open: the page's text comes first, not the viewer's page
// numbers and zoom.
TEST(RecordedBrowsersTest, TheClientReadsAViewersPageBeforeItsControls) {
    RecordedDesktop desktop(QStringLiteral("evince_document"), QStringLiteral("com.apple.Preview"));
    desktop.client->updateContextEngine();
    ASSERT_TRUE(desktop.client->waitForIdle(std::chrono::seconds(10)));
    ASSERT_EQ(desktop.receiver.texts().size(), 1u);
    const QString text = desktop.receiver.texts().front();
    EXPECT_TRUE(text.startsWith(QLatin1String("12/13/26, 5:06 PM\nWind farms in Norway")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("71.4%"))) << "the controls follow";
}

// A private window in front of an ordinary one, as each browser showed it:
// the client reads nothing of the browser, neither window.
TEST(RecordedBrowsersTest, TheClientReadsNothingWhileAPrivateWindowIsInFront) {
    struct Row {
        const char* tree;
        const char* bundle;
        const char* ordinary; // the ordinary window's name
        // From the ordinary window's page; nullptr: its page was not on show
        // when recorded (Firefox shows only the front window's page).
        const char* behind;
    };
    for (const auto& row :
         {Row{"chromium_incognito", "com.google.Chrome", "Second tab - Chromium", "Second tab"},
          Row{"firefox_private", "org.mozilla.firefox", "Mozilla Firefox", nullptr}}) {
        SCOPED_TRACE(row.tree);
        FakeAccessibility fake;
        const ProcessIdentifier pid = 700;
        const auto tree = loadRecordedTree(QString::fromLatin1(row.tree));
        const FakeFromRecorded recorded(fake, pid, *tree);
        FakeWorkspace workspace;
        const RunningApplication browser{pid, QString::fromLatin1(row.bundle), QString("Browser")};
        workspace.launch(browser);
        QTemporaryDir settings;
        ASSERT_TRUE(settings.isValid());
        UserDefaults defaults(settings.filePath("settings.json"));
        defaults.setHasGrantedAccessibility(true);
        ManualClock clock;
        RecordingReceiver receiver;
        auto deferredScanTimer = std::make_unique<ManualIntervalTimer>();
        ManualIntervalTimer* retries = deferredScanTimer.get();
        AccessibilityClient client(AccessibilityClient::Environment{
            .accessibility = fake,
            .workspace = workspace,
            .defaults = defaults,
            .clock = clock,
            .scanTimer = std::make_unique<ManualIntervalTimer>(),
            .deferredScanTimer = std::move(deferredScanTimer),
            .ownApplication = {QString("com.kavro"), 4242},
            .pageReaders = {std::make_shared<RecordedPageReader>(*tree)},
        });
        client.setAccessibilityReceiver(&receiver);
        workspace.setFrontmostApplication(browser);
        client.updateContextEngine();
        ASSERT_TRUE(client.waitForIdle(std::chrono::seconds(10)));
        EXPECT_EQ(receiver.texts(), (QStringList{QString()}));

        // The ordinary window in front: its page is read, the private one is not.
        for (const auto& [name, window] : recorded.windows())
            fake.setAttribute(window, "AXMain", Boolean{name == QLatin1String(row.ordinary)});
        clock.advance(std::chrono::seconds(2));
        client.updateContextEngine();
        ASSERT_TRUE(client.waitForIdle(std::chrono::seconds(10)));
        for (int retry = 0; retry < AccessibilityClient::kMaxIncompleteRetries; ++retry) {
            QCoreApplication::processEvents();
            clock.advance(std::chrono::seconds(2));
            retries->fire();
            ASSERT_TRUE(client.waitForIdle(std::chrono::seconds(10)));
        }
        // Firefox's window behind had nothing on show: nothing new to deliver.
        ASSERT_EQ(receiver.texts().size(), row.behind != nullptr ? 2u : 1u);
        if (row.behind != nullptr) {
            EXPECT_TRUE(receiver.texts().back().contains(QLatin1String(row.behind)))
                << receiver.texts().back().toStdString();
        }
        EXPECT_FALSE(receiver.texts().back().contains(QLatin1String("Shop")))
            << receiver.texts().back().toStdString();
    }
}

// Firefox names a new private window "Mozilla Firefox" for its first
// moments (seconds on a busy machine); the recorded tree caught it then,
// with its tab strip built and neither window active. Whether the desktop
// has already put it in front or has not said yet, nothing of the browser is
// read; once the ordinary window is in front again, its page is, and
// nothing of the private one.
TEST(RecordedBrowsersTest, TheClientReadsNothingOfAPrivateWindowOpeningUnderAnOrdinaryName) {
    const QString ordinary = QStringLiteral("Wind farms in Norway — Mozilla Firefox");
    for (const bool privateInFront : {false, true}) {
        SCOPED_TRACE(privateInFront ? "private window active" : "as recorded, no window active");
        RecordedDesktop desktop(QStringLiteral("firefox_private_opening"),
                                QStringLiteral("org.mozilla.firefox"));
        if (privateInFront) {
            for (const auto& [name, window] : desktop.recorded.windows())
                desktop.fake.setAttribute(window, "AXMain", Boolean{name != ordinary});
        }
        desktop.client->updateContextEngine();
        ASSERT_TRUE(desktop.client->waitForIdle(std::chrono::seconds(10)));
        EXPECT_EQ(desktop.receiver.texts(), (QStringList{QString()}));

        for (const auto& [name, window] : desktop.recorded.windows())
            desktop.fake.setAttribute(window, "AXMain", Boolean{name == ordinary});
        desktop.clock.advance(std::chrono::seconds(2));
        desktop.client->updateContextEngine();
        ASSERT_TRUE(desktop.client->waitForIdle(std::chrono::seconds(10)));
        ASSERT_EQ(desktop.receiver.texts().size(), 2u);
        const QString text = desktop.receiver.texts().back();
        EXPECT_TRUE(text.startsWith(QLatin1String("Wind farms in Norway\nBy Kari Nordmann")))
            << text.toStdString();
        for (const char* privateWords : {"Private", "New Private Tab"})
            EXPECT_FALSE(text.contains(QLatin1String(privateWords))) << text.toStdString();
    }
}

// A private window brought forward: the browser stays in front, so no
// activation says so. The desktop's word that another window is in front has
// the page behind cleared at once, not at the next timer tick.
TEST(RecordedBrowsersTest, ASwitchToAPrivateWindowClearsThePageBehindAtOnce) {
    struct Row {
        const char* tree;
        const char* bundle;
        const char* ordinary; // the ordinary window's name
        const char* page;     // from its page
    };
    for (const auto& row :
         {Row{"chromium_incognito", "com.google.Chrome", "Second tab - Chromium", "Second tab"},
          Row{"firefox_private_opening", "org.mozilla.firefox", "Wind farms in Norway — Mozilla Firefox",
              "Norway is building floating wind turbines"}}) {
        SCOPED_TRACE(row.tree);
        RecordedDesktop desktop(QString::fromLatin1(row.tree), QString::fromLatin1(row.bundle));
        const auto setFront = [&](bool ordinaryInFront) {
            for (const auto& [name, window] : desktop.recorded.windows()) {
                const bool ordinary = name == QString::fromUtf8(row.ordinary);
                // Chromium's nameless frames are its popups, never in front.
                desktop.fake.setAttribute(window, "AXMain",
                                          Boolean{!name.isEmpty() && ordinary == ordinaryInFront});
            }
        };
        setFront(true);
        desktop.client->updateContextEngine();
        ASSERT_TRUE(desktop.client->waitForIdle(std::chrono::seconds(10)));
        ASSERT_EQ(desktop.receiver.texts().size(), 1u);
        ASSERT_TRUE(desktop.receiver.texts().back().contains(QLatin1String(row.page)))
            << desktop.receiver.texts().back().toStdString();

        setFront(false);
        desktop.clock.advance(std::chrono::seconds(2));
        desktop.workspace.changeFrontWindow();
        QCoreApplication::processEvents();
        ASSERT_TRUE(desktop.client->waitForIdle(std::chrono::seconds(10)));
        EXPECT_EQ(desktop.receiver.texts(), (QStringList{desktop.receiver.texts().front(), QString()}));
    }
}

// "Create Summary" in the moment after a private window came to the front,
// before the screen was read again: the address the summary would be made
// from is not read at all (the offer is then withdrawn). An ordinary window
// in front gives its page as always.
TEST(RecordedBrowsersTest, TheAddressOfAPrivateWindowIsNotReadForASummary) {
    struct Row {
        const char* tree;
        const char* bundle;
        const char* address; // nullptr: none given
    };
    for (const auto& row :
         {Row{"chromium_incognito", "com.google.Chrome", nullptr},
          Row{"firefox_private", "org.mozilla.firefox", nullptr},
          Row{"firefox_private_opening", "org.mozilla.firefox", nullptr},
          Row{"chromium_article", "com.google.Chrome", "http://127.0.0.1:8766/article.html"},
          Row{"firefox_two_windows", "org.mozilla.firefox", "http://127.0.0.1:8766/form.html"}}) {
        SCOPED_TRACE(row.tree);
        const auto tree = loadRecordedTree(QString::fromLatin1(row.tree));
        FakeWorkspace workspace;
        FakeAccessibility accessibility;
        UnavailableScriptingService scripting;
        const RunningApplication browser{700, QString::fromLatin1(row.bundle), QString("Browser")};
        workspace.activate(browser);
        WorkspaceMonitor monitor(WorkspaceMonitor::Environment{
            .workspace = workspace,
            .accessibility = accessibility,
            .scripting = scripting,
            .pageReaders = {std::make_shared<RecordedPageReader>(*tree)},
            .timeoutTimer = std::make_unique<ManualIntervalTimer>(),
        });
        EXPECT_EQ(test::await(monitor.currentURLUnlessPrivate()),
                  row.address != nullptr ? QUrl(QString::fromLatin1(row.address)) : QUrl());
    }
}

// Lets the client's retries (each a second after the last scan began) and
// its looks for a page still to come run until none is asked for, at most
// `looks` times.
void runRetries(RecordedDesktop& desktop, int looks) {
    for (int look = 0; look < looks; ++look) {
        QCoreApplication::processEvents(); // the retry is asked for on the main thread
        if (desktop.probes->isActive()) {
            desktop.clock.advance(AccessibilityClient::kPageProbeInterval);
            desktop.probes->fire();
        } else if (desktop.retries->isActive()) {
            desktop.clock.advance(std::chrono::milliseconds(1001));
            desktop.retries->fire();
        } else {
            return;
        }
        ASSERT_TRUE(desktop.client->waitForIdle(std::chrono::seconds(10)));
    }
}

// Makes the window with this name the active one (and no other).
void setActiveWindow(RecordedDesktop& desktop, const QString& active) {
    for (const auto& [name, window] : desktop.recorded.windows())
        desktop.fake.setAttribute(window, "AXMain", Boolean{name == active});
}

// Ctrl+N, and a page loaded in the new window of a browser busy enough that
// no walk of the window reaches the page within its budget (each request
// answered in a tenth of a second, as Chromium did when pinned to two cores
// beside a CPU hog): the walk goes on where the last one stopped, so the
// page comes within the retries of an incomplete scan, and the article
// behind is not given once the new window is in front.
TEST(RecordedBrowsersTest, TheClientReadsANewWindowsFirstPageInABusyBrowser) {
    struct Row {
        const char* tree;
        const char* bundle;
        const char* behind; // the window behind, by name
        const char* front;  // the new window
    };
    for (const auto& row : {Row{"chromium_new_window", "com.google.Chrome", "Wind farms in Norway - Chromium",
                                "Tide tables - Chromium"},
                            Row{"firefox_new_window", "org.mozilla.firefox",
                                "Wind farms in Norway — Mozilla Firefox", "Tide tables — Mozilla Firefox"}}) {
        SCOPED_TRACE(row.tree);
        RecordedDesktop desktop(QString::fromLatin1(row.tree), QString::fromLatin1(row.bundle));
        setActiveWindow(desktop, QString::fromUtf8(row.behind));
        desktop.client->updateContextEngine();
        ASSERT_TRUE(desktop.client->waitForIdle(std::chrono::seconds(10)));
        ASSERT_EQ(desktop.receiver.texts().size(), 1u);
        ASSERT_TRUE(desktop.receiver.texts().front().startsWith(QLatin1String("Wind farms in Norway")))
            << desktop.receiver.texts().front().toStdString();

        bool busy = true;
        desktop.fake.setRequestHook([&](const FakeAccessibility::Request&) {
            if (busy)
                desktop.clock.advance(std::chrono::milliseconds(100));
        });
        setActiveWindow(desktop, QString::fromUtf8(row.front));
        desktop.clock.advance(std::chrono::seconds(2));
        desktop.workspace.changeFrontWindow();
        QCoreApplication::processEvents();
        ASSERT_TRUE(desktop.client->waitForIdle(std::chrono::seconds(10)));
        runRetries(desktop, AccessibilityClient::kMaxIncompleteRetries);
        busy = false;
        const QStringList after = desktop.receiver.texts().mid(1);
        ASSERT_FALSE(after.isEmpty());
        EXPECT_EQ(after.front(), QString()) << "the article behind is cleared at once";
        const auto page = std::find_if(after.begin(), after.end(), [](const QString& text) {
            return text.startsWith(QLatin1String("Tide tables for Bergen"));
        });
        EXPECT_NE(page, after.end()) << "the new window's page: " << after.join('|').toStdString();
        for (const QString& text : after)
            EXPECT_FALSE(text.contains(QLatin1String("Norway is building"))) << text.toStdString();
    }
}

// A private window opened from the second of two ordinary windows: the
// desktop puts it in front, while the browser's tree still says the window
// it was opened from is active (Chromium for 0.2 s, Firefox for most of a
// second, as recorded with the trees). The text of the window behind is
// cleared at once, and nothing of it, or of the private window, is given.
TEST(RecordedBrowsersTest, NothingOfTheWindowBehindIsGivenOnceAPrivateWindowCameForward) {
    struct Row {
        const char* tree;
        const char* bundle;
        const char* behind;
        const char* privateWindow;
    };
    for (const auto& row : {Row{"chromium_private_over_two", "com.google.Chrome", "Tide tables - Chromium",
                                "New Incognito Tab - Chromium (Incognito)"},
                            Row{"firefox_private_over_two", "org.mozilla.firefox",
                                "Tide tables — Mozilla Firefox", "Mozilla Firefox Private Browsing"}}) {
        SCOPED_TRACE(row.tree);
        RecordedDesktop desktop(QString::fromLatin1(row.tree), QString::fromLatin1(row.bundle));
        setActiveWindow(desktop, QString::fromUtf8(row.behind));
        desktop.client->updateContextEngine();
        ASSERT_TRUE(desktop.client->waitForIdle(std::chrono::seconds(10)));
        ASSERT_EQ(desktop.receiver.texts().size(), 1u);
        ASSERT_TRUE(desktop.receiver.texts().front().startsWith(QLatin1String("Tide tables for Bergen")))
            << desktop.receiver.texts().front().toStdString();

        // In front for the desktop; the tree has not followed yet.
        desktop.clock.advance(std::chrono::seconds(2));
        desktop.workspace.changeFrontWindow();
        QCoreApplication::processEvents();
        ASSERT_TRUE(desktop.client->waitForIdle(std::chrono::seconds(10)));
        EXPECT_EQ(desktop.receiver.texts(), (QStringList{desktop.receiver.texts().front(), QString()}))
            << "cleared at once";
        setActiveWindow(desktop, QString::fromUtf8(row.privateWindow));
        runRetries(desktop, AccessibilityClient::kMaxIncompleteRetries);
        desktop.clock.advance(std::chrono::seconds(5));
        desktop.client->updateContextEngine();
        ASSERT_TRUE(desktop.client->waitForIdle(std::chrono::seconds(10)));
        for (const QString& text : desktop.receiver.texts().mid(1))
            EXPECT_EQ(text, QString());
    }
}

// Two ordinary windows of one browser, a long article in the one behind:
// only the window in front is read, whatever the order they were opened in.
TEST(RecordedBrowsersTest, TheClientReadsOnlyTheWindowInFront) {
    for (const auto& [tree, bundle] : {std::pair{"chromium_two_windows", "com.google.Chrome"},
                                       std::pair{"firefox_two_windows", "org.mozilla.firefox"}}) {
        SCOPED_TRACE(tree);
        RecordedDesktop desktop(QString::fromLatin1(tree), QString::fromLatin1(bundle));
        desktop.client->updateContextEngine();
        ASSERT_TRUE(desktop.client->waitForIdle(std::chrono::seconds(10)));
        ASSERT_EQ(desktop.receiver.texts().size(), 1u);
        const QString text = desktop.receiver.texts().front();
        EXPECT_TRUE(text.startsWith(QLatin1String("Crew sign-up\n"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String("We answer within a week."))) << text.toStdString();
        for (const char* behind : {"Offshore wind", "Paragraph"})
            EXPECT_FALSE(text.contains(QLatin1String(behind))) << text.toStdString();
    }
}

// What a browser's window shows outside its web documents (its tabs, bars,
// buttons and pop-ups): the names and texts of those nodes on show.
void collectFrameTexts(const AtspiNode& node, QStringList& texts) {
    for (int index = 0; index < node.childCount(); ++index) {
        const auto child = node.child(index);
        if (child == nullptr || !isReadable(*child, false) || child->role() == ATSPI_ROLE_DOCUMENT_WEB)
            continue;
        if (const QString name = child->name(); !name.isEmpty())
            texts.append(name);
        if (const auto text = child->text(1 << 20);
            text.has_value() && !text->isEmpty() && !text->contains(QChar(0xFFFC)))
            texts.append(*text);
        collectFrameTexts(*child, texts);
    }
}

// Ctrl+N in Firefox ESR, then an address typed into the new window, as
// recorded while Firefox built it (firefox_new_window_building_*, made by
// record_tree.py --new-window with a window "Wind farms in Norway" open
// before; that window is kept by its name and states only). The client's
// first reading of the window, at each step of its building, gives the
// documents it shows and nothing of Firefox's own controls: no text while no
// document is on show (not the 324 characters of its controls), the New Tab
// page without the tab strip, bars and buttons around it, the page loaded
// alone. So also once the looks for a page still to come are spent.
TEST(RecordedBrowsersTest, AFirefoxWindowBeingBuiltGivesItsDocumentsAlone) {
    struct Row {
        int record;
        const char* step;
        const char* page; // the start of the text given; nullptr: none, or only the empty text
    };
    for (const auto& row : {
             Row{1, "the new window in the tree, the one behind still active", nullptr},
             Row{2, "the new window active, its controls built, no document yet", nullptr},
             Row{3, "the New Tab page shown", "Wikipedia\nOpen context menu for Wikipedia"},
             Row{4, "the address bar's suggestions opened over the New Tab page",
                 "Search the web\nWikipedia"},
             Row{5, "an address typed, the New Tab page gone, the page not there yet", nullptr},
             Row{6, "the page loaded", "Tide tables for Bergen\nHigh water at 06:12"},
         }) {
        SCOPED_TRACE(row.step);
        const QString name = QStringLiteral("firefox_new_window_building_%1").arg(row.record);
        RecordedDesktop desktop(name, QStringLiteral("org.mozilla.firefox"));
        // The new window; the one behind was kept without its tree.
        std::unique_ptr<AtspiNode> window;
        for (int index = 0; index < desktop.tree->childCount(); ++index) {
            if (auto child = desktop.tree->child(index); child->childCount() > 0)
                window = std::move(child);
        }
        ASSERT_NE(window, nullptr);
        QString page;
        if (row.page != nullptr) {
            const auto document =
                findRecorded(static_cast<const test::RecordedNode&>(*window), QStringLiteral("document web"));
            ASSERT_NE(document, nullptr);
            page = renderedText(*document, AccessibilityClient::kMaxTextLength, false);
            ASSERT_TRUE(page.startsWith(QString::fromUtf8(row.page))) << page.toStdString();
        }
        QStringList frame;
        collectFrameTexts(*window, frame);
        // Words the page shares with the controls ("Mozilla Firefox"), and
        // marks ("—"), tell nothing.
        frame.erase(
            std::remove_if(frame.begin(), frame.end(),
                           [&](const QString& text) { return text.size() < 3 || page.contains(text); }),
            frame.end());
        ASSERT_GE(frame.size(), 10) << "the recorded window has its controls";

        desktop.client->updateContextEngine();
        ASSERT_TRUE(desktop.client->waitForIdle(std::chrono::seconds(10)));
        runRetries(desktop, 4 * AccessibilityClient::kPageProbes);
        const QStringList texts = desktop.receiver.texts();
        ASSERT_FALSE(texts.isEmpty());
        for (const QString& text : texts) {
            QStringList controls;
            std::copy_if(frame.begin(), frame.end(), std::back_inserter(controls),
                         [&](const QString& control) { return text.contains(control); });
            EXPECT_TRUE(controls.isEmpty())
                << "Firefox's " << controls.join(", ").toStdString() << " given in: " << text.toStdString();
            EXPECT_TRUE(text.isEmpty() || text == page) << text.toStdString();
        }
        EXPECT_EQ(texts.back(), page);
    }
}

} // namespace
} // namespace kavro::platform::linux_desktop

#include "recorded_browsers_test.moc"
