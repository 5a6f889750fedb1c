#pragma once

// Questions asked of a caught failure (a std::exception_ptr): what kind of
// error it is, which case of its component's enumeration, and its text.
//
//   if (failureHasCase<VDBError>(failure, VDBErrorCase::noCollection)) ...  // nothing was embedded
//   if (failureIs<SummaryError>(failure)) ...
//   if (failureMatches<HostedAPIError>(failure, [](const auto& e) { return e.code() == 401; })) ...
//   pill.message = errorText(failure);
//
// Pure functions; any thread.

#include <QString>

#include <exception>

namespace kavro {

// Whether `error` is an exception of type E (or derived from it).
template <typename E>
[[nodiscard]] bool failureIs(const std::exception_ptr& error) {
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const E&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Whether `error` is an E for which `test` (given the E) holds.
template <typename E, typename Test>
[[nodiscard]] bool failureMatches(const std::exception_ptr& error, Test test) {
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const E& failure) {
        return test(failure);
    } catch (...) {
        return false;
    }
}

// Whether `error` is an E (an error with cases: EnumError, CaseError) of the case `errorCase`.
template <typename E, typename Case>
[[nodiscard]] bool failureHasCase(const std::exception_ptr& error, Case errorCase) {
    return failureMatches<E>(error,
                             [errorCase](const E& failure) { return failure.errorCase() == errorCase; });
}

// The error's own sentence, as logs and pills show it: what() of a
// std::exception, "Unknown error" for anything else, "(no error)" for none.
[[nodiscard]] QString errorText(const std::exception_ptr& error);

} // namespace kavro
