// The start-up's step for the BLAS threads' spin: it asks for the short spin
// only while the setting is missing, and in a fresh process OpenBLAS ends up
// holding it, its load-time threads (still spinning on their first, long
// spin) stopped and started again by the next job, which still computes.

#include "app/library_threads.h"
#include "support/test_support.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <gtest/gtest.h>

using namespace kavro;

TEST(LibraryThreadsTest, AsksForTheShortSpinOnlyWhileItIsMissing) {
    const auto missing = LibraryThreads::missingSettings([](const QByteArray&) { return false; });
    ASSERT_EQ(missing.size(), 1);
    EXPECT_EQ(missing.front().first, QByteArrayLiteral("OPENBLAS_THREAD_TIMEOUT"));
    EXPECT_EQ(missing.front().second, QByteArrayLiteral("4"));

    // Set by the user (or by a first run that started again): nothing more.
    EXPECT_TRUE(LibraryThreads::missingSettings([](const QByteArray&) { return true; }).isEmpty());
}

namespace {

// The probe's report, in an environment with `timeout` as the user's setting
// (none when empty) and OpenBLAS's thread count left to the machine.
QString probeReport(const QString& timeout) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"OPENBLAS_THREAD_TIMEOUT", "OPENBLAS_NUM_THREADS",
                             "OPENBLAS_DEFAULT_NUM_THREADS", "GOTO_NUM_THREADS", "OMP_NUM_THREADS"})
        environment.remove(QString::fromLatin1(name));
    if (!timeout.isEmpty())
        environment.insert(QStringLiteral("OPENBLAS_THREAD_TIMEOUT"), timeout);
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(KAVRO_TEST_LIBRARY_THREADS_PROBE));
    EXPECT_TRUE(kavro::test::waitForFinished(probe)) << probe.errorString().toStdString();
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0);
    return QString::fromUtf8(probe.readAllStandardOutput());
}

} // namespace

TEST(LibraryThreadsTest, OpenBlasTakesTheShortSpinWithoutAStartAgain) {
    const QString report = probeReport({});
    if (report.startsWith(QStringLiteral("no OpenBLAS")))
        GTEST_SKIP() << "the system's BLAS library is not OpenBLAS";
    if (report.contains(QStringLiteral(" threads=1\n")))
        GTEST_SKIP() << "OpenBLAS runs one thread here: it starts no workers";
    // Loaded with its long default; the setting read again and the workers
    // stopped, the environment as it was; a job starts them with the setting.
    EXPECT_TRUE(report.startsWith(QStringLiteral("loaded: timeout=0 running=1\n"
                                                 "shortened: timeout=4 running=0 variable=none\n"
                                                 "worked: timeout=4 running=1 result=right threads=")))
        << report.toStdString();
}

TEST(LibraryThreadsTest, TheUsersSettingIsLeftAsOpenBlasReadIt) {
    const QString report = probeReport(QStringLiteral("9"));
    if (report.startsWith(QStringLiteral("no OpenBLAS")))
        GTEST_SKIP() << "the system's BLAS library is not OpenBLAS";
    EXPECT_TRUE(report.startsWith(QStringLiteral("loaded: timeout=9 running=1\n"
                                                 "shortened: timeout=9 running=1 variable=9\n"
                                                 "worked: timeout=9 running=1 result=right threads=")))
        << report.toStdString();
}
