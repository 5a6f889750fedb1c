#pragma once

// Small helpers over the AT-SPI client library, for the session thread.

#include "platform/accessibility_value.h"

#include <QString>

using AtspiAccessible = struct _AtspiAccessible;
using GError = struct _GError;
using gchar = char;

namespace kavro::platform::linux_desktop {

// The result a failed request stands for; frees `error`.
[[nodiscard]] AccessibilityResult resultOf(GError* error);

// Takes a string the library handed over (and frees it); null reads empty.
[[nodiscard]] QString takeString(gchar* owned);

// Whether the application of `accessible` has left the bus.
[[nodiscard]] bool isGone(AtspiAccessible* accessible);

struct OwnText {
    AccessibilityResult result = AccessibilityResult::attributeUnsupported;
    QString text;
};

// The element's own text (text interface), without the placeholders that
// stand for its child objects; attributeUnsupported without a text interface.
[[nodiscard]] OwnText ownText(AtspiAccessible* accessible);

} // namespace kavro::platform::linux_desktop
