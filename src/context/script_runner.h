#pragma once

// Runs one script text through the host's scripting facility and hands back
// what it answered. Making the runner and running it are separate steps, and
// each can fail; on a host without scripting (Linux) every run fails, and
// callers take their fallback.
//
//   ScriptRunner runner(scripting, source);   // throws ASRError (unableToConstructScript)
//   auto result = runner.execute();           // throws ASRError (appleScriptError)
//
// No lock and no time limit: execute() blocks the calling thread for as long
// as the script runs, so keep it off the UI thread. Nothing here logs.

#include "context/context_errors.h"
#include "platform/scripting_service.h"

#include <QString>

#include <memory>

namespace kavro {

class ScriptRunner final {
public:
    // appleScriptError carries the host's error information in its detail.
    using ASRError = kavro::ASRError;

    // Makes the script object (without compiling it); throws
    // unableToConstructScript when the host refuses to make one.
    ScriptRunner(platform::ScriptingService& scripting, QString source);
    ~ScriptRunner();
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    // Runs the script (compiling it first if needed); may be called again.
    // Throws appleScriptError when the run reports error information. A script
    // that answers nothing gives the empty descriptor.
    [[nodiscard]] platform::ScriptDescriptor execute() const;

private:
    std::unique_ptr<platform::Script> m_script;
};

} // namespace kavro
