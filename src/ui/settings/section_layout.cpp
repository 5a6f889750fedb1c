#include "ui/settings/section_layout.h"

#include "ui/settings/settings_cell.h"
#include "ui/settings/settings_text.h"

#include <QVBoxLayout>

namespace kavro::SettingsLayout {

QVBoxLayout* sectionLayout(QWidget& section) {
    auto* layout = new QVBoxLayout(&section);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

SettingsText* addTitle(QVBoxLayout& layout, const QString& text, TextStyle style) {
    auto* title = new SettingsText(text, style);
    title->setWeight(QFont::Medium);
    title->setContentsMargins(8, 0, 0, 0);
    layout.addWidget(title);
    return title;
}

QVBoxLayout* addCellColumn(QVBoxLayout& layout) {
    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    layout.addLayout(column);
    return column;
}

SettingsCell* addCell(QVBoxLayout& column) {
    auto* cell = new SettingsCell;
    column.addWidget(cell);
    return cell;
}

QWidget* captionBlock(const QString& caption, const QString& description, QWidget* parent) {
    auto* block = new QWidget(parent);
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* top = new SettingsText(caption, TextStyle::caption, block);
    top->setWeight(QFont::Medium);
    top->setOpacity(0.4);
    top->setUpperCase(true);
    auto* body = new SettingsText(description, TextStyle::body2, block);
    body->setWeight(QFont::Medium);
    layout->addWidget(top);
    layout->addWidget(body);
    block->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return block;
}

} // namespace kavro::SettingsLayout
