#include "meetings/realtime_whisper.h"

#include "foundation/async_semaphore.h"
#include "foundation/detached_work.h"
#include "foundation/interval_timer.h"
#include "foundation/kavro_error.h"
#include "foundation/log.h"
#include "foundation/worker_call.h"
#include "meetings/meetings_errors.h"
#include "meetings/meetings_texts.h"
#include "meetings/pass_windows.h"
#include "meetings/realtime_whisper_file_provider.h"
#include "meetings/recognizer_worker.h"
#include "meetings/speech_recognizer.h"
#include "meetings/transcriber.h"

#include <QCoro/QCoroFuture>

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <utility>

namespace kavro {

namespace {

constexpr qint64 kBytesPerSecond = 16000 * 2;
constexpr qint64 kHeaderBytes = Transcriber::kWaveHeaderBytes;

FileSystemError readError(const QString& path, const QFile& file) {
    return FileSystemError(QStringLiteral("Could not read ") + path + QStringLiteral(": ") +
                               file.errorString(),
                           static_cast<int>(file.error()));
}

// The samples of `path` from byte `position` that `pass` hears of the
// `count` it reads there, and its cut. Throws FileSystemError.
std::pair<std::vector<qint16>, PassWindows::Cut> readHeard(const QString& path, qint64 position,
                                                           std::size_t count, PassWindows pass) {
    QFile file(path);
    const qint64 bytes = static_cast<qint64>(count) * 2;
    if (!file.open(QIODevice::ReadOnly) || !file.seek(position))
        throw readError(path, file);
    const QByteArray read = file.read(bytes);
    if (read.size() != bytes)
        throw readError(path, file);
    std::vector<qint16> samples = Transcriber::convertToSamples(read, false);
    const PassWindows::Cut cut = pass.cut(samples);
    samples.resize(cut.samples);
    return {std::move(samples), cut};
}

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
    bool final = false; // the meeting's last pass: takes everything
    RecognitionPriority priority = RecognitionPriority::background;
    std::stop_token stop; // a live pass's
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
    RecognizerWorker& worker = *m_environment.recognizer;
    const std::exception_ptr failed = worker.failure();
    worker.preload(); // again after a failure: the model may be there by the next meeting
    if (failed)
        std::rethrow_exception(failed);
    m_transcriber = std::make_unique<Transcriber>(m_environment.recognizer);
    QPointer<RealtimeWhisper> self(this);
    m_environment.timer->start(m_environment.interval, [self] {
        if (self)
            startDetached(self->realtimeProcessingFire(), "Realtime transcription failed:");
    });
}

QCoro::Task<void> RealtimeWhisper::realtimeProcessingFire() {
    KLOG(LogLevel::kLifecycle, MeetingsTexts::kProcessingRealtime);
    QPointer<RealtimeWhisper> self(this);
    // The pass before has not ended in a whole interval: in the background
    // the recogniser cannot keep up with the meeting (a busy machine leaves
    // it next to nothing). That pass stops, its audio unconsumed, and this
    // one hears it at the window's priority, so the meeting's audio waiting
    // for the last pass stays bounded. A pass at that priority is waited for,
    // and the meeting's later passes run there too (see the header).
    if (m_livePass == RecognitionPriority::background) {
        m_atWindowPriority = true;
        m_livePasses.request_stop();
    }
    co_await m_passLock->wait();
    if (!self)
        co_return;
    if (m_stopped) {
        m_passLock->signal();
        co_return;
    }
    // The recogniser's load or a pass before was starved in the background
    // (maybe in the meeting before): this pass would be too.
    if (!m_atWindowPriority && m_environment.recognizer->backgroundStarved()) {
        m_atWindowPriority = true;
        KLOG(LogLevel::kLifecycle, MeetingsTexts::kBackgroundStarved);
    }
    m_livePasses = std::stop_source();
    m_livePass = m_atWindowPriority ? RecognitionPriority::normal : RecognitionPriority::background;
    try {
        co_await processBothFiles(false, *m_livePass);
    } catch (const SpeechRecognizerError& error) {
        const bool stopped = error.errorCase() == SpeechRecognizerErrorCase::stopped;
        if (self && stopped && m_stopped)
            KLOG(LogLevel::kLifecycle, MeetingsTexts::kLivePassLeftToLastPass);
        else if (self && stopped && m_atWindowPriority)
            KLOG(LogLevel::kLifecycle, MeetingsTexts::kLivePassFellBehind);
        else if (self)
            KLOG(LogLevel::kLifecycle, MeetingsTexts::kFailedToProcessRealtime, error.what());
    } catch (const std::exception& error) {
        if (self)
            KLOG(LogLevel::kLifecycle, MeetingsTexts::kFailedToProcessRealtime, error.what());
    }
    if (!self)
        co_return;
    m_livePass.reset();
    m_passLock->signal();
}

QCoro::Task<std::vector<TranscriptionBlob>> RealtimeWhisper::stop() {
    m_environment.timer->stop();
    m_stopped = true;
    // A live pass under way may be starved on a busy machine: it stops, its
    // span stays unconsumed, and the last pass hears it at normal priority.
    m_livePasses.request_stop();
    QPointer<RealtimeWhisper> self(this);
    co_await m_passLock->wait();
    if (!self)
        co_return {};
    try {
        co_await processBothFiles(true, RecognitionPriority::normal);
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

QCoro::Task<std::vector<TranscriptionBlob>> RealtimeWhisper::hearRecording() {
    m_transcriber = std::make_unique<Transcriber>(m_environment.recognizer);
    auto stopping = stop();
    co_return co_await std::move(stopping);
}

QCoro::Task<void> RealtimeWhisper::processBothFiles(bool final, RecognitionPriority priority) {
    QPointer<RealtimeWhisper> self(this);
    // Named passes, not temporaries: GCC 12 destroys a temporary argument of
    // a coroutine awaited in the same expression twice.
    FilePass system{m_environment.fileProvider->systemOutput(),
                    &m_lastSystemDataCount,
                    &m_systemBlobs,
                    Speaker::participant,
                    MeetingsTexts::kProcessingSystemAudio,
                    MeetingsTexts::kBlobsOfSystemAudio,
                    final,
                    priority,
                    m_livePasses.get_token()};
    auto systemPass = processFile(std::move(system));
    co_await std::move(systemPass);
    if (!self)
        co_return;
    FilePass external{m_environment.fileProvider->externalOutput(),
                      &m_lastExternalDataCount,
                      &m_externalBlobs,
                      Speaker::user,
                      MeetingsTexts::kProcessingExternalAudio,
                      MeetingsTexts::kBlobsOfExternalAudio,
                      final,
                      priority,
                      m_livePasses.get_token()};
    auto externalPass = processFile(std::move(external));
    co_await std::move(externalPass);
}

QCoro::Task<void> RealtimeWhisper::processFile(FilePass pass) {
    if (!QFileInfo::exists(pass.path))
        co_return;
    KLOG(LogLevel::kLifecycle, pass.processingLine);
    QPointer<RealtimeWhisper> self(this);

    // Only the bytes past the previous pass are read; of those, only whole
    // samples, and on the first pass only once the header is complete.
    qint64 position = std::max(*pass.lastDataCount, kHeaderBytes);
    const qint64 size = QFileInfo(pass.path).size();
    const qint64 end = size > position ? position + (size - position) / 2 * 2 : position;

    PassWindows windows(static_cast<std::size_t>((end - position) / 2), pass.final);
    while (const std::size_t read = windows.nextRead()) {
        // Read, converted and searched for its cut off the main thread: a
        // slow disk never holds up the window.
        auto reading =
            startOnWorker(QThreadPool::globalInstance(), [path = pass.path, position, read, windows] {
                return readHeard(path, position, read, windows);
            });
        auto [samples, heard] = unwrap(co_await reading);
        if (!self)
            co_return;
        const qint64 cut = position + static_cast<qint64>(heard.samples) * 2;

        // The segments of the audio from `position` to `upTo`, consumed.
        const auto consume = [&pass, &position](std::vector<TranscriptionBlob> blobs, qint64 upTo) {
            const qint64 offset = offsetOf(position);
            for (TranscriptionBlob& blob : blobs) {
                blob.startTime += offset;
                blob.endtime += offset;
            }
            pass.blobs->insert(pass.blobs->end(), blobs.begin(), blobs.end());
            *pass.lastDataCount = upTo;
            position = upTo;
        };
        std::vector<TranscriptionBlob> blobs;
        if (m_transcriber && !samples.empty()) {
            auto transcription = m_transcriber->transcribeSamples(
                std::move(samples), pass.speaker, pass.priority, pass.final ? std::stop_token() : pass.stop);
            try {
                blobs = co_await std::move(transcription);
            } catch (const RecognitionStopped& stopped) {
                // What a stopped pass heard whole is kept: the next pass
                // hears only the rest, never the same audio twice.
                if (self && stopped.heardSamples() > 0)
                    consume(Transcriber::blobsOf(stopped.heard(), pass.speaker),
                            position + static_cast<qint64>(stopped.heardSamples()) * 2);
                throw;
            }
            if (!self)
                co_return;
        }
        consume(std::move(blobs), cut);
        windows.heard(heard);
    }
    KLOG(LogLevel::kLifecycle, processedLine(pass.blobs->size(), pass.processedWhat));
}

} // namespace kavro
