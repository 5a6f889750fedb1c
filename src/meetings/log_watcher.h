#pragma once

// What the media daemon's session lines say about who records. Where the
// system log carries them, a line that mentions "MXSessionManager" names an
// application ("BundleID = …,") and whether it records ("Recording = …>"):
//
//   if (auto event = LogWatcher::parse(line)) {
//       if (event->isRecording()) ... event->bundleID ...
//   }
//
// Linux has no such log stream: the sound server reports recording streams
// with their applications directly (platform::MicrophoneUse), so only the line
// format and the owner rules live here, as pure functions.

#include <QString>

#include <optional>

namespace kavro::LogWatcher {

struct MicrophoneLogEvent {
    QString bundleID;
    QString recording; // "YES" while recording

    [[nodiscard]] bool isRecording() const;
    friend bool operator==(const MicrophoneLogEvent&, const MicrophoneLogEvent&) = default;
};

// The event of one composed log message: none unless it mentions
// "MXSessionManager" and holds both values (the first match of each, groups
// lazy: the bundle value ends at the first comma, the recording value at the
// first ">").
[[nodiscard]] std::optional<MicrophoneLogEvent> parse(const QString& composedMessage);

// Whether `bundleID` may own the microphone: not this application itself
// (`ownBundleID`, empty when it has none) and not the system's speech service.
[[nodiscard]] bool isAcceptableOwner(const QString& bundleID, const QString& ownBundleID);

} // namespace kavro::LogWatcher
