#include "meetings/transcription_blob.h"

#include "meetings/meetings_texts.h"

namespace kavro {

std::optional<TranscriptionModel> transcriptionModelFromRawValue(qint64 raw) {
    if (raw == rawValue(TranscriptionModel::baseEnglish))
        return TranscriptionModel::baseEnglish;
    return std::nullopt;
}

QString displayName(TranscriptionModel /*model*/) {
    return QString::fromLatin1(MeetingsTexts::kTranscriptionModelName);
}

QString fileName(TranscriptionModel /*model*/) {
    return QString::fromLatin1(MeetingsTexts::kTranscriptionModelFileName);
}

} // namespace kavro
