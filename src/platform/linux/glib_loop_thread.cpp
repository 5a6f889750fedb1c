#include "platform/linux/glib_loop_thread.h"

#include <glib.h>

#include <future>
#include <memory>

namespace kavro::platform::linux_desktop {

namespace {

struct Posted {
    std::function<void()> work;
};

gboolean runPosted(gpointer data) {
    auto* posted = static_cast<Posted*>(data);
    posted->work();
    return G_SOURCE_REMOVE;
}

// GLib hands the work back once its source is done with it.
void deletePosted(gpointer data) {
    const std::unique_ptr<Posted> posted(static_cast<Posted*>(data));
}

} // namespace

GLibLoopThread::GLibLoopThread(std::function<void()> setUp)
    : m_context(g_main_context_new())
    , m_loop(g_main_loop_new(m_context, FALSE)) {
    // The thread starts its work only once it knows itself (isLoopThread).
    auto known = std::make_shared<std::promise<void>>();
    m_thread = std::thread([this, ready = known->get_future(), setUp = std::move(setUp)]() mutable {
        ready.wait();
        run(std::move(setUp));
    });
    m_threadId = m_thread.get_id();
    known->set_value();
}

GLibLoopThread::~GLibLoopThread() {
    // Queued behind the work already posted, so that work still runs.
    post([loop = m_loop] { g_main_loop_quit(loop); });
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach();
    else
        m_thread.join();
    g_main_loop_unref(m_loop);
    g_main_context_unref(m_context);
}

bool GLibLoopThread::isLoopThread() const {
    return std::this_thread::get_id() == m_threadId;
}

void GLibLoopThread::post(std::function<void()> work) {
    // An idle source of its own per call keeps the order of posting.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    // GLib owns the work until deletePosted takes it back.
    g_source_set_callback(source, runPosted, std::make_unique<Posted>(Posted{std::move(work)}).release(),
                          deletePosted);
    g_source_attach(source, m_context);
    g_source_unref(source);
}

void GLibLoopThread::run(std::function<void()> setUp) {
    // Own references: a destructor running on this very thread (the last
    // holder let go inside posted work) may free the members meanwhile.
    GMainContext* context = g_main_context_ref(m_context);
    GMainLoop* loop = g_main_loop_ref(m_loop);
    g_main_context_push_thread_default(context);
    if (setUp)
        setUp();
    g_main_loop_run(loop);
    g_main_context_pop_thread_default(context);
    g_main_loop_unref(loop);
    g_main_context_unref(context);
}

} // namespace kavro::platform::linux_desktop
