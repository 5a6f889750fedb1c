// Opens the Summaries panel on a database file of 10,000 summaries and
// prints the time to its first painted frame (goal: under 200 ms) and the
// time of each frame while scrolling through the grid (goal: within one
// display refresh, 16.7 ms at 60 Hz).
//
//   QT_QPA_PLATFORM=offscreen build/bench/dashboard/kavro_summaries_panel_bench

#include "foundation/app_notifications.h"
#include "foundation/user_defaults.h"
#include "storage/sql_database.h"
#include "support/test_support.h"
#include "ui/dashboard/summaries_panel.h"
#include "ui/dashboard/summaries_panel_model.h"
#include "ui/dashboard/summary_grid.h"
#include "ui/design/pinnable_scroll_view.h"
#include "ui/design/scrim_scroll_view.h"
#include "ui/design/text_style.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

using namespace kavro;

namespace {

constexpr int kSummaryCount = 10000;
constexpr int kScrollFrames = 600;
constexpr int kScrollStep = 40; // points per frame: a brisk trackpad scroll

QList<Summary> makeSummaries() {
    static const char* const kWords[] = {"harbour",  "ferry",   "lighthouse", "tide", "mackerel", "quay",
                                         "lifeboat", "saffron", "meeting",    "plan", "budget",   "crew"};
    QRandomGenerator random(7);
    QList<Summary> list;
    for (int i = 0; i < kSummaryCount; ++i) {
        Summary summary;
        QString title;
        for (int w = 0; w < 3 + random.bounded(5); ++w)
            title += QString::fromLatin1(kWords[random.bounded(12)]) + QLatin1Char(' ');
        summary.setTitle(title.trimmed());
        QList<SummaryContentPiece> pieces;
        for (int p = 0; p < 3; ++p) {
            QString text;
            while (text.size() < 300)
                text += QString::fromLatin1(kWords[random.bounded(12)]) + QLatin1Char(' ');
            pieces.append({QStringLiteral("Section %1").arg(p), text});
        }
        summary.setContent(pieces);
        summary.setRawSummaryType(random.bounded(5));
        summary.setThemeColor(random.bounded(5));
        summary.setOriginalWordLength(500 + random.bounded(5000));
        const QDateTime when =
            QDateTime(QDate(2023, 1, 1), QTime(0, 0)).addSecs(random.bounded(60 * 60 * 24 * 700));
        summary.setDate(when);
        summary.setUserModificationDate(when);
        list.append(summary);
    }
    return list;
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
    return values.at(index);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    registerDesignFonts();
    QTemporaryDir folder;
    const QString databaseFolder = folder.filePath(QStringLiteral("db"));
    {
        SQLDatabase writer(SQLDatabaseOptions{false, databaseFolder, {}});
        test::await(writer.saveSummaries(makeSummaries()), std::chrono::minutes(5));
    }
    UserDefaults defaults(folder.filePath(QStringLiteral("settings.json")));
    AppNotifications notifications;
    SQLDatabase database(SQLDatabaseOptions{false, databaseFolder, {}});
    (void)test::await(database.appData(), std::chrono::minutes(2)); // the published copy is loaded
    std::printf("summaries loaded: %lld\n", static_cast<long long>(database.viewModel().summaries.size()));

    const auto themes = ThemeFactory::selectableThemes();
    QElapsedTimer timer;
    timer.start();
    SummariesPanelModel model({database, nullptr, defaults, notifications, {}, {}});
    const double modelMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    SummariesPanel panel(model, QList<ThemeFile>(themes.begin(), themes.end()));
    panel.setFixedSize(1000, 800); // fixed: the offscreen screen is smaller and may clamp a resize
    panel.show();
    // The event loop lays the window out (posted layout requests), then the first frame is painted.
    QCoreApplication::processEvents();
    (void)panel.grab();
    const double firstPaintMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    std::printf("model (sort of %d summaries): %.1f ms\n", kSummaryCount, modelMs);
    std::printf("time to first paint: %.1f ms (goal < 200 ms)\n", firstPaintMs);

    ScrimScrollView& scroll = panel.scrollView().scrollView();
    QScrollBar* bar = scroll.verticalScrollBar();
    std::printf("grid: %d x %d px, scroll range: %d px\n", panel.grid().width(), panel.grid().height(),
                bar->maximum());
    // Each frame: the scroll and its repaint, then the idle work the event
    // loop does before the next frame (the grid renders cards ahead then).
    std::vector<double> frames;
    std::vector<double> withIdle;
    for (int frame = 0; frame < kScrollFrames; ++frame) {
        timer.restart();
        bar->setValue(std::min(bar->maximum(), bar->value() + kScrollStep));
        scroll.viewport()->repaint();
        frames.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        QCoreApplication::processEvents();
        withIdle.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    const auto report = [](const char* what, const std::vector<double>& values) {
        const double mean =
            std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
        std::printf("%s (%d x %d px): mean %.2f ms, p95 %.2f ms, max %.2f ms (goal <= 16.7 ms)\n", what,
                    kScrollFrames, kScrollStep, mean, percentile(values, 0.95), percentile(values, 1.0));
    };
    report("scroll frame paint", frames);
    report("scroll frame with idle work", withIdle);

    timer.restart();
    model.chooseSortState(SortState::aToZ);
    (void)panel.grab();
    std::printf("re-sort A - Z and repaint: %.1f ms\n", static_cast<double>(timer.nsecsElapsed()) / 1e6);
    return 0;
}
