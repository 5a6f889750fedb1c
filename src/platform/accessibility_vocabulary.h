#pragma once

// The names of the Accessibility interface (platform/accessibility.h):
// attributes, element roles and subroles, and actions. The interface's own
// language, so its users and its backends (AT-SPI, the fake) name attributes
// by these cases rather than by strings.
//
// Each is a closed enumeration whose cases carry a text raw value: for
// ElementRole and ElementSubrole the platform's text itself ("AXWindow"), for
// Attribute and Action the case's own name ("RoleAttribute"), with the
// platform name apart (axName: "AXRole"). allCases<T>() lists every case once,
// in declaration order; fromRawValue<T>() finds the case of a raw value, by
// exact, case-sensitive match.

#include "platform/accessibility_vocabulary_table.h"

#include <QHashFunctions>
#include <QLatin1String>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <span>

namespace kavro {

#define KAVRO_VOCABULARY_CASE(name, text) name,

enum class Attribute : std::uint8_t { KAVRO_ACCESSIBILITY_ATTRIBUTES(KAVRO_VOCABULARY_CASE) };
enum class ElementRole : std::uint8_t { KAVRO_ACCESSIBILITY_ROLES(KAVRO_VOCABULARY_CASE) };
// `switch_` is the case "switch" (a C++ keyword).
enum class ElementSubrole : std::uint8_t { KAVRO_ACCESSIBILITY_SUBROLES(KAVRO_VOCABULARY_CASE) };
enum class Action : std::uint8_t { KAVRO_ACCESSIBILITY_ACTIONS(KAVRO_VOCABULARY_CASE) };

#undef KAVRO_VOCABULARY_CASE

[[nodiscard]] QLatin1String rawValue(Attribute value);
[[nodiscard]] QLatin1String rawValue(ElementRole value);
[[nodiscard]] QLatin1String rawValue(ElementSubrole value);
[[nodiscard]] QLatin1String rawValue(Action value);

// The platform names passed to the accessibility facility.
[[nodiscard]] QLatin1String axName(Attribute value);
[[nodiscard]] QLatin1String axName(Action value);

template <typename Vocabulary>
[[nodiscard]] std::span<const Vocabulary> allCases();
template <typename Vocabulary>
[[nodiscard]] std::optional<Vocabulary> fromRawValue(QStringView text);

template <>
std::span<const Attribute> allCases<Attribute>();
template <>
std::span<const ElementRole> allCases<ElementRole>();
template <>
std::span<const ElementSubrole> allCases<ElementSubrole>();
template <>
std::span<const Action> allCases<Action>();

template <>
std::optional<Attribute> fromRawValue<Attribute>(QStringView text);
template <>
std::optional<ElementRole> fromRawValue<ElementRole>(QStringView text);
template <>
std::optional<ElementSubrole> fromRawValue<ElementSubrole>(QStringView text);
template <>
std::optional<Action> fromRawValue<Action>(QStringView text);

// Values hash by their raw value text, so equal values hash alike.
[[nodiscard]] inline size_t qHash(Attribute value, size_t seed = 0) {
    return ::qHash(rawValue(value), seed);
}
[[nodiscard]] inline size_t qHash(ElementRole value, size_t seed = 0) {
    return ::qHash(rawValue(value), seed);
}
[[nodiscard]] inline size_t qHash(ElementSubrole value, size_t seed = 0) {
    return ::qHash(rawValue(value), seed);
}
[[nodiscard]] inline size_t qHash(Action value, size_t seed = 0) {
    return ::qHash(rawValue(value), seed);
}

} // namespace kavro
