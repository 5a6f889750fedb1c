#pragma once

// The user-facing form of a failure: one of nine situations, each with a fixed
// sentence. Five sentences end in the wrapped error's internal code
// ("prefix-code"), which the Iris error view and the cards also show as numbers.

#include "foundation/kavro_error.h"

#include <QString>

#include <exception>
#include <utility>

namespace kavro {

class ViewAppropriateError final : public Error {
public:
    enum class Kind {
        twoFactorAuthFailed,
        summaryGenerationFailed,
        chatGenerationFailed,
        deletionFailed,
        fileImportingFailed,
        saveError,
        invalidLink,
        signInFailed,
        meetingsFailed,
    };

    // Wraps any thrown error; `error` may be null for a situation without a cause.
    ViewAppropriateError(Kind kind, std::exception_ptr error);
    // Convenience for wrapping an error object directly.
    template <typename E>
    static ViewAppropriateError wrapping(Kind kind, E error) {
        return ViewAppropriateError(kind, std::make_exception_ptr(std::move(error)));
    }

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] std::exception_ptr error() const { return m_error; }

    // The sentence of the situation; computing it for a coded situation may log
    // "Received unknown error:" (see generateInternalErrorCode).
    [[nodiscard]] QString errorDescription() const;

    // (prefix, code) of the wrapped error: a KavroError's own two codes; another
    // error with a platform code gives 600 and that code (and is logged at level 1);
    // anything else 500 and 0.
    [[nodiscard]] std::pair<int, int> generateInternalErrorCode() const;

    // Equal when the descriptions are the same text, whatever the cases.
    friend bool operator==(const ViewAppropriateError& lhs, const ViewAppropriateError& rhs);

private:
    Kind m_kind;
    std::exception_ptr m_error;
};

} // namespace kavro
