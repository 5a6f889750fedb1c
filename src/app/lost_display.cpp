#include "app/lost_display.h"

#include "platform/linux/x11_display.h"

#include <QGuiApplication>

#include <atomic>
#include <thread>

namespace kavro {

namespace {

// The one live LostDisplay, read by Qt's message handler on any thread; only
// the main thread, where the object is made and ends, uses it.
std::atomic<LostDisplay*> g_watch{nullptr};
// The handler found, which every message is passed on to first.
std::atomic<QtMessageHandler> g_previous{nullptr};
std::thread::id g_mainThread;

} // namespace

LostDisplay::LostDisplay(std::function<void()> onLost)
    : m_onLost(std::move(onLost)) {
#if QT_CONFIG(xcb)
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        m_connection = x11->connection();
#endif
    if (m_connection == nullptr)
        return;
    g_mainThread = std::this_thread::get_id();
    g_watch = this;
    // The handler found is known before this one takes over: no message taken goes unpassed.
    g_previous = qInstallMessageHandler(nullptr);
    m_previous = g_previous;
    qInstallMessageHandler(&LostDisplay::onMessage);
}

LostDisplay::~LostDisplay() {
    if (m_connection == nullptr)
        return;
    qInstallMessageHandler(m_previous);
    g_watch = nullptr;
}

void LostDisplay::onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (const QtMessageHandler previous = g_previous.load())
        previous(type, context, message);
    if (std::this_thread::get_id() != g_mainThread)
        return;
    if (LostDisplay* watch = g_watch.load())
        watch->checkConnection();
}

void LostDisplay::checkConnection() {
    if (m_lost || !platform::linux_desktop::hasBroken(m_connection))
        return;
    m_lost = true;
    m_onLost();
}

} // namespace kavro
