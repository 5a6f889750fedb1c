#pragma once

// SettingsText: a plain-text label of the settings sheet in one of the design
// system's text styles. It follows the user's text size where it stands (or a
// size of its own, for the appearance preview), so a change of size restyles
// it at once.
//
//   auto* title = new SettingsText(SettingsTexts::optionsTitle, TextStyle::header2, parent);
//   title->setWeight(QFont::Medium);
//   caption->setOpacity(0.4);
//   caption->setUpperCase(true);       // the text shown in capitals
//
// Main thread only.

#include "ui/design/text_style.h"
#include "ui/design/wrapped_label.h"

#include <optional>

namespace kavro {

class SettingsText final : public WrappedLabel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsText)

public:
    SettingsText(const QString& text, TextStyle style, QWidget* parent = nullptr);
    ~SettingsText() override;

    void setWeight(QFont::Weight weight);
    // The text's opacity over the palette's text colour.
    void setOpacity(qreal opacity);
    // A fixed colour instead of the palette's text colour.
    void setColor(const QColor& color);
    void setUpperCase(bool upperCase);
    // For a text placed by hand rather than by a layout: it takes its natural
    // size whenever its style changes.
    void setKeepsNaturalSize(bool keeps);
    // The text as given (text() too: capitals are the font's).
    [[nodiscard]] const QString& sourceText() const { return m_source; }
    // Replaces the text (styled as before); use it rather than setText().
    void setSourceText(const QString& text);

protected:
    bool event(QEvent* event) override;

private:
    void restyle();

    QString m_source;
    TextStyle m_style;
    QFont::Weight m_weight = QFont::Normal;
    qreal m_opacity = 1.0;
    std::optional<QColor> m_color;
    bool m_upperCase = false;
    bool m_keepsNaturalSize = false;
};

} // namespace kavro
