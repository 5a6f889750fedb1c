#include "page_checks.h"
#include "screenshot_pages.h"

#include "llm/language_model_factory.h"
#include "llm/llm_errors.h"
#include "ui/design/focus_ring.h"
#include "ui/design/loading_indicators.h"
#include "ui/design/motion.h"
#include "ui/design/repeating_timer.h"
#include "ui/design/screen_fit.h"
#include "ui/design/text_style.h"

#include "../ui_test_support.h"
#include "support/idle_clock.h"
#include "support/test_support.h"

#include <QAbstractAnimation>
#include <QAbstractEventDispatcher>
#include <QAnimationGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QKeyEvent>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>

#include <memory>

namespace kavro::screenshots {

namespace {
Look& lookSlot() {
    static Look look;
    return look;
}
} // namespace

QString Look::name() const {
    const char* sizes[] = {"small", "medium", "large"};
    return QLatin1String(dark ? "dark-" : "light-") + QLatin1String(sizes[rawValue(textSize)]);
}

std::vector<Look> allLooks() {
    std::vector<Look> looks;
    for (bool dark : {false, true})
        for (TextSize size : kAllTextSizes)
            looks.push_back({dark, size});
    return looks;
}

const Look& currentLook() {
    return lookSlot();
}

void setCurrentLook(const Look& look) {
    lookSlot() = look;
}

QDateTime programNow() {
    return {QDate(2026, 12, 16), QTime(15, 0)};
}

QSize laptopWindowSize() {
    const QRect available(0, 0, 1366, 720);
    return ScreenFit::fittedGeometry(available, ScreenFit::kFrameEstimate, available, true).size();
}

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    applyTextStyle(*label, TextStyle::body3, TextSize::medium);
    markFixedTextSize(*label); // the program's own, not the app's
    return label;
}

QVBoxLayout* pageLayout(QWidget& page) {
    return static_cast<QVBoxLayout*>(page.layout());
}

namespace {

constexpr int kFrameMs = 16;
// Long enough for any transition of the design to end.
constexpr int kSettleMs = 3000;
// How far the clock moves, in frames, between two looks at what still moves while settling.
constexpr int kSettleStepMs = 6 * kFrameMs;
// A timer due within this is part of what a page is about to do (a focus
// or a scroll after a short delay, a debounce); a later one is background
// (a time-out, a sample kept waiting on purpose).
constexpr int kSoonMs = 1000;
// How long settling and waiting wait at most for a page doing nothing at all
// (test::IdleClock): only something that never ends takes this long.
constexpr auto kLongestIdle = std::chrono::seconds(20);

struct PageClock {
    std::unique_ptr<test::ManualAnimationDriver> driver;
    // The page holding the clock, if one does.
    QPointer<QWidget> holder;
};

PageClock& pageClock() {
    static PageClock clock;
    return clock;
}

bool clockHeld() {
    return !pageClock().holder.isNull();
}

void advanceClock(int ms) {
    if (pageClock().driver)
        pageClock().driver->play(ms, kFrameMs);
}

// The windows on screen. (QApplication::topLevelWidgets() walks every
// widget there is; a settle asks this often.)
std::vector<QWidget*> windowsShown() {
    std::vector<QWidget*> windows;
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->isVisible())
            if (QWidget* widget = QWidget::find(window->winId()))
                windows.push_back(widget);
    return windows;
}

// The animations running in the windows on screen: what is still moving.
bool animationsRunning() {
    for (const QWidget* window : windowsShown())
        for (const QAbstractAnimation* animation : window->findChildren<QAbstractAnimation*>())
            if (animation->state() == QAbstractAnimation::Running)
                return true;
    return false;
}

// Something about to happen: a timer due soon (a single-shot one; a
// repeating one, a spinner's, never ends; only with `timers`), work of the
// shared thread pool, or a future a window waits for. Said in `what`.
bool pendingWork(QString* what, bool timers) {
    auto say = [what](const QString& text) {
        if (what != nullptr)
            *what = text;
        return true;
    };
    QAbstractEventDispatcher* dispatcher = timers ? QAbstractEventDispatcher::instance() : nullptr;
    if (dispatcher != nullptr) {
        // QTimer::singleShot()'s timers are the dispatcher's children.
        for (QObject* timer : dispatcher->children())
            for (const QAbstractEventDispatcher::TimerInfo& info : dispatcher->registeredTimers(timer))
                if (dispatcher->remainingTime(info.timerId) <= kSoonMs)
                    return say(QStringLiteral("a single-shot timer of %1 ms").arg(info.interval));
    }
    for (const QWidget* window : windowsShown()) {
        for (const QTimer* timer : window->findChildren<QTimer*>())
            if (timers && timer->isActive() && timer->isSingleShot() && timer->remainingTime() <= kSoonMs)
                return say(QStringLiteral("a timer of %1 ms in %2")
                               .arg(timer->interval())
                               .arg(QLatin1String(timer->parent()->metaObject()->className())));
        for (const QFutureWatcherBase* watcher : window->findChildren<QFutureWatcherBase*>())
            if (watcher->isRunning())
                return say(QStringLiteral("a future of %1")
                               .arg(QLatin1String(watcher->parent()->metaObject()->className())));
    }
    if (QThreadPool::globalInstance()->activeThreadCount() > 0)
        return say(QStringLiteral("work on the shared thread pool"));
    return false;
}

// Runs the event loop for a frame's time, asleep while nothing comes.
// (processEvents() with a time limit never sleeps: it would spin.)
void runEventsForAFrame() {
    QEventLoop loop;
    QTimer::singleShot(kFrameMs, &loop, &QEventLoop::quit);
    loop.exec();
}

// Ticks a loading indicator's index every period of the page clock, from
// the moment it shows, in place of its timer on the wall's clock: on the
// wall's clock the index ran on however long a page took on a busy machine,
// and nothing held it still between the picture and the checks drawing the
// page again.
class PageClockTicks final : public QAbstractAnimation {
public:
    explicit PageClockTicks(LoadingIndicator& indicator)
        : QAbstractAnimation(&indicator)
        , m_indicator(indicator) {}

    [[nodiscard]] int duration() const override { return -1; }

protected:
    void updateCurrentTime(int time) override {
        const auto due = time / static_cast<int>(kLoadingIndicatorPeriod.count());
        for (; m_ticks < due; ++m_ticks)
            m_indicator.model().tick();
    }
    void updateState(State newState, State) override {
        if (newState == Running)
            m_ticks = 0;
    }

private:
    LoadingIndicator& m_indicator;
    int m_ticks = 0;
};

// Puts every loading indicator on the page clock as it shows.
class LoadingIndicatorsOnPageClock final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show && event->type() != QEvent::Hide)
            return false;
        auto* indicator = qobject_cast<LoadingIndicator*>(watched);
        if (indicator == nullptr)
            return false;
        // (Not findChild(): without a meta-object of its own, any animation would pass for one.)
        PageClockTicks* ticks = nullptr;
        for (QObject* child : indicator->children())
            if (auto* found = dynamic_cast<PageClockTicks*>(child))
                ticks = found;
        if (ticks == nullptr) {
            for (RepeatingTimer* timer :
                 indicator->findChildren<RepeatingTimer*>(QString(), Qt::FindDirectChildrenOnly))
                timer->blockSignals(true);
            ticks = new PageClockTicks(*indicator);
        }
        // The indicator starts its index anew as it shows, and its ticks with it.
        ticks->stop();
        if (event->type() == QEvent::Show)
            ticks->start();
        return false;
    }
};

// The clock of an indicator's dots: its one running animation of no end
// (not its ticks above, nor a ring's fade-in, which is a group).
QAbstractAnimation* dotClock(LoadingIndicator& indicator) {
    QAbstractAnimation* clock = nullptr;
    for (QObject* child : indicator.children()) {
        auto* animation = qobject_cast<QAbstractAnimation*>(child);
        if (animation != nullptr && dynamic_cast<PageClockTicks*>(animation) == nullptr &&
            qobject_cast<QAnimationGroup*>(animation) == nullptr && animation->duration() == -1 &&
            animation->state() == QAbstractAnimation::Running)
            clock = animation;
    }
    return clock;
}

void holdAtAFixedPhase(LoadingIndicator& indicator) {
    QAbstractAnimation* clock = dotClock(indicator);
    if (clock == nullptr)
        return;
    for (QObject* child : indicator.children()) {
        if (auto* ticks = dynamic_cast<PageClockTicks*>(child))
            ticks->stop();
        // A ring still fading in ends its fade, as settling would have ended it.
        if (auto* fade = qobject_cast<QAnimationGroup*>(child);
            fade != nullptr && fade->state() == QAbstractAnimation::Running && !clockHeld())
            fade->setCurrentTime(fade->totalDuration());
    }
    // The first dot set going, the picture taken 0.35 s later: it is well
    // grown, and alone. (Beside another grown dot, the ground measured round
    // a dot is that other dot's ink: a ring's later moments read as ink on
    // ink, however plainly they show.)
    constexpr auto kGrown = std::chrono::milliseconds(350);
    indicator.model().reset();
    const int start = clock->currentTime();
    indicator.model().tick();
    clock->setCurrentTime(start + static_cast<int>(kGrown.count()));
    indicator.update();
}

} // namespace

void holdLoadingIndicators() {
    for (QWidget* window : windowsShown())
        for (LoadingIndicator* indicator : window->findChildren<LoadingIndicator*>())
            if (indicator->isVisible())
                holdAtAFixedPhase(*indicator);
}

void installPageClock() {
    pageClock().driver = std::make_unique<test::ManualAnimationDriver>();
    QCoreApplication::instance()->installEventFilter(
        new LoadingIndicatorsOnPageClock(QCoreApplication::instance()));
    // Gone before the application: the clock is Qt's while it lives.
    qAddPostRoutine([] { pageClock().driver.reset(); });
}

void run(QWidget& page, int ms) {
    fitToContent(page);
    page.show();
    play(ms);
}

void play(int ms) {
    QCoreApplication::processEvents();
    if (!clockHeld())
        advanceClock(ms);
    QCoreApplication::processEvents();
}

bool waitUntil(const std::function<bool()>& done) {
    QElapsedTimer waited;
    waited.start();
    test::IdleClock idle;
    qint64 lookedAt = -kFrameMs;
    while (!done()) {
        if (idle.idle() > kLongestIdle)
            return false;
        // The animations move a frame for each frame of the wall's time waited at most.
        if (waited.elapsed() - lookedAt >= kFrameMs) {
            lookedAt = waited.elapsed();
            if (!clockHeld() && animationsRunning())
                advanceClock(kFrameMs);
        }
        runEventsForAFrame();
    }
    return true;
}

bool settle(QString* what) {
    test::IdleClock idle;
    int played = 0;
    for (;;) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Several frames between looks at what still moves: looking is the dearer part.
        if (!clockHeld() && played < kSettleMs && animationsRunning()) {
            advanceClock(kSettleStepMs);
            played += kSettleStepMs;
            continue;
        }
        // A page holding the clock keeps its transitions where they are:
        // what waits for them to end (a window preparing what may come
        // next once it is still) waits for good.
        QString pending;
        if (!pendingWork(&pending, !clockHeld()))
            return true;
        if (idle.idle() > kLongestIdle) {
            if (what != nullptr)
                *what = pending;
            return false;
        }
        runEventsForAFrame();
    }
}

namespace {
// How the clock moves of the page being built go: which moment is wanted,
// how many moves it made so far and which one was its last when built as asked.
struct ClockPlan {
    TransitionMoment moment = TransitionMoment::asBuilt;
    int moves = 0;
    int lastMove = -1;
};

ClockPlan& clockPlan() {
    static ClockPlan plan;
    return plan;
}
} // namespace

void buildPagesAt(TransitionMoment moment) {
    ClockPlan& plan = clockPlan();
    if (plan.moment == TransitionMoment::asBuilt)
        plan.lastMove = plan.moves - 1;
    plan.moment = moment;
    plan.moves = 0;
}

std::function<void(int ms)> holdAnimationClock(QWidget& page) {
    pageClock().holder = &page;
    return [](int ms) {
        ClockPlan& plan = clockPlan();
        const bool last = plan.moves++ == plan.lastMove;
        if (last && plan.moment == TransitionMoment::start)
            ms = 0;
        else if (last && plan.moment == TransitionMoment::end)
            ms += kSettleMs;
        advanceClock(ms);
    };
}

namespace {
class NoKeyFactory final : public LanguageModelFactory {
public:
    [[nodiscard]] std::shared_ptr<LanguageModel> makeLanguageModel(QString, QString) const override {
        return nullptr;
    }
    [[nodiscard]] std::shared_ptr<LanguageModel> makeLanguageModel(QString) const override { return nullptr; }
    [[nodiscard]] std::shared_ptr<LanguageModel> makeLanguageModel() const override { return nullptr; }
    [[nodiscard]] QCoro::Task<void> ensureUsable() const override {
        throw ModelUnavailableError(ModelUnavailableCase::hostedKeyMissing);
        co_return;
    }
};
} // namespace

std::shared_ptr<const LanguageModelFactory> factoryWithoutAKey() {
    return std::make_shared<NoKeyFactory>();
}

bool openContextMenu(QWidget& widget, QPoint at) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget.mapToGlobal(at));
    QApplication::sendEvent(&widget, &event);
    return waitUntil([] { return QApplication::activePopupWidget() != nullptr; });
}

bool tabTo(QWidget& control, bool backwards) {
    QWidget& window = *control.window();
    if (!window.isVisible())
        run(window, 10);
    window.activateWindow();
    if (!waitUntil([&window] { return QApplication::activeWindow() == &window; }))
        return false;
    // At most once round every widget of the window.
    const qsizetype most = window.findChildren<QWidget*>().size() + 1;
    const int key = backwards ? Qt::Key_Backtab : Qt::Key_Tab;
    const Qt::KeyboardModifiers modifiers = backwards ? Qt::ShiftModifier : Qt::NoModifier;
    // At least one key: a control given the focus as its window opened shows
    // no ring until the keyboard is used (and Tab goes round back to it).
    for (qsizetype i = 0; i < most && (i == 0 || QApplication::focusWidget() != &control); ++i) {
        QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &window;
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers);
        QApplication::sendEvent(
            QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &window, &release);
        QCoreApplication::processEvents();
    }
    return QApplication::focusWidget() == &control;
}

QStringList focusRingShown(QWidget& page) {
    const QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr || focus->window() != page.window())
        return {QStringLiteral("no control of the page holds the keyboard focus")};
    if (!showsFocusRing(*focus))
        return {QStringLiteral("the control holding the focus shows no focus ring: ") +
                QString::fromLatin1(focus->metaObject()->className())};
    return {};
}

void hover(QWidget& widget) {
    const QPointF at(2, 2);
    QEnterEvent event(at, at, widget.mapToGlobal(at));
    QApplication::sendEvent(&widget, &event);
}

} // namespace kavro::screenshots
