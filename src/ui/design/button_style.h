#pragma once

// Button styles: how a StyledButton (styled_button.h) dresses its label.
//
// One struct describes the whole family, step by step as the look is built:
// the label's font and colour, padding, sizing, fill, rounded clip, shadows,
// border, and the reactions to pressing and hovering. Each named style of the
// design system is that struct with its own values, made by the constructor
// of a type of its name, so a caller writes what the design says:
//
//   StyledButton retry(GlowingButton(), {tr("Retry")});
//   StyledButton icon(SecondaryIconButtonStyle(), {{}, SFSymbol::square_and_arrow_up});
//   button.setButtonStyle(SettingsPermissionsButtonStyle(/*danger=*/true));
//
// Colours are StyleColors, resolved when painting, so the styles follow the
// theme and the light or dark appearance without being rebuilt. Sizes are
// points (device-independent pixels).

#include "ui/design/shadow.h"
#include "ui/design/style_color.h"
#include "ui/symbols/symbol_painter.h"

#include <QFont>
#include <QMarginsF>
#include <QSizeF>

#include <optional>

namespace kavro {

enum class ButtonSizing {
    fitLabel,  // the label's size plus the padding
    fixed,     // fixedSize, the label centred in it
    fullWidth, // all the width offered; the label's height plus the padding; the label at the top centre
};

struct ButtonFont {
    bool textFace = true; // the design system's text face; false: the button's own family
    int pixelSize = 14;
    QFont::Weight weight = QFont::Medium;

    friend bool operator==(const ButtonFont&, const ButtonFont&) = default;
};

struct ButtonBorder {
    StyleColor color = Color::clear();
    // How far inside the button's edge the stroked path runs; negative: outside.
    qreal inset = 0.5;
    qreal width = 1.0;

    friend bool operator==(const ButtonBorder&, const ButtonBorder&) = default;
};

struct ButtonStyle {
    // The label's font; none: the button's own font.
    std::optional<ButtonFont> font;
    // The label's colour; none: the palette's button text (as a caller's label would be).
    std::optional<StyleColor> foreground;
    QMarginsF padding;
    ButtonSizing sizing = ButtonSizing::fitLabel;
    QSizeF fixedSize; // with ButtonSizing::fixed
    StyleColor background = Color::clear();
    // The fill while the pointer is over the button, faded in and out with the
    // standard spring, or switched at once when `hoverAnimates` is false.
    std::optional<StyleColor> hoverBackground;
    bool hoverAnimates = true;
    // Of the continuous rounded rectangle that clips the fill and the label.
    qreal cornerRadius = 0.0;
    // Cast by the clipped button, outside it.
    ShadowLayers shadows;
    // Drawn over the button, not clipped; it casts no shadow of its own.
    std::optional<ButtonBorder> border;
    // The drawing's scale about the centre while pressed; the layout does not change.
    qreal pressedScale = 1.0;
    // The label's opacity while pressed.
    qreal pressedLabelOpacity = 1.0;
    // The whole button's opacity while disabled, fill, label, border and
    // shadows alike, as a dimmed control fades as a whole; none: drawn as
    // while enabled.
    std::optional<qreal> disabledOpacity;
    // Cast by the label inside the button.
    ShadowLayers labelShadows;
    SymbolWeight symbolWeight = SymbolWeight::regular;
    // The side of a symbol label's frame, which the symbol's ink fills; none: the
    // font's pixel size, with the symbol set as text would set it.
    std::optional<qreal> symbolSize;
    // Between a symbol and the text beside it.
    qreal labelSpacing = 6.0;

    friend bool operator==(const ButtonStyle&, const ButtonStyle&) = default;
};

// No chrome: the label alone, dimmed while pressed.
struct PlainButtonStyle final : ButtonStyle {
    PlainButtonStyle();
};

// The small round translucent close button of the Iris panel: 24 × 24,
// a bold symbol with a faint shadow in a 16 × 16 frame.
struct CloseButtonStyle final : ButtonStyle {
    CloseButtonStyle();
};

// A full-width, rounded, near-white button with a blue glow beneath it.
struct GlowingButton final : ButtonStyle {
    GlowingButton();
};

// The glowing look on a round button of `diameter`, with an even halo.
struct CircularGlowingButton final : ButtonStyle {
    explicit CircularGlowingButton(qreal diameter);
};

// A 36 × 36 translucent tile with a hairline border just outside it, for icon-only buttons.
struct SecondaryIconButtonStyle final : ButtonStyle {
    SecondaryIconButtonStyle();
};

// The quiet companion of GlowingButton: the same shape, no glow, a fainter fill.
struct SecondaryTextButtonStyle final : ButtonStyle {
    SecondaryTextButtonStyle();
};

// Invisible but for a faint darkening of its area while the pointer is over it.
struct HighlightingButtonStyle final : ButtonStyle {
    explicit HighlightingButtonStyle(qreal radius);
};

// A compact bordered text button, plain or in the danger tone.
struct SettingsPermissionsButtonStyle final : ButtonStyle {
    explicit SettingsPermissionsButtonStyle(bool danger);
};

// The large black sign-in button, 200 × 64, white text, a three-layer
// coloured glow; dimmed as a whole while disabled (a sign-in waiting for the
// browser takes no second press).
struct SignInButtonStyle final : ButtonStyle {
    SignInButtonStyle();
};

} // namespace kavro
