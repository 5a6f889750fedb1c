#include "ui/design/button_style.h"

namespace kavro {
namespace {

// The compact text buttons (permissions, sign-in) set their label in the text face at 14, medium.
constexpr ButtonFont kCompactButtonFont{true, 14, QFont::Medium};
// What the glowing styles share.
constexpr StyleColor kGlowingBackground =
    StyleColor::byAppearance(Color::glowWhiteLight, Color::glowWhiteDark);
// The glowing fill is near-white in both appearances, so a label that took a
// dark palette's light text would vanish on it; callers may still set their own.
constexpr StyleColor kGlowingLabel = Color::black();
constexpr qreal kPressedScale = 1.01;
// A disabled control fades as a whole, as the dashboard's dimmed buttons do.
constexpr qreal kDisabledOpacity = 0.5;

} // namespace

PlainButtonStyle::PlainButtonStyle() {
    pressedLabelOpacity = 0.5;
}

CloseButtonStyle::CloseButtonStyle() {
    // The symbol, bold, in a 16 × 16 frame, padded by 4 to the 24 × 24 circle.
    font = ButtonFont{false, 13, QFont::Bold};
    symbolWeight = SymbolWeight::bold;
    labelShadows = {{Color::black().opacity(0.15), 4.0, {0.0, 0.0}}};
    padding = {4, 4, 4, 4};
    sizing = ButtonSizing::fixed;
    fixedSize = {24, 24};
    background = Color::white().opacity(0.2);
    cornerRadius = 50.0; // more than half the side: a circle
}

GlowingButton::GlowingButton() {
    foreground = kGlowingLabel;
    padding = {8, 8, 8, 8};
    sizing = ButtonSizing::fullWidth;
    background = kGlowingBackground;
    cornerRadius = 8.0;
    shadows = {{Color::glowIndigo.opacity(0.5), 16.0, {0.0, 4.0}}};
    pressedScale = kPressedScale;
}

CircularGlowingButton::CircularGlowingButton(qreal diameter) {
    foreground = kGlowingLabel;
    sizing = ButtonSizing::fixed;
    fixedSize = {diameter, diameter};
    background = kGlowingBackground;
    cornerRadius = diameter; // limited to half the side: a circle
    shadows = {{Color::glowIndigo.opacity(0.15), 12.0, {0.0, 0.0}}};
    pressedScale = kPressedScale;
}

SecondaryIconButtonStyle::SecondaryIconButtonStyle() {
    padding = {8, 8, 8, 8};
    sizing = ButtonSizing::fixed;
    fixedSize = {36, 36};
    background = StyleColor::byAppearance(Color::white().opacity(0.5), Color::white().opacity(0.05));
    cornerRadius = 8.0;
    // Grown by half a point, stroked one wide: from the edge to one point beyond it.
    border = ButtonBorder{Color::mutedGray.opacity(0.1), -0.5, 1.0};
}

SecondaryTextButtonStyle::SecondaryTextButtonStyle() {
    padding = {8, 8, 8, 8};
    sizing = ButtonSizing::fullWidth;
    background = StyleColor::byAppearance(Color::whiteQuarter, Color::whiteWhisper);
    cornerRadius = 8.0;
    pressedScale = kPressedScale;
}

HighlightingButtonStyle::HighlightingButtonStyle(qreal radius) {
    hoverBackground = Color::black().opacity(0.04);
    cornerRadius = radius;
}

SettingsPermissionsButtonStyle::SettingsPermissionsButtonStyle(bool danger) {
    font = kCompactButtonFont;
    // Black by design; the palette's text, so the label shows on a dark window too.
    // On the fixed pale pink, whatever the palette: the designed red read 3:1 there.
    foreground = danger ? StyleColor(Color::dangerInkLight) : StyleColor(Color::primary());
    padding = {16, 8, 16, 8};
    background = danger ? StyleColor(Color::dangerTint) : StyleColor(Color::clear());
    cornerRadius = 8.0;
    // Shrunk by one point, stroked one wide: between half a point and one and a half inside the edge.
    border =
        ButtonBorder{danger ? Color::dangerBorder.opacity(0.12) : Color::mutedGray.opacity(0.32), 1.0, 1.0};
}

SignInButtonStyle::SignInButtonStyle() {
    font = kCompactButtonFont;
    foreground = Color::white();
    padding = {16, 16, 20, 16};
    sizing = ButtonSizing::fixed;
    fixedSize = {200, 64};
    background = Color::black();
    cornerRadius = 16.0;
    shadows = {
        {Color(0.0, 1.0, 0.94).opacity(0.19), 18.0, {0.0, 16.0}},
        {Color(0.83, 0.68, 1.0).opacity(0.58), 7.85, {0.0, 12.0}},
        {Color(0.72, 0.15, 0.46).opacity(0.21), 4.75, {0.0, 4.0}},
    };
    // Shrunk by half a point, stroked one wide: from the edge to one point inside it.
    border = ButtonBorder{Color::mutedGray, 0.5, 1.0};
    disabledOpacity = kDisabledOpacity;
}

} // namespace kavro
