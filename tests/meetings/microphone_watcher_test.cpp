// The microphone watcher over the fake microphone-use facility.

#include "meetings/microphone_watcher.h"

#include "foundation/log.h"
#include "meetings/meetings_texts.h"
#include "platform/fake/fake_microphone_use.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

using platform::MicrophoneRecording;

MicrophoneRecording recording(quint32 stream, const char* owner, const char* device = "mic") {
    return {stream, QString::fromLatin1(owner), QString::fromLatin1(device)};
}

TEST(MicrophoneWatcherTest, SubscribersSeeTheCurrentValueThenChangesOnly) {
    platform::FakeMicrophoneUse use;
    use.setRecordings({recording(4, "zoom")}); // in use before launch
    MicrophoneWatcher watcher(use);
    QList<bool> seen;
    QObject context;
    watcher.subscribe(&context, [&](bool active) { seen.append(active); });
    test::waitUntil([&] { return seen.size() == 2; });
    EXPECT_EQ(seen, (QList<bool>{false, true}));
    EXPECT_EQ(watcher.microphoneOwner(), QStringLiteral("zoom"));

    // Same state reported again, a second application, the owner leaving
    // while the other still records: no change for subscribers.
    use.setRecordings({recording(4, "zoom")});
    use.setRecordings({recording(4, "zoom"), recording(9, "obs", "usb-mic")});
    test::waitUntil([&] { return watcher.activeMicrophones().size() == 2; });
    EXPECT_EQ(watcher.microphoneOwner(), QStringLiteral("zoom"))
        << "a second recorder never replaces the owner";
    use.setRecordings({recording(9, "obs", "usb-mic")});
    test::waitUntil([&] { return watcher.activeMicrophones().size() == 1; });
    EXPECT_TRUE(watcher.isMicrophoneActive()) << "true while anyone records";
    EXPECT_EQ(watcher.microphoneOwner(), QStringLiteral("obs"));

    use.setRecordings({});
    test::waitUntil([&] { return !watcher.isMicrophoneActive(); });
    EXPECT_EQ(watcher.microphoneOwner(), std::nullopt);
    test::processEventsFor(std::chrono::milliseconds(10));
    EXPECT_EQ(seen, (QList<bool>{false, true, false}));

    // A late subscriber gets the current value at once.
    QList<bool> late;
    watcher.subscribe(&context, [&](bool active) { late.append(active); });
    EXPECT_EQ(late, QList<bool>{false});
}

// No server at the start: the flag stays false, and the server is waited for.
TEST(MicrophoneWatcherTest, NoSoundServerLeavesTheFlagFalseUntilOneAnswers) {
    LogCapture log;
    platform::FakeMicrophoneUse use;
    use.refuseWatch(AudioCaptureError(AudioCaptureErrorCase::serverUnavailable, QStringLiteral("no server")));
    use.setRecordings({recording(4, "zoom")});
    MicrophoneWatcher watcher(
        use, {.first = std::chrono::milliseconds(1), .longest = std::chrono::milliseconds(2)});
    test::waitUntil([&] { return use.refusedCount() >= 2; });
    EXPECT_FALSE(watcher.isWatching());
    EXPECT_FALSE(watcher.isMicrophoneActive());
    EXPECT_EQ(log.countStartingWith(MeetingsTexts::kMicrophoneWatchFailed, LogLevel::kFailure), 1)
        << "the refusal is a failure worth a line when it begins";

    use.refuseWatch(std::nullopt);
    test::waitUntil([&] { return watcher.isMicrophoneActive(); });
}

// The sound server restarts: nobody records any more, the loss is logged,
// and the watcher connects again (trying until the server answers) and sees
// the next recording.
TEST(MicrophoneWatcherTest, ALostSoundServerIsWatchedAgainOnceItIsBack) {
    LogCapture log;
    platform::FakeMicrophoneUse use;
    MicrophoneWatcher watcher(
        use, {.first = std::chrono::milliseconds(1), .longest = std::chrono::milliseconds(4)});
    test::waitUntil([&] { return watcher.isWatching(); });
    use.setRecordings({recording(4, "zoom")});
    test::waitUntil([&] { return watcher.isMicrophoneActive(); });

    use.refuseWatch(AudioCaptureError(AudioCaptureErrorCase::serverUnavailable, QStringLiteral("refused")));
    use.loseServer(QStringLiteral("Connection terminated"));
    test::waitUntil([&] { return !watcher.isMicrophoneActive() && !watcher.isWatching(); });
    EXPECT_EQ(watcher.microphoneOwner(), std::nullopt);
    EXPECT_TRUE(log.contains(QString::fromLatin1(MeetingsTexts::kSoundServerLost) +
                                 QStringLiteral(" Connection terminated"),
                             LogLevel::kRecoverable));
    const int watchesBefore = use.watchCount();
    test::waitUntil([&] { return use.refusedCount() >= 3; });
    EXPECT_EQ(use.watchCount(), watchesBefore) << "refused attempts start no watch";
    EXPECT_EQ(log.countStartingWith(MeetingsTexts::kMicrophoneWatchFailed), 0)
        << "the loss was logged; the attempts after it are not";

    use.refuseWatch(std::nullopt); // the server is back
    test::waitUntil([&] { return watcher.isWatching(); });
    test::waitUntil(
        [&] { return log.contains(QString::fromLatin1(MeetingsTexts::kSoundServerReconnected)); });
    use.setRecordings({recording(7, "zoom")});
    test::waitUntil([&] { return watcher.isMicrophoneActive(); });
    EXPECT_EQ(use.runningWatches(), 1);
}

// An hour without a sound server is 720 attempts at the longest wait (5 s):
// the refusal is logged when it begins and its end when the server answers,
// never once per attempt.
TEST(MicrophoneWatcherTest, AnHourWithoutASoundServerLogsItsBeginningAndItsEndOnly) {
    LogCapture log;
    platform::FakeMicrophoneUse use;
    use.refuseWatch(
        AudioCaptureError(AudioCaptureErrorCase::serverUnavailable, QStringLiteral("Connection refused")));
    MicrophoneWatcher watcher(
        use, {.first = std::chrono::milliseconds(1), .longest = std::chrono::milliseconds(1)});
    const int anHour = 3600 / 5;
    test::waitUntil([&] { return use.refusedCount() >= anHour; });
    EXPECT_EQ(log.records().size(), 1u) << log.messages().join(u'\n').toStdString();
    EXPECT_EQ(log.countStartingWith(MeetingsTexts::kMicrophoneWatchFailed, LogLevel::kFailure), 1);

    use.refuseWatch(std::nullopt);
    test::waitUntil([&] { return watcher.isWatching(); });
    test::waitUntil(
        [&] { return log.contains(QString::fromLatin1(MeetingsTexts::kSoundServerReconnected)); });
    EXPECT_EQ(log.records().size(), 2u) << log.messages().join(u'\n').toStdString();
}

TEST(MicrophoneWatcherTest, ReconnectionWaitsDoubleUpToTheLongest) {
    const MicrophoneWatcher::Reconnection reconnection{};
    const std::vector<std::pair<int, int>> cases{{0, 500},  {1, 1000}, {2, 2000},
                                                 {3, 4000}, {4, 5000}, {40, 5000}};
    for (const auto& [attempt, milliseconds] : cases)
        EXPECT_EQ(reconnection.delay(attempt), std::chrono::milliseconds(milliseconds)) << attempt;
}

TEST(MicrophoneWatcherTest, DestroyingTheWatcherEndsTheWatch) {
    platform::FakeMicrophoneUse use;
    {
        MicrophoneWatcher watcher(use);
        test::waitUntil([&] { return watcher.isWatching(); });
        EXPECT_EQ(use.runningWatches(), 1);
    }
    EXPECT_EQ(use.runningWatches(), 0);
    use.setRecordings({recording(1, "zoom")}); // reaches nobody
    test::processEventsFor(std::chrono::milliseconds(10));
}

} // namespace
} // namespace kavro
