#pragma once

// Turns byte ranges of a meeting's WAVE files into timed segments with a
// speaker, through the recogniser worker.
//
//   Transcriber transcriber(worker);     // the worker shared by every meeting
//   auto blobs = co_await transcriber.transcribe(bytes, /*skipHeader=*/true, Speaker::participant);
//   auto last = co_await transcriber.transcribe(rest, false, Speaker::user, RecognitionPriority::normal);
//
// The bytes are 16 kHz mono little-endian signed 16-bit samples; when they
// start at the beginning of a file, skipHeader drops its 44-byte WAVE header.
// Only whole samples are read: a trailing odd byte is left out.
//
// One transcriber serves one meeting, with one recogniser: the one its first
// transcription used (RecognizerWorker::Session), even when a model arrives
// meanwhile.
//
// Threads: transcribe() is awaited from the main thread; the recogniser runs
// on the worker's thread, so runs never overlap. stop() and destruction end
// this transcriber's runs at the recogniser's next check, without waiting.

#include "meetings/recognition_priority.h"
#include "meetings/recognizer_worker.h"
#include "meetings/speech_recognizer.h"
#include "meetings/transcription_blob.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoro/QCoroTask>

#include <memory>
#include <stop_token>
#include <vector>

namespace kavro {

class Transcriber final {
public:
    static constexpr qsizetype kWaveHeaderBytes = 44;

    explicit Transcriber(std::shared_ptr<RecognizerWorker> worker);
    ~Transcriber();
    Transcriber(const Transcriber&) = delete;
    Transcriber& operator=(const Transcriber&) = delete;

    // The segments of `bytes`, in spoken order, each marked `speaker`, timed
    // in hundredths of a second from the first sample given, heard at
    // `priority`. Throws the recogniser's error (or its load's),
    // SpeechRecognizerError (stopped) once stop() was called (at the
    // recogniser's next check) or `stop` was requested (where the recogniser
    // hands the rest on, losing none of its work).
    [[nodiscard]] QCoro::Task<std::vector<TranscriptionBlob>>
    transcribe(QByteArray bytes, bool skipHeader, Speaker speaker,
               RecognitionPriority priority = RecognitionPriority::background, std::stop_token stop = {});
    // The same for samples already converted (convertToSamples()). A run
    // stopped early throws the recogniser's RecognitionStopped when it had
    // heard part of them whole (blobsOf() makes its segments blobs).
    [[nodiscard]] QCoro::Task<std::vector<TranscriptionBlob>>
    transcribeSamples(std::vector<qint16> samples, Speaker speaker,
                      RecognitionPriority priority = RecognitionPriority::background,
                      std::stop_token stop = {});
    // Ends the run under way, and every later one, early.
    void stop();

    // `segments`, each marked `speaker`.
    [[nodiscard]] static std::vector<TranscriptionBlob>
    blobsOf(const std::vector<RecognizedSegment>& segments, Speaker speaker);
    // The samples of `bytes`: whole little-endian 16-bit samples after the
    // header (when skipHeader), a trailing odd byte dropped.
    [[nodiscard]] static std::vector<qint16> convertToSamples(QByteArrayView bytes, bool skipHeader);
    // The same samples as floats in [-1, 1]: the sample / 32,767, clamped.
    [[nodiscard]] static std::vector<float> convertToFloats(QByteArrayView bytes, bool skipHeader);

private:
    std::shared_ptr<RecognizerWorker> m_worker;
    std::shared_ptr<RecognizerWorker::Session> m_session;
    std::stop_source m_stop;
};

} // namespace kavro
