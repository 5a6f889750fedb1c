// The microphone watcher over the fake microphone-use facility.

#include "meetings/microphone_watcher.h"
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

TEST(MicrophoneWatcherTest, NoSoundServerLeavesTheFlagFalse) {
    platform::FakeMicrophoneUse use;
    use.refuseWatch(AudioCaptureError(AudioCaptureErrorCase::serverUnavailable, QStringLiteral("no server")));
    MicrophoneWatcher watcher(use);
    test::processEventsFor(std::chrono::milliseconds(20));
    EXPECT_FALSE(watcher.isWatching());
    EXPECT_FALSE(watcher.isMicrophoneActive());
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
