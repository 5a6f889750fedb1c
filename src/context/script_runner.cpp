#include "context/script_runner.h"

namespace kavro {

ScriptRunner::ScriptRunner(platform::ScriptingService& scripting, QString source)
    : m_script(scripting.makeScript(source)) {
    if (!m_script)
        throw ASRError(ASRErrorCase::unableToConstructScript);
}

ScriptRunner::~ScriptRunner() = default;

platform::ScriptDescriptor ScriptRunner::execute() const {
    auto result = m_script->run();
    if (result.error.has_value())
        throw ASRError(ASRErrorCase::appleScriptError, result.error->description());
    return std::move(result.descriptor);
}

} // namespace kavro
