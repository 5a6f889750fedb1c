#include "settings_test_fixture.h"

#include "foundation/interval_timer.h"
#include "foundation/log.h"
#include "foundation/settings_keys.h"
#include "support/window_waits.h"
#include "ui/design/async_button.h"
#include "ui/settings/permissions_section.h"
#include "ui/settings/settings_texts.h"
#include "ui/symbols/symbol_view.h"

#include <QLabel>
#include <QTest>

#include <optional>

#include <gtest/gtest.h>

namespace kavro {
namespace {

using P = SettingsPermission;

// The desktop's permissions as the section sees them: answers from tables,
// records every call, and records the asked flag as the real service does.
class FakePermissionAccess final : public PermissionAccess {
public:
    explicit FakePermissionAccess(UserDefaults& defaults)
        : m_defaults(defaults) {}

    QCoro::Task<bool> request(SettingsPermission permission) override {
        m_defaults.setValue(askedForKey(permission), true);
        asked.append(permission);
        const bool answer =
            grantedOnAsk.contains(permission) ? grantedOnAsk.at(permission) : isSet(permission);
        co_return answer;
    }
    QCoro::Task<bool> isGranted(SettingsPermission permission) override {
        checked.append(permission);
        co_return isSet(permission);
    }
    bool openSettings(SettingsPermission permission) override {
        settingsOpened.append(permission);
        return hasSettings;
    }
    QCoro::Task<PermissionObstacle> obstacle(SettingsPermission permission) override {
        co_return obstacles.contains(permission) ? obstacles.at(permission) : PermissionObstacle::none;
    }

    std::map<SettingsPermission, PermissionObstacle> obstacles;
    bool hasSettings = true;
    std::map<SettingsPermission, bool> granted;
    std::map<SettingsPermission, bool> grantedOnAsk;
    QList<SettingsPermission> asked;
    QList<SettingsPermission> checked;
    QList<SettingsPermission> settingsOpened;

private:
    [[nodiscard]] bool isSet(SettingsPermission permission) const {
        return granted.contains(permission) && granted.at(permission);
    }
    UserDefaults& m_defaults;
};

// The permissions section over the fake desktop host, its 5-second check driven by hand.
class PermissionsSectionTest : public test::TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        fixture = std::make_unique<test::SettingsFixture>(homePath());
        host = std::make_unique<FakePermissionAccess>(*fixture->defaults);
    }
    void TearDown() override {
        window.reset();
        host.reset();
        fixture.reset();
        TempHomeTest::TearDown();
    }

    PermissionsSection& open() {
        auto manual = std::make_unique<ManualIntervalTimer>();
        timer = manual.get();
        auto section = std::make_unique<PermissionsSection>(*host, *fixture->defaults, std::move(manual));
        PermissionsSection& shown = *section;
        window = std::move(section);
        window->resize(736, window->sizeHint().height());
        window->show();
        EXPECT_TRUE(kavro::test::waitForExposed(window.get()));
        return shown;
    }

    [[nodiscard]] static bool showsMark(const PermissionsSection& section, SettingsPermission permission) {
        return qobject_cast<SymbolView*>(section.control(permission)) != nullptr;
    }

    [[nodiscard]] static AsyncButton& grantButton(const PermissionsSection& section,
                                                  SettingsPermission permission) {
        auto* button = qobject_cast<AsyncButton*>(section.control(permission));
        EXPECT_NE(button, nullptr);
        return *button;
    }

    std::unique_ptr<test::SettingsFixture> fixture;
    std::unique_ptr<FakePermissionAccess> host;
    ManualIntervalTimer* timer = nullptr;
    std::unique_ptr<QWidget> window;
};

// On Linux the second permission records the sound the computer plays:
// the row says so, and speaks of no screen recording.
TEST_F(PermissionsSectionTest, TheSystemAudioRowSaysWhatItRecords) {
    PermissionsSection& section = open();
    QStringList texts;
    for (const QLabel* label : section.findChildren<QLabel*>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(QString(SettingsTexts::screenExplanation)));
    for (const QString& text : texts) {
        EXPECT_FALSE(text.contains(QStringLiteral("record your screen"), Qt::CaseInsensitive))
            << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("screen recording"), Qt::CaseInsensitive))
            << text.toStdString();
    }
}

TEST_F(PermissionsSectionTest, TheFirstCheckRunsOnShowAndNeverLooksAtAScreenNotYetAskedFor) {
    host->granted = {{P::accessibility, true}, {P::screen, true}, {P::microphone, true}};
    PermissionsSection& section = open();
    test::waitUntil([&] { return section.model().isAllowed(P::microphone); });

    EXPECT_TRUE(showsMark(section, P::accessibility));
    EXPECT_FALSE(showsMark(section, P::screen));
    EXPECT_FALSE(host->checked.contains(P::screen));
    EXPECT_TRUE(fixture->defaults->hasGrantedAccessibility());
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), std::chrono::milliseconds(5000));

    // Once asked for elsewhere (onboarding), the next tick sees it.
    fixture->defaults->setHasAskedForScreen(true);
    timer->fire();
    test::waitUntil([&] { return showsMark(section, P::screen); });
    EXPECT_EQ(section.model().allowedPermissions(),
              (QList<SettingsPermission>{P::accessibility, P::microphone, P::screen}));
}

// A sheet built ahead is shown once and hidden again before it waits
// (standby.h): the section checks only while it is on screen.
TEST_F(PermissionsSectionTest, ItChecksOnlyWhileOnScreen) {
    host->granted = {{P::accessibility, true}, {P::microphone, true}};
    PermissionsSection& section = open();
    test::waitUntil([&] { return section.model().isAllowed(P::microphone); });
    EXPECT_TRUE(timer->isActive());

    section.hide();
    EXPECT_FALSE(timer->isActive()) << "no checks every 5 seconds behind the user's back";
    const qsizetype checks = host->checked.size();
    section.show();
    test::waitUntil([&] { return host->checked.size() > checks; });
    EXPECT_TRUE(timer->isActive()) << "checked again as it shows, and every 5 seconds while it does";
}

TEST_F(PermissionsSectionTest, GrantAccessAsksOnceThenOpensTheDesktopSettings) {
    host->grantedOnAsk = {{P::accessibility, false}, {P::screen, true}};
    PermissionsSection& section = open();

    grantButton(section, P::accessibility).click();
    test::waitUntil([&] { return host->asked.size() == 1; });
    EXPECT_TRUE(fixture->defaults->hasAskedForAccessibility());
    EXPECT_FALSE(showsMark(section, P::accessibility));
    EXPECT_TRUE(host->settingsOpened.isEmpty());
    EXPECT_EQ(section.noteLabel(P::accessibility)->text(), QString(SettingsTexts::accessibilityRefusedNote))
        << "a refusal says what to do next";

    grantButton(section, P::accessibility).click();
    test::waitUntil([&] { return host->settingsOpened.size() == 1; });
    EXPECT_EQ(host->settingsOpened.first(), P::accessibility);
    EXPECT_EQ(host->asked.size(), 1);
    EXPECT_TRUE(section.noteLabel(P::accessibility)->isHidden()) << "the settings opened: nothing to say";

    // A request that is granted shows the mark at once.
    grantButton(section, P::screen).click();
    test::waitUntil([&] { return showsMark(section, P::screen); });
}

// Every press acts or says why it cannot: under the row, plain text, and in
// the log. Where the desktop cannot give the permission at all, nothing is
// asked (so a later press, once it can, still asks).
TEST_F(PermissionsSectionTest, AGrantAccessThatCannotActSaysWhyUnderItsRow) {
    struct Case {
        const char* name;
        SettingsPermission permission;
        std::optional<PermissionObstacle> obstacle;
        bool askedBefore;
        bool hasSettings;
        QLatin1String note;
    };
    const Case cases[] = {
        {"no sound server", P::screen, PermissionObstacle::noSoundServer, false, true,
         SettingsTexts::noSoundServerNote},
        {"no sound server, asked before", P::screen, PermissionObstacle::noSoundServer, true, false,
         SettingsTexts::noSoundServerNote},
        {"refused", P::screen, std::nullopt, false, true, SettingsTexts::screenRefusedNote},
        {"no settings app", P::screen, std::nullopt, true, false, SettingsTexts::noSoundSettingsNote},
        {"no settings app", P::accessibility, std::nullopt, true, false,
         SettingsTexts::noAccessibilitySettingsNote},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host = std::make_unique<FakePermissionAccess>(*fixture->defaults);
        host->obstacles.clear();
        if (c.obstacle)
            host->obstacles[c.permission] = *c.obstacle;
        host->hasSettings = c.hasSettings;
        fixture->defaults->setValue(askedForKey(c.permission), c.askedBefore);
        PermissionsSection& section = open();
        ASSERT_TRUE(section.noteLabel(c.permission)->isHidden());
        const LogCapture log;
        grantButton(section, c.permission).click();
        test::waitUntil([&] { return !section.noteLabel(c.permission)->text().isEmpty(); });
        EXPECT_EQ(section.noteLabel(c.permission)->text(), QString(c.note));
        EXPECT_TRUE(section.noteLabel(c.permission)->isVisible());
        EXPECT_EQ(section.noteLabel(c.permission)->textFormat(), Qt::PlainText);
        EXPECT_EQ(log.countStartingWith(QString::fromLatin1(SettingsTexts::grantAccessCannotAct),
                                        LogLevel::kRecoverable),
                  1);
        if (c.obstacle) {
            EXPECT_TRUE(host->asked.isEmpty());
            EXPECT_TRUE(host->settingsOpened.isEmpty());
            EXPECT_EQ(fixture->defaults->boolValue(askedForKey(c.permission)), c.askedBefore);
        }
        window.reset();
    }
}

// The sound server comes back: the check takes the note away, and the next press asks.
TEST_F(PermissionsSectionTest, ANoteThatTheDesktopCannotGiveItGoesWhenItCan) {
    host->obstacles[P::screen] = PermissionObstacle::noSoundServer;
    PermissionsSection& section = open();
    grantButton(section, P::screen).click();
    test::waitUntil([&] { return section.noteLabel(P::screen)->isVisible(); });

    host->obstacles.clear();
    fixture->defaults->setHasAskedForScreen(true); // the check looks at the screen once it was asked for
    timer->fire();
    test::waitUntil([&] { return section.noteLabel(P::screen)->isHidden(); });

    fixture->defaults->setHasAskedForScreen(false);
    host->grantedOnAsk[P::screen] = true;
    grantButton(section, P::screen).click();
    test::waitUntil([&] { return showsMark(section, P::screen); });
    EXPECT_EQ(host->asked, QList<SettingsPermission>{P::screen});
}

TEST_F(PermissionsSectionTest, ARevokedPermissionKeepsItsMarkWhileTheSectionLives) {
    host->granted = {{P::accessibility, true}};
    PermissionsSection& section = open();
    test::waitUntil([&] { return showsMark(section, P::accessibility); });

    host->granted = {{P::accessibility, false}};
    const auto checks = host->checked.size();
    timer->fire();
    test::waitUntil([&] { return host->checked.size() > checks + 1; });
    EXPECT_TRUE(showsMark(section, P::accessibility));
    EXPECT_EQ(section.model().allowedPermissions().count(P::accessibility), 1);
}

} // namespace
} // namespace kavro
