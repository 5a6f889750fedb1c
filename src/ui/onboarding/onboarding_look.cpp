#include "ui/onboarding/onboarding_look.h"

#include "ui/design/appearance.h"
#include "ui/design/text_style.h"

#include <QLabel>
#include <QPalette>

namespace kavro {

void useOnboardingPalette(QWidget& widget) {
    QPalette light{QColor(Qt::white)};
    light.setColor(QPalette::Window, Qt::white);
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::WindowText, Qt::black);
    light.setColor(QPalette::Text, Qt::black);
    light.setColor(QPalette::ButtonText, Qt::black);
    widget.setPalette(light);
}

QFont onboardingFont(int pixelSize, QFont::Weight weight) {
    QFont font = textFont(TextStyle::body, TextSize::small);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QFont onboardingTitleFont(int pixelSize) {
    QFont font = titleFont(TextStyle::header, TextSize::small);
    font.setPixelSize(pixelSize);
    return font;
}

QColor withOpacity(QColor color, qreal opacity) {
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

QLabel* onboardingLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

QLabel* onboardingSecondaryLabel(const QString& text, const QFont& font, double opacity, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    setTextOpacity(*label, opacity);
    return label;
}

} // namespace kavro
