#pragma once

// Runs a piece of blocking work on a thread pool and hands its result, or the
// exception it threw, back to the awaiting coroutine:
//
//   auto future = startOnWorker(&m_pool, [store] { return store->load(); });
//   const auto loaded = unwrap(co_await future);   // rethrows the worker's error
//
// startOnWorker is deliberately not a coroutine: GCC 12 destroys a closure
// passed by value to a coroutine twice. Bind the future to a named local
// before awaiting it, for the same compiler's sake.

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace kavro {

template <typename Result>
struct Outcome {
    std::optional<Result> value;
    std::exception_ptr error;
};

template <>
struct Outcome<void> {
    std::exception_ptr error;
};

// Starts `work` on `pool`; its result or its error comes back in the future.
template <typename Function>
QFuture<Outcome<std::invoke_result_t<Function>>> startOnWorker(QThreadPool* pool, Function work) {
    using Result = std::invoke_result_t<Function>;
    return QtConcurrent::run(pool, [work = std::move(work)]() mutable {
        Outcome<Result> outcome;
        try {
            if constexpr (std::is_void_v<Result>)
                work();
            else
                outcome.value.emplace(work());
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    });
}

// The worker's result, or its error rethrown.
template <typename Result>
Result unwrap(Outcome<Result> outcome) {
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<Result>)
        return std::move(*outcome.value);
}

} // namespace kavro
