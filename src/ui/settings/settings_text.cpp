#include "ui/settings/settings_text.h"

#include "ui/design/appearance.h"

#include <QEvent>

#include <algorithm>

namespace kavro {

SettingsText::SettingsText(const QString& text, TextStyle style, QWidget* parent)
    : WrappedLabel(parent)
    , m_source(text)
    , m_style(style) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    restyle();
}

SettingsText::~SettingsText() = default;

void SettingsText::setSourceText(const QString& text) {
    m_source = text;
    restyle();
}

void SettingsText::setWeight(QFont::Weight weight) {
    m_weight = weight;
    restyle();
}

void SettingsText::setOpacity(qreal opacity) {
    // The designs' captions at 0.4 are too faint to read (2.8:1 on white); text keeps 4.5:1.
    m_opacity = std::max(opacity, kMinimumTextOpacity);
    restyle();
}

void SettingsText::setColor(const QColor& color) {
    m_color = color;
    restyle();
}

void SettingsText::setKeepsNaturalSize(bool keeps) {
    m_keepsNaturalSize = keeps;
    restyle();
}

void SettingsText::setUpperCase(bool upperCase) {
    m_upperCase = upperCase;
    restyle();
}

bool SettingsText::event(QEvent* event) {
    // Built before it is placed, a text learns its size when it joins the tree or is shown.
    if (event->type() == textSizeChangeEventType() || event->type() == QEvent::ParentChange ||
        event->type() == QEvent::Show)
        restyle();
    return WrappedLabel::event(event);
}

void SettingsText::restyle() {
    // Called again on every showing: what did not change is left alone, since
    // a font, palette or text set anew asks the whole column to lay out again.
    QFont font = textFont(m_style, textSize(*this));
    font.setWeight(m_weight);
    // Shown in capitals, the text itself stays as written: a field it names is announced that way.
    font.setCapitalization(m_upperCase ? QFont::AllUppercase : QFont::MixedCase);
    if (font != this->font())
        setFont(font);
    QPalette colours = palette();
    // The base colour comes from above, so repeated restyling never compounds the opacity.
    const QColor inherited = parentWidget() != nullptr ? parentWidget()->palette().color(QPalette::WindowText)
                                                       : QPalette().color(QPalette::WindowText);
    QColor colour = m_color.value_or(inherited);
    colour.setAlphaF(static_cast<float>(colour.alphaF() * m_opacity));
    if (colours.color(QPalette::WindowText) != colour || colours.color(QPalette::Text) != colour) {
        colours.setColor(QPalette::WindowText, colour);
        colours.setColor(QPalette::Text, colour);
        setPalette(colours);
    }
    if (m_source != text())
        setText(m_source);
    if (m_keepsNaturalSize && size() != sizeHint())
        resize(sizeHint());
}

} // namespace kavro
