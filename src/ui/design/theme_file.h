#pragma once

// Themes: small fixed palettes of seven colour roles that themed surfaces
// (summary cards, the dashboard, search, the Iris panel, checkboxes, switchers,
// key caps) take their accents from.
//
// A ThemeFile is an immutable value: its identifier and one Color per role.
// ThemeFactory hands out the seven themes. Five of them are selectable, and a
// summary stores its theme as a position in ThemeFactory::selectableThemes(),
// so that order is part of the stored data and never changes.
//
// Widgets do not hold themes: they read the one in force from the theme scope
// (theme_scope.h) when they paint, and style structs name roles (StyleColor)
// rather than copying colours, so switching a theme recolours everything.

#include "ui/design/color.h"

#include <QMetaType>
#include <QString>

#include <array>

namespace kavro {

// The roles, darkest to palest.
enum class ThemeRole {
    dried,   // the darkest colour of the palette
    juice,   // a dark, strong colour
    general, // the saturated main hue
    syrup,   // a lighter tint
    cream,   // a pale tint
    milk,    // a very pale tint
    ice,     // the palest tint, near white
};

inline constexpr std::array kAllThemeRoles{ThemeRole::dried, ThemeRole::juice, ThemeRole::general,
                                           ThemeRole::syrup, ThemeRole::cream, ThemeRole::milk,
                                           ThemeRole::ice};

class ThemeFile final {
public:
    // The theme in force where none is set: Blue.
    ThemeFile();

    [[nodiscard]] const QString& id() const { return m_id; }
    [[nodiscard]] const Color& color(ThemeRole role) const {
        return m_colors.at(static_cast<std::size_t>(role));
    }

    [[nodiscard]] const Color& dried() const { return color(ThemeRole::dried); }
    [[nodiscard]] const Color& juice() const { return color(ThemeRole::juice); }
    [[nodiscard]] const Color& general() const { return color(ThemeRole::general); }
    [[nodiscard]] const Color& syrup() const { return color(ThemeRole::syrup); }
    [[nodiscard]] const Color& cream() const { return color(ThemeRole::cream); }
    [[nodiscard]] const Color& milk() const { return color(ThemeRole::milk); }
    [[nodiscard]] const Color& ice() const { return color(ThemeRole::ice); }

    friend bool operator==(const ThemeFile&, const ThemeFile&) = default;

private:
    friend class ThemeFactory;
    ThemeFile(QString id, const std::array<Color, kAllThemeRoles.size()>& colors);

    QString m_id;
    std::array<Color, kAllThemeRoles.size()> m_colors;
};

class ThemeFactory final {
public:
    ThemeFactory() = delete;

    [[nodiscard]] static ThemeFile blue();
    [[nodiscard]] static ThemeFile green();
    [[nodiscard]] static ThemeFile pink();
    [[nodiscard]] static ThemeFile purple();
    [[nodiscard]] static ThemeFile orange();
    // Blue.
    [[nodiscard]] static ThemeFile defaultTheme();
    // Blue but for its identifier and a translucent black juice.
    [[nodiscard]] static ThemeFile dashboard();
    // The Iris panel's theme ("Hud"): Orange's tints, the primary label colour
    // as dried (so it follows light and dark) and white as general.
    [[nodiscard]] static ThemeFile hud();

    // The themes a user can pick, by stored position: Pink 0, Purple 1, Blue 2, Green 3, Orange 4.
    [[nodiscard]] static std::array<ThemeFile, 5> selectableThemes();
};

} // namespace kavro

// Theme scopes keep themes in QVariants.
Q_DECLARE_METATYPE(kavro::ThemeFile)
