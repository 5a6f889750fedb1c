// The real `kavro` executable on a desktop session of its own (a virtual X
// server, a session bus and the accessibility bus, from run_on_desktop.sh),
// with a private HOME and a fake llama.cpp server on PATH:
// - it launches (engines registered, crash flag held, model server started),
//   a "kavro:" address and a second start are handed to it, and SIGTERM quits
//   it normally (crash flag cleared, model server stopped);
// - a fatal signal leaves a crash report the bug reporter picks up, and the
//   next launch knows the last run crashed.

#include "app/app_texts.h"
#include "backend/bug_reporter_client.h"
#include "foundation/settings_keys.h"
#include "foundation/user_defaults.h"
#include "support/test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

namespace kavro {
namespace {

using namespace std::chrono_literals;

// One private home for the application: its settings, data, logs, runtime
// folder and the fake model server on its PATH.
class AppHome {
public:
    AppHome() {
        QDir home(m_home.path());
        home.mkpath(QStringLiteral(".config/com.kavro"));
        home.mkpath(QStringLiteral(".local/share/com.kavro"));
        home.mkpath(QStringLiteral("runtime"));
        home.mkpath(QStringLiteral("bin"));
        ::chmod(QFile::encodeName(path(QStringLiteral("runtime"))).constData(), 0700);
        QFile::link(QStringLiteral(KAVRO_TEST_FAKE_RUNNER), path(QStringLiteral("bin/llama-server")));
        // A selected local model, so the launch starts the model server.
        QFile model(dataPath(QStringLiteral("model.gguf")));
        model.open(QIODevice::WriteOnly);
        model.write("GGUF");
        UserDefaults defaults(settingsPath());
        defaults.setOpenAIMode(false);
        defaults.setCurrentModel(7);
        // The start-up model checks download to a closed port, never to the real hosts.
        defaults.setValue(SettingsKey::modelHubBaseURL, QStringLiteral("http://127.0.0.1:9"));
        defaults.setValue(SettingsKey::modelStorageBaseURL, QStringLiteral("http://127.0.0.1:9"));
        defaults.sync();
    }

    [[nodiscard]] QString path(const QString& relative) const {
        return QDir(m_home.path()).filePath(relative);
    }
    [[nodiscard]] QString dataPath(const QString& relative) const {
        return path(QStringLiteral(".local/share/com.kavro/") + relative);
    }
    [[nodiscard]] QString settingsPath() const {
        return path(QStringLiteral(".config/com.kavro/settings.json"));
    }
    [[nodiscard]] QString logPath() const { return dataPath(QStringLiteral("logs/kavro.log")); }
    [[nodiscard]] QString crashFolder() const { return dataPath(QStringLiteral("logs/DiagnosticReports")); }
    [[nodiscard]] QString runnerRecord() const { return path(QStringLiteral("runner.args")); }

    [[nodiscard]] QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                                 "XDG_DOCUMENTS_DIR", "KAVRO_OPENAI_API_KEY"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("PATH"),
                           path(QStringLiteral("bin")) + u':' + environment.value(QStringLiteral("PATH")));
        environment.insert(QStringLiteral("KAVRO_FAKE_RUNNER_RECORD"), runnerRecord());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), qEnvironmentVariableIsEmpty("DISPLAY")
                                                                  ? QStringLiteral("offscreen")
                                                                  : QStringLiteral("xcb"));
        return environment;
    }

    [[nodiscard]] QString log() const {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    [[nodiscard]] bool crashHold() const { return UserDefaults(settingsPath()).crashHold(); }
    [[nodiscard]] bool crashedLastTime() const { return UserDefaults(settingsPath()).crashedLastTime(); }

    // Processes whose command line names this home: the model server started for it.
    [[nodiscard]] QList<qint64> serverProcesses() const {
        QList<qint64> pids;
        const QByteArray marker = QFile::encodeName(m_home.path());
        for (const QString& entry :
             QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool isNumber = false;
            const qint64 pid = entry.toLongLong(&isNumber);
            if (!isNumber)
                continue;
            QFile cmdline(QStringLiteral("/proc/") + entry + QStringLiteral("/cmdline"));
            if (!cmdline.open(QIODevice::ReadOnly))
                continue;
            const QByteArray text = cmdline.readAll();
            if (text.contains("--model") && text.contains(marker)) {
                QFile status(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
                // A zombie has ended already.
                if (status.open(QIODevice::ReadOnly) && !status.readAll().contains(") Z "))
                    pids.append(pid);
            }
        }
        return pids;
    }

private:
    QTemporaryDir m_home;
};

class KavroProcess : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qEnvironmentVariableIsEmpty("KAVRO_NO_DESKTOP"))
            GTEST_SKIP() << "no display server could be started: "
                         << qEnvironmentVariable("KAVRO_NO_DESKTOP").toStdString();
    }

    void start(QProcess& process, QStringList arguments = {}) {
        process.setProcessEnvironment(m_home.environment());
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QStringLiteral(KAVRO_TEST_EXECUTABLE), arguments);
        ASSERT_TRUE(process.waitForStarted(10'000));
    }

    // Waits until the launch is complete: engines registered and the model server answering.
    void waitForLaunch() {
        test::waitUntil(
            [&] { return m_home.log().contains(QStringLiteral("Set mediator ClassificationEngine")); }, 60s);
        test::waitUntil(
            [&] {
                QFile ready(m_home.runnerRecord() + QStringLiteral(".ready"));
                return ready.open(QIODevice::ReadOnly) && ready.readAll().contains("listening");
            },
            60s);
        test::waitUntil([&] { return !m_home.serverProcesses().isEmpty(); }, 30s);
    }

    static void waitForExit(QProcess& process) {
        test::waitUntil([&] { return process.state() == QProcess::NotRunning; }, 60s);
    }

    AppHome m_home;
};

TEST_F(KavroProcess, LaunchesAndQuitsNormallyOnSigterm) {
    QProcess kavro;
    start(kavro);
    waitForLaunch();
    const QString log = m_home.log();
    EXPECT_LT(log.indexOf(QStringLiteral("Set mediator SummaryEngine")),
              log.indexOf(QStringLiteral("Set mediator ClassificationEngine")));
    EXPECT_TRUE(m_home.crashHold());
    EXPECT_FALSE(m_home.crashedLastTime());

    // The desktop hands a "kavro:" address to a second process, which passes it on and ends.
    QProcess callback;
    start(callback, {QStringLiteral("kavro://auth-callback?state=unknown&code=x")});
    waitForExit(callback);
    EXPECT_EQ(callback.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(callback.exitCode(), 0);

    // A second start asks what to do; ended without an answer, it hands the
    // dashboard to the first instance and ends, leaving the crash flag alone.
    QProcess second;
    start(second);
    test::waitUntil([&] { return m_home.log().contains(AppTexts::presentingInstanceAlert); }, 60s);
    ::kill(static_cast<pid_t>(second.processId()), SIGTERM);
    waitForExit(second);
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    test::waitUntil([&] { return m_home.log().contains(AppTexts::openingDashboard); }, 30s);
    EXPECT_TRUE(m_home.log().contains(AppTexts::handedOverToFirstInstance));
    EXPECT_TRUE(m_home.crashHold());

    ::kill(static_cast<pid_t>(kavro.processId()), SIGTERM);
    waitForExit(kavro);
    EXPECT_EQ(kavro.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kavro.exitCode(), 0);
    EXPECT_FALSE(m_home.crashHold());
    test::waitUntil([&] { return m_home.serverProcesses().isEmpty(); }, 30s);
    EXPECT_TRUE(m_home.log().contains(AppTexts::quitSignalReceived));
    EXPECT_TRUE(QDir(m_home.crashFolder()).entryList(QDir::Files).isEmpty());
}

TEST_F(KavroProcess, AFatalSignalLeavesACrashReportAndTheNextLaunchKnows) {
    {
        QProcess kavro;
        start(kavro);
        waitForLaunch();
        ::kill(static_cast<pid_t>(kavro.processId()), SIGSEGV);
        waitForExit(kavro);
        EXPECT_EQ(kavro.exitStatus(), QProcess::CrashExit);
    }
    EXPECT_TRUE(m_home.crashHold());
    // The model server does not outlive the application.
    test::waitUntil([&] { return m_home.serverProcesses().isEmpty(); }, 30s);

    BugReporterClient::Environment reporterEnvironment;
    reporterEnvironment.crashFolder = m_home.crashFolder();
    const BugReporterClient reporter(reporterEnvironment);
    const QStringList reports = reporter.crashReportFiles();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(QFileInfo(reports.front()).fileName().startsWith(QLatin1String(AppTexts::crashReportPrefix)));
    QFile report(reports.front());
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(report.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Signal: 11 (SIGSEGV)"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Version: "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Backtrace:\n"))) << text.toStdString();
    EXPECT_GT(text.count(u'\n'), 8) << "a backtrace of some frames";
    EXPECT_EQ(QFileInfo(reports.front()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);

    // The next launch takes over the dead instance's lock, knows it crashed and
    // opens the crash window, which clears the flag again.
    QFile::remove(m_home.runnerRecord() + QStringLiteral(".ready"));
    QProcess next;
    start(next);
    waitForLaunch();
    EXPECT_FALSE(m_home.crashedLastTime());
    EXPECT_TRUE(m_home.crashHold());
    ::kill(static_cast<pid_t>(next.processId()), SIGTERM);
    waitForExit(next);
    EXPECT_EQ(next.exitCode(), 0);
    EXPECT_FALSE(m_home.crashHold());
}

} // namespace
} // namespace kavro
