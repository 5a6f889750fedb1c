#pragma once

// The pages of the screenshot program. Each design-system area adds a
// function returning its pages and lists it in main.cpp.

#include "ui/design/text_style.h"

#include <QDateTime>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace kavro {
class LanguageModelFactory;
} // namespace kavro

namespace kavro::screenshots {

// How a page is rendered: the palette and the user's text size. The program
// renders every page in each look it is asked for; makePage() gives the page
// root the look's palette and text size, so the views on it follow both.
struct Look {
    bool dark = false;
    TextSize textSize = TextSize::medium;

    // "light-small", "dark-large", ...: the PNG's suffix and the --look argument.
    [[nodiscard]] QString name() const;
};

// Every look: both palettes at the three text sizes.
[[nodiscard]] std::vector<Look> allLooks();
// The look the page being built is rendered in.
[[nodiscard]] const Look& currentLook();
void setCurrentLook(const Look& look);

struct Page {
    QString name; // the PNG's file name, without the look's suffix and extension
    std::function<std::unique_ptr<QWidget>()> build;
    // The page sets every text size itself (a sweep of the three side by
    // side): it is rendered at one text size per palette.
    bool sweepsTextSizes = false;
    // The page stops a transition half way: what fades in or out is faint on purpose.
    bool midTransition = false;
    // What the page shows keeps its size whatever the user's text size (its
    // Parts set fixed sizes): the program does not ask it to change.
    bool fixedTextSize = false;
    // A known-bad sample: the check must find a problem containing this text
    // on it (in the looks where `flaggedIn` says so), or the check is broken.
    QString mustFlag = {};
    std::function<bool(const Look&)> flaggedIn = {};
    // What the page is built to show, looked for once it has settled: each
    // thing it misses, said for a person (none: it shows all of it). A page
    // of today's cards that shows none is no picture of them.
    std::function<QStringList(QWidget& page)> shows = {};
};

// Themes, colours, text styles, motion curves and symbols.
[[nodiscard]] std::vector<Page> designCorePages();
// Buttons, loading indicators, the danger button, pills, shapes, the scrim scroll view.
[[nodiscard]] std::vector<Page> designControlsPages();
// Switchers, checkboxes, the floating menu, the pinnable scroll view, key caps and key hints.
[[nodiscard]] std::vector<Page> designNavigationPages();
// The feedback and crash bug-report windows.
[[nodiscard]] std::vector<Page> feedbackPages();
// The shell: notification pills, the Iris panel, the desktop-corner colour.
[[nodiscard]] std::vector<Page> shellPages();
// The shell's shared views: the logo, the asset stand-ins, the video player.
[[nodiscard]] std::vector<Page> shellSharedPages();
// The Iris panel in each state over a desktop.
[[nodiscard]] std::vector<Page> irisPages();
// The summary cards: content pages, cards, swatches, the metadata bar, the chat in its states.
[[nodiscard]] std::vector<Page> cardsPages();
// The settings sheet and its sections.
[[nodiscard]] std::vector<Page> settingsPages();
// The search popup and the chat over all summaries, with the search result cards and rows.
[[nodiscard]] std::vector<Page> searchPages();
// The dashboard's panels.
[[nodiscard]] std::vector<Page> dashboardPages();
// The Today panel in its layouts, its side controls, the paste-link field and the teasers.
[[nodiscard]] std::vector<Page> todayPages();
// The dashboard window: each panel, the switcher, the drop overlay and search over it.
[[nodiscard]] std::vector<Page> dashboardWindowPages();
// The onboarding window's pages and the tutorial cards.
[[nodiscard]] std::vector<Page> onboardingPages();
// Known-bad samples each check must flag: the program's own test of its checks.
[[nodiscard]] std::vector<Page> selfTestPages();

// Shared helpers for building pages.
[[nodiscard]] QPalette lightPagePalette();
[[nodiscard]] QPalette darkPagePalette();
// Gives `page` its content's size. QWidget::adjustSize() alone would cap a
// window at a share of the (offscreen, 800 × 600) screen and cut large pages.
void fitToContent(QWidget& page);

// The present moment on the program's clock, whatever day it runs: a
// Wednesday afternoon. Pages date their samples on it and give it to the
// panels that tell today's summaries from older ones, so a page shows the
// same on every run.
[[nodiscard]] QDateTime programNow();

// The client area a window gets at most on a laptop: 1366 × 768 less a
// 48-pixel panel leaves 1366 × 720, and the window manager's frame takes its
// share of that (as the windows fit themselves to the screen, screen_fit.h).
[[nodiscard]] QSize laptopWindowSize();

// The models of a new user: the hosted service, with no key (no model makes anything).
[[nodiscard]] std::shared_ptr<const LanguageModelFactory> factoryWithoutAKey();

// A caption in the pages' small body style, as plain text.
[[nodiscard]] QLabel* caption(const QString& text, QWidget* parent);
// The layout makePage() gives every page.
[[nodiscard]] QVBoxLayout* pageLayout(QWidget& page);
// Animations run on the program's own clock, never on the wall's: they move
// only when a page lets time pass (run, waitUntil, settle), by the same steps
// however busy the machine is. installPageClock() starts it; main() does.
void installPageClock();
// Shows `page` and lets its animations run for `ms` of the clock, in frames.
void run(QWidget& page, int ms);
// Lets the animations run for `ms` of the clock (unless a page holds it).
void play(int ms);
// How long a page waits for work of the application's own (a summary, a
// join) with nothing running before it gives up: a busy machine only slows
// that work, so it never runs into this (test_support.h).
inline constexpr std::chrono::milliseconds kWorkWait{std::chrono::seconds(20)};
// Runs the event loop until `done` holds (giving up once nothing has run
// for 20 s), animations moving on the clock meanwhile. False when it never held.
bool waitUntil(const std::function<bool()>& done);
// Lets what is on screen settle, however long that takes on a busy
// machine: every animation run to its end, the layouts done, and what is
// about to happen done (a timer due within a second, work of the thread
// pool, a future a widget waits for). A page that holds the clock keeps it
// where it is. False when something never settled (a timer re-arming for
// ever), said in `what` when given.
bool settle(QString* what = nullptr);
// Puts every loading indicator on screen at one moment of its cycle, the
// same on every run however long the page took: its first dot 0.35 s after
// it set going, the ring fully faded in (unless a page holds the clock).
// Nothing moves them until the clock does.
void holdLoadingIndicators();
// Moves the keyboard focus to `control` as the user does: Tab (Shift+Tab
// when `backwards`) pressed and released in its window, shown and active,
// until it holds the focus. False when the keys never bring it there.
bool tabTo(QWidget& control, bool backwards = false);
// What a page built to show the keyboard's focus ring misses: a control of
// the page holding the focus and wearing its ring (for Page::shows).
[[nodiscard]] QStringList focusRingShown(QWidget& page);
// Tells `widget` the pointer has entered it, as a hover would.
void hover(QWidget& widget);
// Right-clicks `widget` at `at` (its own coordinates), as a user opens a
// context menu: the menu it opens is a window of the page, checked as the
// page is. False when no menu opened.
bool openContextMenu(QWidget& widget, QPoint at);
// Holds the clock for as long as `page` lives: it moves only by the returned
// function (some milliseconds, in frames), so a page can stop a transition
// half way and be photographed there; settling leaves it where it is.
[[nodiscard]] std::function<void(int ms)> holdAnimationClock(QWidget& page);

// The moment of its transition a page that stops one half way (its last move
// of the held clock) is built at: as it asks, at the transition's start (that
// move not made) or at its end (that move made and then some, so everything
// settles). The program checks each end of a mid-transition page.
enum class TransitionMoment { asBuilt, start, end };
// Set before building a page; the page's clock moves follow it. Building a
// page as built first tells which move is its last.
void buildPagesAt(TransitionMoment moment);

// The palette of a look.
[[nodiscard]] QPalette pagePalette(const Look& look);
// Gives `root` the current look: its palette and its text size.
void applyCurrentLook(QWidget& root);

// A page with a title in the current look, whose content goes into the returned layout's parent.
[[nodiscard]] std::unique_ptr<QWidget> makePage(const QString& title);

} // namespace kavro::screenshots
