// The raw-value table of the symbol catalogue, kept in this one translation
// unit so the 5,000-odd names are compiled once.

#include "ui/symbols/sf_symbol.h"

#include <array>
#include <string_view>

namespace kavro {
namespace {

constexpr std::array<std::u16string_view, kSFSymbolCount> kRawValues{
#define KAVRO_SF_SYMBOL(caseName, symbolName) u"" symbolName,
#include "ui/symbols/sf_symbol_cases.inc"
#undef KAVRO_SF_SYMBOL
};

} // namespace

QStringView sfSymbolRawValue(SFSymbolName name) noexcept {
    const auto index = static_cast<std::size_t>(name);
    if (index >= kRawValues.size())
        return {};
    return QStringView(kRawValues[index]);
}

} // namespace kavro
