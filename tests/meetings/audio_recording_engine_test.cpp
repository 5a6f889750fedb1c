#include "meetings/audio_recording_engine.h"

#include "foundation/log.h"
#include "meetings/meetings_errors.h"
#include "meetings/meetings_texts.h"
#include "meetings/recording_callback_delegate.h"
#include "meetings/recording_folders.h"
#include "meetings_test_support.h"
#include "platform/fake/fake_audio_capture.h"
#include "platform/platform_errors.h"
#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>

#include <sys/stat.h>

namespace kavro {
namespace {

using platform::AudioSource;
using platform::FakeAudioCapture;
using test::meetings::pcmBytes;
using test::meetings::readWave;

struct RecordingDelegate final : RecordingCallbackDelegate {
    int forcedStops = 0;
    QStringList errors;
    void userForcedStop() override { ++forcedStops; }
    void errorEncountered(const Error& error) override { errors << error.message(); }
};

template <typename Case>
Case caseOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const CaseError<Case>& error) {
        return error.errorCase();
    }
    ADD_FAILURE() << "no error";
    return Case{};
}

class AudioRecordingEngineTest : public ::testing::Test {
protected:
    [[nodiscard]] QString folder() const { return QDir(m_root.path()).filePath("meetings-TEST"); }
    [[nodiscard]] std::unique_ptr<AudioRecordingEngine> makeEngine() {
        auto engine = std::make_unique<AudioRecordingEngine>(folder(), m_capture);
        engine->setDelegate(m_delegate);
        return engine;
    }

    QTemporaryDir m_root;
    FakeAudioCapture m_capture;
    std::shared_ptr<RecordingDelegate> m_delegate = std::make_shared<RecordingDelegate>();
    LogCapture m_log;
};

TEST_F(AudioRecordingEngineTest, RecordsBothSourcesIntoTheirFilesAndPatchesTheHeadersOnStop) {
    auto engine = makeEngine();
    EXPECT_TRUE(QFileInfo(folder()).isDir());
    EXPECT_EQ(engine->systemOutput(), QDir(folder()).filePath("system.wav"));
    EXPECT_EQ(engine->externalOutput(), QDir(folder()).filePath("external.wav"));
    EXPECT_FALSE(engine->isRecording());

    test::await(engine->record());
    EXPECT_TRUE(engine->isRecording());
    ASSERT_TRUE(m_capture.feed(AudioSource::systemAudio, pcmBytes({1, 2, 3})));
    ASSERT_TRUE(m_capture.feed(AudioSource::microphone, pcmBytes({-7})));
    // The live reader sees the audio before the recording ends.
    EXPECT_EQ(readWave(engine->systemOutput()).samples, (std::vector<qint16>{1, 2, 3}));
    EXPECT_EQ(readWave(engine->externalOutput()).samples, (std::vector<qint16>{-7}));

    test::await(engine->stop());
    EXPECT_FALSE(engine->isRecording());
    EXPECT_FALSE(m_capture.isRunning(AudioSource::systemAudio)) << "stop ends the captures";
    EXPECT_FALSE(m_capture.isRunning(AudioSource::microphone));
    const auto system = readWave(engine->systemOutput());
    EXPECT_EQ(system.dataBytes, 6U);
    EXPECT_EQ(system.riffBytes, 42U);
    EXPECT_EQ(readWave(engine->externalOutput()).dataBytes, 2U);
    EXPECT_TRUE(m_log.contains(MeetingsTexts::kPreparingForRecording + QString(), LogLevel::kLifecycle));
    EXPECT_TRUE(m_log.contains(MeetingsTexts::kStartingRecording + folder(), LogLevel::kLifecycle));
    EXPECT_TRUE(m_log.contains(MeetingsTexts::kStoppingRecording + folder(), LogLevel::kLifecycle));
}

// A server with a buffer ready hands it over while the capture is still
// being started, long before the main thread hears of the start: the first
// words of a meeting reach the files too.
TEST_F(AudioRecordingEngineTest, WhatIsHeardAsTheCapturesStartIsRecorded) {
    auto engine = makeEngine();
    m_capture.speakRightAfterStart(AudioSource::systemAudio, pcmBytes({4, 5}));
    m_capture.speakRightAfterStart(AudioSource::microphone, pcmBytes({-3}));
    test::await(engine->record());
    ASSERT_TRUE(m_capture.feed(AudioSource::microphone, pcmBytes({-8})));
    test::await(engine->stop());
    EXPECT_EQ(readWave(engine->systemOutput()).samples, (std::vector<qint16>{4, 5}));
    EXPECT_EQ(readWave(engine->externalOutput()).samples, (std::vector<qint16>{-3, -8}));
    EXPECT_EQ(m_log.countStartingWith(QString::fromLatin1(MeetingsTexts::kFailedToWriteBuffer)), 0);
}

TEST_F(AudioRecordingEngineTest, AnEngineRecordsOnce) {
    auto engine = makeEngine();
    EXPECT_EQ(caseOf<AudioEngineErrorCase>([&] { test::await(engine->stop()); }),
              AudioEngineErrorCase::notRecording);
    EXPECT_TRUE(m_log.contains("Not Recording - System Writer Status: 0 Microphone Writer Status: 0"));
    test::await(engine->record());
    EXPECT_EQ(caseOf<AudioEngineErrorCase>([&] { test::await(engine->record()); }),
              AudioEngineErrorCase::alreadyRecording);
    EXPECT_TRUE(m_log.contains("Already Recording - System Writer Status: 1 Microphone Writer Status: 1"));
    test::await(engine->stop());
    EXPECT_EQ(caseOf<AudioEngineErrorCase>([&] { test::await(engine->record()); }),
              AudioEngineErrorCase::alreadyRecording);
    EXPECT_EQ(caseOf<AudioEngineErrorCase>([&] { test::await(engine->stop()); }),
              AudioEngineErrorCase::notRecording);
}

TEST_F(AudioRecordingEngineTest, ACaptureThatCannotStartLeavesNoFileAndMayBeRetried) {
    struct Case {
        AudioSource refused;
        AudioCaptureErrorCase reason;
    };
    for (const Case& c : {Case{AudioSource::systemAudio, AudioCaptureErrorCase::serverUnavailable},
                          Case{AudioSource::microphone, AudioCaptureErrorCase::sourceUnavailable}}) {
        SCOPED_TRACE(static_cast<int>(c.refused));
        FakeAudioCapture capture;
        auto delegate = std::make_shared<RecordingDelegate>();
        QTemporaryDir root;
        AudioRecordingEngine engine(root.filePath("meetings-X"), capture);
        engine.setDelegate(delegate);
        capture.refuseStart(c.refused, AudioCaptureError(c.reason, "refused"));
        EXPECT_EQ(caseOf<AudioCaptureErrorCase>([&] { test::await(engine.record()); }), c.reason);
        EXPECT_FALSE(engine.isRecording());
        EXPECT_FALSE(QFileInfo::exists(engine.systemOutput()));
        EXPECT_FALSE(QFileInfo::exists(engine.externalOutput()));
        EXPECT_FALSE(capture.isRunning(AudioSource::systemAudio)) << "a started capture is undone";
        EXPECT_FALSE(capture.isRunning(AudioSource::microphone));
        test::processEventsFor(std::chrono::milliseconds(0));
        EXPECT_EQ(delegate->forcedStops + delegate->errors.size(), 0)
            << "the error is reported once, by record()";

        capture.refuseStart(c.refused, std::nullopt);
        test::await(engine.record());
        EXPECT_TRUE(engine.isRecording());
        test::await(engine.stop());
    }
}

TEST_F(AudioRecordingEngineTest, AMicrophoneFileThatCannotBeWrittenTakesTheSystemFileWithIt) {
    auto engine = makeEngine();
    ASSERT_TRUE(QDir().mkpath(engine->externalOutput())); // a folder where the file should go
    EXPECT_EQ(caseOf<AudioEngineErrorCase>([&] { test::await(engine->record()); }),
              AudioEngineErrorCase::failedToStartWriting);
    EXPECT_FALSE(QFileInfo::exists(engine->systemOutput()));
    EXPECT_FALSE(engine->isRecording());
    EXPECT_EQ(m_log.countStartingWith(MeetingsTexts::kFailedToStartMicrophoneWriter), 1);
    test::waitUntil([&] { return !m_capture.isRunning(AudioSource::systemAudio); });
}

TEST_F(AudioRecordingEngineTest, TheFirstCaptureEndIsReportedOnceOnTheMainThread) {
    struct Case {
        AudioSource first;
        AudioCaptureErrorCase reason;
        int forcedStops;
        int errors;
    };
    for (const Case& c : {Case{AudioSource::systemAudio, AudioCaptureErrorCase::stoppedByUser, 1, 0},
                          Case{AudioSource::microphone, AudioCaptureErrorCase::stoppedByUser, 1, 0},
                          Case{AudioSource::systemAudio, AudioCaptureErrorCase::serverUnavailable, 0, 1},
                          Case{AudioSource::microphone, AudioCaptureErrorCase::streamFailed, 0, 1}}) {
        SCOPED_TRACE(static_cast<int>(c.reason));
        FakeAudioCapture capture;
        auto delegate = std::make_shared<RecordingDelegate>();
        QTemporaryDir root;
        AudioRecordingEngine engine(root.filePath("meetings-X"), capture);
        engine.setDelegate(delegate);
        test::await(engine.record());
        const AudioSource other =
            c.first == AudioSource::microphone ? AudioSource::systemAudio : AudioSource::microphone;
        ASSERT_TRUE(capture.end(c.first, AudioCaptureError(c.reason, "gone")));
        ASSERT_TRUE(capture.end(other, AudioCaptureError(AudioCaptureErrorCase::streamFailed, "gone too")));
        test::waitUntil([&] { return delegate->forcedStops + delegate->errors.size() > 0; });
        test::processEventsFor(std::chrono::milliseconds(0));
        EXPECT_EQ(delegate->forcedStops, c.forcedStops);
        EXPECT_EQ(delegate->errors.size(), c.errors);
        EXPECT_TRUE(engine.isRecording()) << "the owner decides to stop";
        test::await(engine.stop());
    }
}

TEST_F(AudioRecordingEngineTest, ACaptureThatEndsWhileTheFilesOpenIsReportedOnceRecording) {
    m_capture.endRightAfterStart(AudioSource::microphone,
                                 AudioCaptureError(AudioCaptureErrorCase::sourceUnavailable, "unplugged"));
    auto engine = makeEngine();
    test::await(engine->record());
    test::waitUntil([&] { return m_delegate->errors.size() > 0; });
    test::processEventsFor(std::chrono::milliseconds(0));
    EXPECT_EQ(m_delegate->errors, QStringList{"unplugged"});
    EXPECT_EQ(m_delegate->forcedStops, 0);
    test::await(engine->stop());
}

TEST_F(AudioRecordingEngineTest, NothingIsReportedAfterStopOrToADelegateThatIsGone) {
    auto engine = makeEngine();
    test::await(engine->record());
    std::weak_ptr<RecordingDelegate> watched = m_delegate;
    m_delegate.reset();
    ASSERT_TRUE(
        m_capture.end(AudioSource::systemAudio, AudioCaptureError(AudioCaptureErrorCase::stoppedByUser)));
    test::processEventsFor(std::chrono::milliseconds(0));
    EXPECT_TRUE(watched.expired());

    auto delegate = std::make_shared<RecordingDelegate>();
    auto second =
        std::make_unique<AudioRecordingEngine>(QDir(m_root.path()).filePath("meetings-2"), m_capture);
    second->setDelegate(delegate);
    test::await(second->record());
    test::await(second->stop());
    EXPECT_FALSE(
        m_capture.end(AudioSource::microphone, AudioCaptureError(AudioCaptureErrorCase::stoppedByUser)));
    second->invalidate();
    test::processEventsFor(std::chrono::milliseconds(0));
    EXPECT_EQ(delegate->forcedStops + delegate->errors.size(), 0);
    EXPECT_TRUE(m_log.contains(MeetingsTexts::kDoneInvalidating + QString()));
}

TEST_F(AudioRecordingEngineTest, OverlappingStopsRunOneAfterTheOther) {
    std::promise<void> release;
    m_capture.holdStops(release.get_future().share());
    auto engine = makeEngine();
    test::await(engine->record());
    auto first = engine->stop(); // waits for the captures to stop
    auto second = engine->stop();
    EXPECT_EQ(m_log.countStartingWith(MeetingsTexts::kStoppingRecording), 1) << "the second waits its turn";
    release.set_value();
    test::await(std::move(first));
    test::await(std::move(second));
    EXPECT_EQ(m_log.countStartingWith(MeetingsTexts::kStoppingRecording), 2);
    EXPECT_EQ(readWave(engine->systemOutput()).dataBytes, 0U);
    EXPECT_FALSE(engine->isRecording());
}

TEST_F(AudioRecordingEngineTest, DroppedEngineStillLeavesPlayableFiles) {
    QString path;
    {
        auto engine = makeEngine();
        test::await(engine->record());
        ASSERT_TRUE(m_capture.feed(AudioSource::systemAudio, pcmBytes({5, 6})));
        path = engine->systemOutput();
    }
    EXPECT_EQ(readWave(path).dataBytes, 4U);
}

unsigned recordingModeOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 01000000;
}

// A meeting made on a fresh home, whatever the umask lets others have: the
// folders are made the user's alone and every file in them is too.
TEST(AudioRecordingEngineFolderTest, WhatAMeetingLeavesIsTheUsersAloneFromTheStart) {
    QTemporaryDir home;
    const QString meetings = QDir(home.path()).filePath("meetings");
    const QString folder = AudioRecordingEngine::newRecordingDirectory(meetings);
    FakeAudioCapture capture;
    const mode_t previous = ::umask(022);
    {
        AudioRecordingEngine engine(folder, capture);
        EXPECT_EQ(recordingModeOf(meetings), 0700U);
        EXPECT_EQ(recordingModeOf(folder), 0700U);
        test::await(engine.record());
        ASSERT_TRUE(capture.feed(AudioSource::systemAudio, pcmBytes({1, 2})));
        EXPECT_EQ(recordingModeOf(engine.systemOutput()), 0600U) << "while it records";
        EXPECT_EQ(recordingModeOf(engine.externalOutput()), 0600U);
        RecordingFolders::markConfirmed(folder);
        test::await(engine.stop());
        RecordingFolders::writeTranscriptRecord(
            folder, {.transcriptPath = QStringLiteral("/t.txt"), .source = {}, .summaryAttempts = 0});
    }
    ::umask(previous);
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        EXPECT_EQ(recordingModeOf(QDir(folder).filePath(name)), 0600U) << name.toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 4);
}

TEST(AudioRecordingEngineFolderTest, NewFolderIsMeetingsDashUpperCaseUuid) {
    const QString path = AudioRecordingEngine::newRecordingDirectory("/data/meetings");
    EXPECT_TRUE(QRegularExpression("^/data/meetings/meetings-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$")
                    .match(path)
                    .hasMatch())
        << path.toStdString();
    EXPECT_NE(path, AudioRecordingEngine::newRecordingDirectory("/data/meetings"));
}

} // namespace
} // namespace kavro
