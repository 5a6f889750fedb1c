// Drives every animated transition of the windows offscreen at 1080p on a
// manual animation clock (16-ms ticks) and times each frame: the tick, the
// layout it causes and the repaint of what changed. The first frame, where the
// change itself happens (a popup shown, a picture of the old look taken), is
// one of the frames: it is reported apart and judged with the others.
//
// For each transition it prints the first frame, the 95th percentile and the
// slowest frame, each in wall-clock time and in CPU time of the GUI thread
// (which other programs on a busy machine do not inflate), and names the
// worst transition. For the first frame it also prints the picture memory the
// fades allocated and the megabytes they copied (fade_buffers.h).
// Afterwards it checks that no animation is left running.
// Before each transition it pauses as a user does between two actions (a
// little longer than the windows wait before they prepare what may come
// next, standby.h), so that what is measured is what a user meets.
//
// The openings a user meets most often come after the window was left alone
// for a while, when what the toolkit keeps for an opening may have been
// trimmed away (its caches of pictures and glyphs shrink while nothing
// happens): the search popup, a summary and the settings are each opened
// once more after `--idle` seconds of the event loop running untouched
// (default 125, past the two minutes at which slow first frames were seen),
// and then again a second later, as a user would. Beside each, it prints what
// the machine itself charges for reading memory left alone as long
// (IdleMemoryProbe): on some virtual machines that, not the application's
// work, is most of such a frame.
//
//   QT_QPA_PLATFORM=offscreen build/bench/ui/kavro_transitions_bench [--check] [--only TEXT] [--idle SECONDS]
//
// --check judges every transition against one display refresh at 60 Hz
// (16.7 ms): in CPU time the first frame, the p95 and the slowest frame; in
// wall-clock time the first frame and the p95 (run it on a quiet machine for
// those). It exits 1 when a goal is missed, and 2 when a transition made to
// stall is not caught, since a check that cannot fail proves nothing.
// Whatever the mode, it exits 3 when anything it shows reached beyond loopback.
// --only TEXT times only the transitions whose names hold TEXT (the others
// still run, untimed, to set the windows up; the idle openings are left out
// unless TEXT picks them). --idle 0 leaves the idle openings out.
//
// Nothing leaves the machine: a request for anything but loopback fails at
// once, before a name is looked up (LoopbackOnlyNetwork).

#include "foundation/settings_keys.h"
#include "foundation/tls_warm_up.h"
#include "support/dashboard_world.h"
#include "support/loopback_only_network.h"
#include "support/test_support.h"
#include "ui/cards/expanded_summary.h"
#include "ui/dashboard/dashboard_today_view.h"
#include "ui/dashboard/dashboard_view.h"
#include "ui/dashboard/summaries_panel_model.h"
#include "ui/dashboard/today_panel_model.h"
#include "ui/design/cross_fade.h"
#include "ui/design/fade_buffers.h"
#include "ui/design/standby.h"
#include "ui/design/styled_button.h"
#include "ui/design/text_style.h"
#include "ui/iris/iris_root_view.h"
#include "ui/settings/settings_sheet.h"
#include "ui_test_support.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <utility>
#include <vector>

using namespace kavro;

namespace {

constexpr QSize kScreen{1920, 1080};
constexpr int kFrameMs = 16;
// Longer than any transition: the spring settles in about 0.6 s.
constexpr int kLongestMs = 1500;
// One display refresh at 60 Hz.
constexpr double kFrameBudgetMs = 16.7;

QList<Summary> sampleSummaries(int count, const QDateTime& today) {
    const QStringList titles{QStringLiteral("The harbour master retires after forty years at the quay"),
                             QStringLiteral("Ferry timetable for the summer"),
                             QStringLiteral("Skerry Point lighthouse"),
                             QStringLiteral("Quarterly planning meeting")};
    QList<Summary> list;
    for (int i = 0; i < count; ++i) {
        QList<SummaryContentPiece> pieces;
        for (int p = 0; p < 4; ++p)
            pieces.append({QStringLiteral("Section %1").arg(p + 1),
                           QStringLiteral("The lighthouse is painted crimson and white. Ferries leave twice "
                                          "daily in summer, from the eastern pier; fishermen land mackerel "
                                          "and herring at the northern quay.\n")
                               .repeated(3)});
        list.append(test::sampleSummary(i, titles.at(i % titles.size()), pieces, today.addSecs(-600 * i)));
    }
    return list;
}

// The dashboard window at 1080p with every collaborator it needs, and those
// of the settings sheet and Iris over the same stores.
class World : public test::DashboardWorld {
public:
    World() { defaults().registerAppDefaults(); }

    [[nodiscard]] SettingsEnvironment settingsEnvironment() {
        SettingsEnvironment environment;
        environment.defaults = &defaults();
        environment.notifications = &notifications();
        environment.appearance = &appearance();
        environment.danger = {.defaults = &defaults(),
                              .notifications = &notifications(),
                              .authentication = nullptr,
                              .database = &database(),
                              .vectorStore = nullptr,
                              .captureEvent = {}};
        return environment;
    }

    [[nodiscard]] IrisEnvironment irisEnvironment() {
        LayoutConstants constants;
        constants.panelHeight = kScreen.height() - kScreen.height() / 3.0;
        constants.panelContentMaxHeight = constants.panelHeight - 64;
        return IrisEnvironment{iris(), engine(), appearance(), notifications(), constants, {}, {}};
    }
};

// The CPU time this thread has used, in milliseconds: the frame's own work,
// whatever else the machine runs meanwhile.
double threadMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values.at(static_cast<std::size_t>(p * static_cast<double>(values.size() - 1)));
}

int runningAnimations(const QWidget& root) {
    int running = 0;
    for (const QAbstractAnimation* animation : root.findChildren<QAbstractAnimation*>())
        running += animation->state() == QAbstractAnimation::Running ? 1 : 0;
    return running;
}

// A user's pause before the next action: the event loop runs for a little
// longer than the windows wait before they prepare what may come next
// (standby.h), so what they prepare while nothing happens is ready.
void userPause() {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < kStandbyDelay.count() + 200) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

// A user away from the window: the event loop runs untouched for `seconds`,
// its timers firing as they would (the toolkit's caches trimming themselves).
void userIdle(int seconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < seconds * 1000LL) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
}

// What the machine itself charges for memory left alone: some virtual
// machines make the first touch of a page untouched for a while many times
// dearer (the host took it back or moved it), and the first frame after idle
// pays that on every page it reads, whatever the application does. Memory of
// its own, written before the idle and read one byte a page after it, shows
// that charge beside the figures.
class IdleMemoryProbe {
public:
    IdleMemoryProbe()
        : m_bytes(std::size_t{64} << 20) {
        for (std::size_t i = 0; i < m_bytes.size(); ++i)
            m_bytes[i] = static_cast<unsigned char>(i * 7 + 3);
        m_fresh = touchMs();
    }
    // The CPU time of reading one byte of each of its pages.
    double touchMs() {
        const double start = threadMs();
        unsigned sum = 0;
        for (std::size_t i = 0; i < m_bytes.size(); i += 4096)
            sum += std::exchange(m_bytes[i], static_cast<unsigned char>(m_bytes[i] + 1));
        m_sink += sum;
        return threadMs() - start;
    }
    // Prints what reading it costs now, after `idleSeconds` left alone, beside what it cost fresh.
    void report(int idleSeconds) {
        const double touched = touchMs();
        std::printf("memory left alone %d s: reading 64 MB, a byte a page, took %.1f ms of CPU (%.1f ms when "
                    "just written)\n",
                    idleSeconds, touched, m_fresh);
    }

private:
    std::vector<unsigned char> m_bytes;
    double m_fresh = 0.0;
    unsigned m_sink = 0;
};

// The machine's load over the last minute, as the kernel counts it: how busy
// it was while the figures were taken.
QString loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readLine()).section(QLatin1Char(' '), 0, 2);
}

struct Frame {
    double wall = 0.0;
    double cpu = 0.0;
};

// The picture work of a transition's first frame (fade_buffers.h): picture
// memory newly allocated, which costs a page fault per page on first touch,
// and the bytes copied into pictures.
struct PictureWork {
    int newBuffers = 0;
    qint64 bytesCopied = 0;
};

// The frames of one transition, the first among them.
struct Transition {
    QString name;
    std::vector<Frame> frames;
    PictureWork pictures;
    int leftRunning = 0;

    [[nodiscard]] Frame first() const { return frames.empty() ? Frame{} : frames.front(); }
    [[nodiscard]] double wall(double p) const { return percentile(values(&Frame::wall), p); }
    [[nodiscard]] double cpu(double p) const { return percentile(values(&Frame::cpu), p); }
    // The largest of the CPU figures judged: what ranks transitions.
    [[nodiscard]] double worstCpu() const { return std::max({first().cpu, cpu(0.95), cpu(1.0)}); }

private:
    [[nodiscard]] std::vector<double> values(double Frame::*member) const {
        std::vector<double> list;
        list.reserve(frames.size());
        for (const Frame& frame : frames)
            list.push_back(frame.*member);
        return list;
    }
};

// The goals one transition misses, in words; empty when it meets them all.
QStringList missedGoals(const Transition& transition) {
    QStringList missed;
    const auto judge = [&](const char* what, double value) {
        if (value > kFrameBudgetMs)
            missed.append(QStringLiteral("%1 %2 ms").arg(QLatin1String(what)).arg(value, 0, 'f', 1));
    };
    judge("cpu first", transition.first().cpu);
    judge("cpu p95", transition.cpu(0.95));
    judge("cpu max", transition.cpu(1.0));
    judge("wall first", transition.first().wall);
    judge("wall p95", transition.wall(0.95));
    return missed;
}

class Bench {
public:
    // `only`: the frames of the transitions whose names hold it are timed and
    // printed (the others still run, unprinted, to set the windows up).
    Bench(test::ManualAnimationDriver& driver, QString only)
        : m_driver(driver)
        , m_only(std::move(only)) {}

    // After a user's pause, runs `start`, then ticks frame by frame until nothing under `root` moves.
    void drive(const char* name, QWidget& root, const std::function<void()>& start) {
        userPause();
        if (!m_only.isEmpty() && !QString::fromLatin1(name).contains(m_only)) {
            start();
            m_driver.play(kLongestMs);
            return;
        }
        m_results.push_back(measure(name, root, start));
        print(m_results.back());
    }

    // After a user's pause, runs `start` and lets what it moves settle, untimed.
    void untimed(const std::function<void()>& start) {
        userPause();
        start();
        m_driver.play(kLongestMs);
    }

    // Times `start` and the frames after it without reporting them.
    [[nodiscard]] Transition measure(const char* name, QWidget& root, const std::function<void()>& start) {
        Transition transition;
        transition.name = QString::fromLatin1(name);
        const FadeBuffers& buffers = FadeBuffers::of(root);
        const PictureWork before{buffers.allocations(), buffers.bytesCopied()};
        QElapsedTimer timer;
        timer.start();
        double cpuStart = threadMs();
        start();
        QCoreApplication::processEvents();
        transition.frames.push_back({static_cast<double>(timer.nsecsElapsed()) / 1e6, threadMs() - cpuStart});
        transition.pictures = {buffers.allocations() - before.newBuffers,
                               buffers.bytesCopied() - before.bytesCopied};
        for (int elapsed = 0; elapsed < kLongestMs && runningAnimations(root) > 0; elapsed += kFrameMs) {
            timer.restart();
            cpuStart = threadMs();
            m_driver.advanceBy(kFrameMs);
            QCoreApplication::processEvents();
            transition.frames.push_back(
                {static_cast<double>(timer.nsecsElapsed()) / 1e6, threadMs() - cpuStart});
        }
        transition.leftRunning = runningAnimations(root);
        return transition;
    }

    [[nodiscard]] const std::vector<Transition>& results() const { return m_results; }

    static void print(const Transition& t) {
        std::printf(
            "%-42s first %6.1f cpu %6.1f | %3zu frames | p95 %5.1f cpu %5.1f | max %6.1f cpu %6.1f ms | "
            "first: %d new, %5.1f MB copied%s\n",
            qPrintable(t.name), t.first().wall, t.first().cpu, t.frames.size(), t.wall(0.95), t.cpu(0.95),
            t.wall(1.0), t.cpu(1.0), t.pictures.newBuffers, static_cast<double>(t.pictures.bytesCopied) / 1e6,
            t.leftRunning > 0 ? "  (still running)" : "");
    }

private:
    test::ManualAnimationDriver& m_driver;
    QString m_only;
    std::vector<Transition> m_results;
};

// A panel whose first paint after it appears takes `stallMs` of CPU time: the
// stall the check exists to catch.
class StallingPanel final : public QWidget {
public:
    StallingPanel(double stallMs, QWidget* parent)
        : QWidget(parent)
        , m_stallMs(stallMs) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), Qt::darkCyan);
        if (std::exchange(m_stalled, true))
            return;
        const double until = threadMs() + m_stallMs;
        while (threadMs() < until) {
        }
    }

private:
    double m_stallMs;
    bool m_stalled = false;
};

// Whether the check catches a transition made to stall: a panel over `area`
// (in `window`) whose first paint takes three frames' time. That paint comes
// in whichever frame first shows the panel (a fade whose old look still
// covers it all draws it in the next), so a CPU goal of any frame must flag it.
bool catchesAStall(Bench& bench, QWidget& window, QWidget& area) {
    StallingPanel* panel = nullptr;
    const Transition stalled = bench.measure("known bad: a first frame that stalls", window, [&] {
        crossFade(area, Animation::standardSpring(), [&] {
            panel = new StallingPanel(3 * kFrameBudgetMs, &area);
            panel->setGeometry(area.rect());
            panel->show();
        });
    });
    delete panel;
    Bench::print(stalled);
    const QStringList missed = missedGoals(stalled);
    return std::any_of(missed.cbegin(), missed.cend(),
                       [](const QString& goal) { return goal.startsWith(u"cpu"); });
}

// Prints the worst transition and, with `check`, every goal missed. Returns the exit status.
int report(const std::vector<Transition>& results, bool check, bool stallCaught) {
    if (results.empty())
        return 0;
    const auto worstCpu = std::max_element(results.begin(), results.end(), [](const auto& a, const auto& b) {
        return a.worstCpu() < b.worstCpu();
    });
    const auto worstWall = std::max_element(results.begin(), results.end(), [](const auto& a, const auto& b) {
        return std::max(a.first().wall, a.wall(0.95)) < std::max(b.first().wall, b.wall(0.95));
    });
    std::printf("worst in cpu time: %s (first %.1f, p95 %.1f, max %.1f ms)\n", qPrintable(worstCpu->name),
                worstCpu->first().cpu, worstCpu->cpu(0.95), worstCpu->cpu(1.0));
    std::printf("worst in wall-clock time: %s (first %.1f, p95 %.1f ms)\n", qPrintable(worstWall->name),
                worstWall->first().wall, worstWall->wall(0.95));
    std::printf("load average at the end (1, 5, 15 min): %s\n", qPrintable(loadAverage()));
    if (!check)
        return 0;
    int missed = 0;
    for (const Transition& transition : results) {
        const QStringList goals = missedGoals(transition);
        if (goals.isEmpty())
            continue;
        ++missed;
        std::printf("MISSED %s: %s (goal <= %.1f ms)\n", qPrintable(transition.name),
                    qPrintable(goals.join(QStringLiteral(", "))), kFrameBudgetMs);
    }
    if (!stallCaught) {
        std::printf("CHECK BROKEN: a first frame made to stall was not caught\n");
        return 2;
    }
    std::printf("check: %d of %zu transitions miss a goal\n", missed, results.size());
    return missed > 0 ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Nothing the benchmark shows may reach beyond loopback; a request that does fails the run.
    test::LoopbackOnlyNetwork::install([](const QString& address) {
        std::fprintf(stderr, "FAIL: the benchmark reached for %s: it stays on loopback\n",
                     qPrintable(address));
    });
    registerDesignFonts();
    // As the application's launch does: the first HTTPS request (a chat
    // opened on a summary still to embed downloads its page) finds TLS loaded.
    prepareTlsInBackground();

    bool check = false;
    QString only;
    int idleSeconds = 125;
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments.at(i) == u"--check")
            check = true;
        else if (arguments.at(i) == u"--only" && i + 1 < arguments.size())
            only = arguments.at(++i);
        else if (arguments.at(i) == u"--idle" && i + 1 < arguments.size())
            idleSeconds = arguments.at(++i).toInt();
        else
            only = arguments.at(i); // a bare name part, as before
    }

    test::ManualAnimationDriver driver;
    Bench bench(driver, only);
    World world;
    const QDateTime now = QDateTime::currentDateTime();
    // Yesterday's summaries; the day's first is saved while Today shows.
    QList<Summary> summaries = sampleSummaries(6, now.addDays(-1));
    summaries[0].setDate(now);
    summaries[0].setUserModificationDate(now);
    world.save(summaries.mid(1));
    std::printf("window %d x %d, %lld summaries; load average at the start (1, 5, 15 min): %s\n",
                kScreen.width(), kScreen.height(), static_cast<long long>(summaries.size() - 1),
                qPrintable(loadAverage()));
    std::printf("frame times in ms, wall clock and (cpu) the GUI thread's CPU time; p95 and max count the "
                "first frame\n");

    bool stallCaught = true;
    {
        // The window's root holds the dashboard, as the application's does.
        QWidget window;
        window.setFixedSize(kScreen); // fixed: the offscreen screen is smaller and may clamp a resize
        DashboardView& dashboard = *new DashboardView(world.dashboardEnvironment(), &window);
        dashboard.setGeometry(window.rect());
        window.show();
        QCoreApplication::processEvents();
        (void)window.grab();

        bench.drive("search popup: in", window, [&] { dashboard.toggleSearch(); });
        SearchPopup* popup = dashboard.searchPopup();
        bench.drive("search popup: search to chat", window, [&] { popup->startChat(); });
        bench.drive("search popup: chat to search", window, [&] { popup->backToSearch(); });
        bench.drive("search popup: out", window, [&] { dashboard.toggleSearch(); });
        bench.drive("search popup: in again", window, [&] { dashboard.toggleSearch(); });
        bench.drive("search popup: out again", window, [&] { dashboard.toggleSearch(); });

        bench.drive("expanded summary: in", window, [&] { dashboard.open(summaries.at(1)); });
        ExpandedSummary* expanded = dashboard.expandedSummary();
        bench.drive("expanded summary: expand", window, [&] { expanded->expandButton().click(); });
        bench.drive("expanded summary: collapse", window, [&] { expanded->expandButton().click(); });
        bench.drive("expanded summary: chat opens", window, [&] { expanded->chatButton().click(); });
        bench.drive("expanded summary: chat closes", window, [&] { expanded->chatButton().click(); });
        bench.drive("expanded summary: out", window, [&] { dashboard.closeSummary(); });

        bench.drive("drop overlay: in", window, [&] { dashboard.setDroppingFile(true); });
        bench.drive("drop overlay: out", window, [&] { dashboard.setDroppingFile(false); });

        DashboardTodayView& today = dashboard.todayView();
        bench.drive("today: paste-link field opens", window, [&] { today.model().pressPasteLinkButton(); });
        bench.drive("today: paste-link field closes", window, [&] { today.model().setShowLinkView(false); });
        bench.drive("today: integrations card opens", window, [&] { today.model().toggleIntegrations(); });
        bench.drive("today: integrations card closes", window, [&] { today.model().toggleIntegrations(); });
        bench.drive("today: the day's first summary (layouts)", window,
                    [&] { world.save({summaries.at(0)}); });

        bench.drive("panel: today to summaries", window,
                    [&] { dashboard.setSelectedView(DashboardPanel::summaries); });
        SummariesPanelModel& model = dashboard.summariesModel();
        bench.drive("summaries: checkboxes in", window, [&] { model.setEditing(true); });
        bench.drive("summaries: selection toolbar in", window,
                    [&] { model.toggleSelection(model.displayedSummaries().at(0)); });
        bench.drive("summaries: checkboxes and toolbar out", window, [&] { model.deselectAll(); });
        bench.drive("panel: summaries to smart tasks", window,
                    [&] { dashboard.setSelectedView(DashboardPanel::smartTasks); });
        dashboard.setSelectedView(DashboardPanel::today);
        driver.play(kLongestMs);

        // Each of the openings a user meets most, first after the window was
        // left alone, then again a second later.
        const bool idleCases =
            idleSeconds > 0 && (only.isEmpty() || QStringLiteral("after idle").contains(only) ||
                                only.contains(QStringLiteral("after idle")));
        const auto afterIdle = [&](const char* name, const char* again, const std::function<void()>& open,
                                   const std::function<void()>& close) {
            if (!idleCases)
                return;
            IdleMemoryProbe probe;
            userIdle(idleSeconds);
            probe.report(idleSeconds);
            bench.drive(name, window, open);
            bench.untimed(close);
            bench.drive(again, window, open);
            bench.untimed(close);
        };
        afterIdle(
            "after idle: search popup in", "after idle: search popup in, a second later",
            [&] { dashboard.toggleSearch(); }, [&] { dashboard.toggleSearch(); });
        afterIdle(
            "after idle: expanded summary in", "after idle: expanded summary in, a second later",
            [&] { dashboard.open(summaries.at(2)); }, [&] { dashboard.closeSummary(); });

        // The sheet comes as the application's root view brings it: built ahead, shown when asked for.
        QPointer<SettingsContainer> sheet;
        StandbyWidget nextSheet(
            [&] { return new SettingsContainer(world.settingsEnvironment(), &dashboard); });
        nextSheet.setShownAhead(true);
        nextSheet.prepareAfter(kStandbyDelay);
        bench.drive("settings sheet: in", window, [&] {
            crossFade(dashboard, Animation::standardSpring(),
                      [&] { (sheet = nextSheet.take<SettingsContainer>())->show(); });
        });
        bench.drive("settings sheet: out", window, [&] {
            crossFade(dashboard, Animation::standardSpring(), [&] {
                sheet->hide();
                sheet->deleteLater();
            });
        });
        if (idleCases) {
            // The next sheet is made ahead again, as the root view makes it.
            const auto open = [&] {
                crossFade(dashboard, Animation::standardSpring(),
                          [&] { (sheet = nextSheet.take<SettingsContainer>())->show(); });
            };
            const auto close = [&] {
                crossFade(dashboard, Animation::standardSpring(), [&] {
                    sheet->hide();
                    sheet->deleteLater();
                });
                nextSheet.prepareAfter(kStandbyDelay);
            };
            nextSheet.prepareAfter(kStandbyDelay);
            IdleMemoryProbe probe;
            userIdle(idleSeconds);
            probe.report(idleSeconds);
            bench.drive("after idle: settings sheet in", window, open);
            bench.untimed(close);
            bench.drive("after idle: settings sheet in, a second later", window, open);
            bench.untimed(close);
        }

        // The next page comes as the application's root view brings the
        // dashboard after the tutorial cards: made ahead while the cards wait
        // for the user, shown when the stage changes.
        QPointer<DashboardView> next;
        StandbyWidget nextPage([&] {
            auto* page = new DashboardView(world.dashboardEnvironment(), &window);
            page->setGeometry(window.rect());
            return page;
        });
        nextPage.prepareAfter(kStandbyDelay);
        bench.drive("window: one page to the next (stages)", window, [&] {
            crossFade(window, Animation::standardSpring(), [&] {
                dashboard.hide();
                (next = nextPage.take<DashboardView>())->show();
            });
        });
        driver.play(kLongestMs);
        if (check)
            stallCaught = catchesAStall(bench, window, *next);
        delete next.data();
        std::printf("running animations at rest (dashboard): %d\n", runningAnimations(window));
    }

    {
        IrisRootView iris(world.irisEnvironment());
        iris.show();
        QCoreApplication::processEvents();
        const auto state = [&](IrisViewState value) {
            test::await(world.iris().updateState(std::move(value)));
        };
        bench.drive("iris: offer", iris, [&] { state(IrisViewState::summaryAvailable()); });
        bench.drive("iris: offer to loading", iris, [&] { state(IrisViewState::generatingSummary()); });
        bench.drive("iris: loading to nothing", iris, [&] { state(IrisViewState::none()); });
        std::printf("running animations at rest (iris): %d\n", runningAnimations(iris));
    }

    int leftRunning = 0;
    for (const Transition& transition : bench.results())
        leftRunning += transition.leftRunning;
    std::printf("transitions left running: %d (a loading indicator moves for as long as it shows)\n",
                leftRunning);
    const int status = report(bench.results(), check, stallCaught);
    if (test::LoopbackOnlyNetwork::refusedCount() > 0)
        return 3;
    return status;
}
