#include "platform/scripting_service.h"

namespace kavro::platform {

QString ScriptErrorInfo::description() const {
    return QStringLiteral("%1 (%2)").arg(message).arg(number);
}

ScriptDescriptor ScriptDescriptor::boolean(bool value) {
    ScriptDescriptor descriptor;
    descriptor.m_value = value;
    return descriptor;
}

ScriptDescriptor ScriptDescriptor::text(QString value) {
    ScriptDescriptor descriptor;
    descriptor.m_value = std::move(value);
    return descriptor;
}

bool ScriptDescriptor::booleanValue() const {
    const bool* value = std::get_if<bool>(&m_value);
    return value != nullptr && *value;
}

std::optional<QString> ScriptDescriptor::stringValue() const {
    if (const QString* value = std::get_if<QString>(&m_value))
        return *value;
    return std::nullopt;
}

ScriptRunResult ScriptRunResult::success(ScriptDescriptor descriptor) {
    return {std::move(descriptor), std::nullopt};
}

ScriptRunResult ScriptRunResult::failure(ScriptErrorInfo error) {
    return {ScriptDescriptor(), std::move(error)};
}

} // namespace kavro::platform
