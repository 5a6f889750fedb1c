#include "meetings/pocket_sphinx_recognizer.h"

#include "meetings/meetings_errors.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <mutex>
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

// PocketSphinx logs every step of its model loading to stderr; our log has
// what matters.
void silenceLibraryLog() {
    static std::once_flag once;
    std::call_once(once, [] { err_set_logfp(nullptr); });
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
        if (meanFrontEnd != nullptr)
            fe_free(meanFrontEnd);
        if (decoder != nullptr)
            ps_free(decoder);
        if (config != nullptr)
            cmd_ln_free_r(config);
    }

    // Decoded block by block, an utterance would be normalised by the mean
    // the decoder learnt from earlier ones (the other party, say); it starts
    // from its own mean instead, as it does when decoded in one piece.
    void normaliseFor(const qint16* samples, size_t count) const {
        mfcc_t** cepstra = nullptr;
        int32 frames = 0;
        if (fe_start_utt(meanFrontEnd) < 0 ||
            fe_process_utt(meanFrontEnd, samples, count, &cepstra, &frames) < 0) {
            if (cepstra != nullptr)
                fe_free_2d(cepstra);
            return;
        }
        const int width = fe_get_output_size(meanFrontEnd);
        std::vector<mfcc_t> residue(static_cast<size_t>(width));
        int32 residual = 0;
        fe_end_utt(meanFrontEnd, residue.data(), &residual);
        if (frames > 0) {
            std::vector<double> sum(static_cast<size_t>(width), 0.0);
            for (int32 frame = 0; frame < frames; ++frame)
                for (int i = 0; i < width; ++i)
                    sum[static_cast<size_t>(i)] += MFCC2FLOAT(cepstra[frame][i]);
            std::vector<mfcc_t> mean(static_cast<size_t>(width));
            for (int i = 0; i < width; ++i)
                mean[static_cast<size_t>(i)] = FLOAT2MFCC(sum[static_cast<size_t>(i)] / frames);
            cmn_live_set(ps_get_feat(decoder)->cmn_struct, mean.data());
        }
        fe_free_2d(cepstra);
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
    silenceLibraryLog();
    const QByteArray hmm = acousticModel(modelDirectory).toUtf8();
    const QByteArray lm = languageModel(modelDirectory).toUtf8();
    const QByteArray dict = dictionary(modelDirectory).toUtf8();
    m_decoder->config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(),
                                    "-dict", dict.constData(), "-samprate", "16000", "-frate", "100",
                                    // Frames must stay hundredths of a second of the input: dropping
                                    // silent frames would shift every later word.
                                    "-remove_silence", "no", nullptr);
    if (m_decoder->config == nullptr)
        throw SpeechRecognizerError(SpeechRecognizerErrorCase::recognitionFailed,
                                    QStringLiteral("PocketSphinx refused its configuration"));
    m_decoder->decoder = ps_init(m_decoder->config);
    if (m_decoder->decoder == nullptr)
        throw SpeechRecognizerError(SpeechRecognizerErrorCase::recognitionFailed,
                                    QStringLiteral("PocketSphinx could not load the model in ") +
                                        modelDirectory);
    // The decoder has read the model's front-end settings into the configuration.
    m_decoder->meanFrontEnd = fe_init_auto_r(m_decoder->config);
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
                                                                 std::stop_token stop) {
    std::vector<RecognizedSegment> segments;
    for (const Span& span : voicedSpans(samples)) {
        const auto first = static_cast<size_t>(span.startFrame) * 160;
        const auto last = std::min(static_cast<size_t>(span.endFrame) * 160, samples.size());
        decode(samples.data() + first, last - first, span.startFrame, stop, segments);
    }
    return segments;
}

void PocketSphinxRecognizer::decode(const qint16* samples, size_t count, qint64 firstFrame,
                                    const std::stop_token& stop, std::vector<RecognizedSegment>& segments) {
    if (stop.stop_requested())
        throw SpeechRecognizerError(SpeechRecognizerErrorCase::stopped);
    ps_decoder_t* decoder = m_decoder->decoder;
    m_decoder->normaliseFor(samples, count);
    if (ps_start_utt(decoder) < 0)
        throw SpeechRecognizerError(SpeechRecognizerErrorCase::recognitionFailed,
                                    QStringLiteral("PocketSphinx could not start an utterance"));
    int processed = 0;
    bool stopped = false;
    for (size_t at = 0; at < count && processed >= 0; at += kBlockSamples) {
        if (stop.stop_requested()) {
            stopped = true;
            break;
        }
        processed = ps_process_raw(decoder, samples + at, std::min(kBlockSamples, count - at), FALSE, FALSE);
    }
    // Ended either way, so that the decoder takes the next utterance.
    const int ended = ps_end_utt(decoder);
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
    for (ps_seg_t* segment = ps_seg_iter(decoder); segment != nullptr; segment = ps_seg_next(segment)) {
        int startFrame = 0;
        int endFrame = 0;
        ps_seg_frames(segment, &startFrame, &endFrame);
        if (!utteranceStart)
            utteranceStart = startFrame;
        startFrame -= *utteranceStart;
        endFrame -= *utteranceStart;
        const char* word = ps_seg_word(segment);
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
