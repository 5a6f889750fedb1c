#pragma once

// Keeps a top-level window whole on its screen: frame included, a window is
// never larger than the screen's available area (QScreen::availableGeometry,
// the screen without its panels and docks) and never placed partly outside
// it. Its minimum size is bounded the same way, so a small screen can always
// hold it; content that needs more room than that scrolls inside the window.
//
//   auto* window = new BugReporterView(...);
//   keepWindowOnScreen(*window); // fitted at each showing, centred when nobody placed it
//   window->show();
//   ...
//   window->setMinimumWidth(1065);
//   fitWindowToScreen(*window);  // after changing what the window asks for
//
// Until a window manager has framed the window, its frame (title bar and
// borders) is not known: a generous estimate stands in for it, and the window
// is fitted again once the real frame is known. Frameless windows have none.
// The user may still drag a window partly off the screen; only placing it
// and a change of the screen's available area fit it again.
//
// Main thread only.

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace kavro {

struct ScreenFit {
    // What a window manager's frame adds until the real one is known: a tall
    // title bar and thin borders.
    static constexpr QMargins kFrameEstimate{8, 40, 8, 8};

    // The window's client geometry such that the frame around it lies within
    // `area`: its size bounded by the room the area leaves, and either
    // centred in the area (`centre`: a window nobody placed) or moved the
    // least that keeps it whole.
    [[nodiscard]] static QRect fittedGeometry(QRect geometry, QMargins frame, QRect area, bool centre);
    // `minimum` bounded by the room `area` leaves inside the frame.
    [[nodiscard]] static QSize fittedMinimumSize(QSize minimum, QMargins frame, QRect area);
    // The height a window at `geometry` takes for content that asks for
    // `wanted`: all of it where the area can hold that (the window may then
    // have to move), otherwise as much as the room below the window gives,
    // so it does not move (its content scrolls in any case, and a window
    // that jumps after a click moves what the user was about to press).
    // Never less than it has.
    [[nodiscard]] static int grownHeight(QRect geometry, QMargins frame, QRect area, int wanted);
};

// Fits `window` (a top-level widget) to its screen's available area now:
// bounds its minimum size and size, and moves it the least that keeps it
// whole. Does nothing when there is no screen.
void fitWindowToScreen(QWidget& window);

// Makes `window` (a top-level widget) as tall as its content asks, as
// ScreenFit::grownHeight() says while it is shown, then fits it. A hidden
// window takes the whole height and is fitted when it shows.
void growWindowOnScreen(QWidget& window, int wantedHeight);

// Fits `window` each time it is shown (centred when it was never moved),
// again once its real frame is known, and when its screen's available area
// changes. Installing twice changes nothing.
void keepWindowOnScreen(QWidget& window);

} // namespace kavro
