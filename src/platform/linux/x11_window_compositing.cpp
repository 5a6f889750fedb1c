#include "platform/linux/x11_window_compositing.h"

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <QByteArray>
#include <QSocketNotifier>

#include <cstdlib>
#include <memory>

namespace kavro::platform::linux_desktop {

namespace {

struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

struct Free {
    void operator()(void* reply) const { std::free(reply); } // NOLINT: xcb replies are malloc'ed
};

} // namespace

struct X11WindowCompositing::Watch {
    std::unique_ptr<xcb_connection_t, Disconnect> connection;
    xcb_atom_t selection = XCB_ATOM_NONE;
    // The first event number of XFixes; 0 when the server lacks it.
    std::uint8_t xfixesEvent = 0;
    std::unique_ptr<QSocketNotifier> notifier;

    [[nodiscard]] bool hasOwner() const {
        if (selection == XCB_ATOM_NONE)
            return false;
        std::unique_ptr<xcb_get_selection_owner_reply_t, Free> owner(xcb_get_selection_owner_reply(
            connection.get(), xcb_get_selection_owner(connection.get(), selection), nullptr));
        return owner && owner->owner != XCB_NONE;
    }

    // Takes every event waiting (`fromSocket`: also those still on the
    // socket; else only those a reply's wait already read, which the socket
    // notifier will never report); whether the selection's owner changed.
    bool takeEvents(bool fromSocket) const {
        bool ownerChanged = false;
        while (std::unique_ptr<xcb_generic_event_t, Free> event{
            fromSocket ? xcb_poll_for_event(connection.get())
                       : xcb_poll_for_queued_event(connection.get())}) {
            if ((event->response_type & 0x7f) == xfixesEvent + XCB_XFIXES_SELECTION_NOTIFY)
                ownerChanged = true;
        }
        return ownerChanged;
    }
};

X11WindowCompositing::X11WindowCompositing() {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return; // Wayland composites every window
    int screen = 0;
    std::unique_ptr<xcb_connection_t, Disconnect> connection(xcb_connect(nullptr, &screen));
    if (!connection || xcb_connection_has_error(connection.get()) != 0)
        return;
    auto watch = std::make_unique<Watch>();
    watch->connection = std::move(connection);
    xcb_connection_t* x = watch->connection.get();
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    std::unique_ptr<xcb_intern_atom_reply_t, Free> atom(xcb_intern_atom_reply(
        x, xcb_intern_atom(x, 0, static_cast<std::uint16_t>(name.size()), name.constData()), nullptr));
    if (atom)
        watch->selection = atom->atom;

    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(x, &xcb_xfixes_id);
    if (watch->selection != XCB_ATOM_NONE && xfixes != nullptr && xfixes->present != 0) {
        std::free(xcb_xfixes_query_version_reply(x, xcb_xfixes_query_version(x, 5, 0), nullptr)); // NOLINT
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(x));
        for (int i = 0; i < screen && screens.rem > 0; ++i)
            xcb_screen_next(&screens);
        xcb_xfixes_select_selection_input(x, screens.data->root, watch->selection,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        xcb_flush(x);
        watch->xfixesEvent = xfixes->first_event;
        watch->notifier =
            std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(x), QSocketNotifier::Read);
        connect(watch->notifier.get(), &QSocketNotifier::activated, this, &X11WindowCompositing::readEvents);
    }
    m_watch = std::move(watch);
    m_lastAnswer = m_watch->hasOwner();
}

X11WindowCompositing::~X11WindowCompositing() = default;

bool X11WindowCompositing::isActive() const {
    if (!m_watch)
        return true;
    const bool active = m_watch->hasOwner();
    // The reply's wait may have read a change the notifier will not report.
    if (m_watch->notifier && m_watch->takeEvents(false))
        QMetaObject::invokeMethod(const_cast<X11WindowCompositing*>(this), &X11WindowCompositing::recheck,
                                  Qt::QueuedConnection);
    return active;
}

void X11WindowCompositing::readEvents() {
    const bool ownerChanged = m_watch->takeEvents(true);
    if (xcb_connection_has_error(m_watch->connection.get()) != 0) {
        // The server went away: nothing more will be said.
        m_watch->notifier->setEnabled(false);
        return;
    }
    if (ownerChanged)
        recheck();
}

void X11WindowCompositing::recheck() {
    bool again = true;
    while (again) {
        const bool active = m_watch->hasOwner();
        again = m_watch->takeEvents(false);
        if (active != m_lastAnswer) {
            m_lastAnswer = active;
            emit activeChanged(active);
        }
    }
}

} // namespace kavro::platform::linux_desktop
