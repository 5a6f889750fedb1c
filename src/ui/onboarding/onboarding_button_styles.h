#pragma once

// The onboarding's button styles, for StyledButton and AsyncButton:
//
//   new StyledButton(OnboardingContinueButtonStyle(textSize(*this)), {"Continue"}, column);
//   new StyledButton(ForwardButtonStyle(), {SFSymbol::arrow_right}, header);
//   new AsyncButton(PermissionButtonLinkStyle(), {"Grant Access"}, action, row);
//
// - OnboardingContinueButtonStyle: the white "Continue" button, 200 wide, its
//   label in body2 at the user's text size (10, 14, 18), 16 above and below,
//   a rounded outline of muted grey at 32 %.
// - CarbonContinueButtonStyle: the same look, as wide as its label.
// - ForwardButtonStyle: a black circle of 64 with a bold white 14-point symbol.
// - PermissionButtonLinkStyle: the full-width white "Grant Access" button of a
//   permission row, 16 at medium weight, the same outline at radius 16.
//
// None of them reacts to pressing, hovering or being disabled: a disabled
// button is drawn like an enabled one (the caller's state tells the rest).

#include "ui/design/button_style.h"
#include "ui/design/text_style.h"

namespace kavro {

struct OnboardingContinueButtonStyle final : ButtonStyle {
    explicit OnboardingContinueButtonStyle(TextSize size);
};

struct CarbonContinueButtonStyle final : ButtonStyle {
    explicit CarbonContinueButtonStyle(TextSize size);
};

struct ForwardButtonStyle final : ButtonStyle {
    ForwardButtonStyle();
};

struct PermissionButtonLinkStyle final : ButtonStyle {
    PermissionButtonLinkStyle();
};

} // namespace kavro
