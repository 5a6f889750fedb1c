// Renders every page to <folder>/<name>.png under whatever platform Qt runs
// on (offscreen when QT_QPA_PLATFORM is unset).

#include "screenshot_pages.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>

#include <algorithm>
#include <cstdio>

namespace kavro::screenshots {

void fitToContent(QWidget& page) {
    page.adjustSize();
    QSize size = page.sizeHint().expandedTo(page.size()).expandedTo(page.minimumSize());
    if (page.hasHeightForWidth())
        size.setHeight(std::max(size.height(), page.heightForWidth(size.width())));
    page.resize(size);
}

} // namespace kavro::screenshots

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(KAVRO_SCREENSHOT_DIR);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
        return 1;
    }

    std::vector<kavro::screenshots::Page> pages = kavro::screenshots::designCorePages();
    for (auto& page : kavro::screenshots::designControlsPages())
        pages.push_back(std::move(page));
    for (auto& page : kavro::screenshots::designNavigationPages())
        pages.push_back(std::move(page));
    for (auto& page : kavro::screenshots::feedbackPages())
        pages.push_back(std::move(page));
    for (auto& page : kavro::screenshots::shellPages())
        pages.push_back(std::move(page));
    for (auto& page : kavro::screenshots::shellSharedPages())
        pages.push_back(std::move(page));
    for (auto& page : kavro::screenshots::cardsPages())
        pages.push_back(std::move(page));
    for (auto& page : kavro::screenshots::irisPages())
        pages.push_back(std::move(page));
    for (auto& page : kavro::screenshots::settingsPages())
        pages.push_back(std::move(page));
#ifdef KAVRO_SCREENSHOTS_SEARCH
    for (auto& page : kavro::screenshots::searchPages())
        pages.push_back(std::move(page));
#endif
#ifdef KAVRO_SCREENSHOTS_DASHBOARD
    for (auto& page : kavro::screenshots::dashboardPages())
        pages.push_back(std::move(page));
    for (auto& page : kavro::screenshots::todayPages())
        pages.push_back(std::move(page));
    for (auto& page : kavro::screenshots::dashboardWindowPages())
        pages.push_back(std::move(page));
#endif
#ifdef KAVRO_SCREENSHOTS_ONBOARDING
    for (auto& page : kavro::screenshots::onboardingPages())
        pages.push_back(std::move(page));
#endif

    int failures = 0;
    for (const auto& page : pages) {
        std::unique_ptr<QWidget> widget = page.build();
        kavro::screenshots::fitToContent(*widget);
        widget->show();
        QApplication::processEvents();
        const QString path = QDir(folder).filePath(page.name + QStringLiteral(".png"));
        if (widget->grab().save(path)) {
            std::printf("%s\n", qPrintable(path));
        } else {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
