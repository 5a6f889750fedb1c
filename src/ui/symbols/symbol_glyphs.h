#pragma once

// Where the drawing of each system symbol comes from. The platform symbol set
// does not exist here, so every symbol the windows show is mapped onto a glyph
// of the Material Icons font (Debian fonts-material-design-icons-iconfont),
// chosen for the same meaning and silhouette; the one brand mark the windows
// show (the Apple logo of "Sign In With Apple") comes from Font Awesome
// (Debian fonts-font-awesome), which carries it. Symbols without an entry are
// drawn as a visible placeholder (see symbol_painter.h), so a missing mapping
// shows up on screen instead of leaving a silent gap.

#include "ui/symbols/sf_symbol.h"

#include <QLatin1StringView>

#include <optional>
#include <span>

namespace kavro {

// The icon font's family and where Debian installs it.
inline constexpr QLatin1StringView kSymbolFontFamily{"Material Icons"};
inline constexpr QLatin1StringView kSymbolFontFile{
    "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"};

// Font Awesome's family and where Debian installs it.
inline constexpr QLatin1StringView kBrandFontFamily{"FontAwesome"};
inline constexpr QLatin1StringView kBrandFontFile{
    "/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf"};

enum class SymbolFont {
    material, // Material Icons
    brands,   // Font Awesome
};

struct SymbolGlyph {
    SFSymbolName symbol;
    char32_t codepoint;       // in the icon font
    const char* materialName; // the icon's name in the font, for people reading the table
    SymbolFont font = SymbolFont::material;
};

// The glyph for a named symbol; none when the symbol has no drawing here.
[[nodiscard]] std::optional<SymbolGlyph> symbolGlyph(SFSymbolName symbol) noexcept;

// Every mapped symbol, in the table's order (for tests and the screenshot program).
[[nodiscard]] std::span<const SymbolGlyph> mappedSymbolGlyphs() noexcept;

} // namespace kavro
