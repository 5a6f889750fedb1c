#include "ui/design/theme_file.h"

namespace kavro {

ThemeFile::ThemeFile()
    : ThemeFile(ThemeFactory::blue()) {}

ThemeFile::ThemeFile(QString id, const std::array<Color, kAllThemeRoles.size()>& colors)
    : m_id(std::move(id))
    , m_colors(colors) {}

// Colours in role order: dried, juice, general, syrup, cream, milk, ice.

ThemeFile ThemeFactory::blue() {
    return {QStringLiteral("Blue"),
            {Color{0.12, 0.3, 0.43}, Color{0.18, 0.47, 0.54}, Color{0.0, 0.64, 0.72}, Color{0.51, 0.79, 0.83},
             Color{0.75, 0.89, 0.91}, Color{0.92, 0.99, 1.0}, Color{0.96, 0.98, 0.98}}};
}

ThemeFile ThemeFactory::green() {
    return {QStringLiteral("Green"),
            {Color{0.19, 0.31, 0.09}, Color{0.33, 0.52, 0.19}, Color{0.37, 0.71, 0.1}, Color{0.59, 0.83, 0.4},
             Color{0.82, 0.94, 0.73}, Color{0.95, 1.0, 0.92}, Color{0.96, 0.98, 0.95}}};
}

ThemeFile ThemeFactory::pink() {
    return {QStringLiteral("Pink"),
            {Color{0.22, 0.04, 0.12}, Color{0.53, 0.16, 0.34}, Color{0.98, 0.39, 0.68},
             Color{1.0, 0.63, 0.81}, Color{0.99, 0.81, 0.93}, Color{1.0, 0.91, 0.96},
             Color{1.0, 0.96, 0.98}}};
}

ThemeFile ThemeFactory::purple() {
    return {QStringLiteral("Purple"),
            {Color{0.24, 0.09, 0.44}, Color{0.39, 0.28, 0.62}, Color{0.56, 0.33, 0.95},
             Color{0.75, 0.59, 1.0}, Color{0.87, 0.79, 1.0}, Color{0.95, 0.92, 1.0},
             Color{0.98, 0.96, 0.97}}};
}

ThemeFile ThemeFactory::orange() {
    return {QStringLiteral("Orange"),
            {Color{0.33, 0.21, 0.07}, Color{0.57, 0.34, 0.0}, Color{0.97, 0.53, 0.03}, Color{1.0, 0.74, 0.34},
             Color{1.0, 0.86, 0.65}, Color{1.0, 0.97, 0.92}, Color{0.99, 0.98, 0.93}}};
}

ThemeFile ThemeFactory::defaultTheme() {
    return blue();
}

ThemeFile ThemeFactory::dashboard() {
    return {QStringLiteral("Dashboard"),
            {Color{0.12, 0.3, 0.43}, Color::black().opacity(0.5), Color{0.0, 0.64, 0.72},
             Color{0.51, 0.79, 0.83}, Color{0.75, 0.89, 0.91}, Color{0.92, 0.99, 1.0},
             Color{0.96, 0.98, 0.98}}};
}

ThemeFile ThemeFactory::hud() {
    return {QStringLiteral("Hud"),
            {Color::primary(), Color{0.57, 0.34, 0.0}, Color::white(), Color{1.0, 0.74, 0.34},
             Color{1.0, 0.86, 0.65}, Color{1.0, 0.97, 0.92}, Color{0.99, 0.98, 0.93}}};
}

std::array<ThemeFile, 5> ThemeFactory::selectableThemes() {
    return {pink(), purple(), blue(), green(), orange()};
}

} // namespace kavro
