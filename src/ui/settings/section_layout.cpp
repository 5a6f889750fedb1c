#include "ui/settings/section_layout.h"

#include "ui/design/field_label.h"
#include "ui/design/styled_button.h"
#include "ui/settings/settings_cell.h"
#include "ui/settings/settings_text.h"

#include <QEvent>
#include <QVBoxLayout>

namespace kavro::SettingsLayout {

namespace {

constexpr const char* kCaptionName = "caption";

// Keeps a button's font at body2 for the text size where it stands.
class Body2Label : public QObject {
public:
    explicit Body2Label(StyledButton& button)
        : QObject(&button) {
        button.installEventFilter(this);
        restyle(button);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == textSizeChangeEventType() || event->type() == QEvent::ParentChange ||
            event->type() == QEvent::Show)
            restyle(*static_cast<QWidget*>(watched));
        return false;
    }

private:
    static void restyle(QWidget& button) {
        const QFont font = textFont(TextStyle::body2, textSize(button));
        if (font != button.font())
            button.setFont(font);
    }
};

} // namespace

ButtonStyle rowButtonStyle(bool danger) {
    ButtonStyle style = SettingsPermissionsButtonStyle(danger);
    style.font.reset();
    return style;
}

void followBody2(StyledButton& button) {
    new Body2Label(button);
}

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
    top->setObjectName(QString::fromLatin1(kCaptionName));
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

void labelBy(QWidget& captionBlock, QWidget& control) {
    auto* caption =
        captionBlock.findChild<SettingsText*>(QString::fromLatin1(kCaptionName), Qt::FindDirectChildrenOnly);
    Q_ASSERT(caption != nullptr);
    if (caption != nullptr)
        labelField(*caption, control);
}

} // namespace kavro::SettingsLayout
