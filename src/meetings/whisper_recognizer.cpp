#include "meetings/whisper_recognizer.h"

#include "foundation/log.h"
#include "meetings/meetings_errors.h"
#include "meetings/meetings_texts.h"
#include "meetings/speech_pauses.h"
#include "meetings/whisper_model_file.h"

#include <QFile>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <string_view>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#if KAVRO_WITH_WHISPER
#include <whisper.h>
#endif

namespace kavro {

int whisperThreadCount(int processorCount) {
    return std::clamp(processorCount - 2, 1, 8);
}

int whisperThreadsNow(int processorCount, int busyElsewhere) {
    const int free = processorCount - std::max(busyElsewhere, 0);
    return std::clamp(std::min(whisperThreadCount(processorCount), free), 1, 8);
}

std::vector<float> whisperSamples(const std::vector<qint16>& samples) {
    std::vector<float> floats;
    floats.reserve(samples.size());
    for (const qint16 sample : samples)
        floats.push_back(std::clamp(static_cast<float>(sample) / 32767.0F, -1.0F, 1.0F));
    return floats;
}

#if KAVRO_WITH_WHISPER && defined(KAVRO_WHISPER_X86_FEATURES) && (defined(__x86_64__) || defined(__i386__))
namespace {

// Read from CPUID rather than __builtin_cpu_supports, whose feature names
// differ between compilers (clang 14 knows no "f16c"). AVX also needs the
// system to save the YMM registers, which XGETBV tells.
bool processorRunsBuiltInWhisper() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0)
        return false;
    const bool sse42 = (ecx & (1U << 20)) != 0;
    const bool fma = (ecx & (1U << 12)) != 0;
    const bool osxsave = (ecx & (1U << 27)) != 0;
    const bool avx = (ecx & (1U << 28)) != 0;
    const bool f16c = (ecx & (1U << 29)) != 0;
    if (!(sse42 && fma && osxsave && avx && f16c))
        return false;
    unsigned xcr0Low = 0, xcr0High = 0;
    __asm__("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
    if ((xcr0Low & 0x6U) != 0x6U)
        return false;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0)
        return false;
    const bool avx2 = (ebx & (1U << 5)) != 0;
    const bool bmi2 = (ebx & (1U << 8)) != 0;
    return avx2 && bmi2;
}

} // namespace
#endif

bool whisperBuilt() {
#if KAVRO_WITH_WHISPER
    return true;
#else
    return false;
#endif
}

QString whisperUnavailableReason() {
#if !KAVRO_WITH_WHISPER
    return QString::fromLatin1(MeetingsTexts::kNoWhisperInBuild);
#elif defined(KAVRO_WHISPER_X86_FEATURES) && (defined(__x86_64__) || defined(__i386__))
    // The instructions third_party/CMakeLists.txt compiles ggml's CPU back-end for.
    static_assert(std::string_view(KAVRO_WHISPER_X86_FEATURES) == "sse4.2,avx,avx2,fma,f16c,bmi2",
                  "the features checked here are those the built-in whisper.cpp is compiled for");
    return processorRunsBuiltInWhisper() ? QString()
                                         : QString::fromLatin1(MeetingsTexts::kProcessorLacksWhisperFeatures);
#else
    return {};
#endif
}

#if KAVRO_WITH_WHISPER

namespace {

// Runnable threads of the whole system other than the caller, from the
// kernel's count of those runnable now.
int busyElsewhere() {
    QFile stat(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : stat.readAll().split('\n')) {
        if (line.startsWith("procs_running "))
            return std::max(line.mid(14).trimmed().toInt() - 1, 0);
    }
    return 0;
}

// whisper.cpp's and ggml's messages go to our log as details, not to stderr.
void routeLibraryLog() {
    static std::once_flag routed;
    std::call_once(routed, [] {
        whisper_log_set(
            [](ggml_log_level level, const char* text, void* /*data*/) {
                const QString line = QString::fromUtf8(text).trimmed();
                if (line.isEmpty() || line == QLatin1String("."))
                    return;
                KLOG(level == GGML_LOG_LEVEL_ERROR ? LogLevel::kRecoverable : LogLevel::kDetail,
                     MeetingsTexts::kWhisperSays, line);
            },
            nullptr);
    });
}

// The tokens a scripted window decodes to, then the end of the text.
std::vector<whisper_token> scriptedTokens(whisper_context* context, const ScriptedDecoding& script) {
    std::vector<whisper_token> sequence;
    const whisper_token firstTimestamp = whisper_token_beg(context);
    // A timestamp token stands for 20 ms: two hundredths of a second.
    const auto timestamp = [&](int centiseconds) { return firstTimestamp + centiseconds / 2; };
    sequence.push_back(timestamp(0));
    for (qsizetype i = 0; i < script.segments.size(); ++i) {
        const QByteArray text = script.segments[i].toUtf8();
        std::vector<whisper_token> words(static_cast<size_t>(text.size()) + 8);
        const int count =
            whisper_tokenize(context, text.constData(), words.data(), static_cast<int>(words.size()));
        if (count < 0)
            throw WhisperError(WhisperErrorCase::couldNotInitializeContext,
                               QStringLiteral("the scripted text does not tokenise"));
        if (i > 0)
            sequence.push_back(timestamp(static_cast<int>(i) *
                                         script.segmentLength)); // a segment starts where the last ended
        sequence.insert(sequence.end(), words.begin(), words.begin() + count);
        sequence.push_back(timestamp(static_cast<int>(i + 1) * script.segmentLength));
    }
    sequence.push_back(whisper_token_eot(context));
    return sequence;
}

// What a scripted run decodes to, and whom it tells as it begins.
struct Script {
    std::vector<whisper_token> tokens;
    std::function<void()> whileDecoding;
};

// Whether a run goes on to its next window (encoder_begin_callback's data).
struct RunStops {
    std::stop_token handOn;
    std::stop_token abandon;
    bool begun = false; // a window has been encoded
    bool ended = false; // the callback ended the run
};

// One whisper.cpp context; every use of it runs on the recogniser worker's
// one thread, so runs never overlap.
class WhisperContext final : public SpeechRecognizer {
public:
    WhisperContext(whisper_context* context, std::optional<ScriptedDecoding> script)
        : m_context(context) {
        if (script) {
            try {
                m_script.tokens = scriptedTokens(context, *script);
                m_script.whileDecoding = std::move(script->whileDecoding);
            } catch (...) {
                whisper_free(context);
                throw;
            }
        }
    }
    ~WhisperContext() override { whisper_free(m_context); }
    WhisperContext(const WhisperContext&) = delete;
    WhisperContext& operator=(const WhisperContext&) = delete;

    [[nodiscard]] QString name() const override { return QStringLiteral("whisper.cpp"); }

    std::vector<RecognizedSegment> recognize(const std::vector<qint16>& samples, std::stop_token handOn,
                                             std::stop_token abandon) override {
        // The encoder costs as much for a silent window as for a spoken one.
        if (!SpeechPauses::holdsSpeech(samples))
            return {};
        fullTranscribe(whisperSamples(samples), RunStops{std::move(handOn), std::move(abandon)});
        return transcriptionSegments();
    }

private:
    // whisper.cpp asks before it encodes each 30-second window. Handing on
    // ends the run only before its first: what a window costs is all spent
    // by the time its segments are known, and those segments are only whole
    // once the run ends (the next window starts where the last segment of
    // this one says), so a run begun is heard to its end.
    static bool goOn(whisper_context* /*context*/, whisper_state* /*state*/, void* data) {
        auto& stops = *static_cast<RunStops*>(data);
        stops.ended = stops.abandon.stop_requested() || (!stops.begun && stops.handOn.stop_requested());
        stops.begun = true;
        return !stops.ended;
    }

    // The scripted decoding's token for the step after `count` tokens: the only one left possible.
    static void forceToken(whisper_context* context, whisper_state* /*state*/,
                           const whisper_token_data* /*tokens*/, int count, float* logits, void* data) {
        const auto& script = *static_cast<const Script*>(data);
        if (count == 0 && script.whileDecoding)
            script.whileDecoding();
        const whisper_token chosen = count < static_cast<int>(script.tokens.size())
                                         ? script.tokens[static_cast<size_t>(count)]
                                         : script.tokens.back();
        std::fill(logits, logits + whisper_n_vocab(context), -INFINITY);
        logits[chosen] = 0.0F;
    }

    void fullTranscribe(const std::vector<float>& samples, RunStops stops) {
        if (samples.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
            throw WhisperError(WhisperErrorCase::couldNotRunModel, QStringLiteral("too many samples"));
        whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
        // The words of a meeting stay out of the process's output (a desktop
        // session keeps it in its journal): segments are read below.
        params.print_realtime = false;
        params.print_timestamps = true;
        params.print_special = false;
        params.print_progress = false;
        params.translate = false;
        params.language = "en";
        params.n_threads = whisperThreadsNow(QThread::idealThreadCount(), busyElsewhere());
        params.offset_ms = 0;
        params.no_context = true;
        params.single_segment = false;
        params.encoder_begin_callback = &WhisperContext::goOn;
        params.encoder_begin_callback_user_data = &stops;
        if (!m_script.tokens.empty()) {
            params.logits_filter_callback = &WhisperContext::forceToken;
            params.logits_filter_callback_user_data = &m_script;
        }
        whisper_reset_timings(m_context);
        const int status = whisper_full(m_context, params, samples.data(), static_cast<int>(samples.size()));
        // A stop asked for after the last window began changes nothing: the run is whole.
        if (stops.ended)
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
    Script m_script;
};

} // namespace

std::unique_ptr<SpeechRecognizer> makeWhisperRecognizer(const QString& modelPath,
                                                        std::optional<ScriptedDecoding> script) {
    if (const QString unavailable = whisperUnavailableReason(); !unavailable.isEmpty())
        throw SpeechRecognizerError(SpeechRecognizerErrorCase::unavailable, unavailable);
    routeLibraryLog();
    WhisperModelFile::check(modelPath);
    whisper_context* context = nullptr;
    try {
        context = whisper_init_from_file_with_params(QFile::encodeName(modelPath).constData(),
                                                     whisper_context_default_params());
    } catch (const std::exception& error) {
        // A damaged file can make the loader ask for absurd amounts of memory.
        throw WhisperError(WhisperErrorCase::couldNotInitializeContext,
                           modelPath + QStringLiteral(": ") + QString::fromUtf8(error.what()));
    }
    if (context == nullptr)
        throw WhisperError(WhisperErrorCase::couldNotInitializeContext, modelPath);
    return std::make_unique<WhisperContext>(context, std::move(script));
}

#else

std::unique_ptr<SpeechRecognizer> makeWhisperRecognizer(const QString& /*modelPath*/,
                                                        std::optional<ScriptedDecoding> /*script*/) {
    throw SpeechRecognizerError(SpeechRecognizerErrorCase::unavailable, whisperUnavailableReason());
}

#endif

} // namespace kavro
