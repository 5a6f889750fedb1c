// The settings of a copy of Kavro without an account service: no account to
// sign out of or delete, and one row that says so; a privacy section that
// says nothing is kept in the cloud.

#include "settings_test_fixture.h"

#include "backend/authentication_client.h"
#include "backend/supabase_client.h"
#include "platform/fake/fake_url_opener.h"
#include "ui/design/danger_button.h"
#include "ui/settings/danger_section.h"
#include "ui/settings/privacy_section.h"
#include "ui/settings/settings_sheet.h"

#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kavro {
namespace {

TEST(SettingsWithoutAccountService, TheDangerZoneSaysNoAccountInPlaceOfTheAccountButtons) {
    QTemporaryDir folder;
    test::SettingsFixture fixture(folder.path());
    SupabaseClient none({.projectURL = {}});
    FakeUrlOpener browser;
    AuthenticationClient auth({.backend = &none, .browser = &browser});
    DangerActions::Environment environment = fixture.environment().danger;
    environment.authentication = &auth;
    DangerSection section{DangerActions(environment)};
    section.resize(700, 400);
    section.show();
    EXPECT_EQ(section.signOutButton(), nullptr);
    EXPECT_EQ(section.deleteAccountButton(), nullptr);
    ASSERT_NE(section.noAccountRow(), nullptr);
    QStringList texts;
    for (const QWidget* child : section.noAccountRow()->findChildren<QWidget*>())
        texts.append(child->property("text").toString());
    EXPECT_TRUE(texts.join(u'|').contains(QStringLiteral("NO ACCOUNT"), Qt::CaseInsensitive))
        << texts.join(u'|').toStdString();
    EXPECT_TRUE(
        texts.join(u'|').contains(QStringLiteral("This copy of Kavro has no account service set up")));
    for (const DangerButton* button : section.findChildren<DangerButton*>())
        EXPECT_FALSE(button->isVisible())
            << "only the developer rows have buttons, hidden outside developer mode";
}

QStringList textsIn(const QWidget& widget) {
    QStringList texts;
    for (const QWidget* child : widget.findChildren<QWidget*>())
        if (const QString text = child->property("text").toString(); !text.isEmpty())
            texts.append(text);
    return texts;
}

// What the privacy cards list is what this copy does: with an account
// service the backend keeps the sign-in, waiting lists and bug reports;
// without one (the sheet asks the danger zone's account) nothing is kept in
// the cloud, and bug reports stay on this computer.
TEST(SettingsWithoutAccountService, ThePrivacyCardsSayNothingIsStoredInTheCloud) {
    QTemporaryDir folder;
    test::SettingsFixture fixture(folder.path());
    SupabaseClient none({.projectURL = {}});
    FakeUrlOpener browser;
    AuthenticationClient auth({.backend = &none, .browser = &browser});
    SettingsEnvironment environment = fixture.environment();
    environment.danger.authentication = &auth;
    QWidget window;
    window.resize(900, 700);
    SettingsContainer sheet(environment, &window);
    window.show();
    auto* privacy = qobject_cast<PrivacySection*>(sheet.section(SettingsEntry::privacy));
    ASSERT_NE(privacy, nullptr);
    const QStringList cloud = textsIn(privacy->cloudCard());
    EXPECT_TRUE(cloud.contains(
        QStringLiteral("This copy of Kavro has no account service: nothing is stored in the cloud.")))
        << cloud.join(u'|').toStdString();
    for (const char* kept : {"Authentication", "Waitlists", "Bug Reports"})
        EXPECT_FALSE(cloud.contains(QString::fromLatin1(kept))) << kept;
    const QStringList local = textsIn(privacy->localCard());
    EXPECT_TRUE(local.contains(QStringLiteral("Bug Reports"))) << local.join(u'|').toStdString();
    EXPECT_FALSE(local.contains(QStringLiteral("Auth Services")));

    // With an account service, as designed.
    PrivacySection withAccount(browser, true);
    const QStringList backend = textsIn(withAccount.cloudCard());
    for (const char* kept : {"Authentication", "Waitlists", "Bug Reports"})
        EXPECT_TRUE(backend.contains(QString::fromLatin1(kept))) << kept;
    EXPECT_TRUE(textsIn(withAccount.localCard()).contains(QStringLiteral("Auth Services")));
}

} // namespace
} // namespace kavro
