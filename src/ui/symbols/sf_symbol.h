#pragma once

// SFSymbol names a symbol image: one of the platform-style system symbols of
// the catalogue (SFSymbol::xmark, whose rawValue() is "xmark") or an image of
// our own (SFSymbol::custom("kavro"), drawn from the image resources).
//
// The catalogue is closed and generated: sf_symbols.txt lists the symbol
// names, scripts/generate_sf_symbols.py turns the list into
// sf_symbol_cases.inc, and that one file gives both the enumerators here and
// the raw-value table in sf_symbol_catalogue.cpp. A case name is its symbol
// name with "." as "_", "num_" before a leading digit, and a trailing "_"
// where it would be a C++ keyword (SFSymbol::case_ is "case").
//
// Named cases are a 16-bit enumerator and carry no text; rawValue() of one is
// a view of the static table and allocates nothing.

#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace kavro {

class SFSymbol final {
public:
    // The named cases. Unscoped inside the class so they read SFSymbol::xmark;
    // the enumerators are all lower case, so they never meet a member's name.
    enum Name : std::uint16_t {
#define KAVRO_SF_SYMBOL(caseName, symbolName) caseName,
#include "ui/symbols/sf_symbol_cases.inc"
#undef KAVRO_SF_SYMBOL
    };

    // A named system symbol: SFSymbol symbol = SFSymbol::trash;
    SFSymbol(Name name) noexcept // NOLINT(google-explicit-constructor): cases read as values
        : m_name(name) {}

    // An image of our own, by resource name; any string, kept unchanged.
    [[nodiscard]] static SFSymbol custom(QString imageName);

    [[nodiscard]] bool isCustom() const noexcept {
        return m_isCustom;
    }
    // The named case; none for a custom image.
    [[nodiscard]] std::optional<Name> symbolName() const noexcept;
    // The system symbol name, or the custom image's name as given.
    [[nodiscard]] QString rawValue() const;

    // Named cases are equal when they are the same case; a custom image never
    // equals a named case; two custom images are equal when their names are
    // canonically equivalent (NFC "é" equals NFD "e" + U+0301).
    friend bool operator==(const SFSymbol& a, const SFSymbol& b);

private:
    SFSymbol() = default;

    Name m_name{};
    bool m_isCustom = false;
    QString m_custom;
};

using SFSymbolName = SFSymbol::Name;

// How many named symbols the catalogue holds.
inline constexpr std::size_t kSFSymbolCount = [] {
    std::size_t count = 0;
#define KAVRO_SF_SYMBOL(caseName, symbolName) ++count;
#include "ui/symbols/sf_symbol_cases.inc"
#undef KAVRO_SF_SYMBOL
    return count;
}();

// The symbol name of a named case ("square.and.arrow.up"), a view of the static table.
[[nodiscard]] QStringView sfSymbolRawValue(SFSymbolName name) noexcept;

} // namespace kavro
