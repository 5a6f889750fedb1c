// The leak check's known-bad sample: work posted to the GLib loop thread loses
// two allocations, one of its own and one GLib made for it, and the program
// ends. Under LeakSanitizer, with the suite's suppressions, it must end
// reporting those two leaks and no other (the CTest test
// leak_check_self_test). A suppression hides a report when any frame of its
// stack matches: one that names a library GLib's dispatch passes through, or
// GLib's allocator, hides these and fails the test.
//
// A build without the leak checker has nothing to show and skips it (exit 77).

#include "platform/linux/glib_loop_thread.h"

#include <glib.h>

#include <cstdio>
#include <cstring>
#include <future>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLeaksChecked = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
constexpr bool kLeaksChecked = true;
#else
constexpr bool kLeaksChecked = false;
#endif
#else
constexpr bool kLeaksChecked = false;
#endif

constexpr int kSkipped = 77;
// Sizes no other allocation of the program has, so that the test tells these
// leaks' report from any other: 4876 bytes in 2 allocations.
constexpr std::size_t kLostBytes = 4099;
constexpr std::size_t kLostGLibBytes = 777;

// The compiler may not drop an allocation it sees used; nothing keeps the
// pointer once the function returns.
void use(void* memory, std::size_t size) {
    std::memset(memory, 1, size);
    asm volatile("" : : "r"(memory) : "memory");
}

[[gnu::noinline]] void loseAnAllocation() {
    use(new char[kLostBytes], kLostBytes);
}

[[gnu::noinline]] void loseGLibMemory() {
    use(g_malloc(kLostGLibBytes), kLostGLibBytes);
}

} // namespace

int main() {
    if (!kLeaksChecked) {
        std::puts("this build has no leak checker");
        return kSkipped;
    }
    {
        kavro::platform::linux_desktop::GLibLoopThread loop;
        std::promise<void> ran;
        loop.post([&ran] {
            loseAnAllocation();
            loseGLibMemory();
            ran.set_value();
        });
        ran.get_future().wait();
    }
    // The loop thread has been joined: its stack no longer holds the pointers.
    return 0;
}
