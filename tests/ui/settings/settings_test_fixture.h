#pragma once

// What the settings tests build the sheet from: a real settings file with the
// launch defaults registered, the notification centre, the appearance
// manager, a machine of chosen memory, a recording link opener and a summary
// database in a private folder, all under a private HOME.

#include "llm/test_system_information.h"

#include "foundation/app_notifications.h"
#include "foundation/user_defaults.h"
#include "platform/fake/fake_url_opener.h"
#include "storage/sql_database.h"
#include "support/test_support.h"
#include "ui/settings/settings_sheet.h"
#include "ui/shell/appearance_manager.h"

#include <QLabel>
#include <QWidget>

#include <memory>

namespace kavro::test {

// A stand-in for the sample summary card: a labelled box that shows the text size it is drawn at.
[[nodiscard]] std::unique_ptr<QWidget> makePreviewStandIn();

// Every notification posted while it lives, by name.
class PostedNotifications final {
public:
    explicit PostedNotifications(AppNotifications& notifications);
    [[nodiscard]] int count(const QString& name) const;
    [[nodiscard]] QList<QVariant> objects(const QString& name) const;

private:
    QObject m_context;
    QList<QPair<QString, QVariant>> m_posted;
};

class SettingsFixture {
public:
    explicit SettingsFixture(const QString& folder);
    ~SettingsFixture();

    [[nodiscard]] SettingsEnvironment environment();

    std::unique_ptr<UserDefaults> defaults;
    AppNotifications notifications;
    std::unique_ptr<AppearanceManager> appearance;
    TestSystemInformation system{16.0};
    FakeUrlOpener opener;
    std::unique_ptr<SQLDatabase> database;
};

} // namespace kavro::test
