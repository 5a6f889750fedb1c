// Kavro from the outside, end to end: the real `kavro` executable on a desktop
// session of its own (run_on_desktop.sh: a virtual X server, a session bus and
// the accessibility bus), with a private HOME whose settings point the hosted
// model at a loopback chat-completion service, and whose secrets file holds
// that service's key. A browser-like window shows a loopback article; the
// test watches what a user would see and what the application keeps:
//   the window classified as reading (the log), the offer in the panel and
//   "Create Summary" pressed (the panel's accessible tree), the summary while
//   the model writes it, its row in "kavro.sqlite", its embeddings in the
//   vector store and its suggested questions in the chats folder; then
//   SIGTERM: a normal exit, "crashHold" cleared, no model server left.
//
// It needs no hook in the application: the settings (openAIMode,
// openAIBaseURL, onboardingStageBeta 4, hasGrantedAccessibility,
// createSummaryTimeout), the key in the secrets file and the desktop's
// accessibility switch (org.a11y.Status IsEnabled) are enough. A speech model
// counts as chosen ("currentWhisperModel"), so the start-up task downloads no
// default model and nothing leaves the machine. The panel's partial summary
// gives its title and pieces to assistive technology, which is how the test
// reads the summary while the model writes it. Hosted mode starts no local
// model server, so the only check here is that none is left after SIGTERM;
// starting and stopping one is kavro_app_process_tests' part.

#include "app_home.h"
#include "desktop_fixture.h"
#include "end_to_end_peer.h"

#include "app/app_texts.h"
#include "context/context_texts.h"
#include "foundation/secret_store.h"
#include "foundation/service_keys.h"
#include "foundation/settings_keys.h"
#include "foundation/user_defaults.h"
#include "platform/linux/atspi_accessibility.h"
#include "platform/linux/atspi_session.h"
#include "summarization/summarization_texts.h"
#include "ui/dashboard/dashboard_texts.h"
#include "ui/iris/iris_texts.h"
#include "ui/onboarding/onboarding_texts.h"

#include "support/idle_clock.h"
#include "support/test_support.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <sys/stat.h>

namespace kavro {
namespace {

using namespace std::chrono_literals;
using platform::ElementRef;
using test::EndToEndPeer;

constexpr char kApiKey[] = "sk-end-to-end-0123456789";

// The application's private home, for a user past the onboarding who
// granted accessibility and chose the hosted model, served here by the peer.
class EndToEndHome : public test::AppHome {
public:
    explicit EndToEndHome(const EndToEndPeer& peer) {
        UserDefaults defaults(settingsPath());
        defaults.setOpenAIMode(true);
        // The models count as installed: nothing is downloaded from outside.
        defaults.setValue(SettingsKey::currentWhisperModel, 0);
        defaults.setValue(SettingsKey::openAIBaseURL, peer.apiBaseURL());
        defaults.setValue(ViewKey::onboardingStageBeta, 4);
        defaults.setValue(PermissionKeys::hasAskedForAccessibility, true);
        defaults.setValue(PermissionKeys::hasGrantedAccessibility, true);
        // The offer stays up until the test has pressed it, however slow the machine.
        defaults.setValue(EngineKey::createSummaryTimeout, 600.0);
        defaults.sync();

        FileSecretStore secrets(path(QStringLiteral(".config/com.kavro/secrets.json")));
        secrets.writeNow(QString::fromLatin1(serviceKeyNames(ServiceKey::openAI).secretName),
                         QString::fromLatin1(kApiKey));
    }

    [[nodiscard]] QString documentsPath(const QString& relative) const {
        return path(QStringLiteral("Documents/Kavro/") + relative);
    }
};

// A browser window on the article: started, shown and on the accessibility bus.
class ReadingWindow {
public:
    explicit ReadingWindow(const QUrl& address) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList arguments{address.toString(), EndToEndPeer::articleTitle()};
        arguments += EndToEndPeer::articleParagraphs();
        m_process.start(QStringLiteral(KAVRO_TEST_READING_WINDOW), arguments);
    }
    ~ReadingWindow() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.write("quit\n");
        m_process.closeWriteChannel();
        if (!kavro::test::waitForFinished(m_process))
            m_process.kill();
        (void)kavro::test::waitForFinished(m_process);
    }
    ReadingWindow(const ReadingWindow&) = delete;
    ReadingWindow& operator=(const ReadingWindow&) = delete;

    [[nodiscard]] bool isReady() { return m_process.canReadLine() || m_process.waitForReadyRead(0); }
    [[nodiscard]] platform::ProcessIdentifier pid() const {
        return static_cast<platform::ProcessIdentifier>(m_process.processId());
    }

private:
    QProcess m_process;
};

// Reads one database file of the application, read-only, beside its writer.
class ReadOnlyDatabase {
public:
    explicit ReadOnlyDatabase(const QString& file) {
        if (sqlite3_open_v2(QFile::encodeName(file).constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) !=
            SQLITE_OK) {
            sqlite3_close(m_db);
            m_db = nullptr;
        }
        if (m_db != nullptr)
            sqlite3_busy_timeout(m_db, 5000);
    }
    ~ReadOnlyDatabase() { sqlite3_close(m_db); }
    ReadOnlyDatabase(const ReadOnlyDatabase&) = delete;
    ReadOnlyDatabase& operator=(const ReadOnlyDatabase&) = delete;

    // The rows of `sql` with `parameter` bound to its one "?", each column as text;
    // empty when the file or the table is not there yet.
    [[nodiscard]] QList<QStringList> rows(const char* sql, const QString& parameter = {}) const {
        QList<QStringList> result;
        sqlite3_stmt* statement = nullptr;
        if (m_db == nullptr || sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK) {
            sqlite3_finalize(statement);
            return result;
        }
        if (sqlite3_bind_parameter_count(statement) == 1) {
            const QByteArray bound = parameter.toUtf8();
            sqlite3_bind_text(statement, 1, bound.constData(), int(bound.size()), SQLITE_TRANSIENT);
        }
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QStringList row;
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
                row.append(text != nullptr ? QString::fromUtf8(text, sqlite3_column_bytes(statement, column))
                                           : QString());
            }
            result.append(row);
        }
        sqlite3_finalize(statement);
        return result;
    }

private:
    sqlite3* m_db = nullptr;
};

// A connection of the test's own to the session's X server.
class X11 {
public:
    X11()
        : m_connection(xcb_connect(nullptr, &m_screenNumber)) {
        if (xcb_connection_has_error(m_connection) != 0)
            return;
        auto screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int index = 0; index < m_screenNumber; ++index)
            xcb_screen_next(&screens);
        m_root = screens.data->root;
        m_screen = QRect(0, 0, screens.data->width_in_pixels, screens.data->height_in_pixels);
    }
    ~X11() { xcb_disconnect(m_connection); }
    X11(const X11&) = delete;
    X11& operator=(const X11&) = delete;

    [[nodiscard]] bool isConnected() const { return m_root != 0; }
    [[nodiscard]] xcb_connection_t* connection() const { return m_connection; }
    [[nodiscard]] xcb_window_t root() const { return m_root; }
    [[nodiscard]] QRect screen() const { return m_screen; }
    // The atom of `name` when the server knows it, none otherwise.
    [[nodiscard]] xcb_atom_t existingAtom(const char* name) const {
        auto* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 1, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }
    // The value of `window`'s property `property` of `type`, as bytes.
    [[nodiscard]] QByteArray property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const {
        auto* reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, property, type, 0, 64), nullptr);
        QByteArray value;
        if (reply != nullptr)
            value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                               xcb_get_property_value_length(reply));
        std::free(reply);
        return value;
    }

private:
    int m_screenNumber = 0;
    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
    QRect m_screen;
};

// The screen, and where the Iris panel's window is on it as the X server has
// it (the panel names its window's role so): none while it is not mapped.
// Under a window manager it lies inside the manager's frame, a level deeper.
struct PanelPlace {
    QRect screen;
    std::optional<QRect> panel;
};
PanelPlace panelOnScreen() {
    const X11 x11;
    if (!x11.isConnected())
        return {};
    PanelPlace place{x11.screen(), {}};
    const xcb_atom_t role = x11.existingAtom("WM_WINDOW_ROLE");
    if (role == XCB_ATOM_NONE)
        return place;
    xcb_connection_t* connection = x11.connection();
    const auto isPanel = [&](xcb_window_t window) {
        if (x11.property(window, role, XCB_ATOM_STRING) != QByteArrayLiteral("kavro-iris-panel"))
            return false;
        auto* attributes = xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, window), nullptr);
        const bool viewable = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        return viewable;
    };
    std::vector<std::pair<xcb_window_t, int>> pending{{x11.root(), 0}};
    while (!pending.empty()) {
        const auto [window, depth] = pending.back();
        pending.pop_back();
        if (window != x11.root() && isPanel(window)) {
            auto* geometry =
                xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
            auto* origin = xcb_translate_coordinates_reply(
                connection, xcb_translate_coordinates(connection, window, x11.root(), 0, 0), nullptr);
            if (geometry != nullptr && origin != nullptr)
                place.panel = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
            std::free(geometry);
            std::free(origin);
            return place;
        }
        if (depth >= 2)
            continue;
        auto* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
        if (tree == nullptr)
            continue;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int index = 0; index < xcb_query_tree_children_length(tree); ++index)
            pending.emplace_back(children[index], depth + 1);
        std::free(tree);
    }
    return place;
}

// openbox managing the session's windows, as a desktop's window manager
// does: it frames each window it maps, and names the active one. Ended with
// the object, so the next test finds a bare X server again.
class WindowManager {
public:
    WindowManager() {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    }
    ~WindowManager() {
        m_process.terminate();
        if (!kavro::test::waitForFinished(m_process))
            m_process.kill();
        (void)kavro::test::waitForFinished(m_process);
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // Whether it has taken the screen (it says so on the root window).
    [[nodiscard]] bool isManaging() const {
        if (m_process.state() != QProcess::Running)
            return false;
        const X11 x11;
        const xcb_atom_t check = x11.existingAtom("_NET_SUPPORTING_WM_CHECK");
        return x11.isConnected() && check != XCB_ATOM_NONE &&
               x11.property(x11.root(), check, XCB_ATOM_WINDOW).size() == 4;
    }

private:
    QProcess m_process;
};

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        KAVRO_REQUIRE_DESKTOP();
        ASSERT_TRUE(test::desktop::session()->isAvailable())
            << "a desktop session without a reachable accessibility bus";
        // The desktop's accessibility switch, as its settings would turn it on:
        // toolkits expose their windows, and Kavro's screen reading is trusted.
        m_accessibility =
            std::make_unique<platform::linux_desktop::AtspiAccessibility>(test::desktop::session());
        ASSERT_TRUE(m_accessibility->isProcessTrustedWithPrompt());
    }

    void TearDown() override {
        if (m_kavro.state() != QProcess::NotRunning) {
            m_kavro.kill();
            (void)kavro::test::waitForFinished(m_kavro);
        }
        if (HasFailure()) {
            const EndToEndPeer::Counts counts = m_peer.counts();
            std::fprintf(stderr,
                         "--- the peer: %d article downloads, %d summaries, %d suggestions, %d embeddings, "
                         "%d unauthorized, %d unknown prompts\n--- the application's log ---\n%s\n",
                         counts.articleDownloads, counts.summaries, counts.suggestions, counts.embeddings,
                         counts.unauthorized, counts.unknownPrompts, qPrintable(m_home.log()));
        }
    }

    // Runs the event loop until `done` holds; a failure (naming `what`) once
    // the test has done nothing for `limit` without it (test_support.h).
    [[nodiscard]] static bool eventually(const char* what, const std::function<bool()>& done,
                                         std::chrono::milliseconds limit = 90s) {
        test::IdleClock idle;
        while (!done()) {
            if (idle.idle() > limit) {
                ADD_FAILURE() << "the test hangs waiting for " << what;
                return false;
            }
            test::processEventsFor(100ms);
        }
        return true;
    }

    // Whether this run of Kavro logged `line` (the log of an earlier run is kept before it).
    [[nodiscard]] bool logged(const QString& line) const {
        return m_home.log().indexOf(line, m_runLogStart) >= 0;
    }

    // The first element named `name` that is on screen (hidden widgets have no extent).
    [[nodiscard]] ElementRef shownElementNamed(const QString& name) const {
        const ElementRef application = m_accessibility->applicationElement(
            static_cast<platform::ProcessIdentifier>(m_kavro.processId()));
        if (!application)
            return {};
        return test::desktop::findElement(application, [&name](const ElementRef& element) {
            return test::desktop::textAttribute(element, QStringLiteral("AXTitle")) == name &&
                   !frameOf(element).isEmpty();
        });
    }
    // Where `element` is on the screen; empty when it has no extent.
    [[nodiscard]] static QRect frameOf(const ElementRef& element) {
        const auto point = [&](const QString& attribute) -> std::optional<platform::ValueBox::Contents> {
            const auto read = element->copyAttributeValue(attribute);
            const auto* box = read.value.get<platform::ValueBox>();
            return box != nullptr ? box->contents : std::nullopt;
        };
        const auto position = point(QStringLiteral("AXPosition"));
        const auto size = point(QStringLiteral("AXSize"));
        if (!position || !size || !std::holds_alternative<platform::Point>(*position) ||
            !std::holds_alternative<platform::Size>(*size))
            return {};
        const auto& origin = std::get<platform::Point>(*position);
        const auto& extent = std::get<platform::Size>(*size);
        return QRect(qRound(origin.x), qRound(origin.y), qRound(extent.width), qRound(extent.height));
    }
    // A real click of the pointer (X input, as a user's) in the middle of `element`.
    static void click(const ElementRef& element) {
        const QRect frame = frameOf(element);
        ASSERT_FALSE(frame.isEmpty());
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            << "xdotool is missing";
        ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                    {QStringLiteral("mousemove"), QString::number(frame.center().x()),
                                     QString::number(frame.center().y()), QStringLiteral("click"),
                                     QStringLiteral("1")}),
                  0);
    }
    // Waits for `name` on screen in Kavro's windows and clicks it.
    [[nodiscard]] bool clickWhenShown(const QString& name) {
        ElementRef element;
        if (!eventually(qPrintable(name), [&] { return bool(element = shownElementNamed(name)); }))
            return false;
        click(element);
        return !::testing::Test::HasFatalFailure();
    }

    // Every name and description in Kavro's accessible tree.
    [[nodiscard]] QStringList panelTexts() const {
        const ElementRef application = m_accessibility->applicationElement(
            static_cast<platform::ProcessIdentifier>(m_kavro.processId()));
        if (!application)
            return {};
        return test::desktop::allTexts(application, QStringLiteral("AXTitle")) +
               test::desktop::allTexts(application, QStringLiteral("AXDescription"));
    }

    // Starts Kavro, then opens `window`, a reading window on the peer's
    // article, and brings it to the front, until the panel offers to summarise it.
    [[nodiscard]] bool startAndReachTheOffer(std::unique_ptr<ReadingWindow>& window) {
        m_runLogStart = m_home.log().size();
        m_kavro.setProcessEnvironment(m_home.environment());
        m_kavro.setProcessChannelMode(QProcess::ForwardedChannels);
        m_kavro.start(QStringLiteral(KAVRO_TEST_EXECUTABLE), {});
        if (!kavro::test::waitForStarted(m_kavro))
            return false;
        if (!eventually("the launch", [&] { return logged(QStringLiteral("Set mediator EmbeddingEngine")); }))
            return false;
        // A window manager gives the focus to each window as it maps: Kavro's
        // first window, mapped after the reading window on a busy machine,
        // would take it from the page.
        if (m_windowManager &&
            !eventually("Kavro's first window", [&] { return logged(AppTexts::firstWindowPainted); }))
            return false;

        // The reading window comes to the front, as a window manager would say.
        window = std::make_unique<ReadingWindow>(m_peer.articleURL());
        if (!eventually(
                "the reading window", [&] { return window->isReady(); }, 30s))
            return false;
        if (!eventually(
                "the reading window on the accessibility bus",
                [&] { return bool(m_accessibility->applicationElement(window->pid())); }, 30s))
            return false;
        // A window manager names the active window itself. (Kavro may have
        // read the window through its own activation already: a busy machine
        // orders the two either way, and the window named is the one in front.)
        if (!m_windowManager && !eventually(
                                    "the reading window announced active",
                                    [&] {
                                        try {
                                            test::desktop::announceActiveWindow(window->pid());
                                            return true;
                                        } catch (const std::exception&) {
                                            return false; // not mapped yet
                                        }
                                    },
                                    30s))
            return false;

        // Classified as reading, then offered.
        if (!eventually("the reading classification", [&] {
                return logged(ContextTexts::endingWithClassification + QStringLiteral(" reading"));
            }))
            return false;
        return eventually("the offer", [&] {
            return logged(QLatin1String(SummarizationTexts::kStartingForegroundProcessing) + u' ' +
                          m_peer.articleURL().toString());
        });
    }

    EndToEndPeer m_peer{kApiKey};
    EndToEndHome m_home{m_peer};
    std::unique_ptr<WindowManager> m_windowManager; // started by the tests that need one
    QProcess m_kavro;
    qsizetype m_runLogStart = 0; // where the log of the latest run of Kavro starts
    std::unique_ptr<platform::linux_desktop::AtspiAccessibility> m_accessibility;
};

TEST_F(EndToEnd, FromAReadingWindowToTheStoredSummaryItsEmbeddingsAndQuestions) {
    const QString article = m_peer.articleURL().toString();

    std::unique_ptr<ReadingWindow> window;
    ASSERT_TRUE(startAndReachTheOffer(window));
    // The offer the panel shows is the one pressed.
    ElementRef createSummary;
    ASSERT_TRUE(eventually("\"Create Summary\" on screen", [&] {
        createSummary = shownElementNamed(QString::fromUtf8(IrisTexts::createSummary));
        return bool(createSummary);
    }));

    // Accepted: the panel shows the summary while the model is still writing it.
    ASSERT_EQ(createSummary->performAction(QStringLiteral("AXPress")),
              platform::AccessibilityResult::success);
    ASSERT_TRUE(eventually("the model writing the summary", [&] { return m_peer.summaryHeld(); }));
    const QStringList bullets = EndToEndPeer::summaryBullets();
    ASSERT_TRUE(eventually("the first bullet in the panel while the rest is unwritten",
                           [&] { return panelTexts().join(u'\n').contains(bullets[0]); }));
    const ReadOnlyDatabase summaries(m_home.documentsPath(QStringLiteral("kavro.sqlite")));
    EXPECT_TRUE(summaries.rows(R"(SELECT "id" FROM "summaries")").isEmpty())
        << "stored before it was written";
    m_peer.releaseSummary();

    // Stored: one row for the article, under its title, with the whole answer.
    QStringList row;
    ASSERT_TRUE(eventually("the stored summary", [&] {
        const auto found = summaries.rows(
            R"(SELECT "id", "title", "content", "url", "hasSavedEmbeddings" FROM "summaries")");
        if (found.size() == 1)
            row = found.front();
        return !row.isEmpty();
    }));
    const QString id = row[0];
    EXPECT_EQ(row[1], EndToEndPeer::articleTitle()) << "the page's own title";
    EXPECT_TRUE(row[2].contains(EndToEndPeer::summaryHeader())) << row[2].toStdString();
    for (const QString& bullet : bullets)
        EXPECT_TRUE(row[2].contains(bullet)) << row[2].toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(QStringLiteral("[%1]").arg(row[3]).toUtf8()).array().at(0).toString(),
              article);
    // The engine logs the end of its work once the row is written.
    EXPECT_TRUE(eventually(
        "the summary's completion in the log",
        [&] { return logged(QLatin1String(SummarizationTexts::kFinishedFetchingAndCreating)); }, 30s));

    // Embedded: the summary is marked, its collection holds the article's text
    // in chunks of the width the model delivered.
    ASSERT_TRUE(eventually("the summary marked as embedded", [&] {
        return summaries.rows(R"(SELECT "hasSavedEmbeddings" FROM "summaries" WHERE "id" = ?)", id) ==
               QList<QStringList>{{QStringLiteral("1")}};
    }));
    const ReadOnlyDatabase vectors(m_home.documentsPath(QStringLiteral("vectorDB.sqlite")));
    const auto documents =
        vectors.rows(R"(SELECT d."content", d."embedding" FROM "documents" d )"
                     R"(JOIN "collections" c ON d."collection" = c."id" WHERE c."name" = ?)",
                     id);
    ASSERT_FALSE(documents.isEmpty());
    QString embeddedText;
    for (const QStringList& document : documents) {
        embeddedText += document[0];
        EXPECT_EQ(QJsonDocument::fromJson(document[1].toUtf8()).array().size(),
                  EndToEndPeer::kEmbeddingWidth);
    }
    EXPECT_TRUE(embeddedText.contains(QStringLiteral("The biologist Karl von Frisch spent decades")));

    // The suggested questions, in the order the model wrote them.
    QFile questions(m_home.dataPath(QStringLiteral("chats/") + id + QStringLiteral(".json")));
    ASSERT_TRUE(questions.open(QIODevice::ReadOnly)) << questions.fileName().toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(questions.readAll()).array().toVariantList(),
              QVariant(EndToEndPeer::suggestedQuestions()).toList());

    const EndToEndPeer::Counts counts = m_peer.counts();
    EXPECT_GE(counts.summaries, 1) << "one request per chunk of the page";
    EXPECT_EQ(counts.suggestions, 1);
    EXPECT_GE(counts.embeddings, 1);
    EXPECT_EQ(counts.unauthorized, 0) << "the key from the secrets file reached the service";
    EXPECT_EQ(counts.unknownPrompts, 0);

    // Quit: a normal exit that clears the crash flag and leaves no model server.
    ::kill(static_cast<pid_t>(m_kavro.processId()), SIGTERM);
    ASSERT_TRUE(eventually(
        "the exit", [&] { return m_kavro.state() == QProcess::NotRunning; }, 60s));
    EXPECT_EQ(m_kavro.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_kavro.exitCode(), 0);
    EXPECT_FALSE(m_home.crashHold());
    EXPECT_TRUE(logged(AppTexts::quitSignalReceived));
    EXPECT_TRUE(eventually(
        "no model server", [&] { return m_home.serverProcesses().isEmpty(); }, 30s));
    // No page text of the run is left in the temporary folder.
    const QDir temporary(m_home.path(QStringLiteral("tmp")));
    for (const QString& folder : temporary.entryList({QStringLiteral("com.kavro-*")}, QDir::Dirs))
        EXPECT_TRUE(
            QDir(temporary.filePath(folder)).entryList({QStringLiteral("run-*")}, QDir::Dirs).isEmpty())
            << folder.toStdString();
}

// The panel's controls are on the accessibility bus where they are drawn,
// in screen coordinates, from the first moment the panel shows them: a
// screen reader or an automation tool that clicks "Create Summary" as soon
// as it is offered clicks the panel, not whatever lies at the same place
// relative to the screen's corner. Under a window manager, which frames the
// panel as it first maps it; in a few fresh starts, since what Qt missed
// there depended on the order in which it and the window manager ran.
TEST_F(EndToEnd, ThePanelsControlsAreWhereTheyAreDrawnFromItsFirstShowing) {
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()) << "openbox is missing";
    m_windowManager = std::make_unique<WindowManager>();
    ASSERT_TRUE(eventually(
        "the window manager", [&] { return m_windowManager->isManaging(); }, 30s));
    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        std::unique_ptr<ReadingWindow> window;
        ASSERT_TRUE(startAndReachTheOffer(window));
        // The first reading that finds the offer's button on screen, with the
        // panel's window mapped on the X server.
        QRect button;
        PanelPlace place;
        ASSERT_TRUE(eventually("\"Create Summary\" on screen", [&] {
            const ElementRef element = shownElementNamed(QString::fromUtf8(IrisTexts::createSummary));
            if (!element)
                return false;
            button = frameOf(element);
            place = panelOnScreen();
            return place.panel.has_value();
        }));
        const QRect panel = *place.panel;
        // Away from the screen's corner, where boxes relative to the panel would pass for right.
        EXPECT_EQ(panel.right(), place.screen.right()) << "at the screen's right edge";
        EXPECT_TRUE(panel.contains(button))
            << "the button at " << button.x() << "," << button.y() << " " << button.width() << "x"
            << button.height() << ", the panel at " << panel.x() << "," << panel.y() << " " << panel.width()
            << "x" << panel.height();

        ::kill(static_cast<pid_t>(m_kavro.processId()), SIGTERM);
        ASSERT_TRUE(eventually(
            "the exit", [&] { return m_kavro.state() == QProcess::NotRunning; }, 60s));
    }
}

// A new user after sign-in on a desktop without a sound server: the
// permissions step says why system audio and the microphone cannot be had and
// lets the user on; the tutorial cards' "Skip Onboarding", clicked with the
// real pointer, ends the onboarding and the dashboard appears, with Kavro alive.
// The desktop's accessibility switch, set as its settings set it.
void setAccessibilitySwitch(bool on) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    call << QString(platform::linux_desktop::AtspiAccessibility::kStatusInterface)
         << QString(platform::linux_desktop::AtspiAccessibility::kEnabledProperty)
         << QVariant::fromValue(QDBusVariant(on));
    ASSERT_EQ(QDBusConnection::sessionBus().call(call).type(), QDBusMessage::ReplyMessage);
}

// Whether `pid` shows a window on the X server (seen without the accessibility bus).
bool showsAWindow(qint64 pid) {
    QProcess search;
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                             QStringLiteral("--pid"), QString::number(pid)});
    return kavro::test::waitForFinished(search) && search.exitCode() == 0 &&
           !search.readAll().trimmed().isEmpty();
}

// A first run on a desktop whose accessibility was off: once the switch is
// on (as "Grant Access" turns it on), Kavro's own windows are on the
// accessibility bus at once, without a restart, and the step goes on by them.
TEST_F(EndToEnd, KavrosWindowsAreOnTheAccessibilityBusOnceTheSwitchIsOn) {
    {
        UserDefaults defaults(m_home.settingsPath());
        defaults.setValue(ViewKey::onboardingStageBeta, 2);
        defaults.setValue(ViewKey::shownOnboardingVideo, true);
        defaults.removeValue(PermissionKeys::hasAskedForAccessibility);
        defaults.removeValue(PermissionKeys::hasGrantedAccessibility);
        defaults.sync();
    }
    setAccessibilitySwitch(false);
    m_kavro.setProcessEnvironment(m_home.environment());
    m_kavro.setProcessChannelMode(QProcess::ForwardedChannels);
    m_kavro.start(QStringLiteral(KAVRO_TEST_EXECUTABLE), {});
    ASSERT_TRUE(kavro::test::waitForStarted(m_kavro));
    ASSERT_TRUE(eventually("Kavro's window", [&] { return showsAWindow(m_kavro.processId()); }));

    setAccessibilitySwitch(true);
    ASSERT_TRUE(clickWhenShown(OnboardingTexts::grantAccess.toString()));
    ASSERT_TRUE(clickWhenShown(OnboardingTexts::continueButton.toString()));
    ASSERT_TRUE(eventually("the tutorial cards", [&] {
        return bool(shownElementNamed(OnboardingTexts::skipOnboarding.toString()));
    }));
    EXPECT_TRUE(UserDefaults(m_home.settingsPath()).hasGrantedAccessibility());
}

TEST_F(EndToEnd, AFirstRunWithoutASoundServerGoesThroughSkipOnboardingToTheDashboard) {
    {
        UserDefaults defaults(m_home.settingsPath());
        defaults.setValue(ViewKey::onboardingStageBeta, 2);
        defaults.setValue(ViewKey::shownOnboardingVideo, true);
        defaults.removeValue(PermissionKeys::hasAskedForAccessibility);
        defaults.removeValue(PermissionKeys::hasGrantedAccessibility);
        defaults.sync();
    }
    m_kavro.setProcessEnvironment(m_home.environment());
    m_kavro.setProcessChannelMode(QProcess::ForwardedChannels);
    m_kavro.start(QStringLiteral(KAVRO_TEST_EXECUTABLE), {});
    ASSERT_TRUE(kavro::test::waitForStarted(m_kavro));

    // The accessibility row asks; the two rows of the sound server say why not.
    ASSERT_TRUE(clickWhenShown(OnboardingTexts::grantAccess.toString()));
    ASSERT_TRUE(eventually("the rows that cannot be granted", [&] {
        return panelTexts().count(OnboardingTexts::noSoundServerNote.toString()) == 2;
    }));
    ASSERT_TRUE(clickWhenShown(OnboardingTexts::continueButton.toString()));

    ASSERT_TRUE(clickWhenShown(OnboardingTexts::skipOnboarding.toString()));
    ASSERT_TRUE(eventually("the dashboard", [&] {
        return m_kavro.state() != QProcess::Running ||
               bool(shownElementNamed(QString(DashboardTexts::searchBarPrompt)));
    }));
    ASSERT_EQ(m_kavro.state(), QProcess::Running) << "Kavro ended after Skip Onboarding";
    EXPECT_EQ(UserDefaults(m_home.settingsPath()).integer(ViewKey::onboardingStageBeta), 4);
    EXPECT_TRUE(UserDefaults(m_home.settingsPath()).hasGrantedAccessibility());

    ::kill(static_cast<pid_t>(m_kavro.processId()), SIGTERM);
    ASSERT_TRUE(eventually(
        "the exit", [&] { return m_kavro.state() == QProcess::NotRunning; }, 60s));
    EXPECT_EQ(m_kavro.exitStatus(), QProcess::NormalExit);
}

} // namespace
} // namespace kavro
