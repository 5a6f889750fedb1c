// Work done ahead in a window: one step per turn of the event loop, so what
// comes meanwhile waits for one step at most; steps of owners that are gone,
// or cancelled, never run; a transition's frames come first. A view on
// standby prepared by its delay goes through those steps, and a take() in
// the middle hands over what is built so far.

#include "ui/design/cross_fade.h"
#include "ui/design/fade_buffers.h"
#include "ui/design/standby.h"
#include "ui/design/work_ahead.h"

#include "support/test_support.h"
#include "support/window_waits.h"
#include "ui_test_support.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kavro {
namespace {

using namespace std::chrono_literals;

// Writes down the events posted to it, in the order they arrive, and runs
// what each was posted with.
class Journal final : public QObject {
public:
    std::vector<std::string> entries;
    void post(const char* what, std::function<void()> then = {}) {
        m_pending.push_back({what, std::move(then)});
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        Pending arrived = std::move(m_pending.front());
        m_pending.erase(m_pending.begin());
        entries.push_back(arrived.what);
        if (arrived.then)
            arrived.then();
        return true;
    }

private:
    struct Pending {
        std::string what;
        std::function<void()> then;
    };
    std::vector<Pending> m_pending;
};

class WorkAheadTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(320, 240);
        window.show();
        ASSERT_TRUE(kavro::test::waitForExposed(&window));
    }
    QWidget window;
    Journal journal;
};

// Three owners fall due at once: each step runs in its own turn, and what
// arrived meanwhile (here an event posted by a step; a click or another
// program's request alike) is served before the next step, not after all.
TEST_F(WorkAheadTest, StepsRunOneATurnAndWhatComesMeanwhileIsServedBetweenThem) {
    QObject first;
    QObject second;
    WorkAhead& work = WorkAhead::of(window);
    EXPECT_EQ(&WorkAhead::of(*new QWidget(&window)), &work) << "one line of work per window";
    work.add(&first, [this] {
        journal.entries.push_back("build");
        journal.post("a request that came meanwhile");
    });
    work.add(&second, [this] { journal.entries.push_back("paint"); });
    work.add(&first, [this] { journal.entries.push_back("faces"); });
    EXPECT_TRUE(journal.entries.empty()) << "nothing runs in the turn that added it";
    test::waitUntil([&] { return work.waiting() == 0; });
    EXPECT_EQ(journal.entries,
              (std::vector<std::string>{"build", "a request that came meanwhile", "paint", "faces"}));
}

TEST_F(WorkAheadTest, StepsOfAnOwnerGoneOrCancelledNeverRun) {
    auto gone = std::make_unique<QObject>();
    QObject cancelled;
    QObject kept;
    WorkAhead& work = WorkAhead::of(window);
    work.add(gone.get(), [this] { journal.entries.push_back("gone"); });
    work.add(&cancelled, [this] { journal.entries.push_back("cancelled"); });
    work.add(&kept, [this] { journal.entries.push_back("kept"); });
    gone.reset();
    work.cancel(&cancelled);
    test::waitUntil([&] { return work.waiting() == 0; });
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"kept"}));
}

TEST_F(WorkAheadTest, StepsWaitForARunningTransition) {
    test::ManualAnimationDriver driver;
    auto* area = new QWidget(&window);
    area->setGeometry(window.rect());
    area->show();
    QCoreApplication::processEvents();
    crossFade(*area, Animation::standardSpring(), [&] { area->setAutoFillBackground(true); });
    ASSERT_TRUE(isTransitionRunning());
    bool ran = false;
    WorkAhead::of(window).add(&window, [&ran] { ran = true; });
    QCoreApplication::processEvents(); // its turn comes, and finds the fade running
    EXPECT_FALSE(ran) << "no frame of the fade waits for the work";
    driver.play(1500);
    ASSERT_FALSE(isTransitionRunning());
    test::waitUntil([&] { return ran; });
}

// Prepared by its delay, a view on standby is built in one turn and painted
// ahead in a later one; taken in between, it is handed over as it is, and
// nothing of its preparation runs after that.
TEST_F(WorkAheadTest, AViewOnStandbyIsPreparedInStepsAndTakenAsFarAsItGot) {
    class Counted final : public QWidget {
    public:
        Counted(QWidget* parent, Journal& journal)
            : QWidget(parent)
            , m_journal(journal) {
            setGeometry(parent->rect());
        }

    protected:
        void paintEvent(QPaintEvent*) override { m_journal.entries.push_back("paint"); }

    private:
        Journal& m_journal;
    };
    std::unique_ptr<QWidget> taken;
    bool takeBetween = true;
    auto* owner = new QWidget(&window);
    StandbyWidget standby(
        [&]() -> QWidget* {
            journal.post("between build and paint", [&] {
                if (takeBetween)
                    taken.reset(standby.take());
            });
            return new Counted(&window, journal);
        },
        owner);
    standby.prepareAfter(0ms);
    test::waitUntil([&] { return taken != nullptr; });
    EXPECT_FALSE(taken->isVisible());
    EXPECT_EQ(standby.ready(), nullptr);
    test::waitUntil([&] { return WorkAhead::of(window).waiting() == 0; });
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"between build and paint"}))
        << "nothing of its preparation runs once it is taken";

    takeBetween = false;
    journal.entries.clear();
    standby.prepareAfter(0ms);
    EXPECT_TRUE(standby.isDue());
    test::waitUntil([&] { return standby.ready() != nullptr; });
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"between build and paint", "paint"}))
        << "built and painted in turns of their own, painted once";
    // Its fades' memory is written away from this thread, and waits once written.
    test::waitUntil([&] { return FadeBuffers::of(window).waiting() == FadeBuffers::kPrepared; });
}

} // namespace
} // namespace kavro
