#pragma once

// Qt's X11 platform ends the process itself when its connection to the X
// server breaks (the server ended: a log-out from a desktop that does not
// ask each application to quit first, XWayland stopping). From the main
// thread's event processing it logs "The X11 connection broke (error 1).
// Did the X11 server die?" and calls exit(1): the event loop never returns,
// aboutToQuit is never emitted, and after that message nothing of the
// application runs again. LostDisplay calls `onLost` once, on the main
// thread, at the first message Qt logs there after the connection broke,
// which comes before Qt ends the process, while everything still stands.
// A broken connection never mends, so `onLost` is the application's end.
//
//   LostDisplay lostDisplay([&kavro] { kavro.applicationWillTerminate(); });
//
// Qt's messages still go where they went: the handler found is called
// first. A message only has the connection's state read. On a platform
// other than X11 it does nothing. `onLost` runs inside Qt's message output:
// messages Qt logs meanwhile go straight to standard error.
// Qt's message handler is process-wide: one object at a time, made on the
// main thread once QApplication exists; its destruction puts the handler it
// found back.

#include <QtGlobal>

#include <functional>

struct xcb_connection_t;

namespace kavro {

class LostDisplay final {
public:
    explicit LostDisplay(std::function<void()> onLost);
    ~LostDisplay();
    LostDisplay(const LostDisplay&) = delete;
    LostDisplay& operator=(const LostDisplay&) = delete;

private:
    static void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message);
    void checkConnection();

    std::function<void()> m_onLost;
    xcb_connection_t* m_connection = nullptr;
    QtMessageHandler m_previous = nullptr;
    bool m_lost = false;
};

} // namespace kavro
