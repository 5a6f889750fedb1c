#include "meetings/wave_file_writer.h"

#include "meetings_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kavro {
namespace {

using test::meetings::pcmBytes;
using test::meetings::readWave;
using Status = WaveFileWriter::Status;

TEST(WaveFileWriterTest, HeaderIsTheCanonical44Bytes) {
    const QByteArray header = WaveFileWriter::header(320);
    ASSERT_EQ(header.size(), 44);
    QTemporaryDir folder;
    const QString path = folder.filePath("h.wav");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(header + QByteArray(320, '\0'));
    file.close();
    const auto wave = readWave(path);
    EXPECT_EQ(wave.riff, "RIFF");
    EXPECT_EQ(wave.riffBytes, 356U);
    EXPECT_EQ(wave.wave, "WAVE");
    EXPECT_EQ(wave.fmt, "fmt ");
    EXPECT_EQ(wave.fmtBytes, 16U);
    EXPECT_EQ(wave.format, 1); // linear PCM
    EXPECT_EQ(wave.channels, 1);
    EXPECT_EQ(wave.sampleRate, 16000U);
    EXPECT_EQ(wave.byteRate, 32000U);
    EXPECT_EQ(wave.blockAlign, 2);
    EXPECT_EQ(wave.bitsPerSample, 16);
    EXPECT_EQ(wave.dataId, "data");
    EXPECT_EQ(wave.dataBytes, 320U);
}

TEST(WaveFileWriterTest, ReaderSeesEachAppendAtOnceAndStopPatchesTheLengths) {
    QTemporaryDir folder;
    WaveFileWriter writer(folder.filePath("system.wav"));
    EXPECT_EQ(writer.status(), Status::unknown);
    EXPECT_FALSE(QFileInfo::exists(writer.path())) << "no file before writing starts";
    EXPECT_FALSE(writer.append(pcmBytes({1, 2}))) << "appends before start are refused";

    ASSERT_TRUE(writer.startWriting());
    EXPECT_EQ(writer.status(), Status::writing);
    auto live = readWave(writer.path());
    EXPECT_EQ(live.fileBytes, 44);
    EXPECT_EQ(live.dataBytes, WaveFileWriter::kUnknownLength) << "a cut-off recording still plays to its end";

    ASSERT_TRUE(writer.append(pcmBytes({100, -100, 7})));
    // A half sample is never written: readers rely on whole samples.
    ASSERT_TRUE(writer.append(QByteArray("\x05\x00\x09", 3)));
    live = readWave(writer.path());
    EXPECT_EQ(live.fileBytes, 44 + 8);
    EXPECT_EQ(live.samples, (std::vector<qint16>{100, -100, 7, 5}));

    ASSERT_TRUE(writer.finishWriting());
    EXPECT_EQ(writer.status(), Status::completed);
    const auto done = readWave(writer.path());
    EXPECT_EQ(done.dataBytes, 8U);
    EXPECT_EQ(done.riffBytes, 44U);
    EXPECT_EQ(done.samples.size(), 4U);

    EXPECT_FALSE(writer.append(pcmBytes({1}))) << "nothing is written after the end";
    EXPECT_FALSE(writer.finishWriting());
    EXPECT_FALSE(writer.startWriting()) << "a writer writes once";
    EXPECT_EQ(readWave(writer.path()).fileBytes, 52);
}

TEST(WaveFileWriterTest, UnwritablePathFailsWithTheReason) {
    QTemporaryDir folder;
    // A folder where the file should be.
    ASSERT_TRUE(QDir(folder.path()).mkdir("external.wav"));
    WaveFileWriter writer(folder.filePath("external.wav"));
    EXPECT_FALSE(writer.startWriting());
    EXPECT_EQ(writer.status(), Status::failed);
    EXPECT_FALSE(writer.errorString().isEmpty());
}

TEST(WaveFileWriterTest, CancelLeavesNoFile) {
    QTemporaryDir folder;
    WaveFileWriter writer(folder.filePath("system.wav"));
    ASSERT_TRUE(writer.startWriting());
    ASSERT_TRUE(writer.append(pcmBytes({1, 2, 3})));
    writer.cancelWriting();
    EXPECT_EQ(writer.status(), Status::cancelled);
    EXPECT_FALSE(QFileInfo::exists(writer.path()));
}

// A recording cut off mid-meeting gets the lengths of the audio it holds; a
// half sample at its end goes. Files that are not such recordings are left.
TEST(WaveFileWriterTest, RepairGivesAnUnfinishedFileItsLengths) {
    QTemporaryDir folder;
    struct Case {
        const char* what;
        QByteArray bytes;
        bool repaired;
        QByteArray after;
    };
    const QByteArray streaming =
        WaveFileWriter::header(WaveFileWriter::kUnknownLength, WaveFileWriter::kUnknownLength);
    const QByteArray audio = pcmBytes({1, -2, 3});
    QByteArray foreign = WaveFileWriter::header(6);
    foreign[24] = '\x44'; // another sample rate
    const std::vector<Case> cases{
        {"cut off", streaming + audio, true, WaveFileWriter::header(6) + audio},
        {"cut off mid-sample", streaming + audio + "\x07", true, WaveFileWriter::header(6) + audio},
        {"nothing recorded yet", streaming, true, WaveFileWriter::header(0)},
        {"already finished", WaveFileWriter::header(6) + audio, true, WaveFileWriter::header(6) + audio},
        {"half a header", streaming.left(30), false, streaming.left(30)},
        {"not our format", foreign + audio, false, foreign + audio},
        {"not a WAVE file", QByteArray(60, 'x'), false, QByteArray(60, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = folder.filePath(QString::fromLatin1(c.what) + ".wav");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        EXPECT_EQ(WaveFileWriter::repairHeader(path), c.repaired);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.after);
    }
    EXPECT_FALSE(WaveFileWriter::repairHeader(folder.filePath("missing.wav")));
}

} // namespace
} // namespace kavro
