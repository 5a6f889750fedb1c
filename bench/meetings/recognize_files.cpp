// The speech recogniser alone: what bench/meetings/app_meeting_times.sh
// holds the application's meeting to (the application's recognition CPU time
// against this program's, from exec, on the same two recordings).
//
//   kavro_recognize_files <application-support folder> [--times N] [--passes live|whole|SECONDS]
//   <file.wav>...
//
// Loads the recogniser a meeting begun now would get with that folder
// (whisper.cpp when it holds "whisper.bin", PocketSphinx otherwise), as the
// application loads it, and hears each file in recognitions cut as
// --passes says, N times over (1; a known-bad sample hears them twice):
// - live (the default): as the application hears a meeting recorded in that
//   file, a pass every 30 seconds of its audio and a last pass at its end,
//   each cut by the application's own rule (PassWindows), so this program
//   does the recogniser's work the application does and nothing else;
// - whole: the file in one recognition;
// - SECONDS: one recognition every SECONDS seconds of audio, whatever it
//   holds (31: a known-bad sample, each holding two of whisper.cpp's windows).
// Prints the recogniser's name, the seconds of audio, the recognitions and
// the segments heard. The files are canonical 16 kHz mono 16-bit WAVE files
// (sox's, the recording engine's).

#include "meetings/pass_windows.h"
#include "meetings/speech_recognizer.h"
#include "meetings_test_support.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <span>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t kSampleRate = 16000;
// The live transcriber's tick.
constexpr std::size_t kTickSamples = 30 * kSampleRate;

// First sample and length of each recognition.
using Spans = std::vector<std::pair<std::size_t, std::size_t>>;

Spans livePasses(const std::vector<qint16>& samples) {
    Spans spans;
    std::size_t position = 0;
    const auto pass = [&](std::size_t upTo, bool final) {
        kavro::PassWindows windows(upTo - position, final);
        while (const std::size_t read = windows.nextRead()) {
            const kavro::PassWindows::Cut cut = windows.cut(std::span(samples).subspan(position, read));
            spans.emplace_back(position, cut.samples);
            windows.heard(cut);
            position += cut.samples;
        }
    };
    for (std::size_t tick = kTickSamples; tick < samples.size(); tick += kTickSamples)
        pass(tick, false);
    pass(samples.size(), true);
    return spans;
}

Spans fixedPasses(std::size_t total, std::size_t length) {
    Spans spans;
    for (std::size_t first = 0; first < total; first += length)
        spans.emplace_back(first, std::min(length, total - first));
    return spans;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    const auto option = [&arguments](const char* name, const QString& fallback) {
        const qsizetype at = arguments.indexOf(QLatin1String(name));
        if (at < 0 || at + 1 >= arguments.size())
            return fallback;
        const QString value = arguments.at(at + 1);
        arguments.remove(at, 2);
        return value;
    };
    const int times = option("--times", QStringLiteral("1")).toInt();
    const QString passes = option("--passes", QStringLiteral("live"));
    const int passSeconds = passes.toInt();
    if (arguments.size() < 2 || times < 1 ||
        (passes != QLatin1String("live") && passes != QLatin1String("whole") && passSeconds < 1)) {
        std::fprintf(stderr, "usage: kavro_recognize_files <application-support folder> [--times N] "
                             "[--passes live|whole|SECONDS] <file.wav>...\n");
        return 2;
    }
    try {
        const kavro::RecognizerChoice choice = kavro::chooseSpeechRecognizer(arguments.takeFirst());
        const auto recognizer = kavro::makeSpeechRecognizer(choice);
        double seconds = 0;
        std::size_t recognitions = 0;
        std::size_t segments = 0;
        for (int time = 0; time < times; ++time) {
            for (const QString& path : arguments) {
                const auto wave = kavro::test::meetings::readWave(path);
                if (wave.dataId != "data" || wave.sampleRate != kSampleRate || wave.channels != 1) {
                    std::fprintf(stderr, "%s is no canonical 16 kHz mono WAVE file\n", qPrintable(path));
                    return 1;
                }
                seconds += static_cast<double>(wave.samples.size()) / kSampleRate;
                const Spans spans = passes == QLatin1String("live") ? livePasses(wave.samples)
                                    : passes == QLatin1String("whole")
                                        ? fixedPasses(wave.samples.size(), wave.samples.size())
                                        : fixedPasses(wave.samples.size(), passSeconds * kSampleRate);
                for (const auto& [first, length] : spans) {
                    const auto begin = wave.samples.begin() + static_cast<std::ptrdiff_t>(first);
                    const std::vector<qint16> heard(begin, begin + static_cast<std::ptrdiff_t>(length));
                    if (heard.empty())
                        continue;
                    segments += recognizer->recognize(heard, {}, {}).size();
                    ++recognitions;
                }
            }
        }
        std::printf("%s: %.1f s of audio, %zu recognitions, %zu segments\n", qPrintable(recognizer->name()),
                    seconds, recognitions, segments);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
