#pragma once

// One timed segment of a meeting's speech, who spoke it, and the one
// transcription model the application downloads.

#include <QString>
#include <QtGlobal>

#include <optional>

namespace kavro {

enum class Speaker {
    user,        // the microphone: the person at this machine
    participant, // system audio: the other people in the meeting
};

struct TranscriptionBlob {
    qint64 startTime = 0; // hundredths of a second
    qint64 endtime = 0;   // hundredths of a second
    QString transcription;
    Speaker speaker = Speaker::user;

    friend bool operator==(const TranscriptionBlob&, const TranscriptionBlob&) = default;
};

// Stored and exchanged as its integer raw value (a JSON list of models is a
// list of integers).
enum class TranscriptionModel { baseEnglish = 0 };

[[nodiscard]] inline int rawValue(TranscriptionModel model) {
    return static_cast<int>(model);
}
// The model of `raw`; none for any value but 0.
[[nodiscard]] std::optional<TranscriptionModel> transcriptionModelFromRawValue(qint64 raw);
// "ggml-base.en", the name messages use.
[[nodiscard]] QString displayName(TranscriptionModel model);
// "ggml-base.en.bin", the model's file in the application-support folder.
[[nodiscard]] QString fileName(TranscriptionModel model);

} // namespace kavro
