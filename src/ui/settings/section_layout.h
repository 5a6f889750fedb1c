#pragma once

// Small builders shared by the settings sections: the section title, the
// caption-and-description block of a row, and the column of cells.

#include "ui/design/text_style.h"

#include <QString>

class QVBoxLayout;
class QWidget;

namespace kavro {

class SettingsCell;
class SettingsText;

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

} // namespace SettingsLayout
} // namespace kavro
