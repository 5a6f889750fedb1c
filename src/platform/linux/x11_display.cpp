#include "platform/linux/x11_display.h"

#include <QByteArray>

#include <xcb/xcb.h>

namespace kavro::platform::linux_desktop {

X11DisplayConnection::X11DisplayConnection(const QString& display) {
    if (display.isEmpty())
        return;
    const QByteArray name = display.toLocal8Bit();
    m_connection = xcb_connect(name.constData(), nullptr);
    // xcb_connect always returns a connection, in an error state when it failed.
    m_answers = xcb_connection_has_error(m_connection) == 0;
}

X11DisplayConnection::~X11DisplayConnection() {
    if (m_connection != nullptr)
        xcb_disconnect(m_connection);
}

bool hasBroken(xcb_connection_t* connection) {
    return connection != nullptr && xcb_connection_has_error(connection) != 0;
}

} // namespace kavro::platform::linux_desktop
