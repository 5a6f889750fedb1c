#pragma once

// PermissionsSection: "Permissions", whether the system holds the two
// permissions it needs most (Accessibility and Screen Recording), each in a
// cell with either a check mark or "Grant Access".
//
// "Grant Access" asks the desktop for the permission the first time and,
// once it has been asked (here or in onboarding), opens the desktop's own
// settings for it instead. A permission check runs when the section is first
// shown and then every 5 seconds while it lives: accessibility (also
// recording "hasGrantedAccessibility"), screen recording (only once it has
// been asked for, so the check never prompts) and the microphone (no row).
// A permission seen as granted stays marked while the section lives.
//
// "Grant Access" always acts or says why it cannot: where the desktop cannot
// give the permission at all (no sound server for screen recording), where
// asking was refused, or where no desktop settings are known to open, the
// row shows a note under its explanation saying so and what to do, and the
// log has a line. A note goes when the permission is granted, at the next
// press, or (for a missing sound server) when the check finds one again.
//
//   auto* section = new PermissionsSection(access, defaults, std::make_unique<QtIntervalTimer>(), column);
//
// Main thread only; a check or request still running when the section goes
// away finishes without touching it.

#include "platform/permission.h"

#include <QCoro/QCoroTask>

#include <QLatin1String>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <vector>

class QLabel;

namespace kavro {

class IntervalTimer;
class SettingsText;
class UserDefaults;

// The permissions the section checks, in check order.
enum class SettingsPermission { accessibility = 0, screen = 1, microphone = 2 };
inline constexpr std::array kAllSettingsPermissions{
    SettingsPermission::accessibility, SettingsPermission::screen, SettingsPermission::microphone};

// What the section needs of the desktop's permissions. The application
// passes an adapter over its permission service.
class PermissionAccess {
public:
    virtual ~PermissionAccess() = default;
    // Records that the permission was asked for, asks the desktop and answers
    // whether it is granted now. Never throws.
    [[nodiscard]] virtual QCoro::Task<bool> request(SettingsPermission permission) = 0;
    // Whether it is granted now; asks nothing and writes nothing. Never throws.
    [[nodiscard]] virtual QCoro::Task<bool> isGranted(SettingsPermission permission) = 0;
    // Opens the desktop's own settings for it; false when there are none.
    virtual bool openSettings(SettingsPermission permission) = 0;
    // What keeps it from being usable on this desktop whatever the user
    // allows; none by default. Never throws.
    [[nodiscard]] virtual QCoro::Task<PermissionObstacle> obstacle(SettingsPermission permission);
};

// The settings key recording that `permission` was asked for.
[[nodiscard]] QLatin1String askedForKey(SettingsPermission permission);

// The section's state without a window: the permissions seen as granted, in
// the order they were recorded, never twice and never withdrawn.
class PermissionsSectionModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PermissionsSectionModel)

public:
    static constexpr std::chrono::seconds kCheckInterval{5};

    PermissionsSectionModel(PermissionAccess& permissions, UserDefaults& defaults, QObject* parent = nullptr);
    ~PermissionsSectionModel() override;

    [[nodiscard]] const QList<SettingsPermission>& allowedPermissions() const { return m_allowed; }
    [[nodiscard]] bool isAllowed(SettingsPermission permission) const {
        return m_allowed.contains(permission);
    }
    // Why the row's last "Grant Access" could not give it; empty when nothing is to be said.
    [[nodiscard]] QString note(SettingsPermission permission) const;

    // One check of every permission.
    [[nodiscard]] QCoro::Task<void> checkPermissions();
    // A row's "Grant Access".
    [[nodiscard]] QCoro::Task<void> grant(SettingsPermission permission);

signals:
    void allowedPermissionsChanged();
    void notesChanged();

private:
    struct Note {
        QString text;
        bool obstacle = false; // the desktop cannot give it: looked at again by each check
    };

    static QCoro::Task<void> check(QPointer<PermissionsSectionModel> self);
    static QCoro::Task<void> request(QPointer<PermissionsSectionModel> self, SettingsPermission permission);
    void allow(SettingsPermission permission);
    // Shows `text` under the row (and logs it); an empty text takes the note away.
    void setNote(SettingsPermission permission, QString text, bool obstacle = false);

    PermissionAccess& m_permissions;
    UserDefaults& m_defaults;
    QList<SettingsPermission> m_allowed;
    std::map<SettingsPermission, Note> m_notes;
};

class PermissionsSection final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PermissionsSection)

public:
    PermissionsSection(PermissionAccess& permissions, UserDefaults& defaults,
                       std::unique_ptr<IntervalTimer> timer, QWidget* parent = nullptr);
    ~PermissionsSection() override;

    [[nodiscard]] PermissionsSectionModel& model() const { return *m_model; }
    // The control of a row: the check mark or the "Grant Access" button.
    [[nodiscard]] QWidget* control(SettingsPermission permission) const;
    // The note under a row's explanation.
    [[nodiscard]] QLabel* noteLabel(SettingsPermission permission) const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Row {
        SettingsPermission permission;
        QWidget* cell = nullptr;
        QWidget* control = nullptr;
        bool showsMark = false;
        SettingsText* note = nullptr; // under the explanation, hidden while empty
    };

    void refresh();
    void showNotes();

    PermissionsSectionModel* m_model;
    std::unique_ptr<IntervalTimer> m_timer;
    std::vector<Row> m_rows;
    bool m_started = false;
};

} // namespace kavro
