#include "meetings/realtime_whisper.h"

#include "foundation/async_semaphore.h"
#include "foundation/detached_work.h"
#include "foundation/interval_timer.h"
#include "foundation/kavro_error.h"
#include "foundation/log.h"
#include "meetings/meetings_texts.h"
#include "meetings/realtime_whisper_file_provider.h"
#include "meetings/speech_recognizer.h"
#include "meetings/transcriber.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace kavro {

namespace {

constexpr qint64 kBytesPerSecond = 16000 * 2;
constexpr qint64 kHeaderBytes = Transcriber::kWaveHeaderBytes;

QString processedLine(size_t count, const char* what) {
    return QString::fromLatin1(MeetingsTexts::kProcessed) + QString::number(count) +
           QString::fromLatin1(what);
}

} // namespace

// One file's pass: where its bytes, its count and its segments live.
struct RealtimeWhisper::FilePass {
    QString path;
    qint64* lastDataCount = nullptr;
    std::vector<TranscriptionBlob>* blobs = nullptr;
    Speaker speaker = Speaker::participant;
    const char* processingLine = "";
    const char* processedWhat = "";
};

RealtimeWhisper::RealtimeWhisper(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_passLock(std::make_unique<AsyncSemaphore>(1)) {
    if (!m_environment.timer)
        m_environment.timer = std::make_unique<QtIntervalTimer>();
}

RealtimeWhisper::~RealtimeWhisper() {
    m_environment.timer->stop();
}

qint64 RealtimeWhisper::offsetOf(qint64 consumedBytes) {
    if (consumedBytes <= kHeaderBytes)
        return 0;
    const qint64 samples = (consumedBytes - kHeaderBytes) / 2;
    return samples * 100 / (kBytesPerSecond / 2);
}

void RealtimeWhisper::start() {
    KLOG(LogLevel::kLifecycle, MeetingsTexts::kRealtimeStarting);
    auto transcriber = std::make_unique<Transcriber>(m_environment.makeRecognizer());
    KLOG(LogLevel::kLifecycle, MeetingsTexts::kUsingRecognizer, transcriber->recognizerName());
    m_transcriber = std::move(transcriber);
    QPointer<RealtimeWhisper> self(this);
    m_environment.timer->start(m_environment.interval, [self] {
        if (self)
            startDetached(self->realtimeProcessingFire(), "Realtime transcription failed:");
    });
}

QCoro::Task<void> RealtimeWhisper::realtimeProcessingFire() {
    KLOG(LogLevel::kLifecycle, MeetingsTexts::kProcessingRealtime);
    QPointer<RealtimeWhisper> self(this);
    co_await m_passLock->wait();
    if (!self)
        co_return;
    if (m_stopped) {
        m_passLock->signal();
        co_return;
    }
    try {
        co_await processBothFiles();
    } catch (const std::exception& error) {
        if (self)
            KLOG(LogLevel::kLifecycle, MeetingsTexts::kFailedToProcessRealtime, error.what());
    }
    if (self)
        m_passLock->signal();
}

QCoro::Task<std::vector<TranscriptionBlob>> RealtimeWhisper::stop() {
    m_environment.timer->stop();
    m_stopped = true;
    QPointer<RealtimeWhisper> self(this);
    co_await m_passLock->wait();
    if (!self)
        co_return {};
    try {
        co_await processBothFiles();
    } catch (...) {
        if (self)
            m_passLock->signal();
        throw;
    }
    if (!self)
        co_return {};
    m_passLock->signal();

    std::vector<TranscriptionBlob> all = m_systemBlobs;
    all.insert(all.end(), m_externalBlobs.begin(), m_externalBlobs.end());
    std::stable_sort(all.begin(), all.end(),
                     [](const TranscriptionBlob& left, const TranscriptionBlob& right) {
                         return left.startTime < right.startTime;
                     });
    KLOG(LogLevel::kLifecycle, QString::fromLatin1(MeetingsTexts::kRealtimeStopping) +
                                   QString::number(all.size()) +
                                   QString::fromLatin1(MeetingsTexts::kTranscriptions));
    co_return all;
}

QCoro::Task<void> RealtimeWhisper::processBothFiles() {
    QPointer<RealtimeWhisper> self(this);
    // Named passes, not temporaries: GCC 12 destroys a temporary argument of
    // a coroutine awaited in the same expression twice.
    FilePass system{m_environment.fileProvider->systemOutput(),
                    &m_lastSystemDataCount,
                    &m_systemBlobs,
                    Speaker::participant,
                    MeetingsTexts::kProcessingSystemAudio,
                    MeetingsTexts::kBlobsOfSystemAudio};
    auto systemPass = processFile(std::move(system));
    co_await std::move(systemPass);
    if (!self)
        co_return;
    FilePass external{m_environment.fileProvider->externalOutput(),
                      &m_lastExternalDataCount,
                      &m_externalBlobs,
                      Speaker::user,
                      MeetingsTexts::kProcessingExternalAudio,
                      MeetingsTexts::kBlobsOfExternalAudio};
    auto externalPass = processFile(std::move(external));
    co_await std::move(externalPass);
}

QCoro::Task<void> RealtimeWhisper::processFile(FilePass pass) {
    if (!QFileInfo::exists(pass.path))
        co_return;
    KLOG(LogLevel::kLifecycle, pass.processingLine);
    const qint64 previous = *pass.lastDataCount;

    // Only the bytes past the previous pass are read; of those, only whole
    // samples, and on the first pass only once the header is complete.
    QFile file(pass.path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemError(QStringLiteral("Could not read ") + pass.path + QStringLiteral(": ") +
                                  file.errorString(),
                              static_cast<int>(file.error()));
    const qint64 firstSample = previous == 0 ? kHeaderBytes : previous;
    const qint64 size = file.size();
    qint64 end = previous;
    QByteArray bytes;
    if (size > firstSample) {
        end = firstSample + (size - firstSample) / 2 * 2;
        if (end > firstSample) {
            if (!file.seek(previous))
                throw FileSystemError(QStringLiteral("Could not read ") + pass.path,
                                      static_cast<int>(file.error()));
            bytes = file.read(end - previous);
            if (bytes.size() != end - previous)
                throw FileSystemError(QStringLiteral("Could not read ") + pass.path + QStringLiteral(": ") +
                                          file.errorString(),
                                      static_cast<int>(file.error()));
        } else {
            end = previous;
        }
    }
    file.close();

    std::vector<TranscriptionBlob> blobs;
    if (m_transcriber && !bytes.isEmpty()) {
        QPointer<RealtimeWhisper> self(this);
        auto transcription = m_transcriber->transcribe(std::move(bytes), previous == 0, pass.speaker);
        blobs = co_await std::move(transcription);
        if (!self)
            co_return;
    }
    const qint64 offset = offsetOf(previous);
    for (TranscriptionBlob& blob : blobs) {
        blob.startTime += offset;
        blob.endtime += offset;
    }
    pass.blobs->insert(pass.blobs->end(), blobs.begin(), blobs.end());
    *pass.lastDataCount = end;
    KLOG(LogLevel::kLifecycle, processedLine(pass.blobs->size(), pass.processedWhat));
}

} // namespace kavro
