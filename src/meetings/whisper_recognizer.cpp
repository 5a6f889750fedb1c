#include "meetings/whisper_recognizer.h"

#include "meetings/meetings_errors.h"
#include "meetings/meetings_texts.h"

#include <QThread>

#include <algorithm>
#include <limits>

#if KAVRO_WITH_WHISPER
#include <whisper.h>
#endif

namespace kavro {

int whisperThreadCount(int processorCount) {
    return std::clamp(processorCount - 2, 1, 8);
}

#if KAVRO_WITH_WHISPER

namespace {

// One whisper.cpp context; every use of it runs on the recogniser worker's
// one thread, so runs never overlap.
class WhisperContext final : public SpeechRecognizer {
public:
    explicit WhisperContext(whisper_context* context)
        : m_context(context) {}
    ~WhisperContext() override { whisper_free(m_context); }
    WhisperContext(const WhisperContext&) = delete;
    WhisperContext& operator=(const WhisperContext&) = delete;

    [[nodiscard]] QString name() const override { return QStringLiteral("whisper.cpp"); }

    std::vector<RecognizedSegment> recognize(const std::vector<qint16>& samples,
                                             std::stop_token stop) override {
        std::vector<float> floats;
        floats.reserve(samples.size());
        for (const qint16 sample : samples)
            floats.push_back(std::clamp(static_cast<float>(sample) / 32767.0F, -1.0F, 1.0F));
        fullTranscribe(floats, stop);
        return transcriptionSegments();
    }

private:
    // whisper.cpp asks before it encodes each 30-second window: a stop
    // requested meanwhile ends the run there.
    static bool goOn(whisper_context* /*context*/, whisper_state* /*state*/, void* stop) {
        return !static_cast<const std::stop_token*>(stop)->stop_requested();
    }

    void fullTranscribe(const std::vector<float>& samples, const std::stop_token& stop) {
        if (samples.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
            throw WhisperError(WhisperErrorCase::couldNotRunModel, QStringLiteral("too many samples"));
        whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
        params.print_realtime = true;
        params.print_timestamps = true;
        params.print_special = false;
        params.print_progress = false;
        params.translate = false;
        params.language = "en";
        params.n_threads = whisperThreadCount(QThread::idealThreadCount());
        params.offset_ms = 0;
        params.no_context = true;
        params.single_segment = false;
        params.encoder_begin_callback = &WhisperContext::goOn;
        params.encoder_begin_callback_user_data = const_cast<std::stop_token*>(&stop);
        whisper_reset_timings(m_context);
        const int status = whisper_full(m_context, params, samples.data(), static_cast<int>(samples.size()));
        if (stop.stop_requested())
            throw SpeechRecognizerError(SpeechRecognizerErrorCase::stopped);
        if (status != 0)
            throw WhisperError(WhisperErrorCase::couldNotRunModel);
    }

    [[nodiscard]] std::vector<RecognizedSegment> transcriptionSegments() const {
        std::vector<RecognizedSegment> segments;
        const int count = whisper_full_n_segments(m_context);
        for (int i = 0; i < count; ++i) {
            segments.push_back({whisper_full_get_segment_t0(m_context, i),
                                whisper_full_get_segment_t1(m_context, i),
                                QString::fromUtf8(whisper_full_get_segment_text(m_context, i))});
        }
        return segments;
    }

    whisper_context* m_context;
};

} // namespace

bool whisperBuilt() {
    return true;
}

std::unique_ptr<SpeechRecognizer> makeWhisperRecognizer(const QString& modelPath) {
    whisper_context* context =
        whisper_init_from_file_with_params(modelPath.toUtf8().constData(), whisper_context_default_params());
    if (context == nullptr)
        throw WhisperError(WhisperErrorCase::couldNotInitializeContext, modelPath);
    return std::make_unique<WhisperContext>(context);
}

#else

bool whisperBuilt() {
    return false;
}

std::unique_ptr<SpeechRecognizer> makeWhisperRecognizer(const QString& /*modelPath*/) {
    throw SpeechRecognizerError(SpeechRecognizerErrorCase::unavailable,
                                QStringLiteral("this build has no whisper.cpp"));
}

#endif

} // namespace kavro
