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

TEST_F(FoldersTest, AFileInTheWayIsAFileSystemError) {
    const QString support = Utilities::applicationSupportDirectory();
    QFile blocker(support + "/chats");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW((void)Utilities::chatsDirectory(), FileSystemError);
}

} // namespace
