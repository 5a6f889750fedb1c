#include "meetings/log_watcher.h"

#include "meetings/meetings_texts.h"

#include <QRegularExpression>

namespace kavro::LogWatcher {

bool MicrophoneLogEvent::isRecording() const {
    return recording == QLatin1String(MeetingsTexts::kRecordingYes);
}

std::optional<MicrophoneLogEvent> parse(const QString& composedMessage) {
    if (!composedMessage.contains(QLatin1String(MeetingsTexts::kMediaSessionManager)))
        return std::nullopt;
    static const QRegularExpression bundlePattern(QString::fromLatin1(MeetingsTexts::kBundleIDPattern),
                                                  QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression recordingPattern(QString::fromLatin1(MeetingsTexts::kRecordingPattern),
                                                     QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch bundle = bundlePattern.match(composedMessage);
    const QRegularExpressionMatch recording = recordingPattern.match(composedMessage);
    if (!bundle.hasMatch() || !recording.hasMatch())
        return std::nullopt;
    return MicrophoneLogEvent{bundle.captured(1), recording.captured(1)};
}

bool isAcceptableOwner(const QString& bundleID, const QString& ownBundleID) {
    return bundleID != ownBundleID && bundleID != QLatin1String(MeetingsTexts::kSpeechServiceBundleID);
}

} // namespace kavro::LogWatcher
