#include "platform/accessibility_vocabulary.h"

#include <QHash>
#include <QString>

#include <array>

namespace kavro {

namespace {

template <typename Vocabulary>
struct Entry {
    Vocabulary value;
    QLatin1String raw;
    QLatin1String platform; // the platform name; equals `raw` for roles and subroles
};

#define KAVRO_NAMED_ENTRY(type, name, text)                                                                  \
    Entry<type>{type::name, QLatin1String(#name), QLatin1String(text)},
#define KAVRO_ATTRIBUTE_ENTRY(name, text) KAVRO_NAMED_ENTRY(Attribute, name, text)
#define KAVRO_ACTION_ENTRY(name, text) KAVRO_NAMED_ENTRY(Action, name, text)
#define KAVRO_ROLE_ENTRY(name, text)                                                                         \
    Entry<ElementRole>{ElementRole::name, QLatin1String(text), QLatin1String(text)},
#define KAVRO_SUBROLE_ENTRY(name, text)                                                                      \
    Entry<ElementSubrole>{ElementSubrole::name, QLatin1String(text), QLatin1String(text)},

constexpr std::array kAttributes{KAVRO_ACCESSIBILITY_ATTRIBUTES(KAVRO_ATTRIBUTE_ENTRY)};
constexpr std::array kRoles{KAVRO_ACCESSIBILITY_ROLES(KAVRO_ROLE_ENTRY)};
constexpr std::array kSubroles{KAVRO_ACCESSIBILITY_SUBROLES(KAVRO_SUBROLE_ENTRY)};
constexpr std::array kActions{KAVRO_ACCESSIBILITY_ACTIONS(KAVRO_ACTION_ENTRY)};

#undef KAVRO_NAMED_ENTRY
#undef KAVRO_ATTRIBUTE_ENTRY
#undef KAVRO_ACTION_ENTRY
#undef KAVRO_ROLE_ENTRY
#undef KAVRO_SUBROLE_ENTRY

// The tables are in declaration order, so a case's position is its index.
template <typename Vocabulary, std::size_t N>
constexpr bool inDeclarationOrder(const std::array<Entry<Vocabulary>, N>& table) {
    for (std::size_t i = 0; i < N; ++i) {
        if (static_cast<std::size_t>(table[i].value) != i)
            return false;
    }
    return true;
}
static_assert(inDeclarationOrder(kAttributes) && kAttributes.size() == 188);
static_assert(inDeclarationOrder(kRoles) && kRoles.size() == 60);
static_assert(inDeclarationOrder(kSubroles) && kSubroles.size() == 39);
static_assert(inDeclarationOrder(kActions) && kActions.size() == 10);

template <typename Vocabulary, std::size_t N>
constexpr std::array<Vocabulary, N> casesOf(const std::array<Entry<Vocabulary>, N>& table) {
    std::array<Vocabulary, N> cases{};
    for (std::size_t i = 0; i < N; ++i)
        cases[i] = table[i].value;
    return cases;
}

constexpr auto kAllAttributes = casesOf(kAttributes);
constexpr auto kAllRoles = casesOf(kRoles);
constexpr auto kAllSubroles = casesOf(kSubroles);
constexpr auto kAllActions = casesOf(kActions);

template <typename Vocabulary, std::size_t N>
std::optional<Vocabulary> lookUp(const std::array<Entry<Vocabulary>, N>& table, QStringView text) {
    // Built once, read-only afterwards; thread-safe by the static's initialisation.
    static const QHash<QString, Vocabulary> byRawValue = [&table] {
        QHash<QString, Vocabulary> index;
        index.reserve(static_cast<qsizetype>(N));
        for (const auto& entry : table)
            index.insert(QString(entry.raw), entry.value);
        return index;
    }();
    const auto found = byRawValue.constFind(text.toString());
    if (found == byRawValue.cend())
        return std::nullopt;
    return *found;
}

} // namespace

QLatin1String rawValue(Attribute value) {
    return kAttributes[static_cast<std::size_t>(value)].raw;
}
QLatin1String rawValue(ElementRole value) {
    return kRoles[static_cast<std::size_t>(value)].raw;
}
QLatin1String rawValue(ElementSubrole value) {
    return kSubroles[static_cast<std::size_t>(value)].raw;
}
QLatin1String rawValue(Action value) {
    return kActions[static_cast<std::size_t>(value)].raw;
}

QLatin1String axName(Attribute value) {
    return kAttributes[static_cast<std::size_t>(value)].platform;
}
QLatin1String axName(Action value) {
    return kActions[static_cast<std::size_t>(value)].platform;
}

template <>
std::span<const Attribute> allCases<Attribute>() {
    return kAllAttributes;
}
template <>
std::span<const ElementRole> allCases<ElementRole>() {
    return kAllRoles;
}
template <>
std::span<const ElementSubrole> allCases<ElementSubrole>() {
    return kAllSubroles;
}
template <>
std::span<const Action> allCases<Action>() {
    return kAllActions;
}

template <>
std::optional<Attribute> fromRawValue<Attribute>(QStringView text) {
    return lookUp(kAttributes, text);
}
template <>
std::optional<ElementRole> fromRawValue<ElementRole>(QStringView text) {
    return lookUp(kRoles, text);
}
template <>
std::optional<ElementSubrole> fromRawValue<ElementSubrole>(QStringView text) {
    return lookUp(kSubroles, text);
}
template <>
std::optional<Action> fromRawValue<Action>(QStringView text) {
    return lookUp(kActions, text);
}

} // namespace kavro
