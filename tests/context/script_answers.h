#pragma once

// Answers the fake scripting service gives the context tests' scripts.

#include "platform/scripting_service.h"

#include <QString>

namespace kavro::platform::script_answers {

inline ScriptRunResult text(const QString& value) {
    return ScriptRunResult::success(ScriptDescriptor::text(value));
}

inline ScriptRunResult boolean(bool value) {
    return ScriptRunResult::success(ScriptDescriptor::boolean(value));
}

} // namespace kavro::platform::script_answers
