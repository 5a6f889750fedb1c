#include "summarization/summary_temp_url_processor.h"

#include "foundation/log.h"
#include "foundation/utilities.h"
#include "summarization/summarization_texts.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <unistd.h>

#include <gtest/gtest.h>

namespace kavro {
namespace {

namespace T = SummarizationTexts;
using Processor = SummaryTempURLProcessor;

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class SummaryTempURLProcessorTest : public test::TempHomeTest {};

TEST_F(SummaryTempURLProcessorTest, SavesReplacesAndDeletesOneFilePerURL) {
    const QUrl url(QStringLiteral("https://example.com/a.b?x='1'"));
    LogCapture log;

    Processor::saveTmpSummaryContent(QStringLiteral("first caf\u00e9"), url);
    Processor::saveTmpSummaryContent(QStringLiteral("second"), url);

    const QString path = Processor::tmpSummaryContentPath(url);
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(Processor::runFolder()).absolutePath());
    EXPECT_EQ(QFileInfo(QFileInfo(path).absolutePath()).absolutePath(),
              QDir(Utilities::temporaryDirectory()).absolutePath());
    EXPECT_TRUE(path.endsWith(QStringLiteral(".txt")));
    EXPECT_EQ(contentOf(path), QByteArray("second"));
    // No side file of the atomic writes is left behind.
    const QString name = QFileInfo(path).fileName();
    EXPECT_EQ(QDir(Processor::runFolder()).entryList({name + u'*'}, QDir::Files | QDir::Hidden),
              QStringList{name});
    EXPECT_EQ(log.count(QLatin1String(T::kSavedSummaryContent) + u' ' + QUrl::fromLocalFile(path).toString(),
                        LogLevel::kLifecycle),
              2);

    Processor::deleteTmpSummaryContent(url);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(log.contains(QLatin1String(T::kDeletedTmpSummaryContent) + u' ' + url.toString()));

    log.clear();
    Processor::deleteTmpSummaryContent(url); // nothing there: nothing said
    EXPECT_TRUE(log.messages().isEmpty());
}

TEST_F(SummaryTempURLProcessorTest, NamesNeverCollideNorGrowTooLong) {
    const QUrl urls[] = {
        QUrl(QStringLiteral("https://a.b/c")),
        QUrl(QStringLiteral("https://a-b/c")), // the same once "." and "-" are alike
        QUrl(QStringLiteral("https://example.com/") + QString(3000, u'x')),
        QUrl(QStringLiteral("https://example.com/") + QString(3000, u'x') + u'y'),
        QUrl::fromLocalFile(QStringLiteral("/tmp/a.b")),
    };
    QSet<QString> names;
    for (const QUrl& url : urls) {
        const QString name = Processor::fileName(url);
        EXPECT_LE(name.toUtf8().size(), 255) << name.toStdString();
        EXPECT_FALSE(name.contains(u'/'));
        names.insert(name);
        Processor::saveTmpSummaryContent(url.toString(), url);
    }
    EXPECT_EQ(names.size(), static_cast<qsizetype>(std::size(urls)));
    for (const QUrl& url : urls)
        EXPECT_EQ(contentOf(Processor::tmpSummaryContentPath(url)), url.toString().toUtf8());
}

TEST_F(SummaryTempURLProcessorTest, FolderIsPrivateAndFailuresAreReported) {
    const QUrl url(QStringLiteral("https://example.com/private"));
    Processor::saveTmpSummaryContent(QStringLiteral("text"), url);
    for (const QFileInfo& folder :
         {QFileInfo(Utilities::temporaryDirectory()), QFileInfo(Processor::runFolder())})
        EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup |
                                          QFile::WriteOther | QFile::ExeGroup | QFile::ExeOther),
                  QFile::Permissions());

    // A folder where the file should be: the save fails and the folder is untouched.
    const QUrl blocked(QStringLiteral("https://example.com/blocked"));
    ASSERT_TRUE(QDir().mkpath(Processor::tmpSummaryContentPath(blocked)));
    EXPECT_THROW(Processor::saveTmpSummaryContent(QStringLiteral("text"), blocked), FileSystemError);
    LogCapture log;
    Processor::deleteTmpSummaryContent(blocked);
    EXPECT_EQ(log.countStartingWith(QLatin1String(T::kDidNotDeleteSummary) + u' ' + blocked.toString()), 1);
    EXPECT_TRUE(QFileInfo(Processor::tmpSummaryContentPath(blocked)).isDir());
}

// The texts of a run killed mid-summary are swept at the next start; a run
// still going keeps its own, and a run that ends removes its folder.
TEST_F(SummaryTempURLProcessorTest, TextsOfEndedRunsAreSweptAndAnEndingRunTakesItsOwn) {
    const QDir base(Utilities::temporaryDirectory());
    // A process that has ended: a child reaped before its folder is looked at.
    QProcess ended;
    ended.start(QStringLiteral("true"));
    ASSERT_TRUE(kavro::test::waitForStarted(ended));
    const qint64 endedPid = ended.processId();
    ASSERT_TRUE(kavro::test::waitForFinished(ended));
    const QString killed = base.filePath(QStringLiteral("run-%1").arg(endedPid));
    ASSERT_TRUE(QDir().mkpath(killed));
    QFile leftover(QDir(killed).filePath(QStringLiteral("page.txt")));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    // A run still going: this process's parent, which outlives the test.
    const QString running = base.filePath(QStringLiteral("run-%1").arg(::getppid()));
    ASSERT_TRUE(QDir().mkpath(running));
    const QUrl url(QStringLiteral("https://example.com/mine"));
    Processor::saveTmpSummaryContent(QStringLiteral("text"), url);
    const QString mine = Processor::tmpSummaryContentPath(url);

    LogCapture log;
    EXPECT_GE(Processor::sweepEndedRuns(), 1);
    EXPECT_FALSE(QFileInfo::exists(killed));
    EXPECT_TRUE(QFileInfo::exists(running));
    EXPECT_TRUE(QFileInfo::exists(mine));
    EXPECT_EQ(log.countStartingWith(QLatin1String(T::kSweptEndedRuns), LogLevel::kLifecycle), 1);

    Processor::removeRunFolder();
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(mine).absolutePath()));
    QDir(running).removeRecursively();
}

} // namespace
} // namespace kavro
