#pragma once

// OptionsSection: "Optional Features", two on/off options of the settings
// sheet, each in its own cell:
// - "Menu Bar Icon" ("menubarExtra"): after every change it posts
//   "updated_menu_bar_extra", so the tray icon is shown or hidden at once;
// - "Automatically Record Meetings" ("enabledAutomaticMeetingRecordings"):
//   only stored; the meetings engine reads it when a recording starts.
// Both are read through the settings' own accessors, so the boxes show what
// the application acts on (an unset meeting option reads as off, as the
// meetings engine takes it). Only a click on a checkbox changes anything;
// showing the section writes nothing.
//
//   auto* options = new OptionsSection(defaults, notifications, column);
//
// Main thread only.

#include <QWidget>

namespace kavro {

class AppNotifications;
class CircularCheckbox;
class UserDefaults;

class OptionsSection final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OptionsSection)

public:
    OptionsSection(UserDefaults& defaults, AppNotifications& notifications, QWidget* parent = nullptr);
    ~OptionsSection() override;

    [[nodiscard]] CircularCheckbox& menuBarCheckbox() const { return *m_menuBar; }
    [[nodiscard]] CircularCheckbox& automaticRecordingCheckbox() const { return *m_automaticRecording; }

private:
    void refresh();

    UserDefaults& m_defaults;
    AppNotifications& m_notifications;
    CircularCheckbox* m_menuBar;
    CircularCheckbox* m_automaticRecording;
};

} // namespace kavro
