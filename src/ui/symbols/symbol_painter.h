#pragma once

// Drawing an SFSymbol, the one place that turns a symbol into pixels.
//
// - A named symbol is its icon-font glyph (symbol_glyphs.h), filled in the
//   caller's colour, as the system's template symbols take the colour of the
//   text around them. The glyph is drawn as an outline path scaled to the
//   target box, so any size stays sharp and no text layout is involved.
// - A custom symbol is the application's own image resource of that name,
//   ":/images/<name>.svg", else ":/images/<name>.png", in its own colours,
//   scaled to fit with its aspect ratio kept.
// - Whatever cannot be drawn (a symbol without a glyph, a missing resource,
//   an icon font that is not installed) becomes a placeholder: a dashed
//   rounded square around a question mark, so the gap is visible, and a
//   warning naming the symbol (kMissingSymbolMessage) goes to Qt's log, so a
//   test that renders the windows can fail on it.
//
// The icon font is registered with the application's font database on first
// use, from the Debian package's file when fontconfig does not know it.

#include <QColor>
#include <QFont>
#include <QLatin1StringView>

#include <vector>

class QIcon;
class QPainter;
class QRectF;

namespace kavro {

class SFSymbol;

// How the warning about a symbol drawn as the placeholder begins; the symbol's name follows.
inline constexpr char kMissingSymbolMessage[] = "No drawing for the symbol";

// Where custom images live among the application's resources.
inline constexpr QLatin1StringView kImageResourcePrefix{":/images/"};

// How heavy a glyph's lines are drawn: its outline is thickened by a stroke
// of a share of its type size (the em box's side).
enum class SymbolWeight {
    regular, // as the icon font draws it
    bold,    // a stroke of 1/36 of the type size
    black,   // a stroke of 1/14 of the type size
};

// How a symbol takes its box.
enum class SymbolSizing {
    // As text would show it: the glyph's ink, weight included, scaled with
    // its proportions kept until its larger side is the side of a square as
    // large as the box's smaller side, centred (a custom image: fitted with
    // its aspect ratio kept). A symbol's size is that of its ink, not of the
    // icon font's em box, whose padding differs from glyph to glyph.
    fit,
    // As a resizable image in a frame: the ink itself (the glyph's outline,
    // weight included, or a custom image) stretched to fill the whole box.
    stretch,
};

// Paints `symbol` into `rect`.
void paintSymbol(QPainter& painter, const QRectF& rect, const SFSymbol& symbol, const QColor& color,
                 SymbolWeight weight = SymbolWeight::regular, SymbolSizing sizing = SymbolSizing::fit);

// The placeholder alone, in `color`.
void paintMissingSymbol(QPainter& painter, const QRectF& rect, const QColor& color);

// The fonts paintSymbol takes the glyphs' outlines from. Loading the icon
// font is costly (its file decompressed, its tables read) and Qt lets go of a
// font a while after nothing holds it: a window holds these (HeldFaces) so
// that a symbol painted after it sat idle finds its font loaded.
[[nodiscard]] std::vector<QFont> symbolFaces();

// Whether paintSymbol draws the symbol's own image rather than the placeholder.
[[nodiscard]] bool hasSymbolImage(const SFSymbol& symbol);

// The symbol as a QIcon for Qt's own widgets (menus, tool buttons); the
// disabled mode is drawn at reduced opacity.
[[nodiscard]] QIcon symbolIcon(const SFSymbol& symbol, const QColor& color,
                               SymbolWeight weight = SymbolWeight::regular);

} // namespace kavro
