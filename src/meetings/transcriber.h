#pragma once

// Turns byte ranges of a meeting's WAVE files into timed segments with a
// speaker, on a thread of its own.
//
//   Transcriber transcriber(makeSpeechRecognizer(supportFolder));   // the model loads once
//   auto blobs = co_await transcriber.transcribe(bytes, /*skipHeader=*/true, Speaker::participant);
//
// The bytes are 16 kHz mono little-endian signed 16-bit samples; when they
// start at the beginning of a file, skipHeader drops its 44-byte WAVE header.
// Only whole samples are read: a trailing odd byte is left out.
//
// Threads: transcribe() is awaited from the main thread; the recogniser runs
// on the transcriber's one worker thread ("whisper_queue"), so runs never
// overlap. Destroying the transcriber waits for a run in progress.

#include "meetings/transcription_blob.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoro/QCoroTask>
#include <QThreadPool>

#include <memory>
#include <vector>

namespace kavro {

class SpeechRecognizer;

class Transcriber final {
public:
    static constexpr qsizetype kWaveHeaderBytes = 44;

    explicit Transcriber(std::unique_ptr<SpeechRecognizer> recognizer);
    ~Transcriber();
    Transcriber(const Transcriber&) = delete;
    Transcriber& operator=(const Transcriber&) = delete;

    // The segments of `bytes`, in spoken order, each marked `speaker`, timed
    // in hundredths of a second from the first sample given. Throws the
    // recogniser's error.
    [[nodiscard]] QCoro::Task<std::vector<TranscriptionBlob>> transcribe(QByteArray bytes, bool skipHeader,
                                                                         Speaker speaker);

    [[nodiscard]] QString recognizerName() const;

    // The samples of `bytes`: whole little-endian 16-bit samples after the
    // header (when skipHeader), a trailing odd byte dropped.
    [[nodiscard]] static std::vector<qint16> convertToSamples(QByteArrayView bytes, bool skipHeader);
    // The same samples as floats in [-1, 1]: the sample / 32,767, clamped.
    [[nodiscard]] static std::vector<float> convertToFloats(QByteArrayView bytes, bool skipHeader);

private:
    std::shared_ptr<SpeechRecognizer> m_recognizer;
    QThreadPool m_whisperQueue;
};

} // namespace kavro
