#include "support/desktop_test_support.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace kavro::test {

QString missingDesktop() {
    if (qEnvironmentVariableIsSet("KAVRO_NO_DESKTOP"))
        return qEnvironmentVariable("KAVRO_NO_DESKTOP");
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return QStringLiteral("no DISPLAY (run the tests through run_on_desktop.sh)");
    return {};
}

void xdotool(const QStringList& arguments) {
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) << "xdotool is missing";
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0);
}

void moveTo(QPoint global) {
    xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())});
}

void clickAt(QPoint global) {
    xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
             QStringLiteral("click"), QStringLiteral("1")});
}

} // namespace kavro::test
