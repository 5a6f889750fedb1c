#include "platform/linux/x11_display.h"

#include "support/test_support.h"

#include <QProcess>
#include <QStandardPaths>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <optional>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kavro::platform::linux_desktop {
namespace {

// An X server of its own that nothing else connects to: it resets whenever
// its last client leaves, as a bare Xvfb does.
class BareXServer {
public:
    BareXServer() {
        // The server picks a free display and writes its number once it accepts connections.
        m_process.start(QStringLiteral("Xvfb"),
                        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                         QStringLiteral("64x64x24")});
        test::waitUntil([&] {
            return m_process.state() == QProcess::NotRunning || m_process.canReadLine() ||
                   m_process.waitForReadyRead(0);
        });
        const QByteArray number = m_process.readLine().trimmed();
        if (!number.isEmpty())
            m_display = u':' + QString::fromLatin1(number);
    }
    ~BareXServer() {
        m_process.terminate();
        if (!kavro::test::waitForFinished(m_process))
            m_process.kill();
        (void)kavro::test::waitForFinished(m_process);
    }
    BareXServer(const BareXServer&) = delete;
    BareXServer& operator=(const BareXServer&) = delete;

    [[nodiscard]] QString display() const { return m_display; }

private:
    QProcess m_process;
    QString m_display;
};

constexpr const char kMark[] = "KAVRO_TEST_MARK";

// A root window property lives until the server resets.
std::optional<bool> markOver(int socket, bool setIt) {
    xcb_connection_t* connection = xcb_connect_to_fd(socket, nullptr); // closes the socket when done
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return std::nullopt;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof kMark - 1, kMark), nullptr);
    std::optional<bool> shown;
    if (atom != nullptr) {
        if (setIt)
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, atom->atom, XCB_ATOM_STRING, 8, 1,
                                "1");
        xcb_get_property_reply_t* property = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_STRING, 0, 1), nullptr);
        if (property != nullptr)
            shown = xcb_get_property_value_length(property) > 0;
        std::free(property); // NOLINT: xcb replies are malloc'ed
        std::free(atom);     // NOLINT
    }
    xcb_disconnect(connection);
    return shown;
}

// Each call is a client of its own, gone when it returns; none when it
// cannot connect. A server that resets makes its listening socket anew, and
// a client that connected to the old one in the meantime is never answered:
// such a client gives up once it has waited a while, as a hang.
std::optional<bool> rootMarkShown(const QString& display, bool setIt) {
    // The server's abstract socket first, as libxcb does: it is the server's
    // own while it lives, where the file of that name may already be another's.
    const QByteArray path = "/tmp/.X11-unix/X" + display.mid(1).toLatin1();
    int socket = -1;
    for (const bool abstract : {true, false}) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const size_t offset = abstract ? 1 : 0;
        if (static_cast<size_t>(path.size()) + offset >= sizeof address.sun_path)
            return std::nullopt;
        std::memcpy(address.sun_path + offset, path.constData(), static_cast<size_t>(path.size()));
        // The abstract name is its leading zero and the path; the file's, the path and its ending zero.
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
        socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (socket < 0)
            return std::nullopt;
        if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), length) == 0) // NOLINT
            break;
        ::close(socket);
        socket = -1;
    }
    if (socket < 0)
        return std::nullopt;
    // The same socket under a number of our own, to end a wait that never ends.
    const int control = ::dup(socket);
    auto shown = std::make_shared<std::optional<bool>>();
    const std::shared_future<void> done =
        std::async(std::launch::async, [socket, setIt, shown] { *shown = markOver(socket, setIt); }).share();
    if (!test::waitFor(done, std::chrono::seconds(1)))
        ::shutdown(control, SHUT_RDWR);
    done.wait();
    ::close(control);
    return *shown;
}

// Qt connects right after the check that an X server answers; were the
// check's connection the server's only client and closed first, the server
// would reset in between and refuse Qt now and then (Qt then aborts).
TEST(X11DisplayConnection, KeepsAServerWithNoOtherClientFromResettingUntilItCloses) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no Xvfb";
    BareXServer server;
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";
    {
        const X11DisplayConnection held(server.display());
        ASSERT_TRUE(held.answers());
        ASSERT_EQ(rootMarkShown(server.display(), true), std::optional<bool>(true));
        // Clients come and go while it is held: no reset, every one connects.
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(rootMarkShown(server.display(), false), std::optional<bool>(true)) << "client " << i;
    }
    // Once it is gone the server resets, and the mark with it: the case it keeps away.
    test::waitUntil([&] { return rootMarkShown(server.display(), false) == std::optional<bool>(false); });
}

TEST(X11DisplayConnection, NoNameOrNoServerDoesNotAnswer) {
    EXPECT_FALSE(X11DisplayConnection(QString()).answers());
    EXPECT_FALSE(X11DisplayConnection(QStringLiteral("unix:/nonexistent-kavro-display")).answers());
}

} // namespace
} // namespace kavro::platform::linux_desktop
