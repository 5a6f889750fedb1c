#include "meetings/transcriber.h"

#include "meetings/speech_recognizer.h"
#include "foundation/worker_call.h"

#include <QCoro/QCoroFuture>

#include <QtEndian>

#include <algorithm>

namespace kavro {

Transcriber::Transcriber(std::unique_ptr<SpeechRecognizer> recognizer)
    : m_recognizer(std::move(recognizer)) {
    m_whisperQueue.setMaxThreadCount(1);
    m_whisperQueue.setObjectName(QStringLiteral("whisper_queue"));
}

Transcriber::~Transcriber() {
    m_whisperQueue.waitForDone();
}

QString Transcriber::recognizerName() const {
    return m_recognizer->name();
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
    const std::vector<qint16> samples = convertToSamples(bytes, skipHeader);
    std::vector<float> floats;
    floats.reserve(samples.size());
    for (const qint16 sample : samples)
        floats.push_back(std::clamp(static_cast<float>(sample) / 32767.0F, -1.0F, 1.0F));
    return floats;
}

QCoro::Task<std::vector<TranscriptionBlob>> Transcriber::transcribe(QByteArray bytes, bool skipHeader,
                                                                    Speaker speaker) {
    std::shared_ptr<SpeechRecognizer> recognizer = m_recognizer;
    auto future = startOnWorker(&m_whisperQueue, [recognizer, bytes = std::move(bytes), skipHeader] {
        return recognizer->recognize(convertToSamples(bytes, skipHeader));
    });
    const std::vector<RecognizedSegment> segments = unwrap(co_await future);
    std::vector<TranscriptionBlob> blobs;
    blobs.reserve(segments.size());
    for (const RecognizedSegment& segment : segments)
        blobs.push_back({segment.startTime, segment.endTime, segment.text, speaker});
    co_return blobs;
}

} // namespace kavro
