#include "ui/settings/options_section.h"

#include "foundation/app_notifications.h"
#include "foundation/settings_keys.h"
#include "foundation/user_defaults.h"
#include "ui/design/checkboxes.h"
#include "ui/settings/section_layout.h"
#include "ui/settings/settings_cell.h"
#include "ui/settings/settings_texts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kavro {

OptionsSection::OptionsSection(UserDefaults& defaults, AppNotifications& notifications, QWidget* parent)
    : QWidget(parent)
    , m_defaults(defaults)
    , m_notifications(notifications) {
    QVBoxLayout* layout = SettingsLayout::sectionLayout(*this);
    SettingsLayout::addTitle(*layout, SettingsTexts::optionsTitle);
    QVBoxLayout* column = SettingsLayout::addCellColumn(*layout);

    SettingsCell* menuBarCell = SettingsLayout::addCell(*column);
    QWidget* menuBarCaption = SettingsLayout::captionBlock(
        SettingsTexts::menuBarIconTitle, SettingsTexts::menuBarIconDescription, menuBarCell);
    menuBarCell->contentLayout()->addWidget(menuBarCaption);
    m_menuBar = new CircularCheckbox({}, menuBarCell);
    SettingsLayout::labelBy(*menuBarCaption, *m_menuBar);
    m_menuBar->setAction([this] {
        m_defaults.setMenubarExtra(m_menuBar->isSelected());
        m_notifications.post(QString::fromLatin1(AppNotificationName::updatedMenuBarExtra));
    });
    menuBarCell->contentLayout()->addWidget(m_menuBar);

    SettingsCell* recordingCell = SettingsLayout::addCell(*column);
    QWidget* recordingCaption = SettingsLayout::captionBlock(
        SettingsTexts::automaticRecordingTitle, SettingsTexts::automaticRecordingDescription, recordingCell);
    recordingCell->contentLayout()->addWidget(recordingCaption);
    m_automaticRecording = new CircularCheckbox({}, recordingCell);
    SettingsLayout::labelBy(*recordingCaption, *m_automaticRecording);
    m_automaticRecording->setAction(
        [this] { m_defaults.setEnabledAutomaticMeetingRecordings(m_automaticRecording->isSelected()); });
    recordingCell->contentLayout()->addWidget(m_automaticRecording);

    refresh();
    connect(&m_defaults, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == SettingsKey::menubarExtra || key == EngineKey::enabledAutomaticMeetingRecordings)
            refresh();
    });
}

OptionsSection::~OptionsSection() = default;

void OptionsSection::refresh() {
    m_menuBar->setSelected(m_defaults.menubarExtra());
    // What the meetings engine does: a value never set reads as off, and it asks before it records.
    m_automaticRecording->setSelected(m_defaults.enabledAutomaticMeetingRecordings());
}

} // namespace kavro
