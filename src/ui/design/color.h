#pragma once

// Colour values of the design system.
//
// A Color is an sRGB value with an opacity, or the system's primary label
// colour, which has no fixed value: it resolves against a palette (its window
// text), so it follows light and dark appearance. Colours are constexpr
// values; resolve() turns one into a QColor at paint time.
//
// The named constants below are the fixed colours that do not change with the
// theme. They are kept exactly as designed, including the ones that happen to
// share a value (slateGray and slateGrayPill are equal but separate, so one
// can change without the other). accentBlue alone is a shade darker than
// designed (107, 149, 255): that blue reads only 2.6:1 on the light grey of
// the settings cards, too faint for the symbols drawn in it; this shade of
// the same hue keeps 3:1 there and on white, and 4.7:1 on a dark window.

#include <QColor>

class QPalette;

namespace kavro {

class Color final {
public:
    // sRGB components and opacity, each in 0...1.
    constexpr Color(double red, double green, double blue, double opacity = 1.0) noexcept
        : m_red(red)
        , m_green(green)
        , m_blue(blue)
        , m_opacity(opacity) {}

    // Components given as n/255.
    [[nodiscard]] static constexpr Color rgb255(int red, int green, int blue) noexcept {
        return {red / 255.0, green / 255.0, blue / 255.0};
    }
    [[nodiscard]] static constexpr Color white() noexcept { return {1.0, 1.0, 1.0}; }
    [[nodiscard]] static constexpr Color black() noexcept { return {0.0, 0.0, 0.0}; }
    [[nodiscard]] static constexpr Color clear() noexcept { return {0.0, 0.0, 0.0, 0.0}; }
    // The primary label colour: the palette's window text.
    [[nodiscard]] static constexpr Color primary() noexcept {
        Color color{0.0, 0.0, 0.0};
        color.m_isPrimary = true;
        return color;
    }
    // The window background: the palette's window colour, as the platform's
    // window background colour follows light and dark appearance.
    [[nodiscard]] static constexpr Color windowBackground() noexcept {
        Color color{0.0, 0.0, 0.0};
        color.m_isWindowBackground = true;
        return color;
    }

    // This colour with its opacity multiplied by `factor`.
    [[nodiscard]] constexpr Color opacity(double factor) const noexcept {
        Color color = *this;
        color.m_opacity *= factor;
        return color;
    }

    [[nodiscard]] constexpr double red() const noexcept { return m_red; }
    [[nodiscard]] constexpr double green() const noexcept { return m_green; }
    [[nodiscard]] constexpr double blue() const noexcept { return m_blue; }
    [[nodiscard]] constexpr double alpha() const noexcept { return m_opacity; }

    // The colour to paint with under `palette`.
    [[nodiscard]] QColor resolve(const QPalette& palette) const;

    friend constexpr bool operator==(const Color&, const Color&) = default;

    // The fixed colours, in their order of declaration.
    static const Color blushWhite;
    static const Color dangerPink;
    static const Color slateGray;
    static const Color accentBlue;
    static const Color shadowBlack;
    static const Color slateGrayHalf;
    static const Color overlayBlack;
    static const Color mutedGray;
    static const Color deepBlue;
    static const Color slateGrayPill;
    static const Color paleGray;
    static const Color dangerRed;
    static const Color dangerTint;
    static const Color dangerBorder;
    static const Color steelGray;
    static const Color blueGray;
    static const Color blueGrayTint;
    static const Color whiteVeil;
    static const Color glowWhiteLight;
    static const Color glowWhiteDark;
    static const Color whiteQuarter;
    static const Color whiteWhisper;
    static const Color pureWhite;
    static const Color solidWhite;
    static const Color whiteHaze;
    static const Color whiteFrost;
    static const Color whiteGlint;
    static const Color slateGrayHud;
    static const Color charcoal;
    static const Color offWhite;
    static const Color lavenderMist;
    static const Color glowBlue;
    static const Color glowIndigo;
    static const Color iceBlue;
    // dangerRed for text: it reads 3:1 on white and 4.2:1 on a dark card,
    // too faint for text, so text takes a darker shade on light grounds and
    // a lighter one on dark grounds.
    static const Color dangerInkLight;
    static const Color dangerInkDark;
    // slateGrayPill, darker in the same hue: white text on slateGrayPill reads
    // 2.1:1, on this 4.6:1.
    static const Color slateGrayPillDeep;

private:
    double m_red;
    double m_green;
    double m_blue;
    double m_opacity;
    bool m_isPrimary = false;
    bool m_isWindowBackground = false;
};

inline constexpr Color Color::blushWhite = Color::rgb255(255, 245, 250);
inline constexpr Color Color::dangerPink = Color::rgb255(228, 99, 146);
inline constexpr Color Color::slateGray = Color::rgb255(172, 181, 200);
inline constexpr Color Color::accentBlue{82 / 255.0, 131 / 255.0, 1.0};
inline constexpr Color Color::shadowBlack = Color::black().opacity(0.4);
inline constexpr Color Color::slateGrayHalf = Color::rgb255(172, 181, 200).opacity(0.5);
inline constexpr Color Color::overlayBlack = Color::black().opacity(0.5);
inline constexpr Color Color::mutedGray{0.67, 0.71, 0.78};
inline constexpr Color Color::deepBlue = Color::rgb255(63, 98, 179);
inline constexpr Color Color::slateGrayPill = Color::rgb255(172, 181, 200);
inline constexpr Color Color::paleGray = Color::rgb255(220, 225, 235);
inline constexpr Color Color::dangerRed{0.9, 0.39, 0.57};
inline constexpr Color Color::dangerTint{1.0, 0.96, 0.98};
inline constexpr Color Color::dangerBorder{0.9, 0.39, 0.57};
inline constexpr Color Color::steelGray = Color::rgb255(147, 151, 159);
inline constexpr Color Color::blueGray = Color::rgb255(135, 146, 161);
inline constexpr Color Color::blueGrayTint = Color::rgb255(135, 146, 161).opacity(0.15);
inline constexpr Color Color::whiteVeil = Color::white().opacity(0.2);
inline constexpr Color Color::glowWhiteLight = Color::white().opacity(0.8);
inline constexpr Color Color::glowWhiteDark = Color::white().opacity(0.8);
inline constexpr Color Color::whiteQuarter = Color::white().opacity(0.25);
inline constexpr Color Color::whiteWhisper = Color::white().opacity(0.05);
inline constexpr Color Color::pureWhite = Color::white();
inline constexpr Color Color::solidWhite = Color::white().opacity(1.0);
inline constexpr Color Color::whiteHaze = Color::white().opacity(0.05);
inline constexpr Color Color::whiteFrost = Color::white().opacity(0.9);
inline constexpr Color Color::whiteGlint = Color::white().opacity(0.05);
inline constexpr Color Color::slateGrayHud{0.675, 0.71, 0.784};
inline constexpr Color Color::charcoal{0.133, 0.133, 0.133};
inline constexpr Color Color::offWhite{0.98, 0.98, 0.98};
inline constexpr Color Color::lavenderMist{0.84, 0.88, 0.98};
inline constexpr Color Color::glowBlue{0.42, 0.58, 1.0};
inline constexpr Color Color::glowIndigo{0.2, 0.23, 0.95};
inline constexpr Color Color::iceBlue{0.84, 0.91, 0.96};
inline constexpr Color Color::dangerInkLight{0.7, 0.27, 0.44};
inline constexpr Color Color::dangerInkDark{0.96, 0.52, 0.68};
inline constexpr Color Color::slateGrayPillDeep = Color::rgb255(101, 118, 153);

} // namespace kavro
