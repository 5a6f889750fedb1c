#pragma once

// Small builders shared by the settings sections: the section title, the
// caption-and-description block of a row, the column of cells, and the
// buttons of a row.

#include "ui/design/button_style.h"
#include "ui/design/text_style.h"

#include <QString>

class QVBoxLayout;
class QWidget;

namespace kavro {

class SettingsCell;
class SettingsText;
class StyledButton;

namespace SettingsLayout {

// The sections' vertical stack (leading alignment, default spacing).
[[nodiscard]] QVBoxLayout* sectionLayout(QWidget& section);
// A medium-weight title with 8 points of leading padding, added to `layout`.
SettingsText* addTitle(QVBoxLayout& layout, const QString& text, TextStyle style = TextStyle::header2);
// The column of cells (spacing 8), added to `layout`.
[[nodiscard]] QVBoxLayout* addCellColumn(QVBoxLayout& layout);
// A cell added to `column`.
[[nodiscard]] SettingsCell* addCell(QVBoxLayout& column);
// The caption in capitals at 40 % over the description, both medium, as one widget.
[[nodiscard]] QWidget* captionBlock(const QString& caption, const QString& description, QWidget* parent);
// Makes the caption of a captionBlock() the label of `control` (field_label.h).
void labelBy(QWidget& captionBlock, QWidget& control);

// A row's buttons (Select Model, Download, ...) dress in the settings'
// compact style but set their label in body2, so unlike the other compact
// buttons they follow the user's text size: rowButtonStyle() leaves the font
// to the button, and withBody2Label() keeps the button's font at body2 for
// the size in force wherever it is placed.
[[nodiscard]] ButtonStyle rowButtonStyle(bool danger);
void followBody2(StyledButton& button);
template <typename Button>
Button* withBody2Label(Button* button) {
    followBody2(*button);
    return button;
}

} // namespace SettingsLayout
} // namespace kavro
