#include "platform/unavailable_scripting_service.h"

namespace kavro::platform {

namespace {

class UnavailableScript final : public Script {
public:
    [[nodiscard]] ScriptRunResult run() override {
        return ScriptRunResult::failure(
            {UnavailableScriptingService::kErrorNumber, UnavailableScriptingService::kErrorMessage});
    }
};

} // namespace

std::unique_ptr<Script> UnavailableScriptingService::makeScript(const QString& /*source*/) {
    return std::make_unique<UnavailableScript>();
}

} // namespace kavro::platform
