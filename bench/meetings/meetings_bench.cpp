// Speech and recording costs of a meeting:
// - PocketSphinx's real-time factor (CPU seconds per second of audio) on 60 s
//   of Festival speech, the audio of two 30-second live passes;
// - the word accuracy of a five-minute meeting (the tests' script, both
//   parties spoken by Festival) heard by the live transcriber in 30-second
//   passes that end in pauses, beside the same audio heard in one piece and
//   in passes cut exactly every 30 seconds;
// - the recording engine's CPU while it captures both sources for 10 s from a
//   private PulseAudio daemon (the daemon's own work is not counted), as a
//   percentage of one core (goal: under 2 %).
// Run: build/bench/meetings/kavro_meetings_bench

#include "foundation/interval_timer.h"
#include "meetings/audio_recording_engine.h"
#include "meetings/meetings_texts.h"
#include "meetings/pocket_sphinx_recognizer.h"
#include "meetings/realtime_whisper.h"
#include "meetings/realtime_whisper_file_provider.h"
#include "meetings/recognizer_worker.h"
#include "meetings_test_support.h"
#include "platform/linux/pulse_audio_capture.h"
#include "private_pulse_server.h"
#include "support/test_support.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <ctime>

namespace {

using namespace kavro;

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

const QStringList kSentences{
    "Good morning everyone. Let us review the quarterly budget and the marketing plan for next year.",
    "The new product launch is scheduled for the second week of March.",
    "Please send the final report to the finance team before Friday.",
    "We should hire two more engineers for the mobile team this quarter.",
};

std::vector<qint16> minuteOfSpeech() {
    std::vector<qint16> audio;
    for (int i = 0; audio.size() < 60U * 16000; ++i) {
        const auto speech = test::meetings::synthesizeSpeech(kSentences[i % kSentences.size()]);
        if (!speech)
            return {};
        audio.insert(audio.end(), speech->begin(), speech->end());
        audio.insert(audio.end(), 8000, 0);
    }
    audio.resize(60U * 16000);
    return audio;
}

void BM_PocketSphinxRealTimeFactor(benchmark::State& state) {
    const QString model = QString::fromLatin1(MeetingsTexts::kPocketSphinxModelDirectory);
    const std::vector<qint16> audio = minuteOfSpeech();
    if (audio.empty() || !PocketSphinxRecognizer::modelInstalled(model)) {
        state.SkipWithError("Festival, sox or pocketsphinx-en-us is missing");
        return;
    }
    PocketSphinxRecognizer recognizer(model);
    double cpu = 0;
    size_t segments = 0;
    for (auto _ : state) {
        const double before = processCpuSeconds();
        segments = recognizer.recognize(audio, {}).size();
        cpu += processCpuSeconds() - before;
    }
    state.counters["real_time_factor"] = cpu / static_cast<double>(state.iterations()) / 60.0;
    state.counters["segments"] = static_cast<double>(segments);
}
BENCHMARK(BM_PocketSphinxRealTimeFactor)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

QString heardIn(PocketSphinxRecognizer& recognizer, const std::vector<qint16>& track, size_t piece) {
    QStringList words;
    for (size_t from = 0; from < track.size(); from += piece) {
        const auto first = track.begin() + static_cast<std::ptrdiff_t>(from);
        const auto last = track.begin() + static_cast<std::ptrdiff_t>(std::min(from + piece, track.size()));
        for (const RecognizedSegment& segment : recognizer.recognize({first, last}, {}))
            words << segment.text;
    }
    return words.join(u' ');
}

class MeetingFiles final : public RealtimeWhisperFileProvider {
public:
    QTemporaryDir folder;
    [[nodiscard]] QString systemOutput() const override { return folder.filePath("system.wav"); }
    [[nodiscard]] QString externalOutput() const override { return folder.filePath("external.wav"); }
};

// Both tracks heard by the live transcriber, a tick every 30 s of audio.
std::pair<QString, QString> heardLive(const test::meetings::SpokenMeeting& meeting, const QString& model) {
    MeetingFiles files;
    RealtimeWhisper whisper({.fileProvider = &files,
                             .recognizer = std::make_shared<RecognizerWorker>(
                                 [model] { return std::make_unique<PocketSphinxRecognizer>(model); }),
                             .timer = std::make_unique<ManualIntervalTimer>()});
    whisper.start();
    QFile system(files.systemOutput());
    QFile microphone(files.externalOutput());
    if (!system.open(QIODevice::WriteOnly) || !microphone.open(QIODevice::WriteOnly))
        return {};
    system.write(QByteArray(44, 'h'));
    microphone.write(QByteArray(44, 'h'));
    constexpr size_t kThirtySeconds = 30 * 16000;
    for (size_t from = 0; from < meeting.system.size(); from += kThirtySeconds) {
        const size_t to = std::min(from + kThirtySeconds, meeting.system.size());
        const auto slice = [&](const std::vector<qint16>& track) {
            return test::meetings::pcmBytes({track.begin() + static_cast<std::ptrdiff_t>(from),
                                             track.begin() + static_cast<std::ptrdiff_t>(to)});
        };
        system.write(slice(meeting.system));
        microphone.write(slice(meeting.microphone));
        system.flush();
        microphone.flush();
        if (to < meeting.system.size())
            test::await(whisper.realtimeProcessingFire(), std::chrono::minutes(10));
    }
    QString participant;
    QString user;
    for (const TranscriptionBlob& blob : test::await(whisper.stop(), std::chrono::minutes(10)))
        (blob.speaker == Speaker::participant ? participant : user) += blob.transcription + u' ';
    return {participant, user};
}

void BM_FiveMinuteMeetingWordAccuracy(benchmark::State& state) {
    const QString model = QString::fromLatin1(MeetingsTexts::kPocketSphinxModelDirectory);
    const auto meeting = test::meetings::speakMeeting();
    if (!meeting || !PocketSphinxRecognizer::modelInstalled(model)) {
        state.SkipWithError("Festival, sox or pocketsphinx-en-us is missing");
        return;
    }
    const double participantWords = test::meetings::words(meeting->participantText).size();
    const double userWords = test::meetings::words(meeting->userText).size();
    const auto accuracy = [&](const QString& participant, const QString& user) {
        return (test::meetings::wordAccuracy(meeting->participantText, participant) * participantWords +
                test::meetings::wordAccuracy(meeting->userText, user) * userWords) /
               (participantWords + userWords);
    };
    for (auto _ : state) {
        const auto [participant, user] = heardLive(*meeting, model);
        state.counters["accuracy_live_passes"] = accuracy(participant, user);
        PocketSphinxRecognizer recognizer(model);
        state.counters["accuracy_one_piece"] =
            accuracy(heardIn(recognizer, meeting->system, meeting->system.size()),
                     heardIn(recognizer, meeting->microphone, meeting->microphone.size()));
        state.counters["accuracy_fixed_30s_cuts"] =
            accuracy(heardIn(recognizer, meeting->system, 30 * 16000),
                     heardIn(recognizer, meeting->microphone, 30 * 16000));
    }
    state.counters["minutes"] = static_cast<double>(meeting->system.size()) / 16000 / 60;
    state.counters["words"] = participantWords + userWords;
}
BENCHMARK(BM_FiveMinuteMeetingWordAccuracy)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_RecordingEngineCpu(benchmark::State& state) {
    test::meetings::PrivatePulseServer server;
    if (!server.running()) {
        state.SkipWithError(server.whyNot().toStdString().c_str());
        return;
    }
    QTemporaryDir folder;
    const QString tonePath = folder.filePath("tone.wav");
    test::meetings::writeWave(tonePath, test::meetings::tone(440, 12));
    platform::linux_desktop::PulseAudioCapture capture;
    constexpr auto kCapture = std::chrono::seconds(10);
    double percent = 0;
    int run = 0;
    for (auto _ : state) {
        AudioRecordingEngine engine(folder.filePath(QStringLiteral("meetings-%1").arg(run++)), capture);
        auto system = server.play("speakers", tonePath);
        auto microphone = server.play("microphone", tonePath);
        test::await(engine.record());
        const double before = processCpuSeconds();
        const auto started = std::chrono::steady_clock::now();
        test::processEventsFor(kCapture);
        const double cpu = processCpuSeconds() - before;
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - started;
        test::await(engine.stop());
        system->kill();
        microphone->kill();
        system->waitForFinished();
        microphone->waitForFinished();
        percent += 100.0 * cpu / wall.count();
    }
    state.counters["cpu_percent_of_one_core"] = percent / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RecordingEngineCpu)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
