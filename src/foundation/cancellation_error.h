#pragma once

// The failure of work that was abandoned before it could give its result (a
// run that outlived its time limit, a task whose owner went away). Carries no
// code of its own: users see it as an unknown platform error.

#include "foundation/kavro_error.h"

namespace kavro {

class CancellationError final : public Error {
public:
    CancellationError()
        : Error(QStringLiteral("The operation was cancelled")) {}

    [[nodiscard]] QString domain() const override { return QStringLiteral("CancellationError"); }
};

} // namespace kavro
