#pragma once

// The screen context's failures: domains, the workspace monitor and the
// script runner.

#include "foundation/error_prefixes.h"
#include "foundation/kavro_error.h"

namespace kavro {

enum class DEErrorCase { invalidHost, failedToParseHost, invalidDomain };
using DEError = EnumError<DEErrorCase, ErrorPrefixes::domainExtractor>;

enum class WMErrorCase {
    appleScriptReturnedError,
    unsupportedURLSource,
    invalidAppleScript,
    unknownURL,
    invalidStringValue,
    alreadyRunning,
};
using WMError = EnumError<WMErrorCase, ErrorPrefixes::workspaceMonitor>;

enum class ASRErrorCase { unableToConstructScript, appleScriptError, timedOut };
using ASRError = EnumError<ASRErrorCase, ErrorPrefixes::scriptRunner>;

} // namespace kavro
