#pragma once

// The smallest coroutine whose frame GCC 12 names differently in every file
// that instantiates it: a template with locals alive across its suspensions.

#include <coroutine>
#include <exception>
#include <string>

struct FrameTask {
    struct promise_type {
        int value = 0;
        FrameTask get_return_object() {
            return FrameTask{std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_value(int result) { value = result; }
        void unhandled_exception() { std::terminate(); }
    };
    std::coroutine_handle<promise_type> handle;
    ~FrameTask() { handle.destroy(); }
    [[nodiscard]] int result() const { return handle.promise().value; }
};

struct ReadyValue {
    int value;
    [[nodiscard]] bool await_ready() const noexcept { return true; }
    void await_suspend(std::coroutine_handle<>) const noexcept {}
    [[nodiscard]] int await_resume() const noexcept { return value; }
};

template <typename Number>
FrameTask lengthsTwice(Number number) {
    const std::string text = std::to_string(number);
    int total = co_await ReadyValue{static_cast<int>(text.size())};
    for (int round = 0; round < 2; ++round) {
        const std::string longer = text + "+";
        total += co_await ReadyValue{static_cast<int>(longer.size())};
    }
    co_return total;
}
