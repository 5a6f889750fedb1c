#include "mediator/mediator.h"

#include "context/context_errors.h"
#include "foundation/log.h"
#include "mediator/iris_manager.h"
#include "mediator/managed_object.h"
#include "mediator/mediator_texts.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoro/QCoroTimer>

#include <atomic>
#include <barrier>
#include <map>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using kavro::Classification;
using kavro::ClassificationChange;
using kavro::IrisViewState;
using kavro::ManagedObject;
using kavro::Mediator;
using kavro::MediatorStateChange;
namespace MediatorTexts = kavro::MediatorTexts;

enum class Answer { handles, declines, fails };

// What every engine of one test saw, in order: "<engine> <event>".
using Journal = std::shared_ptr<std::vector<QString>>;

QString describe(const MediatorStateChange& state) {
    if (const auto* change = std::get_if<ClassificationChange>(&state))
        return kavro::rawValue(change->classification);
    if (const auto* change = std::get_if<kavro::SleepChange>(&state))
        return QStringLiteral("sleep ") + change->url.value_or(QUrl()).toString();
    if (const auto* change = std::get_if<kavro::SummaryAvailableChange>(&state))
        return QStringLiteral("available ") + change->url.toString();
    return QStringLiteral("finished ") + std::get<kavro::SummaryFinishedChange>(state).summary.id();
}

// An engine that gives a fixed answer to every state, optionally after a pause.
class ScriptedEngine final : public ManagedObject {
public:
    ScriptedEngine(QString id, Answer answer, Journal journal = std::make_shared<std::vector<QString>>(),
                   std::chrono::milliseconds pause = 0ms)
        : m_id(std::move(id))
        , m_answer(answer)
        , m_journal(std::move(journal))
        , m_pause(pause) {}

    QString managedID() const override { return m_id; }

    QCoro::Task<bool> respondToStateChange(MediatorStateChange state) override {
        m_received.push_back(state);
        m_journal->push_back(m_id + QStringLiteral(" asked ") + describe(state));
        if (m_pause > 0ms)
            co_await QCoro::sleepFor(m_pause);
        m_journal->push_back(m_id + QStringLiteral(" answered ") + describe(state));
        if (m_answer == Answer::fails)
            throw kavro::DEError(kavro::DEErrorCase::invalidHost);
        co_return m_answer == Answer::handles;
    }

    const std::vector<MediatorStateChange>& received() const { return m_received; }

private:
    QString m_id;
    Answer m_answer;
    Journal m_journal;
    std::chrono::milliseconds m_pause;
    std::vector<MediatorStateChange> m_received;
};

// Runs the queued deliveries; engines without a pause answer at once, so every
// delivery submitted so far has ended when this returns.
void runDeliveries() {
    QCoreApplication::sendPostedEvents();
}

class MediatorTest : public ::testing::Test {
protected:
    std::shared_ptr<ScriptedEngine> addEngine(QString id, Answer answer,
                                              std::chrono::milliseconds pause = 0ms) {
        auto engine = std::make_shared<ScriptedEngine>(std::move(id), answer, m_journal, pause);
        m_mediator.registerObject(engine);
        return engine;
    }
    void showOffer() { kavro::test::await(m_iris.updateState(IrisViewState::summaryAvailable())); }

    kavro::LogCapture m_log;
    kavro::IrisManager m_iris;
    Mediator m_mediator{m_iris};
    Journal m_journal = std::make_shared<std::vector<QString>>();
};

// ---- the task lock ----

TEST_F(MediatorTest, TaskLockKnowsItsHolderByManagedIdentifier) {
    enum Who { summary, meetings, summaryTwin };
    enum Op { gain, release, yield };
    struct Step {
        Op op;
        Who who;
        bool expected = true; // a yield answers nothing
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::optional<QString> holderAfter;
        QStringList logged;
        QStringList takenFrom = {};
    };
    const Case cases[] = {
        {"same holder twice",
         {{gain, summary, true}, {gain, summary, true}},
         "SummaryEngine",
         {"Task lock Gained by SummaryEngine", "Task lock Gained by SummaryEngine"}},
        {"another holder refused",
         {{gain, summary, true}, {gain, meetings, false}},
         "SummaryEngine",
         {"Task lock Gained by SummaryEngine"}},
        {"release by a non-holder",
         {{gain, summary, true}, {release, meetings, false}},
         "SummaryEngine",
         {"Task lock Gained by SummaryEngine"}},
        {"release of the free lock", {{release, summary, false}}, std::nullopt, {}},
        {"released twice",
         {{gain, meetings, true}, {release, meetings, true}, {release, meetings, false}},
         std::nullopt,
         {"Task lock Gained by MeetingsEngine", "Task lock Released by MeetingsEngine"}},
        {"handed over after release",
         {{gain, meetings, true}, {release, meetings, true}, {gain, summary, true}},
         "SummaryEngine",
         {"Task lock Gained by MeetingsEngine", "Task lock Released by MeetingsEngine",
          "Task lock Gained by SummaryEngine"}},
        {"another object with the holder's name gains and releases",
         {{gain, summary, true},
          {gain, summaryTwin, true},
          {gain, meetings, false},
          {release, summary, true}},
         std::nullopt,
         {"Task lock Gained by SummaryEngine", "Task lock Gained by SummaryEngine",
          "Task lock Released by SummaryEngine"}},
        // A holder that only shows a finished result lets a meeting have the panel.
        {"a yielded lock is taken over",
         {{gain, summary, true}, {yield, summary}, {gain, meetings, true}, {gain, summary, false}},
         "MeetingsEngine",
         {"Task lock Gained by SummaryEngine", "Task lock taken over from SummaryEngine",
          "Task lock Gained by MeetingsEngine"},
         {"SummaryEngine"}},
        {"gaining again ends the yield",
         {{gain, summary, true}, {yield, summary}, {gain, summary, true}, {gain, meetings, false}},
         "SummaryEngine",
         {"Task lock Gained by SummaryEngine", "Task lock Gained by SummaryEngine"}},
        {"releasing ends the yield",
         {{gain, summary, true},
          {yield, summary},
          {release, summary, true},
          {gain, meetings, true},
          {gain, summary, false}},
         "MeetingsEngine",
         {"Task lock Gained by SummaryEngine", "Task lock Released by SummaryEngine",
          "Task lock Gained by MeetingsEngine"}},
        {"only the holder yields",
         {{gain, summary, true}, {yield, meetings}, {gain, meetings, false}},
         "SummaryEngine",
         {"Task lock Gained by SummaryEngine"}},
        {"the free lock has nothing to yield",
         {{yield, summary}, {gain, meetings, true}, {gain, summary, false}},
         "MeetingsEngine",
         {"Task lock Gained by MeetingsEngine"}},
    };
    const std::map<Who, std::shared_ptr<ScriptedEngine>> objects{
        {summary, std::make_shared<ScriptedEngine>("SummaryEngine", Answer::declines)},
        {meetings, std::make_shared<ScriptedEngine>("MeetingsEngine", Answer::declines)},
        {summaryTwin, std::make_shared<ScriptedEngine>("SummaryEngine", Answer::declines)},
    };
    for (const Case& c : cases) {
        kavro::IrisManager iris;
        Mediator mediator(iris);
        int releases = 0;
        QStringList takenFrom;
        QObject::connect(&mediator, &Mediator::taskLockReleased, [&] { ++releases; });
        QObject::connect(&mediator, &Mediator::taskLockTakenOver, [&](const QString& previous) {
            // Told once the new holder has the lock.
            EXPECT_NE(mediator.taskLockHolder(), previous);
            takenFrom.append(previous);
        });
        m_log.clear();
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            const ManagedObject& object = *objects.at(step.who);
            if (step.op == yield) {
                mediator.yieldTaskLock(object);
                continue;
            }
            const bool result =
                step.op == gain ? mediator.gainTaskLock(object) : mediator.releaseTaskLock(object);
            EXPECT_EQ(result, step.expected) << c.name << ", step " << i;
        }
        EXPECT_EQ(takenFrom, c.takenFrom) << c.name;
        EXPECT_FALSE(mediator.isTaskLockYielded()) << c.name;
        EXPECT_EQ(mediator.taskLockHolder(), c.holderAfter) << c.name;
        EXPECT_EQ(mediator.isTaskLocked(), c.holderAfter.has_value()) << c.name;
        EXPECT_EQ(m_log.messages(), c.logged) << c.name;
        EXPECT_EQ(releases, c.logged.filter(QStringLiteral("Released")).size())
            << c.name << ": told of each release, and only of a release";
    }
}

TEST_F(MediatorTest, LockLinesAreLoggedAtTheDefaultLevel) {
    const ScriptedEngine engine("ClassificationEngine", Answer::declines);
    ASSERT_TRUE(m_mediator.gainTaskLock(engine));
    m_mediator.releaseTaskLock(engine);
    EXPECT_EQ(m_log.count(MediatorTexts::taskLockGained + QStringLiteral("ClassificationEngine"),
                          MediatorTexts::kDefaultLevel),
              1);
    EXPECT_EQ(m_log.count(MediatorTexts::taskLockReleased + QStringLiteral("ClassificationEngine"),
                          MediatorTexts::kDefaultLevel),
              1);
}

TEST_F(MediatorTest, OnlyOneOfManyRacingEnginesGainsTheLock) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 200;
    std::vector<std::shared_ptr<ScriptedEngine>> engines;
    for (int t = 0; t < kThreads; ++t)
        engines.push_back(
            std::make_shared<ScriptedEngine>(QStringLiteral("Engine%1").arg(t), Answer::declines));

    for (int round = 0; round < kRounds; ++round) {
        std::atomic<int> winners = 0;
        std::atomic<int> winner = -1;
        std::barrier start(kThreads);
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                if (m_mediator.gainTaskLock(*engines[t])) {
                    winners.fetch_add(1);
                    winner.store(t);
                }
            });
        }
        threads.clear();
        ASSERT_EQ(winners.load(), 1) << "round " << round;
        ASSERT_EQ(m_mediator.taskLockHolder(), engines[winner.load()]->managedID());
        ASSERT_TRUE(m_mediator.releaseTaskLock(*engines[winner.load()]));
    }
    EXPECT_EQ(m_log.countStartingWith(MediatorTexts::taskLockGained), kRounds);
}

TEST_F(MediatorTest, HolderSurvivesOthersGainingAndReleasingConcurrently) {
    constexpr int kThreads = 8;
    const ScriptedEngine holder("SummaryEngine", Answer::declines);
    ASSERT_TRUE(m_mediator.gainTaskLock(holder));
    std::atomic<int> wrongResults = 0;
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                const ScriptedEngine other(QStringLiteral("Other%1").arg(t), Answer::declines);
                for (int i = 0; i < 2000; ++i) {
                    if (m_mediator.gainTaskLock(other) || m_mediator.releaseTaskLock(other) ||
                        !m_mediator.isTaskLocked())
                        wrongResults.fetch_add(1);
                    if (!m_mediator.gainTaskLock(holder))
                        wrongResults.fetch_add(1);
                }
            });
        }
    }
    EXPECT_EQ(wrongResults.load(), 0);
    EXPECT_EQ(m_mediator.taskLockHolder(), QStringLiteral("SummaryEngine"));
    EXPECT_TRUE(m_mediator.releaseTaskLock(holder));
    EXPECT_FALSE(m_mediator.isTaskLocked());
}

// ---- registration ----

class RegistrationProbe final : public ManagedObject {
public:
    QString managedID() const override { return QStringLiteral("ProbeEngine"); }
    void setMediator(Mediator* mediator) override {
        ManagedObject::setMediator(mediator);
        listedWhenSet = mediator->managedObjects().size();
    }
    QCoro::Task<bool> respondToStateChange(MediatorStateChange) override { co_return false; }

    qsizetype listedWhenSet = -1;
};

TEST_F(MediatorTest, RegisterSetsTheMediatorBeforeListingTheEngine) {
    addEngine("First", Answer::declines);
    auto probe = std::make_shared<RegistrationProbe>();
    m_mediator.registerObject(probe);

    EXPECT_EQ(probe->mediator(), &m_mediator);
    EXPECT_EQ(probe->listedWhenSet, 1);
    ASSERT_EQ(m_mediator.managedObjects().size(), 2);
    EXPECT_EQ(m_mediator.managedObjects().back(), probe);
    EXPECT_EQ(
        m_log.count(QStringLiteral("Set mediator ProbeEngine kavro::Mediator"), MediatorTexts::kDefaultLevel),
        1);
}

// ---- delivery ----

TEST_F(MediatorTest, OffersAStateInRegistrationOrderUntilOneHandlesIt) {
    struct Case {
        const char* name;
        std::vector<Answer> answers;
        QStringList asked;
        int failuresLogged;
    };
    const Case cases[] = {
        {"no engines", {}, {}, 0},
        {"second handles", {Answer::declines, Answer::handles, Answer::handles}, {"E0", "E1"}, 0},
        {"first handles", {Answer::handles, Answer::handles}, {"E0"}, 0},
        {"nobody handles", {Answer::declines, Answer::declines, Answer::declines}, {"E0", "E1", "E2"}, 0},
        {"failure passes the state on", {Answer::fails, Answer::handles, Answer::declines}, {"E0", "E1"}, 1},
        {"failure in the middle", {Answer::declines, Answer::fails, Answer::declines}, {"E0", "E1", "E2"}, 1},
    };
    for (const Case& c : cases) {
        kavro::IrisManager iris;
        Mediator mediator(iris);
        std::vector<std::shared_ptr<ScriptedEngine>> engines;
        for (size_t i = 0; i < c.answers.size(); ++i) {
            engines.push_back(std::make_shared<ScriptedEngine>(QStringLiteral("E%1").arg(i), c.answers[i]));
            mediator.registerObject(engines.back());
        }
        m_log.clear();
        const MediatorStateChange state = kavro::SummaryAvailableChange{
            QUrl("file:///transcripts/standup.txt"), {{0, "Speaker", "Good morning"}}};
        mediator.submitStateUpdate(state);
        EXPECT_TRUE(engines.empty() || engines.front()->received().empty())
            << c.name << ": delivered before return";
        runDeliveries();

        QStringList asked;
        for (const auto& engine : engines) {
            ASSERT_LE(engine->received().size(), 1u) << c.name;
            if (!engine->received().empty()) {
                EXPECT_EQ(engine->received().front(), state) << c.name;
                asked << engine->managedID();
            }
        }
        EXPECT_EQ(asked, c.asked) << c.name;
        EXPECT_EQ(m_log.countStartingWith("E"), c.failuresLogged) << c.name;
    }
}

TEST_F(MediatorTest, FailingEngineIsLoggedOnceWithItsError) {
    addEngine("BrokenEngine", Answer::fails);
    auto next = addEngine("NextEngine", Answer::declines);
    const MediatorStateChange state =
        kavro::SleepChange{QUrl("https://example.com/a"), Classification::reading};
    m_log.clear();
    m_mediator.submitStateUpdate(state);
    runDeliveries();

    const QString expected = QStringLiteral("BrokenEngine") + MediatorTexts::failedToRespond +
                             QLatin1Char(' ') +
                             QString::fromUtf8(kavro::DEError(kavro::DEErrorCase::invalidHost).what());
    EXPECT_EQ(m_log.count(expected, MediatorTexts::kEngineFailureLevel), 1)
        << m_log.messages().join("\n").toStdString();
    EXPECT_EQ(m_log.messages().size(), 1);
    ASSERT_EQ(next->received().size(), 1u);
    EXPECT_EQ(next->received().front(), state);
}

TEST_F(MediatorTest, EnginesOfOneStateAreAskedOneAfterAnotherWhileStatesOverlap) {
    addEngine("A", Answer::declines, 5ms);
    addEngine("B", Answer::declines, 5ms);
    constexpr int kStates = 6;
    for (int i = 0; i < kStates; ++i)
        m_mediator.submitStateUpdate(kavro::SleepChange{QUrl(QStringLiteral("https://example.com/%1").arg(i)),
                                                        Classification::reading});
    kavro::test::waitUntil([&] { return m_journal->size() == 4 * kStates; });

    const auto position = [&](const QString& entry) {
        return std::find(m_journal->begin(), m_journal->end(), entry) - m_journal->begin();
    };
    for (int i = 0; i < kStates; ++i) {
        const QString state = QStringLiteral("sleep https://example.com/%1").arg(i);
        EXPECT_LT(position("A answered " + state), position("B asked " + state)) << i;
    }
    // Deliveries do not wait for each other: the second state reached A before the first was done.
    EXPECT_LT(position("A asked sleep https://example.com/1"),
              position("B answered sleep https://example.com/0"));
}

TEST_F(MediatorTest, StatesReachOnlyTheEnginesRegisteredWhenSubmitted) {
    auto early = addEngine("Early", Answer::declines);
    m_mediator.submitStateUpdate(ClassificationChange{Classification::messaging});
    auto late = addEngine("Late", Answer::declines);
    runDeliveries();
    EXPECT_EQ(early->received().size(), 1u);
    EXPECT_TRUE(late->received().empty());
}

TEST_F(MediatorTest, ConcurrentSubmissionsAreEachDeliveredOnce) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 50;
    auto first = addEngine("First", Answer::declines);
    auto second = addEngine("Second", Answer::declines);
    {
        std::barrier start(kThreads);
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                for (int i = 0; i < kPerThread; ++i)
                    m_mediator.submitStateUpdate(kavro::SummaryAvailableChange{
                        QUrl(QStringLiteral("https://example.com/%1/%2").arg(t).arg(i)), {}});
            });
        }
    }
    kavro::test::waitUntil([&] { return second->received().size() == size_t{kThreads * kPerThread}; });
    runDeliveries();

    for (const auto& engine : {first, second}) {
        QSet<QString> urls;
        for (const MediatorStateChange& state : engine->received())
            urls.insert(std::get<kavro::SummaryAvailableChange>(state).url.toString());
        EXPECT_EQ(engine->received().size(), size_t{kThreads * kPerThread})
            << engine->managedID().toStdString();
        EXPECT_EQ(urls.size(), kThreads * kPerThread) << engine->managedID().toStdString();
    }
}

// ---- emptying the Iris panel ----

TEST_F(MediatorTest, UnhandledNoneOrOtherEmptiesTheIrisPanelWhileTheLockIsFree) {
    enum Engines { noEngines, declining, handling, failing };
    struct Case {
        const char* name;
        MediatorStateChange state;
        Engines engines;
        bool lockHeld;
        bool emptied;
    };
    const Case cases[] = {
        {"none, declined, lock free", ClassificationChange{Classification::none}, declining, false, true},
        {"other, declined, lock free", ClassificationChange{Classification::other}, declining, false, true},
        {"other without engines", ClassificationChange{Classification::other}, noEngines, false, true},
        {"none, engine failed", ClassificationChange{Classification::none}, failing, false, true},
        {"none, lock held", ClassificationChange{Classification::none}, declining, true, false},
        {"other, lock held", ClassificationChange{Classification::other}, declining, true, false},
        {"none, handled", ClassificationChange{Classification::none}, handling, false, false},
        {"messaging, declined", ClassificationChange{Classification::messaging}, declining, false, false},
        {"reading, declined", ClassificationChange{Classification::reading}, declining, false, false},
        {"sleep of a none page", kavro::SleepChange{std::nullopt, Classification::none}, declining, false,
         false},
        {"summary available", kavro::SummaryAvailableChange{QUrl("https://example.com"), {}}, declining,
         false, false},
        {"summary finished", kavro::SummaryFinishedChange{kavro::Summary()}, noEngines, false, false},
    };
    const ScriptedEngine lockHolder("MeetingsEngine", Answer::declines);
    for (const Case& c : cases) {
        kavro::IrisManager iris;
        Mediator mediator(iris);
        kavro::test::await(iris.updateState(IrisViewState::meetingEnded()));
        const Answer answer = c.engines == handling  ? Answer::handles
                              : c.engines == failing ? Answer::fails
                                                     : Answer::declines;
        if (c.engines != noEngines)
            mediator.registerObject(std::make_shared<ScriptedEngine>("Engine", answer));
        if (c.lockHeld) {
            ASSERT_TRUE(mediator.gainTaskLock(lockHolder));
        }

        mediator.submitStateUpdate(c.state);
        runDeliveries();
        EXPECT_EQ(iris.irisViewState(), c.emptied ? IrisViewState::none() : IrisViewState::meetingEnded())
            << c.name;
    }
}

// ---- lifetime ----

TEST(MediatorLifetime, DeliveriesEndQuietlyWhenTheMediatorIsGone) {
    kavro::IrisManager iris;
    auto journal = std::make_shared<std::vector<QString>>();
    auto slow = std::make_shared<ScriptedEngine>("Slow", Answer::declines, journal, 20ms);
    auto after = std::make_shared<ScriptedEngine>("After", Answer::declines, journal);
    {
        Mediator mediator(iris);
        mediator.registerObject(slow);
        mediator.registerObject(after);
        mediator.submitStateUpdate(ClassificationChange{Classification::none}); // started, then abandoned
        runDeliveries();
        mediator.submitStateUpdate(ClassificationChange{Classification::other}); // never started
    }
    kavro::test::waitUntil([&] { return journal->size() >= 2; });
    kavro::test::processEventsFor(20ms); // room for a delivery that must not follow
    EXPECT_EQ(*journal, (std::vector<QString>{"Slow asked none", "Slow answered none"}));
    EXPECT_EQ(slow->mediator(), nullptr);
}

} // namespace
