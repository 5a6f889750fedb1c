#include "meetings/transcriber.h"

#include "meetings/recognizer_worker.h"
#include "meetings/whisper_recognizer.h"

#include <QtEndian>

#include <algorithm>

namespace kavro {

Transcriber::Transcriber(std::shared_ptr<RecognizerWorker> worker)
    : m_worker(std::move(worker))
    , m_session(RecognizerWorker::beginSession()) {}

Transcriber::~Transcriber() {
    stop();
    m_worker->endSession(std::move(m_session));
}

void Transcriber::stop() {
    m_stop.request_stop();
}

std::vector<qint16> Transcriber::convertToSamples(QByteArrayView bytes, bool skipHeader) {
    std::vector<qint16> samples;
    const qsizetype start = skipHeader ? kWaveHeaderBytes : 0;
    if (bytes.size() <= start)
        return samples;
    const qsizetype count = (bytes.size() - start) / 2;
    samples.reserve(static_cast<size_t>(count));
    const char* data = bytes.data() + start;
    for (qsizetype i = 0; i < count; ++i)
        samples.push_back(qFromLittleEndian<qint16>(data + 2 * i));
    return samples;
}

std::vector<float> Transcriber::convertToFloats(QByteArrayView bytes, bool skipHeader) {
    return whisperSamples(convertToSamples(bytes, skipHeader));
}

QCoro::Task<std::vector<TranscriptionBlob>> Transcriber::transcribe(QByteArray bytes, bool skipHeader,
                                                                    Speaker speaker,
                                                                    RecognitionPriority priority,
                                                                    std::stop_token stop) {
    auto transcription = transcribeSamples(convertToSamples(bytes, skipHeader), speaker, priority, stop);
    co_return co_await std::move(transcription);
}

QCoro::Task<std::vector<TranscriptionBlob>> Transcriber::transcribeSamples(std::vector<qint16> samples,
                                                                           Speaker speaker,
                                                                           RecognitionPriority priority,
                                                                           std::stop_token stop) {
    // The worker outlives this transcriber's runs even when the transcriber does not.
    const std::shared_ptr<RecognizerWorker> worker = m_worker;
    // The caller's stop hands the rest of this run on; this transcriber's
    // (its meeting is dropped) abandons it.
    auto recognition =
        worker->recognize(std::move(samples), std::move(stop), m_session, priority, m_stop.get_token());
    co_return blobsOf(co_await std::move(recognition), speaker);
}

std::vector<TranscriptionBlob> Transcriber::blobsOf(const std::vector<RecognizedSegment>& segments,
                                                    Speaker speaker) {
    std::vector<TranscriptionBlob> blobs;
    blobs.reserve(segments.size());
    for (const RecognizedSegment& segment : segments)
        blobs.push_back({segment.startTime, segment.endTime, segment.text, speaker});
    return blobs;
}

} // namespace kavro
