#pragma once

// Fonts and shared painting of the onboarding pages. The pages set their
// texts at fixed sizes (the user's text size does not apply to them) in the
// design system's text face, the tutorial cards' titles in its title face.

#include <QColor>
#include <QFont>

class QLabel;
class QWidget;

namespace kavro {

// Gives `widget` and its children the onboarding's light palette: white
// ground, black text. The onboarding stays light whatever the system's
// appearance, as its cards, clips and fades are drawn on white.
void useOnboardingPalette(QWidget& widget);
// The text face at `pixelSize` and `weight`.
[[nodiscard]] QFont onboardingFont(int pixelSize, QFont::Weight weight = QFont::Medium);
// The title face at `pixelSize`, regular weight.
[[nodiscard]] QFont onboardingTitleFont(int pixelSize);
// `color` at `opacity`.
[[nodiscard]] QColor withOpacity(QColor color, qreal opacity);
// A plain-text label in `font` and `color`.
[[nodiscard]] QLabel* onboardingLabel(const QString& text, const QFont& font, const QColor& color,
                                      QWidget* parent);
// A plain-text label in `font` and the palette's text at `opacity`, kept
// legible (appearance.h): for the designs' black at 30 or 40 %.
[[nodiscard]] QLabel* onboardingSecondaryLabel(const QString& text, const QFont& font, double opacity,
                                               QWidget* parent);

} // namespace kavro
