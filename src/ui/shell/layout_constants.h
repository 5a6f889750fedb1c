#pragma once

// The sizes of the Iris panel and the dashboard window, fixed once per run
// from the main screen at first use. The composition root computes them once
// (LayoutConstants::forMainScreen) and hands the value to whoever sizes a
// window, so a later change of screens moves the panel but never resizes it.

#include <QSizeF>

#include <optional>

namespace kavro {

struct LayoutConstants {
    // Used where there is no main screen.
    static constexpr double kFallbackScreenWidth = 1200.0;
    static constexpr double kFallbackScreenHeight = 1000.0;

    double panelWidth = 600.0;
    double panelHeight = 0.0;           // two thirds of the main screen's height
    double panelContentMaxHeight = 0.0; // panelHeight − 64
    double dashboardMinWidth = 370.0;
    double dashboardMinHeight = 600.0;
    double onboardingMinWidth = 1065.0;
    double onboardingMinHeight = 600.0;
    double defaultMainWindowWidth = 0.0;  // W − W / 5
    double defaultMainWindowHeight = 0.0; // H − W / 6
    double panelPadding = 5.0;

    // From the main screen's full frame; none: there is no main screen.
    [[nodiscard]] static LayoutConstants forScreenFrame(std::optional<QSizeF> mainScreenFrame);
    // From the primary screen of the running application.
    [[nodiscard]] static LayoutConstants forMainScreen();

    [[nodiscard]] QSizeF panelSize() const { return {panelWidth, panelHeight}; }
};

} // namespace kavro
