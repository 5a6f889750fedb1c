#pragma once

// Marks where one thread hands memory to another through a channel the
// thread sanitizer cannot see: Qt's thread pool and event queues are built
// without it, so their locks and reference counts order nothing for it, and
// every hand-off through them would read as a race.
//
// The giving thread calls handOver(address) once it has written what it hands
// over; the taking thread calls takeOver(address) before it touches any of it.
// The address is only a name for the hand-off and is never read. Both are
// nothing at all without the sanitizer.

namespace kavro::detail {

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
inline void handOver(void* address) {
    __tsan_release(address);
}
inline void takeOver(void* address) {
    __tsan_acquire(address);
}
#else
inline void handOver(void*) {}
inline void takeOver(void*) {}
#endif

} // namespace kavro::detail
