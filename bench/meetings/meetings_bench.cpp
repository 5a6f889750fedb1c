// Speech and recording costs of a meeting:
// - PocketSphinx's real-time factor (CPU seconds per second of audio) on 60 s
//   of Festival speech, the audio of two 30-second live passes;
// - the word accuracy of a five-minute meeting (the tests' script, both
//   parties spoken by Festival) heard by the live transcriber in 30-second
//   passes that end in pauses, beside the same audio heard in one piece and
//   in passes cut exactly every 30 seconds;
// - the recording engine's CPU while it captures both sources for 10 s from a
//   private PulseAudio daemon (the daemon's own work is not counted), as a
//   percentage of one core (goal: under 2 %);
// - a five-minute meeting as the application has it: both parties played
//   into a private PulseAudio daemon in real time, recorded, heard by the
//   live transcriber every 30 seconds and at its end, once with each
//   recogniser. With PocketSphinx: the process's CPU time per second of
//   meeting audio (goal: under 0.10 CPU-seconds, however long a busy machine
//   makes the meeting take), and its peak resident memory (goal: under
//   200 MB) — the meeting's own share of the application's budget
//   (bench/meetings/app_meeting_times.sh holds the application itself to the
//   same goals). With whisper.cpp, on a model of
//   ggml-base.en's shape with random weights whose decoding is scripted (55
//   tokens per 30-second window, about what one party of a two-party meeting
//   says in it; random weights would decode noise, up to the window's
//   limit): CPU seconds per second of meeting audio (goal: at most 0.25) and
//   peak resident memory (goal: at most 400 MB). Both runs report both
//   figures, side by side;
// - the time from a microphone going live (another program starts recording)
//   to the meetings engine's prompt, while the recogniser loads, while it is
//   idle and while it hears a recovered meeting (goal: within 1 s, worst of
//   the three).
// Every figure is the worst of the iterations.
// Run:   build/bench/meetings/kavro_meetings_bench
// Check: build/bench/meetings/kavro_meetings_bench --check  (runs the
//        benchmarks with goals, about fourteen minutes, whisper.cpp's
//        meeting in a process of its own; exits 1 when a goal is
//        missed or could not be measured, 2 when the check itself cannot fail:
//        a known-bad figure past each goal must be flagged)

#include "foundation/app_notifications.h"
#include "foundation/clock.h"
#include "foundation/interval_timer.h"
#include "foundation/log.h"
#include "foundation/user_defaults.h"
#include "foundation/utilities.h"
#include "llm/language_model_factory.h"
#include "mediator/iris_manager.h"
#include "mediator/iris_view_state.h"
#include "mediator/mediator.h"
#include "meetings/audio_recording_engine.h"
#include "meetings/meetings_engine.h"
#include "meetings/meetings_texts.h"
#include "meetings/pocket_sphinx_recognizer.h"
#include "meetings/realtime_whisper.h"
#include "meetings/realtime_whisper_file_provider.h"
#include "meetings/recognizer_worker.h"
#include "meetings/whisper_recognizer.h"
#include "meetings_test_support.h"
#include "platform/linux/pulse_audio_capture.h"
#include "platform/linux/pulse_microphone_use.h"
#include "private_pulse_server.h"
#include "support/test_support.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>

namespace {

using namespace kavro;

// The worst figure of each measured goal, for --check.
std::map<std::string, double>& worstFigures() {
    static std::map<std::string, double> figures;
    return figures;
}

void keepWorst(const std::string& name, double value) {
    auto [entry, added] = worstFigures().emplace(name, value);
    if (!added)
        entry->second = std::max(entry->second, value);
}

// Runs the event loop until `done` holds, looking every 10 ms (the loop
// sleeps in between, so the waiting costs no CPU); false when `limit` passed
// first.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > limit.count())
            return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// The process's resident memory now and at its peak since the last reset, in MB.
double statusMegabytes(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(static_cast<qsizetype>(std::strlen(field)))
                       .trimmed()
                       .split(' ')
                       .front()
                       .toDouble() /
                   1024;
    return 0;
}

// Starts the peak resident memory over from the present one.
void resetPeakMemory() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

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
        segments = recognizer.recognize(audio, {}, {}).size();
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
        for (const RecognizedSegment& segment : recognizer.recognize({first, last}, {}, {}))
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
    keepWorst("recording_cpu_percent", percent / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_RecordingEngineCpu)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Both parties of the tests' meeting, padded with silence to five minutes,
// as WAVE files to play.
struct FiveMinuteMeeting {
    QTemporaryDir folder;
    QString system;
    QString microphone;
    test::meetings::SpokenMeeting spoken;
};

std::optional<FiveMinuteMeeting> fiveMinuteMeeting() {
    auto spoken = test::meetings::speakMeeting();
    if (!spoken)
        return std::nullopt;
    constexpr size_t kFiveMinutes = 5U * 60 * 16000;
    spoken->system.resize(std::max(kFiveMinutes, spoken->system.size()), 0);
    spoken->microphone.resize(spoken->system.size(), 0);
    std::optional<FiveMinuteMeeting> meeting(std::in_place);
    meeting->system = meeting->folder.filePath(QStringLiteral("participant.wav"));
    meeting->microphone = meeting->folder.filePath(QStringLiteral("user.wav"));
    test::meetings::writeWave(meeting->system, spoken->system);
    test::meetings::writeWave(meeting->microphone, spoken->microphone);
    meeting->spoken = std::move(*spoken);
    return meeting;
}

// The recognisers of the five-minute meeting: 0 PocketSphinx, 1 whisper.cpp.
enum class MeetingRecognizer { pocketSphinx = 0, whisper = 1 };

// What a scripted whisper.cpp window decodes to: three segments of about 18
// tokens, 55 tokens with the timestamps.
ScriptedDecoding meetingScript() {
    return ScriptedDecoding{
        .segments = {QStringLiteral(" So the first thing on the list is the budget for the next quarter, and "
                                    "whether we can move"),
                     QStringLiteral(" some of the travel money into the design work that was pushed back in "
                                    "March."),
                     QStringLiteral(
                         " I think that works, as long as the numbers reach finance before the end of "
                         "the week.")},
        .segmentLength = 900,
    };
}

// A five-minute meeting, recorded and heard live as the application does it:
// the recogniser loads at the start, a pass every 30 s of real time, the last
// pass when the meeting ends.
void BM_FiveMinuteMeetingCost(benchmark::State& state) {
    const auto recognizer = static_cast<MeetingRecognizer>(state.range(0));
    const QString model = QString::fromLatin1(MeetingsTexts::kPocketSphinxModelDirectory);
    test::meetings::PrivatePulseServer server;
    if (!server.running()) {
        state.SkipWithError(server.whyNot().toStdString().c_str());
        return;
    }
    const auto meeting = fiveMinuteMeeting();
    if (!meeting || !PocketSphinxRecognizer::modelInstalled(model)) {
        state.SkipWithError("Festival, sox or pocketsphinx-en-us is missing");
        return;
    }
    RecognizerWorker::MakeRecognizer makeRecognizer = [model] {
        return std::make_unique<PocketSphinxRecognizer>(model);
    };
    if (recognizer == MeetingRecognizer::whisper) {
#ifdef KAVRO_SHAPED_WHISPER_MODEL
        if (const QString why = whisperUnavailableReason(); !why.isEmpty()) {
            state.SkipWithError(why.toStdString().c_str());
            return;
        }
        makeRecognizer = [] {
            return makeWhisperRecognizer(QStringLiteral(KAVRO_SHAPED_WHISPER_MODEL), meetingScript());
        };
#else
        state.SkipWithError("this build has no whisper.cpp");
        return;
#endif
    }
    state.SetLabel(recognizer == MeetingRecognizer::whisper ? "whisper.cpp" : "PocketSphinx");
    const double audioSeconds = static_cast<double>(meeting->spoken.system.size()) / 16000;
    platform::linux_desktop::PulseAudioCapture capture;
    QTemporaryDir meetings;
    int run = 0;
    for (auto _ : state) {
        resetPeakMemory();
        const double residentBefore = statusMegabytes("VmRSS:");
        const double cpuBefore = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        auto worker = std::make_shared<RecognizerWorker>(makeRecognizer);
        worker->preload();
        AudioRecordingEngine engine(meetings.filePath(QStringLiteral("meetings-%1").arg(run++)), capture);
        RealtimeWhisper whisper({.fileProvider = &engine, .recognizer = worker, .timer = {}});
        test::await(engine.record());
        whisper.start();
        auto participant = server.play(QStringLiteral("speakers"), meeting->system);
        auto user = server.play(QStringLiteral("microphone"), meeting->microphone);
        const bool played = waitFor(
            [&] {
                return participant->state() == QProcess::NotRunning && user->state() == QProcess::NotRunning;
            },
            std::chrono::minutes(7));
        test::await(engine.stop());
        const auto blobs = test::await(whisper.stop(), std::chrono::minutes(10));
        const double cpu = processCpuSeconds() - cpuBefore;
        const double seconds = static_cast<double>(wall.elapsed()) / 1000;
        const double peak = statusMegabytes("VmHWM:");
        if (!played) {
            state.SkipWithError("the meeting did not play to its end");
            return;
        }
        state.counters["cpu_s_per_audio_s"] = cpu / audioSeconds;
        state.counters["wall_seconds"] = seconds;
        state.counters["peak_rss_mb"] = peak;
        state.counters["rss_growth_mb"] = peak - residentBefore;
        state.counters["segments"] = static_cast<double>(blobs.size());
        if (recognizer == MeetingRecognizer::whisper) {
            keepWorst("whisper_cpu_s_per_audio_s", cpu / audioSeconds);
            keepWorst("whisper_peak_rss_mb", peak);
        } else {
            keepWorst("meeting_cpu_per_second", cpu / audioSeconds);
            keepWorst("meeting_peak_rss_mb", peak);
        }
    }
    state.counters["minutes"] = static_cast<double>(meeting->spoken.system.size()) / 16000 / 60;
}
BENCHMARK(BM_FiveMinuteMeetingCost)
    ->ArgName("recognizer")
    ->Arg(static_cast<int>(MeetingRecognizer::pocketSphinx))
    ->Arg(static_cast<int>(MeetingRecognizer::whisper))
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

// Titles nothing: the meetings here are not worth a model.
class NoTitleModel final : public LanguageModelFactory {
public:
    [[nodiscard]] std::shared_ptr<LanguageModel> makeLanguageModel(QString, QString) const override {
        throw std::runtime_error("no model in the benchmark");
    }
    [[nodiscard]] std::shared_ptr<LanguageModel> makeLanguageModel(QString) const override {
        throw std::runtime_error("no model in the benchmark");
    }
    [[nodiscard]] std::shared_ptr<LanguageModel> makeLanguageModel() const override {
        throw std::runtime_error("no model in the benchmark");
    }
};

// The meetings engine of the application on the private sound server, with
// a kept meeting of two minutes of speech that an earlier run left.
struct PromptRoad {
    PromptRoad(const QString& folder, const QString& model, const std::vector<qint16>& leftoverSpeech)
        : defaults(QDir(folder).filePath(QStringLiteral("settings.json"))) {
        defaults.registerAppDefaults();
        const QString leftover =
            QDir(Utilities::meetingsDirectory()).filePath(QStringLiteral("meetings-LEFTOVER"));
        QDir().mkpath(leftover);
        test::meetings::writeWave(
            QDir(leftover).filePath(QString::fromLatin1(MeetingsTexts::kExternalFileName)), leftoverSpeech);
        QFile(QDir(leftover).filePath(QStringLiteral("confirmed"))).open(QIODevice::WriteOnly);
        meetings = std::make_shared<MeetingsEngine>(MeetingsEngine::Environment{
            .irisManager = iris,
            .defaults = defaults,
            .notifications = notifications,
            .microphoneUse = microphoneUse,
            .audioCapture = capture,
            .languageModelFactory = std::make_shared<NoTitleModel>(),
            .clock = clock,
            .makeRecognizer = [model] { return std::make_unique<PocketSphinxRecognizer>(model); },
            .makeTimer = {},
        });
        mediator.registerObject(meetings);
    }

    IrisManager iris;
    Mediator mediator{iris};
    AppNotifications notifications;
    SystemClock clock;
    UserDefaults defaults;
    platform::linux_desktop::PulseMicrophoneUse microphoneUse;
    platform::linux_desktop::PulseAudioCapture capture;
    std::shared_ptr<MeetingsEngine> meetings;
};

// Milliseconds from another program starting to record to the prompt; none
// when it did not come within 30 s, or `stillSo` did not hold when it came.
// The user answers "Don't Record Audio" (a meeting left unanswered keeps its
// question on screen, and the next prompt would change nothing there), and
// the program stops, before this returns.
std::optional<double> microphoneToPrompt(test::meetings::PrivatePulseServer& server, PromptRoad& road,
                                         const std::function<bool()>& stillSo) {
    QElapsedTimer elapsed;
    std::optional<double> milliseconds;
    bool valid = false;
    // Timed as the state changes, not when the wait next looks.
    const QMetaObject::Connection shown = QObject::connect(
        &road.iris, &IrisManager::irisViewStateChanged, [&](const IrisViewState& shownState) {
            if (shownState.kind() == IrisViewState::Case::meetingStarted && !milliseconds) {
                milliseconds = static_cast<double>(elapsed.nsecsElapsed()) / 1e6;
                valid = stillSo();
            }
        });
    elapsed.start();
    auto recorder = server.record();
    waitFor([&] { return milliseconds.has_value(); }, std::chrono::seconds(30));
    QObject::disconnect(shown);
    if (milliseconds)
        test::await(road.meetings->stopRecording());
    recorder->terminate();
    recorder->waitForFinished(10000);
    const bool settled = waitFor(
        [&] {
            return !road.meetings->isRecording() &&
                   road.iris.irisViewState().kind() == IrisViewState::Case::none;
        },
        std::chrono::seconds(30));
    return valid && settled ? milliseconds : std::nullopt;
}

void BM_MicrophoneToPrompt(benchmark::State& state) {
    const QString model = QString::fromLatin1(MeetingsTexts::kPocketSphinxModelDirectory);
    test::meetings::PrivatePulseServer server;
    if (!server.running()) {
        state.SkipWithError(server.whyNot().toStdString().c_str());
        return;
    }
    std::vector<qint16> twoMinutes = minuteOfSpeech();
    if (twoMinutes.empty() || !PocketSphinxRecognizer::modelInstalled(model)) {
        state.SkipWithError("Festival, sox or pocketsphinx-en-us is missing");
        return;
    }
    twoMinutes.insert(twoMinutes.end(), twoMinutes.begin(), twoMinutes.end());
    double worstLoading = 0;
    double worstIdle = 0;
    double worstBusy = 0;
    for (auto _ : state) {
        QTemporaryDir home;
        const QByteArray previousHome = qgetenv("HOME");
        test::useHome(home.path());
        PromptRoad road(home.path(), model, twoMinutes);
        LogCapture log;
        const RecognizerWorker& recognizer = road.meetings->recognizerWorker();
        // The application starts while another program records: the recogniser loads meanwhile.
        road.meetings->start();
        const auto loading = microphoneToPrompt(server, road, [&] { return !recognizer.isLoaded(); });
        waitFor([&] { return recognizer.isLoaded(); }, std::chrono::minutes(1));
        const auto idle = microphoneToPrompt(server, road, [] { return true; });
        // The kept meeting of the earlier run is heard again meanwhile.
        road.meetings->recoverInterruptedMeetings();
        const QString hearing = QString::fromLatin1(MeetingsTexts::kProcessingExternalAudio);
        const QString heard = QString::fromLatin1(MeetingsTexts::kAnalyzingRecording);
        waitFor([&] { return log.contains(hearing); }, std::chrono::minutes(1));
        const auto busy = microphoneToPrompt(server, road, [&] { return log.countStartingWith(heard) == 0; });
        road.meetings->applicationWillQuit();
        test::useHome(QString::fromLocal8Bit(previousHome));
        if (!loading || !idle || !busy) {
            const std::string which = !loading ? "while the recogniser loads"
                                      : !idle  ? "idle"
                                               : "while it hears";
            state.SkipWithError(("a prompt did not come within 30 s, the recogniser was not in the state "
                                 "measured (loading, hearing the recovered meeting), or the panel did not "
                                 "empty once the prompt was answered: " +
                                 which)
                                    .c_str());
            return;
        }
        worstLoading = std::max(worstLoading, *loading);
        worstIdle = std::max(worstIdle, *idle);
        worstBusy = std::max(worstBusy, *busy);
    }
    state.counters["while_loading_ms"] = worstLoading;
    state.counters["idle_ms"] = worstIdle;
    state.counters["while_hearing_ms"] = worstBusy;
    keepWorst("prompt_ms", std::max({worstLoading, worstIdle, worstBusy}));
}
BENCHMARK(BM_MicrophoneToPrompt)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

// A goal of --check: the worst figure must not exceed `limit` (must stay
// under it, when `under`).
struct Goal {
    const char* figure;
    double limit;
    const char* says;
    bool under = false;
};

constexpr Goal kGoals[] = {
    {"prompt_ms", 1000, "microphone live to the prompt, worst case (ms)"},
    {"recording_cpu_percent", 2, "recording engine CPU (% of one core)"},
    {"meeting_cpu_per_second", 0.10, "five-minute meeting CPU (CPU-seconds per meeting-second)", true},
    {"meeting_peak_rss_mb", 200, "five-minute meeting peak memory (MB)", true},
    {"whisper_cpu_s_per_audio_s", 0.25, "five-minute meeting with whisper.cpp, CPU seconds per audio second"},
    {"whisper_peak_rss_mb", 400, "five-minute meeting with whisper.cpp, peak memory (MB)"},
};

bool misses(const Goal& goal, double figure) {
    return goal.under ? !(figure < goal.limit) : !(figure <= goal.limit);
}

// 0: every goal met; 1: one missed or not measured; 2: the check could not fail.
int check() {
    int result = 0;
    for (const Goal& goal : kGoals) {
        // The instrument must be able to fail: a figure past the goal, and
        // one at an "under" goal's limit, is flagged.
        if (!misses(goal, goal.limit * 1.5 + 1) || (goal.under && !misses(goal, goal.limit))) {
            std::printf("CHECK BROKEN: %s does not flag a known-bad figure\n", goal.says);
            return 2;
        }
        const auto found = worstFigures().find(goal.figure);
        if (found == worstFigures().end()) {
            std::printf("NOT MEASURED: %s (goal %s %g)\n", goal.says, goal.under ? "<" : "<=", goal.limit);
            result = 1;
            continue;
        }
        const bool missed = misses(goal, found->second);
        std::printf("%s: %s %.3g (goal %s %g)\n", missed ? "MISSED" : "met", goal.says, found->second,
                    goal.under ? "<" : "<=", goal.limit);
        if (missed)
            result = 1;
    }
    return result;
}

// Where a run of this program started by another writes its figures, and
// reads them back from: "name value" lines.
constexpr char kFiguresFile[] = "KAVRO_MEETINGS_BENCH_FIGURES";

void writeFigures(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return;
    for (const auto& [name, value] : worstFigures())
        file.write(QByteArray::fromStdString(name) + ' ' + QByteArray::number(value, 'g', 17) + '\n');
}

// Runs the benchmarks `filter` names in a process of their own and keeps
// their figures; false when it fails.
bool runApart(const char* program, const QString& filter) {
    QTemporaryDir folder;
    const QString figures = folder.filePath(QStringLiteral("figures"));
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kFiguresFile), figures);
    child.setProcessEnvironment(environment);
    child.start(QString::fromLocal8Bit(program), {QStringLiteral("--benchmark_filter=") + filter});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return false;
    QFile file(figures);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            keepWorst(parts[0].toStdString(), parts[1].toDouble());
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bool checking = false;
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--check") == 0)
            checking = true;
        else
            arguments.push_back(argv[i]);
    }
    const bool filtered = std::any_of(arguments.begin(), arguments.end(), [](const char* argument) {
        return std::strncmp(argument, "--benchmark_filter", 18) == 0;
    });
    // whisper.cpp's meeting runs in a process of its own, as the
    // application has one recogniser or the other: heard after PocketSphinx
    // in one process, its peak held what PocketSphinx left behind (65 MB).
    std::string filter =
        "--benchmark_filter=RecordingEngineCpu|MicrophoneToPrompt|FiveMinuteMeetingCost/recognizer:0";
    if (checking && !filtered)
        arguments.push_back(filter.data());
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (checking && !filtered && !runApart(argv[0], QStringLiteral("FiveMinuteMeetingCost/recognizer:1")))
        std::printf("the five-minute meeting with whisper.cpp did not run to its end\n");
    if (const QString figures = qEnvironmentVariable(kFiguresFile); !figures.isEmpty())
        writeFigures(figures);
    return checking ? check() : 0;
}
