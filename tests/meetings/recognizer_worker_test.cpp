// The recogniser worker with recognisers scripted by the test: where and how
// often the recogniser is loaded, what a failed load does, stopping, and the
// two priorities.

#include "meetings/recognizer_worker.h"

#include "foundation/log.h"
#include "meetings/meetings_errors.h"
#include "meetings/meetings_texts.h"
#include "meetings/transcriber.h"
#include "meetings_test_support.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QThread>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace kavro {
namespace {

using test::meetings::ScriptedRecognizer;
using namespace std::chrono_literals;

// Makes scripted recognisers, counting the loads and those on the main thread.
struct Loads {
    std::shared_ptr<ScriptedRecognizer::Shared> shared = std::make_shared<ScriptedRecognizer::Shared>();
    std::atomic<int> count = 0;
    std::atomic<int> onMainThread = 0;
    std::atomic<int> refusals = 0; // the next loads that fail

    RecognizerWorker::MakeRecognizer maker() {
        return [this]() -> std::unique_ptr<SpeechRecognizer> {
            ++count;
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                ++onMainThread;
            if (refusals > 0) {
                --refusals;
                throw WhisperError(WhisperErrorCase::couldNotInitializeContext, QStringLiteral("not yet"));
            }
            return std::make_unique<ScriptedRecognizer>(shared);
        };
    }
};

std::vector<qint16> someSamples() {
    return std::vector<qint16>(160, 100);
}

TEST(RecognizerWorkerTest, LoadsOnceOffTheMainThreadAndGivesTheModelBackWhenIdle) {
    {
        Loads loads;
        RecognizerWorker worker(loads.maker());
        EXPECT_FALSE(worker.isLoaded()) << "nothing is loaded before it is asked for";
        worker.preload();
        for (int run = 0; run < 3; ++run)
            (void)test::await(worker.recognize(someSamples(), {}));
        EXPECT_TRUE(worker.isLoaded());
        EXPECT_EQ(loads.count, 1);
        EXPECT_EQ(loads.onMainThread, 0);
    }
    {
        const LogCapture log;
        Loads loads;
        RecognizerWorker worker(loads.maker(), 1ms);
        (void)test::await(worker.recognize(someSamples(), {}));
        // The release is logged once the memory is given back, just after it stops counting as loaded.
        test::waitUntil([&] {
            return !worker.isLoaded() &&
                   log.contains(QString::fromLatin1(MeetingsTexts::kReleasedRecognizer));
        });
        (void)test::await(worker.recognize(someSamples(), {}));
        EXPECT_EQ(loads.count, 2) << "loaded again when needed again";
        EXPECT_EQ(loads.onMainThread, 0);
    }
}

TEST(RecognizerWorkerTest, AFailedLoadIsReportedAndTriedAgainByTheNextNeed) {
    Loads loads;
    loads.refusals = 1;
    RecognizerWorker worker(loads.maker());
    EXPECT_THROW(test::await(worker.load()), WhisperError);
    ASSERT_NE(worker.failure(), nullptr);
    EXPECT_THROW(std::rethrow_exception(worker.failure()), WhisperError);
    (void)test::await(worker.recognize(someSamples(), {}));
    EXPECT_EQ(worker.failure(), nullptr);
    EXPECT_EQ(loads.count, 2);
}

// Whether the background starved the recogniser is what its last load or
// background recognition long enough to tell says; what runs at the window's
// priority tells nothing of the background, and a recogniser released is
// measured again.
TEST(RecognizerWorkerTest, BackgroundStarvedTellsOfTheLastBackgroundJobUntilTheRelease) {
    using test::meetings::Background;
    Loads loads;
    RecognizerWorker worker(loads.maker());
    auto background = std::make_shared<std::atomic<Background>>(Background::starved);
    worker.setProcessorTimes(test::meetings::scriptedProcessorTimes(background));
    EXPECT_FALSE(worker.backgroundStarved()) << "nothing measured yet";
    test::await(worker.load());
    EXPECT_TRUE(worker.backgroundStarved()) << "a load starved in the background";
    *background = Background::tooShortToTell;
    test::await(worker.load());
    EXPECT_TRUE(worker.backgroundStarved()) << "the load asked for again, the recogniser loaded";

    const struct {
        const char* name;
        Background job;
        RecognitionPriority priority;
        bool expected;
    } steps[] = {
        {"a background pass that got its share", Background::givenItsShare, RecognitionPriority::background,
         false},
        {"a background pass starved", Background::starved, RecognitionPriority::background, true},
        {"a normal one that got its share", Background::givenItsShare, RecognitionPriority::normal, true},
        {"a background pass too short to tell", Background::tooShortToTell, RecognitionPriority::background,
         true},
        {"a background pass that got its share again", Background::givenItsShare,
         RecognitionPriority::background, false},
        {"a normal one starved", Background::starved, RecognitionPriority::normal, false},
        {"a background pass starved again", Background::starved, RecognitionPriority::background, true},
    };
    for (const auto& step : steps) {
        *background = step.job;
        (void)test::await(worker.recognize(someSamples(), {}, step.priority));
        EXPECT_EQ(worker.backgroundStarved(), step.expected) << step.name;
    }

    const LogCapture log;
    RecognizerWorker releasing(loads.maker(), 1ms);
    releasing.setProcessorTimes(test::meetings::scriptedProcessorTimes(background));
    test::await(releasing.load()); // starved, and released once idle
    test::waitUntil([&] { return log.contains(QString::fromLatin1(MeetingsTexts::kReleasedRecognizer)); });
    EXPECT_FALSE(releasing.backgroundStarved()) << "the recogniser released: the next load measures again";
}

// A recognition stops at its next check when its own stop (its transcriber
// ends) or the worker's (the application quits) is asked for; after the
// worker's, every recognition ends at once, without the recogniser.
TEST(RecognizerWorkerTest, StopsEndRecognitionsEarly) {
    constexpr int kSteps = 200;
    Loads loads;
    std::atomic<int> steps = 0;
    loads.shared->answers = {[&steps](const std::vector<qint16>&) -> std::vector<RecognizedSegment> {
        for (int step = 0; step < kSteps; ++step) {
            if (ScriptedRecognizer::currentStop().stop_requested())
                throw SpeechRecognizerError(SpeechRecognizerErrorCase::stopped);
            std::this_thread::sleep_for(5ms);
            ++steps;
        }
        return {};
    }};
    const auto expectStopped = [](QCoro::Task<std::vector<TranscriptionBlob>> task) {
        try {
            (void)test::await(std::move(task));
            ADD_FAILURE() << "heard to the end";
        } catch (const SpeechRecognizerError& error) {
            EXPECT_EQ(error.errorCase(), SpeechRecognizerErrorCase::stopped);
        }
    };
    auto worker = std::make_shared<RecognizerWorker>(loads.maker());

    auto transcriber = std::make_unique<Transcriber>(worker);
    auto ended = transcriber->transcribe(test::meetings::pcmBytes(someSamples()), false, Speaker::user);
    test::waitUntil([&] { return steps > 0; });
    transcriber.reset();
    expectStopped(std::move(ended));
    EXPECT_LT(steps, kSteps);

    Transcriber quitting(worker);
    steps = 0;
    auto running = quitting.transcribe(test::meetings::pcmBytes(someSamples()), false, Speaker::user);
    test::waitUntil([&] { return steps > 0; });
    worker->stopAll();
    expectStopped(std::move(running));
    EXPECT_LT(steps, kSteps);
    const size_t calls = loads.shared->calls.size();
    expectStopped(quitting.transcribe(test::meetings::pcmBytes(someSamples()), false, Speaker::user));
    EXPECT_EQ(loads.shared->calls.size(), calls) << "the recogniser is not asked after the quit";
}

// What someone waits for is not held up by the live passes: a normal
// recognition runs at the main thread's priority, the background ones below
// it; one asked for while a background one runs goes first (the background
// one yields at its next check), and the background one is heard again, from
// its start, right after, its caller none the wiser.
TEST(RecognizerWorkerTest, ANormalRecognitionRunsAtTheWindowsPriorityAndGoesFirst) {
    const int main = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    const int background = std::min(19, main + 10);
    Loads loads;
    std::atomic<int> loadNice = -100;
    RecognizerWorker::MakeRecognizer maker = [&loads, &loadNice] {
        loadNice = test::meetings::threadNice();
        return loads.maker()();
    };
    const auto said = [](const char* text) {
        return [text](const std::vector<qint16>&) { return std::vector<RecognizedSegment>{{0, 10, text}}; };
    };
    loads.shared->answers = {
        // The live pass runs until something asks it to stop.
        [](const std::vector<qint16>&) -> std::vector<RecognizedSegment> {
            while (!ScriptedRecognizer::currentStop().stop_requested())
                std::this_thread::sleep_for(1ms);
            throw SpeechRecognizerError(SpeechRecognizerErrorCase::stopped);
        },
        said("the last pass"),
        said("the live pass, heard again"),
    };
    RecognizerWorker worker(maker);
    auto live = worker.recognize(std::vector<qint16>(160, 1), {});
    test::waitUntil([&] {
        const std::lock_guard lock(loads.shared->mutex);
        return loads.shared->calls.size() == 1;
    });
    const auto last =
        test::await(worker.recognize(std::vector<qint16>(160, 2), {}, RecognitionPriority::normal));
    EXPECT_EQ(last, (std::vector<RecognizedSegment>{{0, 10, "the last pass"}}));
    EXPECT_EQ(test::await(std::move(live)),
              (std::vector<RecognizedSegment>{{0, 10, "the live pass, heard again"}}))
        << "a recognition that yielded is not a failure";

    const auto calls = loads.shared->calls;
    ASSERT_EQ(calls.size(), 3U);
    EXPECT_EQ(calls[0].samples, std::vector<qint16>(160, 1));
    EXPECT_EQ(calls[1].samples, std::vector<qint16>(160, 2)) << "the normal recognition went first";
    EXPECT_EQ(calls[2].samples, std::vector<qint16>(160, 1)) << "the live pass heard again, whole";
    EXPECT_EQ(calls[0].nice, background);
    EXPECT_EQ(calls[1].nice, main) << "the last pass runs at the main thread's priority";
    EXPECT_EQ(calls[2].nice, background);
    EXPECT_EQ(loadNice, background) << "a live pass loads the recogniser in the background";
    EXPECT_EQ(loads.count, 1) << "one recogniser for both priorities";

    // A normal recognition that finds no recogniser loads it itself, at its priority.
    Loads fresh;
    std::atomic<int> freshLoadNice = -100;
    RecognizerWorker waitedFor([&fresh, &freshLoadNice] {
        freshLoadNice = test::meetings::threadNice();
        return fresh.maker()();
    });
    (void)test::await(waitedFor.recognize(someSamples(), {}, RecognitionPriority::normal));
    EXPECT_EQ(freshLoadNice, main);
    EXPECT_EQ(fresh.shared->calls.at(0).nice, main);
}

// A background recognition that yields keeps what it had heard whole: it
// runs on from there, never hearing that audio again, and its caller gets
// the segments of both runs on one time line. Stopped for good after that,
// it tells everything both runs heard whole.
TEST(RecognizerWorkerTest, AYieldedRecognitionRunsOnFromWhatItHadHeardWhole) {
    Loads loads;
    const auto stopsAfterHearing = [](std::vector<RecognizedSegment> heard, size_t samples) {
        return [heard, samples](const std::vector<qint16>&) -> std::vector<RecognizedSegment> {
            while (!ScriptedRecognizer::currentStop().stop_requested())
                std::this_thread::sleep_for(1ms);
            throw RecognitionStopped(heard, samples);
        };
    };
    const auto waitForCalls = [&loads](size_t count) {
        test::waitUntil([&] {
            const std::lock_guard lock(loads.shared->mutex);
            return loads.shared->calls.size() == count;
        });
    };
    // 0.1 s of one sound, then 0.1 s of another: the first is heard whole before the yield.
    std::vector<qint16> live(1600, 1);
    live.insert(live.end(), 1600, 3);
    loads.shared->answers = {
        stopsAfterHearing({{2, 8, "first"}}, 1600),
        [](const std::vector<qint16>&) {
            return std::vector<RecognizedSegment>{{0, 5, "the last pass"}};
        },
        [](const std::vector<qint16>&) {
            return std::vector<RecognizedSegment>{{1, 9, "second"}};
        },
    };
    RecognizerWorker worker(loads.maker());
    auto running = worker.recognize(live, {});
    waitForCalls(1);
    (void)test::await(worker.recognize(std::vector<qint16>(160, 2), {}, RecognitionPriority::normal));
    EXPECT_EQ(test::await(std::move(running)),
              (std::vector<RecognizedSegment>{{2, 8, "first"}, {11, 19, "second"}}));
    {
        const std::lock_guard lock(loads.shared->mutex);
        ASSERT_EQ(loads.shared->calls.size(), 3U);
        EXPECT_EQ(loads.shared->calls[2].samples, std::vector<qint16>(1600, 3))
            << "only what the yielded run had not heard whole";
    }

    // Yielded once, then stopped by its caller: both runs' heard parts.
    loads.shared->calls.clear();
    loads.shared->answers = {
        stopsAfterHearing({{2, 8, "first"}}, 1600),
        [](const std::vector<qint16>&) { return std::vector<RecognizedSegment>{}; },
        stopsAfterHearing({{0, 4, "more"}}, 320),
    };
    std::stop_source stop;
    auto stopped = worker.recognize(live, stop.get_token());
    waitForCalls(1);
    (void)test::await(worker.recognize(std::vector<qint16>(160, 2), {}, RecognitionPriority::normal));
    waitForCalls(3);
    stop.request_stop();
    try {
        (void)test::await(std::move(stopped));
        ADD_FAILURE() << "heard to the end";
    } catch (const RecognitionStopped& error) {
        EXPECT_EQ(error.heard(), (std::vector<RecognizedSegment>{{2, 8, "first"}, {10, 14, "more"}}));
        EXPECT_EQ(error.heardSamples(), 1920U);
    }
}

// A recogniser that answers with its own name, and counts those alive.
class NamedRecognizer final : public SpeechRecognizer {
public:
    NamedRecognizer(QString name, std::atomic<int>& alive)
        : m_name(std::move(name))
        , m_alive(alive) {
        ++m_alive;
    }
    ~NamedRecognizer() override { --m_alive; }
    NamedRecognizer(const NamedRecognizer&) = delete;
    NamedRecognizer& operator=(const NamedRecognizer&) = delete;
    [[nodiscard]] QString name() const override { return m_name; }
    std::vector<RecognizedSegment> recognize(const std::vector<qint16>&, std::stop_token,
                                             std::stop_token) override {
        return {{0, 100, m_name}};
    }

private:
    QString m_name;
    std::atomic<int>& m_alive;
};

// The machine's choice changes (a model was downloaded) while a meeting goes
// on: that meeting keeps hearing with the recogniser it began with, the next
// one loads the new choice, and the old one goes when its meeting ends.
TEST(RecognizerWorkerTest, AMeetingKeepsItsRecogniserAndTheNextOneGetsTheNewChoice) {
    std::mutex mutex;
    QString choice = QStringLiteral("PocketSphinx");
    std::atomic<int> alive = 0;
    std::atomic<int> loads = 0;
    const auto current = [&] {
        const std::lock_guard lock(mutex);
        return choice;
    };
    auto worker = std::make_shared<RecognizerWorker>(
        [&]() -> std::unique_ptr<SpeechRecognizer> {
            ++loads;
            return std::make_unique<NamedRecognizer>(current(), alive);
        },
        current);
    const auto heard = [](Transcriber& transcriber) {
        const auto blobs = test::await(
            transcriber.transcribe(test::meetings::pcmBytes(someSamples()), false, Speaker::user));
        return blobs.size() == 1 ? blobs.front().transcription : QStringLiteral("(nothing)");
    };

    auto first = std::make_unique<Transcriber>(worker);
    EXPECT_EQ(heard(*first), "PocketSphinx");
    EXPECT_TRUE(worker->isLoaded());
    {
        const std::lock_guard lock(mutex);
        choice = QStringLiteral("whisper.cpp");
    }
    EXPECT_FALSE(worker->isLoaded()) << "the recogniser a meeting begun now gets is not loaded yet";
    EXPECT_EQ(heard(*first), "PocketSphinx") << "the meeting under way keeps its recogniser";

    Transcriber second(worker);
    EXPECT_EQ(heard(second), "whisper.cpp");
    EXPECT_EQ(heard(*first), "PocketSphinx");
    EXPECT_EQ(heard(second), "whisper.cpp");
    EXPECT_TRUE(worker->isLoaded());
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(alive, 2) << "both meetings' recognisers, while both go on";

    first.reset();
    test::waitUntil([&] { return alive == 1; });
    EXPECT_EQ(heard(second), "whisper.cpp");
    EXPECT_EQ(loads, 2);
}

} // namespace
} // namespace kavro
