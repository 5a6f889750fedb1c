#include "support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

namespace kavro::test {

void detail::runLoopUntilDone(const bool& done, QEventLoop& loop, std::chrono::milliseconds timeout) {
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeout);
    loop.exec();
    if (!done) {
        ADD_FAILURE() << "timed out after " << timeout.count() << " ms";
        throw TimedOut();
    }
}

void waitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!predicate()) {
        if (elapsed.elapsed() > timeout.count()) {
            ADD_FAILURE() << "condition not met within " << timeout.count() << " ms";
            throw TimedOut();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

QString writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    EXPECT_EQ(file.write(bytes), bytes.size()) << path.toStdString();
    return path;
}

void processEventsFor(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

void useHome(const QString& path) {
    qputenv("HOME", path.toUtf8());
    for (const char* name :
         {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_DOCUMENTS_DIR"})
        qunsetenv(name);
}

PrivateFolders::PrivateFolders()
    : m_home(QDir::tempPath() + QStringLiteral("/kavro-test-home-XXXXXX"))
    , m_temporary(QDir::tempPath() + QStringLiteral("/kavro-test-tmp-XXXXXX")) {
    if (!isValid())
        return;
    useHome(m_home.path());
    qputenv("TMPDIR", QFile::encodeName(m_temporary.path()));
}

void TempHomeTest::SetUp() {
    m_previousHome = qgetenv("HOME");
    m_home = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(m_home->isValid());
    useHome(m_home->path());
}

void TempHomeTest::TearDown() {
    useHome(QString::fromUtf8(m_previousHome));
    m_home.reset();
}

} // namespace kavro::test
