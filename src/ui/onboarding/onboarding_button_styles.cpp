#include "ui/onboarding/onboarding_button_styles.h"

#include <QFontMetricsF>

#include <cmath>
#include <optional>

namespace kavro {

namespace {

constexpr qreal kVerticalPadding = 16.0;
constexpr qreal kContinueWidth = 200.0;
constexpr qreal kCornerRadius = 16.0;

// What both continue styles draw: the label in body2, on white, in the rounded outline.
void dressContinue(ButtonStyle& style, TextSize size, std::optional<qreal> width) {
    const int pixelSize = pointSize(size, TextStyle::body2);
    style.font = ButtonFont{true, pixelSize, QFont::Medium};
    style.foreground = Color::black();
    style.background = Color::white();
    style.cornerRadius = kCornerRadius;
    // Shrunk by half a point, stroked one wide: the line lies just inside the edge.
    style.border = ButtonBorder{Color::mutedGray.opacity(0.32), 0.5, 1.0};
    style.pressedLabelOpacity = 1.0;
    if (width) {
        // A fixed frame: the given width, the label's own height plus the padding.
        const QFontMetricsF metrics(textFont(TextStyle::body2, size));
        style.sizing = ButtonSizing::fixed;
        style.fixedSize = {*width, std::ceil(metrics.height()) + 2 * kVerticalPadding};
        style.padding = {0, kVerticalPadding, 0, kVerticalPadding};
    } else {
        style.sizing = ButtonSizing::fitLabel;
        style.padding = {0, kVerticalPadding, 0, kVerticalPadding};
    }
}

} // namespace

OnboardingContinueButtonStyle::OnboardingContinueButtonStyle(TextSize size) {
    dressContinue(*this, size, kContinueWidth);
}

CarbonContinueButtonStyle::CarbonContinueButtonStyle(TextSize size) {
    dressContinue(*this, size, std::nullopt);
}

ForwardButtonStyle::ForwardButtonStyle() {
    foreground = Color::white();
    sizing = ButtonSizing::fixed;
    fixedSize = {64, 64};
    background = Color::black();
    cornerRadius = 32.0;
    symbolWeight = SymbolWeight::bold;
    symbolSize = 14.0;
}

PermissionButtonLinkStyle::PermissionButtonLinkStyle() {
    font = ButtonFont{true, 16, QFont::Medium};
    foreground = Color::black();
    padding = {0, kVerticalPadding, 0, kVerticalPadding};
    sizing = ButtonSizing::fullWidth;
    background = Color::white();
    cornerRadius = kCornerRadius;
    border = ButtonBorder{Color::mutedGray.opacity(0.32), 0.5, 1.0};
}

} // namespace kavro
