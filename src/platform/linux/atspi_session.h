#pragma once

// The connection of this process to the desktop's accessibility bus (AT-SPI 2).
//
// One session per process at a time: the AT-SPI client library keeps its
// connection, caches and listeners in process-wide state, so every call into
// it runs on the session's own GLib thread (see GLibLoopThread), one at a time.
// The accessibility, workspace and page-reader backends share the session; the
// composition root creates it and hands it to them.
//
// The Qt main thread must not iterate the default GLib main context while a
// session lives: the library attaches the peer-to-peer connections it opens to
// some applications (GTK, Firefox, Chromium) to that context. The application
// therefore runs Qt's own event dispatcher (QT_NO_GLIB=1 before the
// application object is made); the session logs a warning when it is not so.
//
// When the bus cannot be reached (no session bus, no bus launcher), the
// session is unavailable: every request through it answers apiDisabled and no
// event ever arrives.
//
// The session hears only the events it listens to: the client library's own
// subscriptions to every application's structure and state changes (which
// feed a cache that requests here never use) are dropped, so a page that
// changes all the time costs this process nothing it does not read.

#include "platform/accessibility_value.h"
#include "platform/linux/atspi_tree.h"
#include "platform/linux/glib_loop_thread.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

using AtspiAccessible = struct _AtspiAccessible;
using AtspiEvent = struct _AtspiEvent;
using AtspiEventListener = struct _AtspiEventListener;

namespace kavro::platform::linux_desktop {

class AtspiSession final : public std::enable_shared_from_this<AtspiSession> {
public:
    // What a listener hears: the event, and the process that sent it (0 when
    // unknown). Called on the session thread; the event is valid for the call.
    using EventCallback = std::function<void(AtspiEvent& event, ProcessIdentifier sender)>;
    using ListenerId = quint64;

    // One application on the accessibility bus.
    struct BusApplication {
        ProcessIdentifier processIdentifier = 0;
        AtspiAccessible* accessible = nullptr; // a new reference; release() it on the session thread
        QString name;                          // the toolkit's application name ("Firefox"), may be empty
    };

    // Connects on a new thread; throws KavroError when another session lives.
    [[nodiscard]] static std::shared_ptr<AtspiSession> create();
    ~AtspiSession();
    AtspiSession(const AtspiSession&) = delete;
    AtspiSession& operator=(const AtspiSession&) = delete;

    [[nodiscard]] bool isAvailable() const { return m_available; }

    // The work done through this session so far, from any thread: the
    // requests made of other applications (RequestCount) and the events
    // heard from them. A reader's cost is judged by these, apart from what
    // the machine's load makes each cost.
    struct WorkDone {
        std::uint64_t requests = 0;
        std::uint64_t events = 0;
    };
    [[nodiscard]] WorkDone workDone() const {
        return {m_requests.value(), m_events.load(std::memory_order_relaxed)};
    }
    // Where the session's requests count (session thread).
    [[nodiscard]] RequestCount& requests() { return m_requests; }
    [[nodiscard]] GLibLoopThread& thread() { return *m_thread; }
    [[nodiscard]] bool isSessionThread() const { return m_thread->isLoopThread(); }

    // Runs `work` on the session thread and waits for its result.
    template <typename Work>
    auto invoke(Work work) -> decltype(work()) {
        return m_thread->invoke(std::move(work));
    }
    void post(std::function<void()> work) { m_thread->post(std::move(work)); }

    // Drops a reference to an accessible on the session thread (the library's
    // bookkeeping of its objects is not thread-safe). From any thread.
    void release(AtspiAccessible* accessible);

    // Session thread only, from here on.

    // How long one request waits for its answer; zero restores the library's
    // default. Process-wide, like the library's own setting.
    void setRequestTimeout(std::chrono::milliseconds timeout);

    // Events of AT-SPI type `eventType` ("window:activate",
    // "object:text-changed") reach `callback` until removeListener(). With
    // `from`, only those of that process's application: the bus then sends
    // this process no other application's events of that type (when the
    // application is not on the bus yet, every application's are heard).
    ListenerId addListener(const QString& eventType, EventCallback callback, ProcessIdentifier from = 0);
    void removeListener(ListenerId id);

    // The process behind an accessible (remembered per bus connection); 0 when
    // it cannot be told.
    ProcessIdentifier processOf(AtspiAccessible* accessible);
    // Every application on the bus, in the registry's order.
    std::vector<BusApplication> applications();
    // The application of process `pid` (a new reference), or null.
    AtspiAccessible* application(ProcessIdentifier pid);

private:
    struct EventType;

    AtspiSession();
    void connect();
    static void deliver(AtspiEvent* event, void* data);
    void deregister(EventType& type);

    std::unique_ptr<GLibLoopThread> m_thread;
    bool m_available = false;
    // Session thread only.
    // By event type, and the application's bus name when listened to for one.
    std::map<QString, std::unique_ptr<EventType>> m_eventTypes;
    std::map<QString, ProcessIdentifier> m_processByBusName;
    ListenerId m_nextListener = 1;
    RequestCount m_requests;
    std::atomic<std::uint64_t> m_events{0};
};

} // namespace kavro::platform::linux_desktop
