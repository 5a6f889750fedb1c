#pragma once

// Takes secrets out of log text before it leaves the machine: bearer tokens,
// authorisation and key headers, tokens, keys and passwords written as
// key=value or "key": "value", OAuth codes and states in addresses, API keys
// and JSON web tokens by their shape, and e-mail addresses in query strings.
// Each secret becomes "[REDACTED]"; the names around it stay readable.

#include <QString>

namespace kavro {

[[nodiscard]] QString redactSecrets(const QString& text);

} // namespace kavro
