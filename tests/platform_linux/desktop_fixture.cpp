#include "desktop_fixture.h"

#include "platform/linux/atspi_session.h"

#include "support/idle_clock.h"
#include "support/test_support.h"

#include <QCoreApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

namespace kavro::test::desktop {

using platform::AccessibilityResult;
using platform::linux_desktop::AtspiSession;

QString missingDesktop() {
    if (qEnvironmentVariableIsSet("KAVRO_NO_DESKTOP"))
        return qEnvironmentVariable("KAVRO_NO_DESKTOP");
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return QStringLiteral("no DISPLAY (run the tests through run_on_desktop.sh)");
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return QStringLiteral("no session bus (run the tests through run_on_desktop.sh)");
    return {};
}

namespace {

// libatspi looks the accessibility bus up on the X server first (the root
// window's AT_SPI_BUS), and waits for the server's answer without a limit: a
// test server that never answered held a test there until the hang watchdog
// ended it. So the session connects on a thread of its own, and the test
// waits for it as it waits for anything, in idle time (the X server at work
// counts as activity): a server that does not answer fails the test here,
// saying so.
std::shared_ptr<AtspiSession> connectSession() {
    auto connected = std::make_shared<std::promise<std::shared_ptr<AtspiSession>>>();
    std::future<std::shared_ptr<AtspiSession>> session = connected->get_future();
    // Left behind, should the connection never end.
    std::thread([connected] {
        try {
            connected->set_value(AtspiSession::create());
        } catch (...) {
            connected->set_exception(std::current_exception());
        }
    }).detach();
    // (Without the event loop: nothing else runs inside the first use of the session.)
    IdleClock idle;
    while (session.wait_for(100ms) != std::future_status::ready) {
        if (idle.idle() > 60s)
            throw std::runtime_error(
                "the accessibility session never connected: the X server gave libatspi no answer");
    }
    return session.get();
}

} // namespace

std::shared_ptr<AtspiSession> session() {
    static std::shared_ptr<AtspiSession> live = connectSession();
    return live;
}

TestWindow::TestWindow() {
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_ACCESSIBILITY"), QStringLiteral("1"));
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(KAVRO_TEST_WINDOW_PROGRAM), {});
    if (!kavro::test::waitForStarted(m_process))
        throw std::runtime_error("the test window program did not start");
    while (!m_process.canReadLine()) {
        if (!kavro::test::waitForReadyRead(m_process, 20s))
            throw std::runtime_error("the test window did not get ready");
    }
    (void)m_process.readLine();
    // The application registers on the bus a moment after its window shows.
    const ProcessIdentifier program = pid();
    auto atspi = session();
    kavro::test::IdleClock idle;
    while (idle.idle() < 20s) {
        const bool registered = atspi->invoke([atspi, program] {
            auto* application = atspi->application(program);
            atspi->release(application);
            return application != nullptr;
        });
        if (registered)
            return;
        processEventsFor(std::chrono::milliseconds(100));
    }
    throw std::runtime_error("the test window never appeared on the accessibility bus");
}

TestWindow::~TestWindow() {
    quit();
}

ProcessIdentifier TestWindow::pid() const {
    return static_cast<ProcessIdentifier>(m_process.processId());
}

void TestWindow::command(const QString& line) {
    m_process.write((line + QLatin1Char('\n')).toUtf8());
    m_process.waitForBytesWritten(5000);
    while (!m_process.canReadLine() && kavro::test::waitForReadyRead(m_process, 10s)) {
    }
    if (!m_process.canReadLine())
        throw std::runtime_error("the test window did not answer");
    (void)m_process.readLine();
}

void TestWindow::quit() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.write("quit\n");
    m_process.closeWriteChannel();
    if (!kavro::test::waitForFinished(m_process)) {
        m_process.kill();
        (void)kavro::test::waitForFinished(m_process);
    }
}

std::optional<QString> textAttribute(const ElementRef& element, const QString& attribute) {
    const auto read = element->copyAttributeValue(attribute);
    if (read.result != AccessibilityResult::success)
        return std::nullopt;
    if (const auto* text = read.value.get<QString>())
        return *text;
    return std::nullopt;
}

namespace {

std::vector<ElementRef> childrenOf(const ElementRef& element) {
    std::vector<ElementRef> children;
    const auto read = element->copyAttributeValue(QStringLiteral("AXChildren"));
    if (const auto* list = read.value.get<platform::ValueList>()) {
        for (const auto& item : list->items) {
            if (const auto* child = item.get<ElementRef>())
                children.push_back(*child);
        }
    }
    return children;
}

void walk(const ElementRef& root, int limit, const std::function<bool(const ElementRef&)>& visit) {
    std::vector<ElementRef> stack = childrenOf(root);
    std::reverse(stack.begin(), stack.end());
    int visited = 0;
    while (!stack.empty() && visited++ < limit) {
        const ElementRef element = stack.back();
        stack.pop_back();
        if (visit(element))
            return;
        auto children = childrenOf(element);
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
}

// The X connection of the test's window manager stand-in.
struct X11 {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;

    X11() {
        int screen = 0;
        connection = xcb_connect(nullptr, &screen);
        if (xcb_connection_has_error(connection) != 0)
            throw std::runtime_error("no X connection");
        auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int index = 0; index < screen; ++index)
            xcb_screen_next(&screens);
        root = screens.data->root;
    }
    ~X11() { xcb_disconnect(connection); }

    xcb_atom_t atom(const char* name) const {
        auto cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
        auto* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
        const xcb_atom_t result = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return result;
    }

    std::optional<xcb_window_t> windowOf(ProcessIdentifier pid) const {
        const xcb_atom_t pidAtom = atom("_NET_WM_PID");
        auto* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
        if (tree == nullptr)
            return std::nullopt;
        std::optional<xcb_window_t> found;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int index = 0; !found && index < xcb_query_tree_children_length(tree); ++index) {
            auto* property = xcb_get_property_reply(
                connection,
                xcb_get_property(connection, 0, children[index], pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
            if (property != nullptr && xcb_get_property_value_length(property) == 4 &&
                *static_cast<uint32_t*>(xcb_get_property_value(property)) == static_cast<uint32_t>(pid))
                found = children[index];
            std::free(property);
        }
        std::free(tree);
        return found;
    }
};

} // namespace

ElementRef findElement(const ElementRef& root, const std::function<bool(const ElementRef&)>& matches,
                       int limit) {
    ElementRef found;
    walk(root, limit, [&](const ElementRef& element) {
        if (!matches(element))
            return false;
        found = element;
        return true;
    });
    return found;
}

QStringList allTexts(const ElementRef& root, const QString& attribute, int limit) {
    QStringList texts;
    walk(root, limit, [&](const ElementRef& element) {
        if (const auto text = textAttribute(element, attribute))
            texts.append(*text);
        return false;
    });
    return texts;
}

void announceActiveWindow(std::optional<ProcessIdentifier> pid) {
    const X11 x11;
    xcb_window_t window = 0;
    if (pid.has_value()) {
        const auto found = x11.windowOf(*pid);
        if (!found.has_value())
            throw std::runtime_error("no top-level window of the process");
        window = *found;
    }
    xcb_change_property(x11.connection, XCB_PROP_MODE_REPLACE, x11.root, x11.atom("_NET_ACTIVE_WINDOW"),
                        XCB_ATOM_WINDOW, 32, 1, &window);
    xcb_flush(x11.connection);
    // A round trip: the property is set before this returns.
    free(xcb_get_input_focus_reply(x11.connection, xcb_get_input_focus(x11.connection), nullptr));
}

namespace {

void announce(const X11& x11, xcb_window_t window) {
    xcb_change_property(x11.connection, XCB_PROP_MODE_REPLACE, x11.root, x11.atom("_NET_ACTIVE_WINDOW"),
                        XCB_ATOM_WINDOW, 32, 1, &window);
    xcb_flush(x11.connection);
    // A round trip: the property is set before this returns.
    free(xcb_get_input_focus_reply(x11.connection, xcb_get_input_focus(x11.connection), nullptr));
}

} // namespace

WindowOfProcess::WindowOfProcess(ProcessIdentifier pid) {
    const X11 x11;
    m_window = xcb_generate_id(x11.connection);
    xcb_create_window(x11.connection, XCB_COPY_FROM_PARENT, m_window, x11.root, 0, 0, 100, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    const auto value = static_cast<uint32_t>(pid);
    xcb_change_property(x11.connection, XCB_PROP_MODE_REPLACE, m_window, x11.atom("_NET_WM_PID"),
                        XCB_ATOM_CARDINAL, 32, 1, &value);
    // Kept when this connection closes, until the destructor removes it.
    xcb_set_close_down_mode(x11.connection, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
    free(xcb_get_input_focus_reply(x11.connection, xcb_get_input_focus(x11.connection), nullptr));
}

WindowOfProcess::~WindowOfProcess() {
    const X11 x11;
    xcb_destroy_window(x11.connection, m_window);
    free(xcb_get_input_focus_reply(x11.connection, xcb_get_input_focus(x11.connection), nullptr));
}

void WindowOfProcess::announceActive() const {
    announce(X11(), m_window);
}

void giveFocus(ProcessIdentifier pid) {
    const X11 x11;
    const auto window = x11.windowOf(pid);
    if (!window.has_value())
        throw std::runtime_error("no top-level window of the process");
    xcb_set_input_focus(x11.connection, XCB_INPUT_FOCUS_POINTER_ROOT, *window, XCB_CURRENT_TIME);
    free(xcb_get_input_focus_reply(x11.connection, xcb_get_input_focus(x11.connection), nullptr));
}

void withdrawActiveWindow() {
    const X11 x11;
    xcb_delete_property(x11.connection, x11.root, x11.atom("_NET_ACTIVE_WINDOW"));
    free(xcb_get_input_focus_reply(x11.connection, xcb_get_input_focus(x11.connection), nullptr));
}

void DesktopTest::SetUpTestSuite() {
    if (!missingDesktop().isEmpty())
        return;
    try {
        s_window = std::make_unique<TestWindow>();
    } catch (const std::exception& error) {
        s_startError = error.what();
    }
}

void DesktopTest::TearDownTestSuite() {
    s_window.reset();
    s_startError.clear();
}

void DesktopTest::SetUp() {
    KAVRO_REQUIRE_DESKTOP();
    ASSERT_TRUE(session()->isAvailable()) << "a desktop session without a reachable accessibility bus";
    ASSERT_TRUE(s_window) << s_startError;
}

} // namespace kavro::test::desktop
