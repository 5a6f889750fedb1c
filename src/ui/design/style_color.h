#pragma once

// How a style struct names a colour: a handle resolved when painting, never a
// copied QColor, so a theme switch or an appearance change recolours every
// widget without rebuilding its style.
//
// A StyleColor is one of
// - a fixed Color (Color::slateGray, or Color::primary(), which follows the palette),
// - a role of the theme in force (StyleColor::role(ThemeRole::juice)), or
// - a pair picked by the appearance (StyleColor::byAppearance(light, dark)).
//
//   struct CheckboxStyle {
//       StyleColor outline = StyleColor::role(ThemeRole::juice);
//       StyleColor disabled = Color::slateGray;
//   };
//   painter.setPen(style.outline.resolve(*this));

#include "ui/design/color.h"
#include "ui/design/theme_file.h"

class QPalette;
class QWidget;

namespace kavro {

class StyleColor final {
public:
    constexpr StyleColor(
        Color color) noexcept // NOLINT(google-explicit-constructor): a fixed colour reads as one
        : m_kind(Kind::fixed)
        , m_light(color)
        , m_dark(color) {}

    // The theme's colour for `role`, with its opacity multiplied by `opacity`.
    [[nodiscard]] static constexpr StyleColor role(ThemeRole role, double opacity = 1.0) noexcept {
        StyleColor color{Color::clear()};
        color.m_kind = Kind::role;
        color.m_role = role;
        color.m_opacity = opacity;
        return color;
    }

    // `light` under a light appearance, `dark` under a dark one.
    [[nodiscard]] static constexpr StyleColor byAppearance(Color light, Color dark) noexcept {
        StyleColor color{light};
        color.m_kind = Kind::appearance;
        color.m_dark = dark;
        return color;
    }

    // The colour to paint `widget` with: its theme in force and its palette.
    [[nodiscard]] QColor resolve(const QWidget& widget) const;
    // The same with the theme and palette given.
    [[nodiscard]] QColor resolve(const ThemeFile& theme, const QPalette& palette) const;

    friend constexpr bool operator==(const StyleColor&, const StyleColor&) = default;

private:
    enum class Kind { fixed, role, appearance };

    [[nodiscard]] QColor resolveFixed(const QPalette& palette) const;

    Kind m_kind;
    Color m_light;
    Color m_dark;
    ThemeRole m_role = ThemeRole::general;
    double m_opacity = 1.0;
};

// Text in the danger colour, readable on light and dark grounds.
inline constexpr StyleColor kDangerText =
    StyleColor::byAppearance(Color::dangerInkLight, Color::dangerInkDark);

} // namespace kavro
