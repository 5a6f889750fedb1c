// The main of every test executable: a private HOME, then a Qt application
// (QApplication on the offscreen platform for UI tests), then GoogleTest.

#include "support/test_support.h"

#include <QDir>
#include <QTemporaryDir>

#ifdef KAVRO_TEST_GUI
#include <QApplication>
#else
#include <QCoreApplication>
#endif

#include <gmock/gmock.h>

int main(int argc, char** argv) {
    // Before anything asks Qt for a standard folder.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/kavro-test-home-XXXXXX"));
    if (!home.isValid())
        return 2;
    kavro::test::useHome(home.path());

#ifdef KAVRO_TEST_GUI
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
