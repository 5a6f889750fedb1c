#include "platform/linux/atspi_util.h"

#include <atspi/atspi.h>

namespace kavro::platform::linux_desktop {

namespace {

// The object replacement character: where a child object sits in its parent's text.
constexpr QChar kObjectReplacement(0xFFFC);

// ATSPI_ERROR_APPLICATION_GONE in the library's private error enumeration.
constexpr int kApplicationGone = 0;

bool mentions(const QString& message, std::initializer_list<const char*> needles) {
    for (const char* needle : needles) {
        if (message.contains(QLatin1String(needle), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

AccessibilityResult resultOf(GError* error) {
    if (error == nullptr)
        return AccessibilityResult::success;
    // The library's own "application gone" error (its quark is not public).
    const bool gone = error->domain == g_quark_try_string("atspi_error") && error->code == kApplicationGone;
    const QString message = QString::fromUtf8(error->message != nullptr ? error->message : "");
    g_error_free(error);
    if (gone)
        return AccessibilityResult::invalidElement;
    if (mentions(message,
                 {"NoReply", "did not receive a reply", "timed out", "timeout", "appears to be hung"}))
        return AccessibilityResult::cannotComplete;
    if (mentions(message, {"ServiceUnknown", "UnknownObject", "Disconnected", "no longer exists",
                           "was not provided by any"}))
        return AccessibilityResult::invalidElement;
    if (mentions(message, {"UnknownMethod", "UnknownInterface", "UnknownProperty", "No such interface"}))
        return AccessibilityResult::attributeUnsupported;
    return AccessibilityResult::failure;
}

QString takeString(gchar* owned) {
    if (owned == nullptr)
        return {};
    QString text = QString::fromUtf8(owned);
    g_free(owned);
    return text;
}

bool isGone(AtspiAccessible* accessible) {
    const auto* object = ATSPI_OBJECT(accessible);
    return object->app == nullptr || object->app->bus == nullptr;
}

OwnText ownText(AtspiAccessible* accessible) {
    AtspiText* text = atspi_accessible_get_text_iface(accessible);
    if (text == nullptr)
        return {};
    OwnText result;
    GError* error = nullptr;
    const gint count = atspi_text_get_character_count(text, &error);
    if (error == nullptr) {
        gchar* characters = atspi_text_get_text(text, 0, count, &error);
        if (error == nullptr) {
            result.result = AccessibilityResult::success;
            result.text = takeString(characters).remove(kObjectReplacement);
        } else {
            g_free(characters);
        }
    }
    if (error != nullptr)
        result.result = resultOf(error);
    g_object_unref(text);
    return result;
}

} // namespace kavro::platform::linux_desktop
