#include "foundation/utilities.h"

#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kavro;
using kavro::test::TempHomeTest;

namespace {

TEST(SanitizedFileName, ReplacesTheSixCharacters) {
    const std::vector<std::pair<QString, QString>> cases{
        {"a/b:c d.txt", "a-b-c-d-txt"},
        {"plain-name_01", "plain-name_01"},
        {"it's\\here", "it-s-here"},
        {"https://example.com/a b", "https---example-com-a-b"},
        {"", ""},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(Utilities::sanitizedFileName(input), expected) << input.toStdString();
}

TEST(SanitizedFileName, LongTextsAreCappedWithAHash) {
    const QString longUrl = "https://example.com/" + QString(400, 'a');
    const QString otherLongUrl = "https://example.com/" + QString(399, 'a') + "b";
    const QString name = Utilities::sanitizedFileName(longUrl);
    EXPECT_LE(name.toUtf8().size(), 120);
    EXPECT_NE(name, Utilities::sanitizedFileName(otherLongUrl));
    // Multi-byte characters are never cut in half.
    const QString emoji = Utilities::sanitizedFileName(QString::fromUtf8("\xF0\x9F\x98\x80").repeated(60));
    EXPECT_LE(emoji.toUtf8().size(), 120);
    EXPECT_FALSE(emoji.contains(QChar::ReplacementCharacter));
    EXPECT_EQ(QString::fromUtf8(emoji.toUtf8()), emoji);
}

TEST(FileNameFor, InputsThatSanitiseAlikeGetDistinctNames) {
    const QStringList inputs{"a/b", "a:b", "a.b", "a b", "a-b", "a\nb"};
    QSet<QString> names;
    for (const auto& input : inputs) {
        const QString name = Utilities::fileNameFor(input);
        EXPECT_FALSE(name.contains('/'));
        EXPECT_FALSE(name.contains('\n'));
        names.insert(name);
    }
    EXPECT_EQ(names.size(), inputs.size());
    EXPECT_EQ(Utilities::fileNameFor("a-b"), "a-b"); // already safe: unchanged
    EXPECT_NE(Utilities::fileNameFor(".."), "..");
}

TEST(FirstName, CutsAtTheFirstBlank) {
    EXPECT_EQ(Utilities::firstName("Ada"), "Ada");
    EXPECT_EQ(Utilities::firstName("Ada King Lovelace"), "Ada");
    EXPECT_EQ(Utilities::firstName(""), "");
}

TEST(IsToday, ComparesLocalCalendarDays) {
    const QDateTime beforeMidnight(QDate(2026, 3, 10), QTime(23, 59, 59));
    EXPECT_TRUE(isToday(beforeMidnight, beforeMidnight));
    EXPECT_TRUE(isToday(beforeMidnight, QDateTime(QDate(2026, 3, 10), QTime(0, 0, 0))));
    EXPECT_FALSE(isToday(beforeMidnight, beforeMidnight.addSecs(1)));
    EXPECT_FALSE(isToday(beforeMidnight, QDateTime(QDate(2025, 3, 10), QTime(12, 0))));
}

TEST(UnscrambleKey, KeepsLengthAndIsItsOwnInverse) {
    const QString key = "sk-proj-ABCdef012_~!";
    const QString scrambled = Utilities::unscrambleKey(key);
    EXPECT_EQ(scrambled.size(), key.size());
    EXPECT_NE(scrambled, key);
    EXPECT_EQ(Utilities::unscrambleKey(scrambled), key);
}

class FoldersTest : public TempHomeTest {};

TEST_F(FoldersTest, CreatedWhereDocumentedAndNamedByTheBundle) {
    const QString support = Utilities::applicationSupportDirectory();
    EXPECT_EQ(support, homePath() + "/.local/share/com.kavro");
    EXPECT_TRUE(QFileInfo(support).isDir());

    const QString chats = Utilities::chatsDirectory();
    EXPECT_EQ(chats, support + "/chats");
    EXPECT_TRUE(QFileInfo(chats).isDir());

    // Recreated on the next call after the user removed it.
    QDir(chats).removeRecursively();
    EXPECT_TRUE(QFileInfo(Utilities::chatsDirectory()).isDir());

    EXPECT_EQ(Utilities::meetingsDirectory(), support + "/meetings");
    EXPECT_FALSE(QFileInfo::exists(support + "/meetings"));
    EXPECT_EQ(Utilities::transcriptsDirectory(), support + "/transcripts");
    EXPECT_FALSE(QFileInfo::exists(support + "/transcripts"));
    EXPECT_EQ(Utilities::openGraphCacheURL(), support + "/OpenGraphCache.json");

    EXPECT_EQ(Utilities::documentsProductDirectory(), homePath() + "/Documents/Kavro");
}

TEST_F(FoldersTest, TemporaryFolderIsPrivate) {
    const QString temp = Utilities::temporaryDirectory();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(temp).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(Utilities::temporaryDirectory(), temp);
}

unsigned modeOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 01000000; // no such file: never a mode
    return info.st_mode & 07777;
}

// On a fresh home every folder Kavro makes for the user's data is the user's
// alone, whatever the umask lets others have.
TEST_F(FoldersTest, TheDataFoldersOfAFreshHomeAreTheUsersAlone) {
    const mode_t previous = ::umask(022);
    EXPECT_EQ(modeOf(Utilities::documentsProductDirectory()), 0700u);
    EXPECT_EQ(modeOf(homePath() + "/Documents"), 0755u) << "the user's own Documents is not ours to change";
    EXPECT_EQ(modeOf(Utilities::applicationSupportDirectory()), 0700u);
    EXPECT_EQ(modeOf(Utilities::chatsDirectory()), 0700u);
    EXPECT_EQ(modeOf(Utilities::logsDirectory()), 0700u);
    ::umask(previous);

    QFile file(Utilities::chatsDirectory() + "/ABC");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_TRUE(Utilities::restrictToOwner(file));
    file.close();
    EXPECT_EQ(modeOf(file.fileName()), 0600u);
}

// What an older version left open to others is closed, folders and files at
// any depth; links are neither changed nor followed.
TEST_F(FoldersTest, TighteningClosesWhatOthersCouldReadAndLeavesLinksAlone) {
    const QString root = homePath() + "/Documents/Kavro";
    ASSERT_TRUE(QDir().mkpath(root + "/index_cache"));
    const QString outside = homePath() + "/outside.txt";
    struct Entry {
        QString path;
        unsigned before;
        unsigned after;
    };
    const std::vector<Entry> entries{
        {root, 0755, 0700},
        {root + "/index_cache", 0775, 0700},
        {root + "/kavro.sqlite", 0644, 0600},
        {root + "/kavro.sqlite-wal", 0664, 0600},
        {root + "/index_cache/all", 0444, 0600},
        {root + "/private.json", 0600, 0600},
        {outside, 0644, 0644},
    };
    for (const Entry& entry : entries) {
        if (!QFileInfo(entry.path).isDir()) {
            QFile file(entry.path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        ASSERT_EQ(::chmod(QFile::encodeName(entry.path).constData(), entry.before), 0);
    }
    ASSERT_TRUE(QFile::link(outside, root + "/link-to-outside"));

    EXPECT_EQ(Utilities::tightenPrivateFolder(root), 5);
    for (const Entry& entry : entries)
        EXPECT_EQ(modeOf(entry.path), entry.after) << entry.path.toStdString();
    EXPECT_EQ(Utilities::tightenPrivateFolder(root), 0) << "nothing left to change";
    EXPECT_EQ(Utilities::tightenPrivateFolder(homePath() + "/missing"), 0);
}

TEST_F(FoldersTest, AFileInTheWayIsAFileSystemError) {
    const QString support = Utilities::applicationSupportDirectory();
    QFile blocker(support + "/chats");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW((void)Utilities::chatsDirectory(), FileSystemError);
}

} // namespace
