// The pieces, transcript, title and file of a finished meeting.

#include "meetings/log_watcher.h"
#include "meetings/meeting_transcript.h"
#include "meetings/meetings_texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kavro {
namespace {

TEST(MeetingTranscriptTest, NoiseIsDroppedAndKeptTextStaysAsTranscribed) {
    const struct {
        const char* text;
        bool noise;
    } cases[] = {
        {"you", true},
        {"  You \n", true},
        {"(music)", true},
        {"[BLANK_AUDIO]", true},
        {"[music] (applause)", true},
        {"[music] >> (applause)", true},
        {"", true},
        {"{laughs}", true},
        {"You.", false},
        {"okay (laughs)", false},
        {">> Hello there", false},
        {"you know", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MeetingTranscript::isNoise(QString::fromUtf8(c.text)), c.noise) << c.text;

    const std::vector<TranscriptionBlob> blobs{
        {0, 90, QStringLiteral(" Hello "), Speaker::user},
        {40, 80, QStringLiteral("(music)"), Speaker::participant},
        {100, 180, QStringLiteral("okay (laughs)"), Speaker::participant},
    };
    const auto pieces = MeetingTranscript::sourcePieces(blobs);
    EXPECT_EQ(pieces, (QList<SummarySourcePiece>{
                          {0, QStringLiteral("You"), QStringLiteral(" Hello ")},
                          {100, QStringLiteral("Particpant"), QStringLiteral("okay (laughs)")}}));
    EXPECT_EQ(MeetingTranscript::transcriptText(pieces), QStringLiteral(" Hello  okay (laughs)"));
}

TEST(MeetingTranscriptTest, TheTitleIsTheFirstTitleLine) {
    const struct {
        const char* answer;
        std::optional<QString> title;
    } cases[] = {
        {"Title: Weekly sync", QStringLiteral("Weekly sync")},
        {"Here you go:\nTitle:  Budget review \nTitle: Other", QStringLiteral("Budget review")},
        {"title: lower case", std::nullopt},
        {"No title here", std::nullopt},
        {"Title:   \nTitle: Second", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MeetingTranscript::parseTitle(QString::fromUtf8(c.answer)), c.title) << c.answer;
}

TEST(MeetingTranscriptTest, ThePromptIsExact) {
    const QString prompt = QString::fromLatin1(MeetingsTexts::kMeetingTitlePrompt);
    EXPECT_EQ(prompt.size(), 330);
    const QStringList lines = prompt.split(u'\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[1], QString(8, u' '));
    EXPECT_EQ(lines[3], QStringLiteral("Title: {YOUR TITLE}"));
}

TEST(MeetingTranscriptTest, DefaultTitleIsTheFullDateAndShortTime) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QDateTime when(QDate(2026, 3, 2), QTime(9, 5));
    const QString title = MeetingTranscript::defaultTitle(when, english);
    EXPECT_TRUE(title.startsWith(QStringLiteral("Meeting Monday, March 2, 2026 9:05")))
        << title.toStdString();
    EXPECT_FALSE(title.contains(QStringLiteral(":00"))) << "no seconds";
}

TEST(MeetingTranscriptTest, FileNamesFromTitlesStayInTheirFolder) {
    const struct {
        QString title;
        QString fileName;
    } cases[] = {
        {QStringLiteral("Weekly sync"), QStringLiteral("Weekly sync.txt")},
        {QStringLiteral("notes.txt"), QStringLiteral("notes.txt")},
        {QStringLiteral("Q3 plan v2.0"), QStringLiteral("Q3 plan v2.0.txt")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral("etc passwd.txt")},
        {QStringLiteral(".hidden"), QStringLiteral("hidden.txt")},
        {QStringLiteral("a\\b\nc"), QStringLiteral("a b c.txt")},
        {QStringLiteral(".."), QStringLiteral("Meeting.txt")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MeetingTranscript::transcriptFileName(c.title), c.fileName) << c.title.toStdString();
    const QString longName = MeetingTranscript::transcriptFileName(QString(300, QChar(0x00E9)));
    EXPECT_LE(longName.toUtf8().size(), MeetingTranscript::kMaxFileNameBytes);
    EXPECT_TRUE(longName.endsWith(QStringLiteral(".txt")));
}

TEST(MeetingTranscriptTest, WritingNeverReplacesAnEarlierTranscript) {
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("deep/transcripts"));
    const QString first =
        MeetingTranscript::writeTranscript(folder, QStringLiteral("Sync"), QStringLiteral("one"));
    const QString second =
        MeetingTranscript::writeTranscript(folder, QStringLiteral("Sync"), QStringLiteral("two"));
    const QString third =
        MeetingTranscript::writeTranscript(folder, QStringLiteral("Sync.txt"), QStringLiteral("3"));
    EXPECT_EQ(QFileInfo(first).fileName(), QStringLiteral("Sync.txt"));
    EXPECT_EQ(QFileInfo(second).fileName(), QStringLiteral("Sync 2.txt"));
    EXPECT_EQ(QFileInfo(third).fileName(), QStringLiteral("Sync 3.txt"));
    QFile file(first);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("one"));
    EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions())
        << "what was said in a meeting is the user's alone";
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 3) << "no temporary files left behind";

    QFile blocker(root.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_ANY_THROW((void)MeetingTranscript::writeTranscript(root.filePath(QStringLiteral("file/sub")),
                                                              QStringLiteral("x"), QStringLiteral("y")));
}

// The media daemon's session lines, where a system log has them.
TEST(LogWatcherTest, SessionLinesNameTheApplicationAndWhetherItRecords) {
    using LogWatcher::MicrophoneLogEvent;
    const struct {
        const char* line;
        std::optional<MicrophoneLogEvent> event;
    } cases[] = {
        {"-MXSessionManager- <MXSession: BundleID = us.zoom.xos, Recording = YES>",
         MicrophoneLogEvent{QStringLiteral("us.zoom.xos"), QStringLiteral("YES")}},
        {"MXSessionManager BundleID = com.microsoft.teams, Playing = NO, Recording = NO> tail>",
         MicrophoneLogEvent{QStringLiteral("com.microsoft.teams"), QStringLiteral("NO")}},
        {"MXSessionManager BundleID = a, b, Recording = YES> Recording = NO>",
         MicrophoneLogEvent{QStringLiteral("a"), QStringLiteral("YES")}},
        {"BundleID = us.zoom.xos, Recording = YES>", std::nullopt},
        {"MXSessionManager BundleID = us.zoom.xos Recording = YES>", std::nullopt},
        {"MXSessionManager BundleID = us.zoom.xos, Recording = YES", std::nullopt},
        {"MXSessionManager BundleID=us.zoom.xos, Recording=YES>", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LogWatcher::parse(QString::fromUtf8(c.line)), c.event) << c.line;
    EXPECT_TRUE(
        LogWatcher::parse(QStringLiteral("MXSessionManager BundleID = x, Recording = YES>"))->isRecording());

    EXPECT_TRUE(LogWatcher::isAcceptableOwner(QStringLiteral("us.zoom.xos"), QStringLiteral("com.kavro")));
    EXPECT_FALSE(LogWatcher::isAcceptableOwner(QStringLiteral("com.kavro"), QStringLiteral("com.kavro")));
    EXPECT_FALSE(
        LogWatcher::isAcceptableOwner(QStringLiteral("com.apple.CoreSpeech"), QStringLiteral("com.kavro")));
    EXPECT_FALSE(LogWatcher::isAcceptableOwner(QString(), QString()));
}

} // namespace
} // namespace kavro
