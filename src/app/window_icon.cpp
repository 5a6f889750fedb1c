#include "app/window_icon.h"

#include <QApplication>
#include <QIcon>
#include <QString>

namespace kavro::WindowIcon {

QIcon shipped() {
    return QIcon(QStringLiteral(":/images/kavro.svg"));
}

void useShipped() {
    QApplication::setWindowIcon(shipped());
}

void preferTheme() {
    const QIcon themed = QIcon::fromTheme(QString(kThemeName));
    if (!themed.isNull())
        QApplication::setWindowIcon(themed);
}

} // namespace kavro::WindowIcon
