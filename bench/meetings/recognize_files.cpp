// The speech recogniser alone, over whole recordings: what
// bench/meetings/app_meeting_times.sh holds the application's meeting to
// (the application's CPU time per second of meeting audio against this
// program's, from exec, on the same two recordings).
//
//   kavro_recognize_files <application-support folder> [--times N] <file.wav>...
//
// Loads the recogniser a meeting begun now would get with that folder
// (whisper.cpp when it holds "whisper.bin", PocketSphinx otherwise), as the
// application loads it, and hears each file whole in one recognition, N
// times over (1; a known-bad sample hears them twice). Prints the
// recogniser's name, the seconds of audio and the segments heard. The files
// are canonical 16 kHz mono 16-bit WAVE files (sox's, the recording engine's).

#include "meetings/speech_recognizer.h"
#include "meetings_test_support.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    int times = 1;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--times"));
        at >= 0 && at + 1 < arguments.size()) {
        times = arguments.at(at + 1).toInt();
        arguments.remove(at, 2);
    }
    if (arguments.size() < 2 || times < 1) {
        std::fprintf(stderr,
                     "usage: kavro_recognize_files <application-support folder> [--times N] <file.wav>...\n");
        return 2;
    }
    try {
        const kavro::RecognizerChoice choice = kavro::chooseSpeechRecognizer(arguments.takeFirst());
        const auto recognizer = kavro::makeSpeechRecognizer(choice);
        double seconds = 0;
        size_t segments = 0;
        for (int time = 0; time < times; ++time) {
            for (const QString& path : arguments) {
                const auto wave = kavro::test::meetings::readWave(path);
                if (wave.dataId != "data" || wave.sampleRate != 16000 || wave.channels != 1) {
                    std::fprintf(stderr, "%s is no canonical 16 kHz mono WAVE file\n", qPrintable(path));
                    return 1;
                }
                seconds += static_cast<double>(wave.samples.size()) / 16000;
                segments += recognizer->recognize(wave.samples, {}, {}).size();
            }
        }
        std::printf("%s: %.1f s of audio, %zu segments\n", qPrintable(recognizer->name()), seconds, segments);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
