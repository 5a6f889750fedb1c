#include "ui/shell/layout_constants.h"

#include <QGuiApplication>
#include <QScreen>

namespace kavro {

LayoutConstants LayoutConstants::forScreenFrame(std::optional<QSizeF> mainScreenFrame) {
    const double width = mainScreenFrame ? mainScreenFrame->width() : kFallbackScreenWidth;
    const double height = mainScreenFrame ? mainScreenFrame->height() : kFallbackScreenHeight;
    LayoutConstants constants;
    constants.panelHeight = height - height / 3.0;
    constants.panelContentMaxHeight = constants.panelHeight - 64.0;
    constants.defaultMainWindowWidth = width - width / 5.0;
    constants.defaultMainWindowHeight = height - width / 6.0;
    return constants;
}

LayoutConstants LayoutConstants::forMainScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return forScreenFrame(screen != nullptr ? std::optional<QSizeF>(screen->geometry().size())
                                            : std::nullopt);
}

} // namespace kavro
