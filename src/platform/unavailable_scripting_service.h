#pragma once

// The scripting facility of a host that has none (Linux): script objects are
// made for any source, and every run fails with the same error information
// without doing anything. Callers take their usual road for a failed run.

#include "platform/scripting_service.h"

#include <QLatin1String>

namespace kavro::platform {

class UnavailableScriptingService final : public ScriptingService {
public:
    // The error information of every run.
    static constexpr int kErrorNumber = -1;
    static constexpr QLatin1String kErrorMessage{
        "Scripting other applications is not available on this system"};

    [[nodiscard]] std::unique_ptr<Script> makeScript(const QString& source) override;
};

} // namespace kavro::platform
