// Drives every animated transition of the windows offscreen at 1080p and
// prints the time each frame takes: the tick of the animation clock, the
// layout it causes and the repaint of what changed (goal: p95 within one
// display refresh, 16.7 ms at 60 Hz). The first frame of a transition, where
// the change itself happens (a popup built, a picture of the old look taken),
// is reported apart. Afterwards it checks that no animation is left running.
//
//   QT_QPA_PLATFORM=offscreen build/bench/ui/kavro_transitions_bench [part of a name]

#include "foundation/settings_keys.h"
#include "support/dashboard_world.h"
#include "support/loopback_only_network.h"
#include "support/test_support.h"
#include "ui/cards/expanded_summary.h"
#include "ui/dashboard/dashboard_today_view.h"
#include "ui/dashboard/dashboard_view.h"
#include "ui/dashboard/summaries_panel_model.h"
#include "ui/dashboard/today_panel_model.h"
#include "ui/design/cross_fade.h"
#include "ui/design/styled_button.h"
#include "ui/design/text_style.h"
#include "ui/iris/iris_root_view.h"
#include "ui/settings/settings_sheet.h"
#include "ui_test_support.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

using namespace kavro;

namespace {

constexpr QSize kScreen{1920, 1080};
constexpr int kFrameMs = 16;
// Longer than any transition: the spring settles in about 0.6 s.
constexpr int kLongestMs = 1500;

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

class Bench {
public:
    // `only`: the frames of the transitions whose names hold it are timed and
    // printed (the others still run, unprinted, to set the windows up).
    Bench(test::ManualAnimationDriver& driver, QString only)
        : m_driver(driver)
        , m_only(std::move(only)) {}

    // Runs `start`, then ticks frame by frame until nothing under `root` moves.
    void drive(const char* name, QWidget& root, const std::function<void()>& start) {
        if (!m_only.isEmpty() && !QString::fromLatin1(name).contains(m_only)) {
            start();
            m_driver.play(kLongestMs);
            return;
        }
        QElapsedTimer timer;
        timer.start();
        start();
        QCoreApplication::processEvents();
        const double first = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        std::vector<double> frames;
        std::vector<double> cpu;
        for (int elapsed = 0; elapsed < kLongestMs && runningAnimations(root) > 0; elapsed += kFrameMs) {
            timer.restart();
            const double cpuStart = threadMs();
            m_driver.advanceBy(kFrameMs);
            QCoreApplication::processEvents();
            frames.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
            cpu.push_back(threadMs() - cpuStart);
        }
        const double p95 = percentile(frames, 0.95);
        const double cpuP95 = percentile(cpu, 0.95);
        m_worst = std::max(m_worst, p95);
        m_worstCpu = std::max(m_worstCpu, cpuP95);
        const int left = runningAnimations(root);
        m_leftRunning += left;
        std::printf(
            "%-42s first %6.1f ms | %3zu frames, wall p50 %5.2f p95 %5.2f max %6.2f | cpu p95 %5.2f ms%s\n",
            name, first, frames.size(), percentile(frames, 0.5), p95, percentile(frames, 1.0), cpuP95,
            left > 0 ? "  (still running)" : "");
    }

    [[nodiscard]] double worstP95() const { return m_worst; }
    [[nodiscard]] double worstCpuP95() const { return m_worstCpu; }
    [[nodiscard]] int leftRunning() const { return m_leftRunning; }

private:
    test::ManualAnimationDriver& m_driver;
    QString m_only;
    double m_worst = 0.0;
    double m_worstCpu = 0.0;
    int m_leftRunning = 0;
};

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
    test::ManualAnimationDriver driver;
    Bench bench(driver, argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString());
    World world;
    const QDateTime now = QDateTime::currentDateTime();
    // Yesterday's summaries; the day's first is saved while Today shows.
    QList<Summary> summaries = sampleSummaries(6, now.addDays(-1));
    summaries[0].setDate(now);
    summaries[0].setUserModificationDate(now);
    world.save(summaries.mid(1));
    std::printf("window %d x %d, %lld summaries\n", kScreen.width(), kScreen.height(),
                static_cast<long long>(summaries.size() - 1));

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

        QPointer<SettingsContainer> sheet;
        bench.drive("settings sheet: in", window, [&] {
            crossFade(dashboard, Animation::standardSpring(), [&] {
                (sheet = new SettingsContainer(world.settingsEnvironment(), &dashboard))->show();
            });
        });
        bench.drive("settings sheet: out", window, [&] {
            crossFade(dashboard, Animation::standardSpring(), [&] {
                sheet->hide();
                sheet->deleteLater();
            });
        });

        QPointer<DashboardView> next;
        bench.drive("window: one page to the next (stages)", window, [&] {
            crossFade(window, Animation::standardSpring(), [&] {
                dashboard.hide();
                next = new DashboardView(world.dashboardEnvironment(), &window);
                next->setGeometry(window.rect());
                next->show();
            });
        });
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

    std::printf("worst p95: wall %.2f ms, cpu %.2f ms (goal <= 16.7 ms); transitions left running: %d "
                "(a loading indicator moves for as long as it shows)\n",
                bench.worstP95(), bench.worstCpuP95(), bench.leftRunning());
    return test::LoopbackOnlyNetwork::refusedCount() == 0 ? 0 : 1;
}
