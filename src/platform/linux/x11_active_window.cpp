#include "platform/linux/x11_active_window.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace kavro::platform::linux_desktop {

namespace {

// Replies are malloc'ed by xcb.
template <typename T>
struct Reply {
    T* reply = nullptr;
    ~Reply() { std::free(reply); }
    T* operator->() const { return reply; }
    explicit operator bool() const { return reply != nullptr; }
};

std::uint32_t atom(xcb_connection_t* connection, const char* name) {
    const auto cookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    Reply<xcb_intern_atom_reply_t> reply{xcb_intern_atom_reply(connection, cookie, nullptr)};
    return reply ? reply->atom : std::uint32_t(XCB_ATOM_NONE);
}

} // namespace

std::optional<ActiveWindowSource::Active> currentActiveWindow(ActiveWindowSource& source) {
    // Notifications first, the property after them: a change made after the
    // take leaves a notification the next round (or the next call) finds.
    // Reading may pull later notifications off the connection, where the
    // connection no longer shows them: take them before deciding.
    (void)source.takeChanged();
    auto active = source.read();
    while (source.takeChanged())
        active = source.read();
    return active;
}

std::unique_ptr<X11ActiveWindow> X11ActiveWindow::connect() {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (connection == nullptr || xcb_connection_has_error(connection) != 0) {
        if (connection != nullptr)
            xcb_disconnect(connection);
        return nullptr;
    }
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int index = 0; index < screenNumber && screens.rem > 0; ++index)
        xcb_screen_next(&screens);
    if (screens.rem == 0) {
        xcb_disconnect(connection);
        return nullptr;
    }
    std::unique_ptr<X11ActiveWindow> window(new X11ActiveWindow(connection, screens.data->root));
    window->m_activeAtom = atom(connection, "_NET_ACTIVE_WINDOW");
    window->m_pidAtom = atom(connection, "_NET_WM_PID");
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, window->m_root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
    return window;
}

X11ActiveWindow::X11ActiveWindow(xcb_connection_t* connection, std::uint32_t root)
    : m_connection(connection)
    , m_root(root) {}

X11ActiveWindow::~X11ActiveWindow() {
    xcb_disconnect(m_connection);
}

int X11ActiveWindow::fd() const {
    return xcb_get_file_descriptor(m_connection);
}

std::optional<X11ActiveWindow::Active> X11ActiveWindow::read() {
    const auto activeCookie = xcb_get_property(m_connection, 0, m_root, m_activeAtom, XCB_ATOM_WINDOW, 0, 1);
    Reply<xcb_get_property_reply_t> active{xcb_get_property_reply(m_connection, activeCookie, nullptr)};
    if (!active || active->type == XCB_ATOM_NONE)
        return std::nullopt;
    Active result;
    if (xcb_get_property_value_length(active.reply) >= int(sizeof(std::uint32_t)))
        std::memcpy(&result.window, xcb_get_property_value(active.reply), sizeof(std::uint32_t));
    if (result.window == 0)
        return result;

    const auto pidCookie =
        xcb_get_property(m_connection, 0, result.window, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1);
    const auto classCookie =
        xcb_get_property(m_connection, 0, result.window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256);
    Reply<xcb_get_property_reply_t> pid{xcb_get_property_reply(m_connection, pidCookie, nullptr)};
    if (pid && xcb_get_property_value_length(pid.reply) >= int(sizeof(std::uint32_t))) {
        std::uint32_t value = 0;
        std::memcpy(&value, xcb_get_property_value(pid.reply), sizeof(value));
        result.processIdentifier = static_cast<ProcessIdentifier>(value);
    }
    Reply<xcb_get_property_reply_t> windowClass{xcb_get_property_reply(m_connection, classCookie, nullptr)};
    if (windowClass) {
        // "instance\0class\0"
        const auto* data = static_cast<const char*>(xcb_get_property_value(windowClass.reply));
        const int length = xcb_get_property_value_length(windowClass.reply);
        const QList<QByteArray> parts = QByteArray(data, length).split('\0');
        if (!parts.isEmpty())
            result.windowInstance = QString::fromUtf8(parts.value(0));
        result.windowClass = QString::fromUtf8(parts.value(1));
    }
    return result;
}

std::optional<ProcessIdentifier> X11ActiveWindow::focusedProcess() {
    Reply<xcb_get_input_focus_reply_t> focus{
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)};
    // 0 is None, 1 PointerRoot.
    if (!focus || focus->focus <= 1)
        return std::nullopt;
    // The focus may sit on a child window of the application's top level.
    std::uint32_t window = focus->focus;
    for (int depth = 0; depth < 16 && window != 0 && window != m_root; ++depth) {
        Reply<xcb_get_property_reply_t> pid{xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1),
            nullptr)};
        if (pid && xcb_get_property_value_length(pid.reply) >= int(sizeof(std::uint32_t))) {
            std::uint32_t value = 0;
            std::memcpy(&value, xcb_get_property_value(pid.reply), sizeof(value));
            if (value != 0)
                return static_cast<ProcessIdentifier>(value);
        }
        Reply<xcb_query_tree_reply_t> tree{
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr)};
        if (!tree)
            break;
        window = tree->parent;
    }
    return std::nullopt;
}

bool X11ActiveWindow::takeChanged() {
    bool changed = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
            changed = changed || (notify->window == m_root && notify->atom == m_activeAtom);
        }
        std::free(event);
    }
    return changed;
}

} // namespace kavro::platform::linux_desktop
