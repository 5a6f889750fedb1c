#include "meetings/pocket_sphinx_recognizer.h"

#include "foundation/blas_library.h"
#include "foundation/shared_library.h"
#include "meetings/meetings_errors.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <optional>
#include <vector>

#include <pocketsphinx.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/err.h>
#include <sphinxbase/fe.h>
#include <sphinxbase/feat.h>

namespace kavro {

namespace {

QString acousticModel(const QString& directory) {
    return QDir(directory).filePath(QStringLiteral("en-us"));
}
QString languageModel(const QString& directory) {
    return QDir(directory).filePath(QStringLiteral("en-us.lm.bin"));
}
QString dictionary(const QString& directory) {
    return QDir(directory).filePath(QStringLiteral("cmudict-en-us.dict"));
}

// PocketSphinx's functions, from its library loaded by the first recogniser
// (with the BLAS it brings settled first; see BlasLibrary) rather than by
// every start of the program. Kept for the rest of the process.
struct SphinxLibrary {
    decltype(&::ps_args) ps_args = nullptr;
    decltype(&::ps_init) ps_init = nullptr;
    decltype(&::ps_free) ps_free = nullptr;
    decltype(&::ps_get_feat) ps_get_feat = nullptr;
    decltype(&::ps_start_utt) ps_start_utt = nullptr;
    decltype(&::ps_process_raw) ps_process_raw = nullptr;
    decltype(&::ps_end_utt) ps_end_utt = nullptr;
    decltype(&::ps_seg_iter) ps_seg_iter = nullptr;
    decltype(&::ps_seg_next) ps_seg_next = nullptr;
    decltype(&::ps_seg_frames) ps_seg_frames = nullptr;
    decltype(&::ps_seg_word) ps_seg_word = nullptr;
    decltype(&::cmd_ln_init) cmd_ln_init = nullptr;
    decltype(&::cmd_ln_free_r) cmd_ln_free_r = nullptr;
    decltype(&::cmn_live_set) cmn_live_set = nullptr;
    decltype(&::fe_init_auto_r) fe_init_auto_r = nullptr;
    decltype(&::fe_free) fe_free = nullptr;
    decltype(&::fe_start_utt) fe_start_utt = nullptr;
    decltype(&::fe_process_utt) fe_process_utt = nullptr;
    decltype(&::fe_end_utt) fe_end_utt = nullptr;
    decltype(&::fe_get_output_size) fe_get_output_size = nullptr;
    decltype(&::fe_free_2d) fe_free_2d = nullptr;

    SphinxLibrary() {
        (void)BlasLibrary::instance();
        const SharedLibrary library(kSoname);
        library.resolve(ps_args, "ps_args");
        library.resolve(ps_init, "ps_init");
        library.resolve(ps_free, "ps_free");
        library.resolve(ps_get_feat, "ps_get_feat");
        library.resolve(ps_start_utt, "ps_start_utt");
        library.resolve(ps_process_raw, "ps_process_raw");
        library.resolve(ps_end_utt, "ps_end_utt");
        library.resolve(ps_seg_iter, "ps_seg_iter");
        library.resolve(ps_seg_next, "ps_seg_next");
        library.resolve(ps_seg_frames, "ps_seg_frames");
        library.resolve(ps_seg_word, "ps_seg_word");
        library.resolve(cmd_ln_init, "cmd_ln_init");
        library.resolve(cmd_ln_free_r, "cmd_ln_free_r");
        library.resolve(cmn_live_set, "cmn_live_set");
        library.resolve(fe_init_auto_r, "fe_init_auto_r");
        library.resolve(fe_free, "fe_free");
        library.resolve(fe_start_utt, "fe_start_utt");
        library.resolve(fe_process_utt, "fe_process_utt");
        library.resolve(fe_end_utt, "fe_end_utt");
        library.resolve(fe_get_output_size, "fe_get_output_size");
        library.resolve(fe_free_2d, "fe_free_2d");
        // It logs every step of its model loading to stderr; our log has what matters.
        decltype(&::err_set_logfp) setLogFile = nullptr;
        library.resolve(setLogFile, "err_set_logfp");
        setLogFile(nullptr);
    }

    static constexpr char kSoname[] = "libpocketsphinx.so.3";
};

// Throws SpeechRecognizerError (unavailable) while the library is missing;
// the next recogniser tries again.
const SphinxLibrary& sphinx() {
    try {
        static const SphinxLibrary library;
        return library;
    } catch (const SharedLibraryError& error) {
        throw SpeechRecognizerError(SpeechRecognizerErrorCase::unavailable,
                                    QStringLiteral("PocketSphinx is not installed: ") + error.message());
    }
}

// "<s>", "</s>", "<sil>", "[NOISE]", "[SPEECH]": silence and noise, not words.
bool isFiller(const char* word) {
    return word[0] == '<' || word[0] == '[';
}

// "and(2)" is the dictionary's second pronunciation of "and".
QString spelling(const char* word) {
    QString text = QString::fromUtf8(word);
    if (const qsizetype variant = text.indexOf(QLatin1Char('(')); variant > 0)
        text.truncate(variant);
    return text;
}

} // namespace

struct PocketSphinxRecognizer::Decoder {
    cmd_ln_t* config = nullptr;
    ps_decoder_t* decoder = nullptr;
    // A front end of the decoder's own settings, for the cepstral mean of a
    // span before it is decoded.
    fe_t* meanFrontEnd = nullptr;

    ~Decoder() {
        // Anything made means the library is loaded.
        if (config == nullptr)
            return;
        const SphinxLibrary& ps = sphinx();
        if (meanFrontEnd != nullptr)
            ps.fe_free(meanFrontEnd);
        if (decoder != nullptr)
            ps.ps_free(decoder);
        if (config != nullptr)
            ps.cmd_ln_free_r(config);
    }

    // Decoded block by block, an utterance would be normalised by the mean
    // the decoder learnt from earlier ones (the other party, say); it starts
    // from its own mean instead, as it does when decoded in one piece.
    void normaliseFor(const qint16* samples, size_t count) const {
        const SphinxLibrary& ps = sphinx();
        mfcc_t** cepstra = nullptr;
        int32 frames = 0;
        if (ps.fe_start_utt(meanFrontEnd) < 0 ||
            ps.fe_process_utt(meanFrontEnd, samples, count, &cepstra, &frames) < 0) {
            if (cepstra != nullptr)
                ps.fe_free_2d(cepstra);
            return;
        }
        const int width = ps.fe_get_output_size(meanFrontEnd);
        std::vector<mfcc_t> residue(static_cast<size_t>(width));
        int32 residual = 0;
        ps.fe_end_utt(meanFrontEnd, residue.data(), &residual);
        if (frames > 0) {
            std::vector<double> sum(static_cast<size_t>(width), 0.0);
            for (int32 frame = 0; frame < frames; ++frame)
                for (int i = 0; i < width; ++i)
                    sum[static_cast<size_t>(i)] += MFCC2FLOAT(cepstra[frame][i]);
            std::vector<mfcc_t> mean(static_cast<size_t>(width));
            for (int i = 0; i < width; ++i)
                mean[static_cast<size_t>(i)] = FLOAT2MFCC(sum[static_cast<size_t>(i)] / frames);
            ps.cmn_live_set(ps.ps_get_feat(decoder)->cmn_struct, mean.data());
        }
        ps.fe_free_2d(cepstra);
    }
};

bool PocketSphinxRecognizer::modelInstalled(const QString& modelDirectory) {
    return QFileInfo(acousticModel(modelDirectory)).isDir() &&
           QFileInfo::exists(languageModel(modelDirectory)) && QFileInfo::exists(dictionary(modelDirectory));
}

PocketSphinxRecognizer::PocketSphinxRecognizer(const QString& modelDirectory)
    : m_decoder(std::make_unique<Decoder>()) {
    if (!modelInstalled(modelDirectory))
        throw SpeechRecognizerError(SpeechRecognizerErrorCase::unavailable,
                                    QStringLiteral("no PocketSphinx model in ") + modelDirectory);
    const SphinxLibrary& ps = sphinx();
    const QByteArray hmm = acousticModel(modelDirectory).toUtf8();
    const QByteArray lm = languageModel(modelDirectory).toUtf8();
    const QByteArray dict = dictionary(modelDirectory).toUtf8();
    m_decoder->config =
        ps.cmd_ln_init(nullptr, ps.ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(), "-dict",
                       dict.constData(), "-samprate", "16000", "-frate", "100",
                       // Frames must stay hundredths of a second of the input: dropping
                       // silent frames would shift every later word.
                       "-remove_silence", "no",
                       // The library keeps up to 30,000 word models alive per frame
                       // and every word ending at each frame; 5,000 and the best five
                       // heard the tests' speech as well (100 word errors in 716 either
                       // way, one phrase heard differently) at four fifths of the time.
                       // Narrower searches (fewer models, acoustic scores every other
                       // frame) cost words, so they are not used.
                       "-maxhmmpf", "5000", "-maxwpf", "5", nullptr);
    if (m_decoder->config == nullptr)
        throw SpeechRecognizerError(SpeechRecognizerErrorCase::recognitionFailed,
                                    QStringLiteral("PocketSphinx refused its configuration"));
    m_decoder->decoder = ps.ps_init(m_decoder->config);
    if (m_decoder->decoder == nullptr)
        throw SpeechRecognizerError(SpeechRecognizerErrorCase::recognitionFailed,
                                    QStringLiteral("PocketSphinx could not load the model in ") +
                                        modelDirectory);
    // The decoder has read the model's front-end settings into the configuration.
    m_decoder->meanFrontEnd = ps.fe_init_auto_r(m_decoder->config);
    if (m_decoder->meanFrontEnd == nullptr)
        throw SpeechRecognizerError(SpeechRecognizerErrorCase::recognitionFailed,
                                    QStringLiteral("PocketSphinx refused its front end"));
}

PocketSphinxRecognizer::~PocketSphinxRecognizer() = default;

std::vector<PocketSphinxRecognizer::Span>
PocketSphinxRecognizer::voicedSpans(const std::vector<qint16>& samples) {
    constexpr size_t kFrameSamples = 160; // one frame: 10 ms
    const size_t frames = samples.size() / kFrameSamples + (samples.size() % kFrameSamples != 0 ? 1 : 0);
    std::vector<Span> spans;
    qint64 spanStart = -1;
    qint64 lastVoiced = -1;
    for (size_t frame = 0; frame < frames; ++frame) {
        const size_t first = frame * kFrameSamples;
        const size_t last = std::min(first + kFrameSamples, samples.size());
        double energy = 0;
        for (size_t i = first; i < last; ++i)
            energy += static_cast<double>(samples[i]) * samples[i];
        const bool voiced = energy / static_cast<double>(last - first) >= kVoiceLevel * kVoiceLevel;
        if (!voiced)
            continue;
        const auto index = static_cast<qint64>(frame);
        if (spanStart >= 0 && index - lastVoiced > kPauseFrames) {
            spans.push_back({spanStart, lastVoiced + 1});
            spanStart = -1;
        }
        if (spanStart < 0)
            spanStart = index;
        lastVoiced = index;
    }
    if (spanStart >= 0)
        spans.push_back({spanStart, lastVoiced + 1});
    // A little silence on either side lets the decoder settle before the first word.
    for (Span& span : spans) {
        span.startFrame = std::max<qint64>(0, span.startFrame - kMarginFrames);
        span.endFrame = std::min(static_cast<qint64>(frames), span.endFrame + kMarginFrames);
    }
    return spans;
}

std::vector<RecognizedSegment> PocketSphinxRecognizer::recognize(const std::vector<qint16>& samples,
                                                                 std::stop_token handOn,
                                                                 std::stop_token abandon) {
    std::vector<RecognizedSegment> segments;
    for (const Span& span : voicedSpans(samples)) {
        const auto first = static_cast<size_t>(span.startFrame) * 160;
        const auto last = std::min(static_cast<size_t>(span.endFrame) * 160, samples.size());
        try {
            // A span is one utterance: handed on between two, none is decoded twice.
            if (handOn.stop_requested())
                throw SpeechRecognizerError(SpeechRecognizerErrorCase::stopped);
            decode(samples.data() + first, last - first, span.startFrame, abandon, segments);
        } catch (const SpeechRecognizerError& error) {
            // Every span before this one is heard whole, and what lies
            // between them is silence: only this span and the rest are left.
            if (error.errorCase() == SpeechRecognizerErrorCase::stopped)
                throw RecognitionStopped(std::move(segments), first);
            throw;
        }
    }
    return segments;
}

void PocketSphinxRecognizer::decode(const qint16* samples, size_t count, qint64 firstFrame,
                                    const std::stop_token& stop, std::vector<RecognizedSegment>& segments) {
    if (stop.stop_requested())
        throw SpeechRecognizerError(SpeechRecognizerErrorCase::stopped);
    const SphinxLibrary& ps = sphinx();
    ps_decoder_t* decoder = m_decoder->decoder;
    m_decoder->normaliseFor(samples, count);
    if (ps.ps_start_utt(decoder) < 0)
        throw SpeechRecognizerError(SpeechRecognizerErrorCase::recognitionFailed,
                                    QStringLiteral("PocketSphinx could not start an utterance"));
    int processed = 0;
    bool stopped = false;
    for (size_t at = 0; at < count && processed >= 0; at += kBlockSamples) {
        if (stop.stop_requested()) {
            stopped = true;
            break;
        }
        processed =
            ps.ps_process_raw(decoder, samples + at, std::min(kBlockSamples, count - at), FALSE, FALSE);
    }
    // Ended either way, so that the decoder takes the next utterance.
    const int ended = ps.ps_end_utt(decoder);
    if (stopped)
        throw SpeechRecognizerError(SpeechRecognizerErrorCase::stopped);
    if (processed < 0 || ended < 0)
        throw SpeechRecognizerError(SpeechRecognizerErrorCase::recognitionFailed,
                                    QStringLiteral("PocketSphinx could not decode the audio"));

    RecognizedSegment current;
    bool open = false;
    int pauseStart = -1;
    // Fed in blocks, the decoder numbers frames on from its earlier
    // utterances; the first segment (the utterance's start) is frame 0.
    std::optional<int> utteranceStart;
    for (ps_seg_t* segment = ps.ps_seg_iter(decoder); segment != nullptr; segment = ps.ps_seg_next(segment)) {
        int startFrame = 0;
        int endFrame = 0;
        ps.ps_seg_frames(segment, &startFrame, &endFrame);
        if (!utteranceStart)
            utteranceStart = startFrame;
        startFrame -= *utteranceStart;
        endFrame -= *utteranceStart;
        const char* word = ps.ps_seg_word(segment);
        if (isFiller(word)) {
            if (pauseStart < 0)
                pauseStart = startFrame;
            if (open && endFrame + 1 - pauseStart >= kPauseFrames) {
                segments.push_back(current);
                open = false;
            }
            continue;
        }
        pauseStart = -1;
        if (!open) {
            current = RecognizedSegment{firstFrame + startFrame, firstFrame + endFrame + 1, spelling(word)};
            open = true;
        } else {
            current.endTime = firstFrame + endFrame + 1;
            current.text += QLatin1Char(' ') + spelling(word);
        }
    }
    if (open)
        segments.push_back(current);
}

} // namespace kavro
