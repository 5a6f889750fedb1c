// What the next start does with the "meetings" folder an earlier run left.

#include "meetings/recording_folders.h"

#include "foundation/kavro_error.h"
#include "meetings/meetings_texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kavro {
namespace {

class RecordingFoldersTest : public ::testing::Test {
protected:
    QString makeFolder(const QString& name, bool confirmed) {
        const QString folder = meetings.filePath(name);
        EXPECT_TRUE(QDir().mkpath(folder));
        QFile system(QDir(folder).filePath(QString::fromLatin1(MeetingsTexts::kSystemFileName)));
        EXPECT_TRUE(system.open(QIODevice::WriteOnly));
        if (confirmed)
            RecordingFolders::markConfirmed(folder);
        return folder;
    }
    [[nodiscard]] QStringList entries() const {
        return QDir(meetings.path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }

    QTemporaryDir meetings;
};

TEST_F(RecordingFoldersTest, KeptRecordingsAreClaimedAndTheRestDeleted) {
    const QString kept = makeFolder(QStringLiteral("meetings-KEPT"), true);
    makeFolder(QStringLiteral("meetings-DECLINED"), false);
    QFile(meetings.filePath(QStringLiteral("stray.txt"))).open(QIODevice::WriteOnly);
    // The recording another running instance is making.
    const QString live = meetings.filePath(QStringLiteral("meetings-LIVE"));
    std::unique_ptr<RecordingFolders::FolderLock> liveLock = RecordingFolders::makeLocked(live);
    RecordingFolders::markConfirmed(live);

    std::vector<RecordingFolders::Leftover> leftovers = RecordingFolders::claimLeftovers(meetings.path());
    ASSERT_EQ(leftovers.size(), 1U);
    EXPECT_EQ(leftovers.front().folder, QFileInfo(kept).absoluteFilePath());
    EXPECT_TRUE(RecordingFolders::isConfirmed(kept));
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("meetings-KEPT"), QStringLiteral("meetings-LIVE")}));

    // While claimed, nobody else claims it; once let go, the next start does.
    EXPECT_TRUE(RecordingFolders::claimLeftovers(meetings.path()).empty());
    leftovers.clear();
    EXPECT_EQ(RecordingFolders::claimLeftovers(meetings.path()).size(), 1U);
    EXPECT_TRUE(QFileInfo(live).isDir()) << "a folder in use is never touched";
    liveLock.reset();
    EXPECT_EQ(RecordingFolders::claimLeftovers(meetings.path()).size(), 2U);
}

TEST_F(RecordingFoldersTest, AFolderIsLockedWhileInUse) {
    const QString folder = meetings.filePath(QStringLiteral("meetings-A"));
    EXPECT_EQ(RecordingFolders::tryLock(folder), nullptr) << "no folder yet";
    std::unique_ptr<RecordingFolders::FolderLock> first = RecordingFolders::makeLocked(folder);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(RecordingFolders::tryLock(folder), nullptr);
    EXPECT_THROW((void)RecordingFolders::makeLocked(folder), FileSystemError);
    first.reset();
    EXPECT_NE(RecordingFolders::tryLock(folder), nullptr);
}

} // namespace
} // namespace kavro
