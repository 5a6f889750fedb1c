#pragma once

// Posts a call to run on a receiver's thread, from any thread:
//
//   postTo(watcher, [watcher, recordings = std::move(recordings)]() mutable {
//       watcher->apply(std::move(recordings));
//   });
//
// The call runs from the receiver's event loop, and its captures are destroyed
// there right after it ran; Qt drops it unrun when the receiver is destroyed
// first. Every call posted across threads goes through here: Qt may free what
// is left of a posted call on the posting thread (whichever thread lets go of
// it last), and that order comes from Qt's own reference count, which the
// thread sanitizer cannot see. The hand-over to the receiver and the way back
// to the last owner are marked for it here, once.

#include "foundation/thread_handover.h"

#include <QMetaObject>
#include <QObject>

#include <optional>
#include <type_traits>
#include <utility>

namespace kavro {

namespace detail {

template <typename Call>
class PostedCall {
public:
    explicit PostedCall(Call call)
        : m_call(std::in_place, std::move(call)) {}

    // The last move puts the call in Qt's slot object, whose address is the
    // one the receiving thread runs it from.
    PostedCall(PostedCall&& other)
        : m_call(std::move(other.m_call)) {
        handOver(this);
    }
    PostedCall(const PostedCall&) = delete;
    PostedCall& operator=(const PostedCall&) = delete;
    PostedCall& operator=(PostedCall&&) = delete;

    // Possibly on the posting thread, after the receiving one ran the call.
    ~PostedCall() { takeOver(this); }

    void operator()() {
        takeOver(this);
        const Finished finished{this};
        (*m_call)();
    }

private:
    // Also when the call throws: the captures go on this thread, and whatever
    // thread frees the rest comes after.
    struct Finished {
        PostedCall* posted;
        ~Finished() {
            posted->m_call.reset();
            handOver(posted);
        }
    };

    std::optional<Call> m_call;
};

} // namespace detail

// Runs `call` on `receiver`'s thread, from its event loop, unless `receiver` is
// destroyed first.
template <typename Call>
void postTo(QObject* receiver, Call&& call) {
    QMetaObject::invokeMethod(receiver, detail::PostedCall<std::decay_t<Call>>(std::forward<Call>(call)),
                              Qt::QueuedConnection);
}

} // namespace kavro
