#include "platform/linux/x11_window_compositing.h"

#include <xcb/xcb.h>

#include <QByteArray>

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

bool X11WindowCompositing::isActive() const {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return true; // Wayland composites every window
    int screen = 0;
    std::unique_ptr<xcb_connection_t, Disconnect> connection(xcb_connect(nullptr, &screen));
    if (!connection || xcb_connection_has_error(connection.get()) != 0)
        return true;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    const auto atomCookie =
        xcb_intern_atom(connection.get(), 0, static_cast<std::uint16_t>(name.size()), name.constData());
    std::unique_ptr<xcb_intern_atom_reply_t, Free> atom(
        xcb_intern_atom_reply(connection.get(), atomCookie, nullptr));
    if (!atom)
        return false;
    const auto ownerCookie = xcb_get_selection_owner(connection.get(), atom->atom);
    std::unique_ptr<xcb_get_selection_owner_reply_t, Free> owner(
        xcb_get_selection_owner_reply(connection.get(), ownerCookie, nullptr));
    return owner && owner->owner != XCB_NONE;
}

} // namespace kavro::platform::linux_desktop
