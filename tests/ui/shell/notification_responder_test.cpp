#include "ui/shell/notification_responder.h"
#include "ui/shell/notification_responder_overlay.h"

#include "ui/design/notification_pill.h"
#include "ui/design/styled_button.h"

#include "support/test_support.h"

#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <map>

#include <vector>

namespace kavro {
namespace {

using namespace std::chrono_literals;

// Every live timer the responder and its pills start, driven by hand.
struct Timers {
    // A manual timer that leaves the list when its owner destroys it.
    class Tracked final : public IntervalTimer {
    public:
        Tracked(Timers& timers)
            : m_timers(timers) {
            m_timers.live.push_back(this);
        }
        ~Tracked() override { std::erase(m_timers.live, this); }
        Tracked(const Tracked&) = delete;
        Tracked& operator=(const Tracked&) = delete;

        void start(std::chrono::milliseconds interval, std::function<void()> onTick) override {
            m_timer.start(interval, std::move(onTick));
        }
        void stop() override { m_timer.stop(); }
        [[nodiscard]] bool isActive() const override { return m_timer.isActive(); }
        [[nodiscard]] std::chrono::milliseconds interval() const override { return m_timer.interval(); }
        void fire() { m_timer.fire(); }

    private:
        Timers& m_timers;
        ManualIntervalTimer m_timer;
    };

    std::vector<Tracked*> live;

    NotificationResponder::TimerFactory factory() {
        return [this] { return std::unique_ptr<IntervalTimer>(std::make_unique<Tracked>(*this)); };
    }
    // Fires every running timer of `interval` once.
    void fire(std::chrono::milliseconds interval) {
        const std::vector<Tracked*> now = live;
        for (Tracked* timer : now) {
            if (std::find(live.cbegin(), live.cend(), timer) == live.cend())
                continue; // gone during this round
            if (timer->isActive() && timer->interval() == interval)
                timer->fire();
        }
        QCoreApplication::processEvents();
    }
};

NotificationConfig config(const QString& message, double lifetime = 5, bool waits = false,
                          const QString& duplicateID = {}) {
    NotificationConfig c = NotificationConfig::make(message, NotificationState::normal, lifetime);
    c.waitUntilDuplicate = waits;
    c.duplicateID = duplicateID;
    return c;
}

QStringList messages(const QList<NotificationResponder::Entry>& entries) {
    QStringList texts;
    for (const auto& entry : entries)
        texts.append(entry.config.message);
    return texts;
}

class NotificationResponderTest : public ::testing::Test {
protected:
    AppNotifications notifications;
    Timers timers;
    NotificationResponder responder{notifications, 10, timers.factory()};

    quint64 keyOf(const QString& message) const {
        for (const auto& entry : responder.queue()) {
            if (entry.config.message == message)
                return entry.key;
        }
        return 0;
    }
};

TEST_F(NotificationResponderTest, ShowsTheFirstThreeNewestOnTop) {
    for (const char* message : {"one", "two", "three", "four"})
        notifications.dispatchPill(config(QString::fromLatin1(message)));
    EXPECT_EQ(messages(responder.queue()), (QStringList{"one", "two", "three", "four"}));
    EXPECT_EQ(messages(responder.visibleEntries()), (QStringList{"three", "two", "one"}))
        << "the oldest of the three at the bottom; the fourth waits unseen";
}

// Each row: what is queued first, then one post, and the queue after it.
TEST_F(NotificationResponderTest, WaitingConfigsAndTheirDuplicates) {
    struct Row {
        const char* name;
        std::vector<NotificationConfig> before;
        NotificationConfig post;
        QStringList after;
    };
    const std::vector<Row> rows = {
        {"waitingWithoutMatchIsQueued", {config("a")}, config("w", 0, true, "summarizing"), {"a", "w"}},
        {"waitingEndsTheWaitingMatchAndIsDropped",
         {config("a"), config("Summarizing", 0, true, "summarizing"), config("b")},
         config("Summarizing 3 documents", 0, true, "summarizing"),
         {"a", "b"}},
        {"theMatchingIDEndsNotAnother",
         {config("wx", 0, true, "x"), config("wy", 0, true, "y")},
         config("ends y", 0, true, "y"),
         {"wx"}},
        {"aNonWaitingQueuedConfigIsNoMatch",
         {config("n", 5, false, "x")},
         config("w", 0, true, "x"),
         {"n", "w"}},
        {"aNonWaitingPostRemovesNothing",
         {config("w", 0, true, "x")},
         config("n", 5, false, "x"),
         {"w", "n"}},
        {"duplicateIDsCompareExactly", {config("w", 0, true, "X")}, config("v", 0, true, "x"), {"w", "v"}},
        {"emptyDuplicateIDsMatch", {config("w", 0, true)}, config("v", 0, true), {}},
    };
    for (const Row& row : rows) {
        AppNotifications centre;
        NotificationResponder fresh(centre, 0, timers.factory());
        for (const auto& queued : row.before)
            centre.dispatchPill(queued);
        centre.dispatchPill(row.post);
        EXPECT_EQ(messages(fresh.queue()), row.after) << row.name;
    }
}

TEST_F(NotificationResponderTest, IgnoresPostsWithoutAConfig) {
    QSignalSpy changed(&responder, &NotificationResponder::queueChanged);
    const QString name = QString::fromLatin1(AppNotificationName::dispatchPillView);
    notifications.post(name);
    notifications.post(name, QStringLiteral("Summary Deleted"));
    notifications.post(name, 42);
    notifications.post(QString::fromLatin1(AppNotificationName::signOut),
                       QVariant::fromValue(config("other name")));
    EXPECT_TRUE(responder.queue().isEmpty());
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(NotificationResponderTest, DismissalRemovesEveryConfigOfTheIdAfterTheDelay) {
    NotificationConfig twice = config("twice");
    notifications.dispatchPill(twice);
    notifications.dispatchPill(config("other"));
    notifications.dispatchPill(twice);
    ASSERT_EQ(responder.queue().size(), 3);

    responder.dismiss(responder.queue().front().key);
    EXPECT_EQ(responder.queue().size(), 3) << "the pill's exit plays before the queue moves";
    timers.fire(NotificationResponder::kRemovalDelay);
    EXPECT_EQ(messages(responder.queue()), QStringList{"other"})
        << "both posts of the same id leave together";

    timers.fire(NotificationResponder::kRemovalDelay);
    EXPECT_EQ(messages(responder.queue()), QStringList{"other"}) << "a removal happens once";
}

TEST_F(NotificationResponderTest, AWaitingConfigIgnoresItsOwnDismissal) {
    notifications.dispatchPill(config("Summarizing", 3, true, "summarizing"));
    responder.dismiss(keyOf("Summarizing"));
    timers.fire(NotificationResponder::kRemovalDelay);
    EXPECT_EQ(messages(responder.queue()), QStringList{"Summarizing"});
    notifications.dispatchPill(config("done", 0, true, "summarizing"));
    EXPECT_TRUE(responder.queue().isEmpty());
}

TEST_F(NotificationResponderTest, PostsFromAWorkerThreadArriveOnTheMainThreadInOrder) {
    std::vector<Qt::HANDLE> threads;
    QObject::connect(&responder, &NotificationResponder::queueChanged, &responder,
                     [&threads] { threads.push_back(QThread::currentThreadId()); });
    std::unique_ptr<QThread> worker(QThread::create([this] {
        for (int i = 0; i < 20; ++i)
            notifications.dispatchPill(config(QString::number(i)));
    }));
    worker->start();
    ASSERT_TRUE(worker->wait(10000));
    test::waitUntil([this] { return responder.queue().size() == 20; });
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(responder.queue().at(i).config.message, QString::number(i));
    for (Qt::HANDLE thread : threads)
        EXPECT_EQ(thread, QThread::currentThreadId());
}

TEST(NotificationResponderMapping, StatesAndLifetimes) {
    EXPECT_EQ(pillViewState(NotificationState::normal), NotificationPillViewState::normal);
    EXPECT_EQ(pillViewState(NotificationState::error), NotificationPillViewState::error);
    EXPECT_EQ(pillViewState(NotificationState::processing), NotificationPillViewState::processing);
    EXPECT_EQ(pillViewState(NotificationState::undo), NotificationPillViewState::undo);
    EXPECT_EQ(pillViewState(NotificationState::notify), NotificationPillViewState::notify);

    const std::pair<double, std::optional<double>> lifetimes[] = {
        {2.0, 2.0},
        {10.0, 10.0},
        {0.0, std::nullopt},
        {-1.0, std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const auto& [posted, counted] : lifetimes)
        EXPECT_EQ(pillLifetime(posted).seconds(), counted) << posted;
}

// The overlay on a real (offscreen) window, with the pills' one-second ticks driven by hand.
class NotificationOverlayTest : public NotificationResponderTest {
protected:
    void SetUp() override {
        content.resize(800, 600);
        overlay = new NotificationResponderOverlay(responder, &content);
        content.show();
    }
    QStringList shownTexts() const {
        QStringList texts;
        for (NotificationPill* pill : overlay->pills())
            texts.append(pill->text());
        return texts;
    }

    QWidget content;
    NotificationResponderOverlay* overlay = nullptr;
};

TEST_F(NotificationOverlayTest, APillCountsDownThenMakesRoomForTheNextOne) {
    notifications.dispatchPill(config("one", 2));
    notifications.dispatchPill(config("two", 5));
    notifications.dispatchPill(config("three", 5));
    notifications.dispatchPill(config("four", 5));
    QCoreApplication::processEvents();
    EXPECT_EQ(shownTexts(), (QStringList{"three", "two", "one"}));
    ASSERT_EQ(overlay->pills().size(), 3);
    EXPECT_EQ(overlay->pills().back()->state(), NotificationPillViewState::normal);
    EXPECT_EQ(overlay->geometry().top(), 0);
    EXPECT_EQ(overlay->geometry().center().x(), content.rect().center().x()) << "top centre";

    timers.fire(1s);
    EXPECT_EQ(shownTexts().size(), 3);
    timers.fire(1s); // "one" has run out
    EXPECT_EQ(responder.queue().size(), 4) << "still queued while it hides";
    timers.fire(NotificationResponder::kRemovalDelay);
    EXPECT_EQ(shownTexts(), (QStringList{"four", "three", "two"}));
}

// Below a toolbar band: the pills leave the band's controls (the dashboard's
// switcher, its search bar) uncovered, however many show.
TEST_F(NotificationOverlayTest, PillsStayBelowTheToolbarBand) {
    overlay->setTopInset(50);
    for (const char* text : {"one", "two", "three"})
        notifications.dispatchPill(config(text, 5));
    QCoreApplication::processEvents();
    ASSERT_EQ(overlay->pills().size(), 3);
    EXPECT_GE(overlay->geometry().top(), 50);
    for (NotificationPill* pill : overlay->pills())
        EXPECT_GE(pill->mapTo(&content, QPoint()).y(), 50) << pill->text().toStdString();
    EXPECT_LE(overlay->geometry().bottom(), content.rect().bottom());
}

TEST_F(NotificationOverlayTest, LifetimeZeroNeverExpires) {
    notifications.dispatchPill(config("stays", 0));
    QCoreApplication::processEvents();
    for (int tick = 0; tick < 30; ++tick)
        timers.fire(1s);
    timers.fire(NotificationResponder::kRemovalDelay);
    EXPECT_EQ(shownTexts(), QStringList{"stays"});
    ASSERT_EQ(overlay->pills().size(), 1);
    EXPECT_EQ(overlay->pills().front()->model().remainingLifetime(), std::nullopt);
}

TEST_F(NotificationOverlayTest, AWaitingPillHidesButKeepsItsPlace) {
    notifications.dispatchPill(config("Summarizing", 1, true, "summarizing"));
    notifications.dispatchPill(config("b", 0));
    notifications.dispatchPill(config("c", 0));
    notifications.dispatchPill(config("d", 0));
    QCoreApplication::processEvents();
    timers.fire(1s);
    timers.fire(NotificationResponder::kRemovalDelay);
    ASSERT_EQ(overlay->pills().size(), 3);
    EXPECT_TRUE(overlay->pills().back()->model().isDismissed()) << "its pill has hidden";
    EXPECT_EQ(shownTexts(), (QStringList{"c", "b", "Summarizing"})) << "and still holds a place";

    notifications.dispatchPill(config("ended", 0, true, "summarizing"));
    QCoreApplication::processEvents();
    EXPECT_EQ(shownTexts(), (QStringList{"d", "c", "b"}));
}

TEST_F(NotificationOverlayTest, TheActionRunsFromTheUndoControl) {
    int undone = 0;
    NotificationConfig deleted = NotificationConfig::make("Summary Deleted", NotificationState::undo, 5);
    deleted.action = [&undone] { ++undone; };
    notifications.dispatchPill(deleted);
    QCoreApplication::processEvents();
    ASSERT_EQ(overlay->pills().size(), 1);
    NotificationPill* pill = overlay->pills().front();
    ASSERT_NE(pill->undoButton(), nullptr);
    pill->undoButton()->click();
    EXPECT_EQ(undone, 1);
    timers.fire(NotificationResponder::kRemovalDelay);
    EXPECT_TRUE(overlay->pills().isEmpty());
    EXPECT_FALSE(overlay->isVisible()) << "an empty overlay takes no clicks";
}

TEST_F(NotificationOverlayTest, APosterHearsOnceWhenItsPillHasLeftNotWhileItWaitsInTheQueue) {
    std::map<QString, int> ended;
    const auto tracked = [&ended](const QString& message, double lifetime, NotificationState state) {
        NotificationConfig c = NotificationConfig::make(message, state, lifetime);
        c.action = [] {};
        c.dismissed = [&ended, message] { ++ended[message]; };
        return c;
    };
    notifications.dispatchPill(tracked("one", 1, NotificationState::normal));
    notifications.dispatchPill(tracked("two", 3, NotificationState::normal));
    notifications.dispatchPill(tracked("undo", 5, NotificationState::undo));
    notifications.dispatchPill(tracked("queued", 1, NotificationState::undo));
    QCoreApplication::processEvents();

    timers.fire(1s);
    timers.fire(1s);
    EXPECT_TRUE(ended.empty()) << "nothing has left before the removal delay";
    timers.fire(NotificationResponder::kRemovalDelay);
    EXPECT_EQ(ended, (std::map<QString, int>{{"one", 1}}));
    EXPECT_EQ(ended.count("queued"), 0U) << "the fourth pill had not shown: its time had not run";

    NotificationPill* undo = nullptr;
    for (NotificationPill* pill : overlay->pills())
        if (pill->text() == QStringLiteral("undo"))
            undo = pill;
    ASSERT_NE(undo, nullptr);
    ASSERT_NE(undo->undoButton(), nullptr);
    undo->undoButton()->click();
    for (int tick = 0; tick < 4; ++tick) {
        timers.fire(1s);
        timers.fire(NotificationResponder::kRemovalDelay);
    }
    EXPECT_EQ(ended, (std::map<QString, int>{{"one", 1}, {"two", 1}, {"undo", 1}, {"queued", 1}}));
    EXPECT_TRUE(responder.queue().isEmpty());
}

} // namespace
} // namespace kavro
