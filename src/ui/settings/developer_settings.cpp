#include "ui/settings/developer_settings.h"

#include "platform/url_opener.h"
#include "ui/design/button_style.h"
#include "ui/design/styled_button.h"
#include "ui/settings/section_layout.h"
#include "ui/settings/settings_cell.h"
#include "ui/settings/settings_texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

namespace kavro {

DeveloperSettings::DeveloperSettings(LogFileLocation logFile, UrlOpener& opener, QWidget* parent)
    : QWidget(parent)
    , m_logFile(std::move(logFile))
    , m_opener(opener) {
    QVBoxLayout* layout = SettingsLayout::sectionLayout(*this);
    layout->setContentsMargins(0, 48, 0, 0);
    SettingsLayout::addTitle(*layout, SettingsTexts::loggingTitle);
    QVBoxLayout* column = SettingsLayout::addCellColumn(*layout);
    SettingsCell* cell = SettingsLayout::addCell(*column);
    auto* label = new QLabel(SettingsTexts::exportLogs, cell);
    label->setTextFormat(Qt::PlainText);
    cell->contentLayout()->addWidget(label);
    cell->contentLayout()->addStretch();
    m_export = new StyledButton(SettingsPermissionsButtonStyle(false),
                                ButtonLabel(QString(SettingsTexts::exportLogs)), cell);
    connect(m_export, &QAbstractButton::clicked, this, &DeveloperSettings::exportLogs);
    cell->contentLayout()->addWidget(m_export);
}

DeveloperSettings::~DeveloperSettings() = default;

void DeveloperSettings::exportLogs() {
    const std::optional<QString> path = m_logFile ? m_logFile() : std::nullopt;
    if (!path || path->isEmpty())
        return;
    (void)m_opener.open(QUrl::fromLocalFile(*path));
}

} // namespace kavro
