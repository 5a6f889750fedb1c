#include "platform/permission.h"

#include "foundation/settings_keys.h"
#include "foundation/user_defaults.h"
#include "platform/fake/fake_permission_host.h"
#include "support/test_support.h"

#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <future>

using namespace kavro;
using kavro::test::await;

namespace {

TEST(Permission, RawValuesOrderAndAskedFlags) {
    struct Row {
        Permission permission;
        int raw;
        const char* askedKey;
    };
    const std::vector<Row> rows{
        {Permission::accessibility, 0, "hasAskedForAccessibility"},
        {Permission::screen, 1, "hasAskedForScreen"},
        {Permission::microphone, 2, "hasAskedForMicrophone"},
    };
    ASSERT_EQ(kAllPermissions.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(kAllPermissions[i], rows[i].permission);
        EXPECT_EQ(rawValue(rows[i].permission), rows[i].raw);
        EXPECT_EQ(permissionFromRawValue(rows[i].raw), rows[i].permission);
        EXPECT_EQ(askedFlagKey(rows[i].permission), QLatin1String(rows[i].askedKey));
    }
    for (int outside : {-1, 3, 1000})
        EXPECT_EQ(permissionFromRawValue(outside), std::nullopt) << outside;
}

class PermissionsTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath("settings.json")};
    std::shared_ptr<FakePermissionHost> host = std::make_shared<FakePermissionHost>();
    std::unique_ptr<Permissions> permissions = std::make_unique<Permissions>(defaults, host);

    [[nodiscard]] bool flag(QLatin1String key) const { return defaults.boolValue(key); }
};

TEST_F(PermissionsTest, RequestRecordsTheQuestionBeforeAskingAndAnswersTheHost) {
    struct Row {
        Permission permission;
        bool hostGrants;
        bool grantedAccessibilityAfter;
    };
    const std::vector<Row> rows{
        {Permission::accessibility, true, true}, {Permission::accessibility, false, false},
        {Permission::screen, true, false},       {Permission::screen, false, false},
        {Permission::microphone, true, false},   {Permission::microphone, false, false},
    };
    for (const Row& row : rows) {
        QTemporaryDir rowFolder;
        UserDefaults rowDefaults(rowFolder.filePath("settings.json"));
        auto rowHost = std::make_shared<FakePermissionHost>();
        rowHost->grantedOnAsk[row.permission] = row.hostGrants;
        std::optional<bool> flagWhenAsked;
        rowHost->onAsk = [&](Permission asked) {
            flagWhenAsked = rowDefaults.boolValue(askedFlagKey(asked));
        };
        Permissions rowPermissions(rowDefaults, rowHost);

        const bool granted = await(rowPermissions.request(row.permission));

        SCOPED_TRACE(rawValue(row.permission));
        EXPECT_EQ(granted, row.hostGrants);
        EXPECT_EQ(flagWhenAsked, true) << "the asked flag is written before the host is asked";
        EXPECT_EQ(rowHost->asked(), QList<Permission>{row.permission});
        for (Permission other : kAllPermissions)
            EXPECT_EQ(rowDefaults.boolValue(askedFlagKey(other)), other == row.permission);
        EXPECT_EQ(rowDefaults.hasGrantedAccessibility(), row.grantedAccessibilityAfter);
    }
}

TEST_F(PermissionsTest, AlreadyTrustedAccessibilitySetsBothFlags) {
    host->granted[Permission::accessibility] = true;
    EXPECT_TRUE(await(permissions->request(Permission::accessibility)));
    EXPECT_TRUE(flag(PermissionKeys::hasAskedForAccessibility));
    EXPECT_TRUE(flag(PermissionKeys::hasGrantedAccessibility));
}

TEST_F(PermissionsTest, RefusedMicrophoneAnswersNoAndKeepsTheAskedFlag) {
    defaults.setHasAskedForMicrophone(true); // refused on an earlier run
    host->grantedOnAsk[Permission::microphone] = false;
    EXPECT_FALSE(await(permissions->request(Permission::microphone)));
    EXPECT_FALSE(await(permissions->request(Permission::microphone)));
    EXPECT_TRUE(flag(PermissionKeys::hasAskedForMicrophone));
}

TEST_F(PermissionsTest, AFailingHostAnswersNoAndNeverThrows) {
    host->failing = true;
    for (Permission permission : kAllPermissions) {
        EXPECT_FALSE(await(permissions->request(permission)));
        EXPECT_FALSE(await(permissions->isGranted(permission)));
        EXPECT_TRUE(flag(askedFlagKey(permission)));
    }
    EXPECT_FALSE(flag(PermissionKeys::hasGrantedAccessibility));
}

TEST_F(PermissionsTest, IsGrantedAsksNothingAndWritesNothing) {
    host->granted[Permission::screen] = true;
    EXPECT_TRUE(await(permissions->isGranted(Permission::screen)));
    EXPECT_FALSE(await(permissions->isGranted(Permission::accessibility)));
    EXPECT_TRUE(host->asked().isEmpty());
    for (Permission permission : kAllPermissions)
        EXPECT_FALSE(defaults.contains(askedFlagKey(permission)));
    EXPECT_FALSE(defaults.contains(PermissionKeys::hasGrantedAccessibility));
}

TEST_F(PermissionsTest, TheHostIsAskedOffTheAwaitingThread) {
    std::optional<bool> onAwaitingThread;
    QThread* const awaiting = QThread::currentThread();
    host->onAsk = [&](Permission) { onAwaitingThread = QThread::currentThread() == awaiting; };
    (void)await(permissions->request(Permission::screen));
    EXPECT_EQ(onAwaitingThread, false);
}

TEST_F(PermissionsTest, ARequestOutlivesItsPermissionsObject) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    host->grantedOnAsk[Permission::accessibility] = true;
    host->onAsk = [released](Permission) { (void)kavro::test::waitFor(released, std::chrono::seconds(20)); };

    QCoro::Task<bool> running = permissions->request(Permission::accessibility);
    permissions.reset();
    release.set_value();

    EXPECT_TRUE(await(std::move(running)));
    EXPECT_TRUE(flag(PermissionKeys::hasGrantedAccessibility));
}

TEST_F(PermissionsTest, OpenSettingsSaysWhetherTheDesktopHasThem) {
    EXPECT_TRUE(permissions->openSettings(Permission::microphone));
    host->settingsKnown = false;
    EXPECT_FALSE(permissions->openSettings(Permission::screen));
    EXPECT_FALSE(permissions->openSettings(Permission::screen));
    EXPECT_EQ(host->settingsOpened(), QList<Permission>{Permission::microphone});
}

} // namespace
