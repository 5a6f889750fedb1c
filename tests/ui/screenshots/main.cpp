// Renders every page in every look (both palettes, three text sizes) to
// <folder>/<name>-<look>.png under whatever platform Qt runs on (offscreen
// when QT_QPA_PLATFORM is unset), and checks each one (page_checks.h): the
// contrast of its texts and symbols, no text cut, no control the user must
// reach out of reach, no platform scroll bar, and no symbol drawn as the
// placeholder. A page with a problem makes the program fail.
//
//   kavro_ui_screenshots [folder] [--look dark-large] [--look light] [--only '^iris_'] [--measured]
//
// --measured also prints every element the contrast check measured, with its ratio.

#include "page_checks.h"
#include "screenshot_pages.h"
#include "support/loopback_only_network.h"
#include "support/test_support.h"

#include "ui/design/focus_rings.h"
#include "ui/symbols/symbol_painter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cstdio>

namespace kavro::screenshots {

void fitToContent(QWidget& page) {
    page.adjustSize();
    // The height is asked for the width the page gets: a page held to a
    // width narrower than its hint's lays its content out at that width.
    QSize size =
        page.sizeHint().expandedTo(page.size()).expandedTo(page.minimumSize()).boundedTo(page.maximumSize());
    if (page.hasHeightForWidth())
        size.setHeight(std::max(size.height(), page.heightForWidth(size.width())));
    page.resize(size);
}

} // namespace kavro::screenshots

namespace {

// Pictures are written with light compression: zlib's default takes several
// times longer for files a few percent smaller.
constexpr int kPngQuality = 80;

// Messages of the program's own making that count as a page's problem.
std::vector<kavro::screenshots::PageProblem>& messageProblems() {
    static std::vector<kavro::screenshots::PageProblem> problems;
    return problems;
}

QtMessageHandler& defaultHandler() {
    static QtMessageHandler handler = nullptr;
    return handler;
}

// A symbol drawn as the dashed placeholder says so; the page then fails.
void catchPlaceholders(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String(kavro::kMissingSymbolMessage)))
        messageProblems().push_back({QStringLiteral("a placeholder glyph was drawn: ") + message});
    if (defaultHandler() != nullptr)
        defaultHandler()(type, context, message);
}

// Problems already known, one a line as "<page>-<light|dark>: <problem>"
// (a contrast problem as "contrast of <element>", a cut text as "text cut of
// <element>", without their numbers), from
// the file the build names. They are reported but do not fail the run;
// anything else does. The list only shrinks: it holds what is left to mend.
QSet<QString> knownProblems() {
    QSet<QString> known;
    QFile file(QStringLiteral(KAVRO_SCREENSHOT_KNOWN_PROBLEMS));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return known;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
            known.insert(line);
    }
    return known;
}

// Texts whose design fixes their size, as regular expressions over
// "<element> stays at <sizes> px", from the file the build names: the
// check that each text follows the text size leaves them out.
std::vector<QRegularExpression> fixedTextSizes() {
    std::vector<QRegularExpression> fixed;
    QFile file(QStringLiteral(KAVRO_SCREENSHOT_FIXED_TEXT_SIZES));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return fixed;
    while (!file.atEnd()) {
        const QString line =
            QString::fromUtf8(file.readLine()).section(QStringLiteral("  # "), 0, 0).trimmed();
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
            fixed.emplace_back(line);
    }
    return fixed;
}

bool isFixedBySize(const std::vector<QRegularExpression>& fixed, const QString& description) {
    static const QLatin1String prefix("does not follow the text size: ");
    if (!description.startsWith(prefix))
        return false;
    const QString element = description.mid(prefix.size());
    return std::any_of(fixed.begin(), fixed.end(),
                       [&](const QRegularExpression& pattern) { return pattern.match(element).hasMatch(); });
}

// What identifies a problem across runs: the page, the palette and the
// element, without the measured numbers, which move with anti-aliasing and
// the text size.
QString problemKey(const QString& page, const QString& description) {
    static const QRegularExpression contrast(
        QStringLiteral("^contrast [0-9.]+:1 \\(needs [0-9.]+:1\\) of (.*), "
                       "#[0-9a-f]{6} on #[0-9a-f]{6}$"));
    static const QRegularExpression cut(QStringLiteral("^text cut(?: short)? \\([^)]*\\) of (.*)$"));
    QString key = description;
    if (const QRegularExpressionMatch match = contrast.match(description); match.hasMatch())
        key = QStringLiteral("contrast of ") + match.captured(1);
    else if (const QRegularExpressionMatch match = cut.match(description); match.hasMatch())
        key = QStringLiteral("text cut of ") + match.captured(1);
    return page + QStringLiteral(": ") + key;
}

// Pages whose texts keep their sizes whatever the user's text size, so the
// program does not ask them to change with it: the design system's
// catalogue pages (each shows its components at the sizes their Parts fix,
// or every size side by side), the shell's pictures and pills (fixed 12 and
// 14 points), the Iris offer, meeting prompt and recording notice (fixed 12
// points), the Iris loading indicator (no text), the appearance section
// with the large size chosen on it, the card pages that set each card's size themselves, the empty
// Today and Summaries panels (pictures and handwritten captions at fixed
// sizes), and the onboarding (set at fixed sizes relative to the platform's
// text style, which Linux does not have).
bool showsFixedTextSizes(const QString& page) {
    static const QRegularExpression fixed(QStringLiteral(
        "^(design_.*|symbols|controls_.*|navigation_.*|shell_.*|cards_content_.*|cards_card_condensed|"
        "iris_offer.*|iris_loading.*|iris_meeting_prompt_small|iris_recording_notice|iris_finished_meeting_"
        "large|"
        "settings_appearance_large|"
        "dashboard_summaries_empty|today_empty|today_paste_link_empty|onboarding_.*)$"));
    return fixed.match(page).hasMatch();
}

// Pages whose page is no window that follows a dark desktop: those that
// show what they show over a desktop they paint (a photograph, a gradient),
// and the onboarding's window and cards, light whatever the desktop as the
// window they open in prefers (the dashboard's panels follow the desktop).
bool keepsItsOwnGround(const QString& page) {
    static const QRegularExpression own(
        QStringLiteral("^(shell_effect_materials|shell_desktop_corner|onboarding_.*)$"));
    return own.match(page).hasMatch();
}

// Builds `page`, gives it its content's size and shows it, settled: its
// animations at their end (its loading indicators at a fixed moment) and its
// layouts done, however busy the machine.
// What never settled is a problem of the page.
std::unique_ptr<QWidget> shownPage(const kavro::screenshots::Page& page,
                                   std::vector<kavro::screenshots::PageProblem>& problems) {
    std::unique_ptr<QWidget> widget = page.build();
    kavro::screenshots::fitToContent(*widget);
    widget->show();
    if (QString pending; !kavro::screenshots::settle(&pending))
        problems.push_back({QStringLiteral("never settled: ") + pending});
    kavro::screenshots::holdLoadingIndicators();
    return widget;
}

// The windows `page` shows besides itself (a menu, a popup, a window of its own).
std::vector<QWidget*> otherWindows(const QWidget& page) {
    std::vector<QWidget*> windows;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != &page && window->isVisible() && window->windowType() != Qt::ToolTip)
            windows.push_back(window);
    return windows;
}

bool save(const QImage& shown, const QString& path) {
    if (!shown.save(path, "PNG", kPngQuality)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

void usage() {
    std::fprintf(stderr,
                 "usage: kavro_ui_screenshots [folder] [--look LOOK]... [--only REGEX] [--measured]\n"
                 "  LOOK: light-small, light-medium, light-large, dark-small, dark-medium, dark-large,\n"
                 "        light, dark (three sizes each) or all (the default)\n");
}

} // namespace

int main(int argc, char** argv) {
    using namespace kavro::screenshots;
    // The pages run real engines, which keep page texts in the temporary folder.
    const kavro::test::PrivateFolders folders;
    if (!folders.isValid())
        return 2;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installPageClock();
    // The keyboard focus ring, drawn as the application draws it.
    const kavro::FocusRings focusRings;

    QString folder = QStringLiteral(KAVRO_SCREENSHOT_DIR);
    std::vector<Look> looks;
    QRegularExpression only;
    bool listMeasured = false;
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--look") && i + 1 < arguments.size()) {
            const QString wanted = arguments[++i];
            const std::size_t before = looks.size();
            for (const Look& look : allLooks())
                if (wanted == QLatin1String("all") || look.name() == wanted ||
                    look.name().startsWith(wanted + QLatin1Char('-')))
                    looks.push_back(look);
            if (looks.size() == before) {
                usage();
                return 2;
            }
        } else if (argument == QLatin1String("--only") && i + 1 < arguments.size()) {
            only = QRegularExpression(arguments[++i]);
        } else if (argument == QLatin1String("--measured")) {
            listMeasured = true;
        } else if (argument.startsWith(QLatin1String("--"))) {
            usage();
            return 2;
        } else {
            folder = argument;
        }
    }
    if (looks.empty())
        looks = allLooks();
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
        return 1;
    }
    defaultHandler() = qInstallMessageHandler(catchPlaceholders);
    // A page that reaches beyond loopback fails the run (and nothing leaves the machine).
    kavro::test::LoopbackOnlyNetwork::install([](const QString& address) {
        std::fprintf(stderr, "FAIL: a page reached for %s: pages stay on loopback\n", qPrintable(address));
    });

    std::vector<Page> pages = designCorePages();
    for (auto& page : designControlsPages())
        pages.push_back(std::move(page));
    for (auto& page : designNavigationPages())
        pages.push_back(std::move(page));
    for (auto& page : feedbackPages())
        pages.push_back(std::move(page));
    for (auto& page : shellPages())
        pages.push_back(std::move(page));
    for (auto& page : shellSharedPages())
        pages.push_back(std::move(page));
    for (auto& page : cardsPages())
        pages.push_back(std::move(page));
    for (auto& page : irisPages())
        pages.push_back(std::move(page));
    for (auto& page : settingsPages())
        pages.push_back(std::move(page));
#ifdef KAVRO_SCREENSHOTS_SEARCH
    for (auto& page : searchPages())
        pages.push_back(std::move(page));
#endif
#ifdef KAVRO_SCREENSHOTS_DASHBOARD
    for (auto& page : dashboardPages())
        pages.push_back(std::move(page));
    for (auto& page : todayPages())
        pages.push_back(std::move(page));
    for (auto& page : dashboardWindowPages())
        pages.push_back(std::move(page));
#endif
#ifdef KAVRO_SCREENSHOTS_ONBOARDING
    for (auto& page : onboardingPages())
        pages.push_back(std::move(page));
#endif
    for (auto& page : selfTestPages())
        pages.push_back(std::move(page));

    const QSet<QString> known = knownProblems();
    const std::vector<QRegularExpression> fixed = fixedTextSizes();
    int failures = 0;
    int rendered = 0;
    int knownSeen = 0;
    for (const Look& look : looks) {
        for (const auto& page : pages) {
            if (only.isValid() && !only.pattern().isEmpty() && !only.match(page.name).hasMatch())
                continue;
            if (page.sweepsTextSizes && look.textSize != kavro::TextSize::medium)
                continue;
            setCurrentLook(look);
            // Every window takes the look's palette from the application, as
            // it takes a desktop's from its platform theme: popups and
            // windows of their own included, and before any is polished.
            QApplication::setPalette(pagePalette(look));
            messageProblems().clear();
            buildPagesAt(TransitionMoment::asBuilt);
            std::vector<PageProblem> problems;
            std::unique_ptr<QWidget> widget = shownPage(page, problems);
            const QString name = page.name + QLatin1Char('-') + look.name();
            ++rendered;
            const QImage shown = widget->grab().toImage();
            if (!save(shown, QDir(folder).filePath(name + QStringLiteral(".png"))))
                ++failures;
            for (const PageProblem& problem : messageProblems())
                problems.push_back(problem);
            // Half way through a transition, text is meant to be faint and
            // frames are between their sizes: such a page is measured at
            // each end of its transition instead (a cross-fade's midpoint may
            // be lower, but each end must pass).
            if (!page.midTransition) {
                std::vector<MeasuredElement> measured;
                if (listMeasured)
                    measuredElements() = &measured;
                for (auto& problem : checkContrast(*widget, shown))
                    problems.push_back(std::move(problem));
                measuredElements() = nullptr;
                for (const MeasuredElement& element : measured)
                    std::printf("measured %s: %.2f:1 (needs %.1f:1) %s\n", qPrintable(name), element.ratio,
                                element.needed, qPrintable(element.name));
                for (auto& problem : checkClipping(*widget))
                    problems.push_back(std::move(problem));
                for (auto& problem : checkReach(*widget))
                    problems.push_back(std::move(problem));
            }
            for (auto& problem : checkScrollBars(*widget))
                problems.push_back(std::move(problem));
            if (page.shows)
                for (const QString& missing : page.shows(*widget))
                    problems.push_back({missing});
            // The windows the page opened are seen as the page is.
            const std::vector<QWidget*> windows = otherWindows(*widget);
            for (std::size_t i = 0; i < windows.size(); ++i) {
                QWidget& window = *windows[i];
                const QImage windowShown = window.grab().toImage();
                (void)save(
                    windowShown,
                    QDir(folder).filePath(
                        QStringLiteral("%1_window%2-%3.png").arg(page.name).arg(i + 1).arg(look.name())));
                if (page.midTransition)
                    continue;
                const QString in =
                    QStringLiteral(" (in window %1)").arg(QLatin1String(window.metaObject()->className()));
                for (auto& problem : checkContrast(window, windowShown))
                    problems.push_back({problem.description + in});
                for (auto& problem : checkClipping(window))
                    problems.push_back({problem.description + in});
            }
            // A dark desktop darkens every window.
            if (look.dark && !page.midTransition) {
                std::vector<QWidget*> all = windows;
                if (!keepsItsOwnGround(page.name))
                    all.insert(all.begin(), widget.get());
                for (auto& problem : checkDarkWindows(all))
                    problems.push_back(std::move(problem));
            }
            // A page whose texts follow the user's text size must change with
            // it, as a whole and text by text: checked once per palette, the
            // medium size against the small.
            const bool followsTextSize = look.textSize == kavro::TextSize::medium && !page.sweepsTextSizes &&
                                         !page.fixedTextSize && !showsFixedTextSizes(page.name) &&
                                         !page.midTransition;
            const DrawnTextSizes mediumSizes = followsTextSize ? drawnTextSizes(*widget) : DrawnTextSizes();
            widget.reset();
            if (page.midTransition) {
                for (const auto& [moment, word] :
                     {std::pair{TransitionMoment::start, "start"}, std::pair{TransitionMoment::end, "end"}}) {
                    buildPagesAt(moment);
                    std::vector<PageProblem> atEnd;
                    std::unique_ptr<QWidget> end = shownPage(page, atEnd);
                    clearTransitionMarks(*end);
                    const QImage endShown = end->grab().toImage();
                    (void)save(endShown, QDir(folder).filePath(page.name + QLatin1Char('_') +
                                                               QLatin1String(word) + QLatin1Char('-') +
                                                               look.name() + QStringLiteral(".png")));
                    for (auto& problem : checkContrast(*end, endShown))
                        atEnd.push_back(std::move(problem));
                    for (auto& problem : checkClipping(*end))
                        atEnd.push_back(std::move(problem));
                    const QString at = QStringLiteral(" (at the transition's %1)").arg(QLatin1String(word));
                    for (const PageProblem& problem : atEnd)
                        problems.push_back({problem.description + at});
                }
                buildPagesAt(TransitionMoment::asBuilt);
            }
            if (followsTextSize) {
                setCurrentLook({look.dark, kavro::TextSize::small});
                std::vector<PageProblem> atSmall;
                std::unique_ptr<QWidget> small = shownPage(page, atSmall);
                const QImage smallShown = small->grab().toImage();
                const DrawnTextSizes smallSizes = drawnTextSizes(*small);
                small.reset();
                setCurrentLook(look);
                if (smallShown.convertToFormat(QImage::Format_RGB32) ==
                    shown.convertToFormat(QImage::Format_RGB32))
                    problems.push_back(
                        {QStringLiteral("does not follow the text size: it shows the same at small "
                                        "and medium")});
                for (auto& problem : checkTextSizes(mediumSizes, smallSizes))
                    if (!isFixedBySize(fixed, problem.description))
                        problems.push_back(std::move(problem));
            }
            // A known-bad sample passes only when its check flags it.
            if (!page.mustFlag.isEmpty() && (!page.flaggedIn || page.flaggedIn(look))) {
                const auto flagged =
                    std::find_if(problems.begin(), problems.end(),
                                 [&](const PageProblem& p) { return p.description.contains(page.mustFlag); });
                if (flagged != problems.end()) {
                    std::printf("flagged as it must be, %s: %s\n", qPrintable(name),
                                qPrintable(flagged->description));
                    problems.clear();
                } else {
                    problems = {
                        {QStringLiteral("the check let a known-bad sample through: nothing said \"%1\"")
                             .arg(page.mustFlag)}};
                }
            } else if (!page.mustFlag.isEmpty()) {
                problems.clear(); // the sample is bad only in the other looks
            }
            bool failed = false;
            for (const PageProblem& problem : problems) {
                const QString palette = look.dark ? QStringLiteral("dark") : QStringLiteral("light");
                const bool isKnown =
                    known.contains(problemKey(page.name + QLatin1Char('-') + palette, problem.description));
                std::fprintf(stderr, "%s %s: %s\n", isKnown ? "KNOWN" : "FAIL", qPrintable(name),
                             qPrintable(problem.description));
                if (isKnown)
                    ++knownSeen;
                else
                    failed = true;
            }
            if (failed)
                ++failures;
        }
    }
    std::printf("%d pages rendered, %d with new problems, %d known problems seen\n", rendered, failures,
                knownSeen);
    if (kavro::test::LoopbackOnlyNetwork::refusedCount() > 0)
        ++failures;
    return failures == 0 ? 0 : 1;
}
