#pragma once

// Whether an X server answers at a display name, asked before Qt connects:
// Qt aborts the process when its X11 platform finds no server. And whether
// a connection that was made has broken since (the server went away).
//
//   const linux_desktop::X11DisplayConnection x11(qEnvironmentVariable("DISPLAY"));
//   if (!x11.answers())
//       ... say that Kavro needs a graphical session ...
//   QApplication app(argc, argv); // while x11 is still open

#include <QString>

struct xcb_connection_t;

namespace kavro::platform::linux_desktop {

// A connection to the X server at a display name ("" never answers; ":0",
// "host:1.0"), closed when it goes. Keep it until Qt has connected: an X
// server whose last client leaves resets, and a client connecting while it
// does is refused, which on a server with no other client (a bare Xvfb)
// would make Qt abort right after the server answered.
class X11DisplayConnection {
public:
    explicit X11DisplayConnection(const QString& display);
    ~X11DisplayConnection();
    X11DisplayConnection(const X11DisplayConnection&) = delete;
    X11DisplayConnection& operator=(const X11DisplayConnection&) = delete;

    [[nodiscard]] bool answers() const { return m_answers; }

private:
    xcb_connection_t* m_connection = nullptr;
    bool m_answers = false;
};

// Whether `connection` (Qt's own, say) has broken for good: the X server
// ended or the link to it failed. It only reads the connection's state.
[[nodiscard]] bool hasBroken(xcb_connection_t* connection);

} // namespace kavro::platform::linux_desktop
