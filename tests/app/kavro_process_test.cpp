// The real `kavro` executable on a desktop session of its own (a virtual X
// server, a session bus and the accessibility bus, from run_on_desktop.sh),
// with a private HOME and a fake llama.cpp server on PATH:
// - it launches (engines registered, crash flag held, model server started),
//   a "kavro:" address and a second start are handed to it, and SIGTERM quits
//   it normally (crash flag cleared, model server stopped);
// - a fatal signal leaves a crash report the bug reporter picks up, and the
//   next launch knows the last run crashed;
// - every way a run ends, on an X server of the test's own that the test can
//   end as a log-out does: a normal end (a quit signal, a hang-up, the X
//   server gone) clears the crash flag, a crash leaves it; a meeting being
//   recorded as the X server goes is finished as a quit finishes it and
//   recovered by the next start (with a PulseAudio daemon of the test's own).

#include "app_home.h"

#include "app/app_texts.h"
#include "backend/bug_reporter_client.h"
#include "foundation/settings_keys.h"
#include "foundation/user_defaults.h"
#include "meetings/meetings_texts.h"
#include "meetings/recording_folders.h"
#include "meetings/wave_file_writer.h"
#include "meetings_test_support.h"
#include "private_pulse_server.h"
#include "support/test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kavro {
namespace {

using namespace std::chrono_literals;

// One private home for the application, whose user chose a local model, so
// the launch starts the model server.
class AppHome : public test::AppHome {
public:
    AppHome() {
        UserDefaults defaults(settingsPath());
        defaults.setOpenAIMode(false);
        defaults.sync();
    }

    [[nodiscard]] QString crashFolder() const { return dataPath(QStringLiteral("logs/DiagnosticReports")); }
    [[nodiscard]] bool crashedLastTime() const { return UserDefaults(settingsPath()).crashedLastTime(); }
};

// An X server of the test's own (Xvfb), which the test ends as a log-out
// from a desktop that asks no application to quit ends the user's, or as
// XWayland stops: its clients' connections break.
class PrivateXServer {
public:
    PrivateXServer() {
        // The server picks a free display itself and writes its number once it accepts connections.
        m_server.start(QStringLiteral("Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                        QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp")});
        if (!kavro::test::waitForStarted(m_server))
            return;
        QByteArray written;
        test::waitUntil(
            [&] {
                written += m_server.readAllStandardOutput();
                return written.contains('\n') || m_server.state() == QProcess::NotRunning;
            },
            60s);
        if (written.contains('\n'))
            m_display = u':' + QString::fromLatin1(written.trimmed());
    }
    ~PrivateXServer() { end(); }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // Empty when the server did not start.
    [[nodiscard]] const QString& display() const { return m_display; }

    void end() {
        if (m_server.state() == QProcess::NotRunning)
            return;
        m_server.terminate();
        if (!kavro::test::waitForFinished(m_server)) {
            m_server.kill();
            (void)kavro::test::waitForFinished(m_server);
        }
    }

private:
    QProcess m_server;
    QString m_display;
};

class KavroProcess : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qEnvironmentVariableIsEmpty("KAVRO_NO_DESKTOP"))
            GTEST_SKIP() << "no display server could be started: "
                         << qEnvironmentVariable("KAVRO_NO_DESKTOP").toStdString();
    }

    void start(QProcess& process, QStringList arguments = {}) {
        start(process, m_home.environment(), std::move(arguments));
    }
    static void start(QProcess& process, const QProcessEnvironment& environment, QStringList arguments = {}) {
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        // As a desktop session starts it: no signal ignored (whatever this test inherited).
        process.setChildProcessModifier([] {
            for (const int signal : {SIGTERM, SIGINT, SIGHUP})
                ::signal(signal, SIG_DFL);
        });
        process.start(QStringLiteral(KAVRO_TEST_EXECUTABLE), arguments);
        ASSERT_TRUE(kavro::test::waitForStarted(process));
    }

    // `home`'s user on the X server `x`.
    static QProcessEnvironment environmentOn(const AppHome& home, const PrivateXServer& x) {
        QProcessEnvironment environment = home.environment();
        environment.insert(QStringLiteral("DISPLAY"), x.display());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return environment;
    }

    // Waits until the launch is complete: engines registered and the model server answering.
    void waitForLaunch() { waitForLaunch(m_home); }
    static void waitForLaunch(const AppHome& home) {
        test::waitUntil(
            [&] { return home.log().contains(QStringLiteral("Set mediator ClassificationEngine")); }, 60s);
        test::waitUntil(
            [&] {
                QFile ready(home.runnerRecord() + QStringLiteral(".ready"));
                return ready.open(QIODevice::ReadOnly) && ready.readAll().contains("listening");
            },
            60s);
        test::waitUntil([&] { return !home.serverProcesses().isEmpty(); }, 30s);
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

// The libraries of work that comes later (the vector index's BLAS and
// LAPACK, the speech recogniser's, Poppler and what it brings for the first
// PDF document read) that the process holds now, by file name.
QStringList laterWorkLibraries(qint64 pid) {
    static const QRegularExpression later(
        QStringLiteral("/(lib(open)?blas[^/]*|liblapack[^/]*|libgfortran[^/]*|libpocketsphinx[^/]*|"
                       "libsphinxbase[^/]*|libpoppler[^/]*|libkavro_pdf_pages[^/]*|libnss3[^/]*)$"));
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(no maps)")};
    QStringList found;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QString path = QString::fromUtf8(line.mid(line.indexOf('/')));
        if (line.contains('/') && later.match(path).hasMatch() && !found.contains(path))
            found.append(path);
    }
    return found;
}

// A start loads only what it uses: a first one with its dashboard on screen
// and a second one asking its question hold none of those libraries.
TEST_F(KavroProcess, StartsWithoutTheLibrariesOfLaterWork) {
    QProcess kavro;
    start(kavro);
    waitForLaunch();
    const QStringList first = laterWorkLibraries(kavro.processId());
    EXPECT_TRUE(first.isEmpty()) << first.join(QLatin1Char(' ')).toStdString();

    QProcess second;
    start(second);
    test::waitUntil([&] { return m_home.log().contains(AppTexts::presentingInstanceAlert); }, 60s);
    const QStringList asking = laterWorkLibraries(second.processId());
    EXPECT_TRUE(asking.isEmpty()) << asking.join(QLatin1Char(' ')).toStdString();
    ::kill(static_cast<pid_t>(second.processId()), SIGTERM);
    waitForExit(second);
    ::kill(static_cast<pid_t>(kavro.processId()), SIGTERM);
    waitForExit(kavro);
}

TEST_F(KavroProcess, AFatalSignalLeavesACrashReportAndTheNextLaunchKnows) {
    {
        QProcess kavro;
        start(kavro);
        waitForLaunch();
        // To the main thread, as a crash there raises it: a signal sent to
        // the process goes to whichever thread the kernel picks (another one
        // once the main thread has a signal pending), and the report holds
        // the stack of the thread that took it.
        const auto pid = static_cast<pid_t>(kavro.processId());
        ASSERT_EQ(::syscall(SYS_tgkill, pid, pid, SIGSEGV), 0);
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
    EXPECT_TRUE(text.contains(QStringLiteral("(main+"))) << "the program's own functions are named";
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

// How a run ends, and whether that is a normal end of the application.
struct Ending {
    const char* name;
    int signal; // 0: the X server Kavro shows on ends
    bool normal;
};

// However a run ends, the next start knows whether it crashed. A normal end
// takes the road of "Quit Kavro", the crash flag cleared and the model
// server stopped; a session that ends hangs up its processes, or just goes
// away with its X server, and neither is a crash. A crash (a fatal signal,
// an abort, a kill) leaves the flag set, so the next start reports it.
TEST_F(KavroProcess, ANormalEndClearsTheCrashFlagAndACrashLeavesIt) {
    const Ending endings[] = {
        {"SIGTERM", SIGTERM, true},     {"SIGINT", SIGINT, true},    {"SIGHUP", SIGHUP, true},
        {"the X server ends", 0, true}, {"SIGSEGV", SIGSEGV, false}, {"SIGABRT", SIGABRT, false},
        {"SIGKILL", SIGKILL, false},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        AppHome home;
        PrivateXServer x;
        ASSERT_FALSE(x.display().isEmpty()) << "Xvfb did not start";
        QProcess kavro;
        start(kavro, environmentOn(home, x));
        waitForLaunch(home);
        ASSERT_TRUE(home.crashHold());

        if (ending.signal != 0)
            ::kill(static_cast<pid_t>(kavro.processId()), ending.signal);
        else
            x.end();
        waitForExit(kavro);
        EXPECT_EQ(kavro.exitStatus(), ending.normal ? QProcess::NormalExit : QProcess::CrashExit);
        EXPECT_EQ(home.crashHold(), !ending.normal);
        test::waitUntil([&] { return home.serverProcesses().isEmpty(); }, 30s);
        if (ending.normal) {
            EXPECT_TRUE(home.log().contains(ending.signal != 0 ? AppTexts::quitSignalReceived
                                                               : AppTexts::displayLost))
                << home.log().right(2000).toStdString();
        }
    }
}

// The meeting folder Kavro records into for `home`, once it holds a kept meeting.
QString keptMeetingFolder(const AppHome& home) {
    const QDir meetings(home.dataPath(QStringLiteral("meetings")));
    for (const QString& folder :
         meetings.entryList({QString::fromLatin1(MeetingsTexts::kMeetingFolderPrefix) + u'*'}, QDir::Dirs)) {
        if (QFileInfo::exists(meetings.filePath(folder + u'/' + RecordingFolders::kConfirmedFileName)))
            return meetings.filePath(folder);
    }
    return {};
}

// A meeting is being recorded (automatic recording keeps it) when the X
// server goes away: the end finishes its recordings as "Quit Kavro" does
// (their headers give the lengths recorded, where a crash leaves them
// "unknown"), the meeting stays kept, and the next start, on a new X
// server, recovers it: it transcribes what was recorded and writes the
// meeting's transcript.
TEST_F(KavroProcess, AMeetingRecordedAsTheXServerEndsIsFinishedAndTheNextStartRecoversIt) {
    test::meetings::PrivatePulseServer sound;
    if (!sound.running())
        GTEST_SKIP() << sound.whyNot().toStdString();
    QTemporaryDir scratch;
    const auto speech =
        test::meetings::synthesizeSpeech(QString::fromLatin1(test::meetings::kSpokenSentence));
    if (!speech)
        GTEST_SKIP() << "Festival (text2wave) and sox are needed (scripts/deps.sh installs them)";
    const QString speechPath = scratch.filePath(QStringLiteral("speech.wav"));
    test::meetings::writeWave(speechPath, *speech);
    {
        UserDefaults defaults(m_home.settingsPath());
        defaults.setValue(EngineKey::enabledAutomaticMeetingRecordings, true);
        defaults.sync();
    }
    const auto environmentWithSound = [&](const PrivateXServer& x) {
        QProcessEnvironment environment = environmentOn(m_home, x);
        environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") +
                                                               qEnvironmentVariable("XDG_RUNTIME_DIR") +
                                                               QStringLiteral("/pulse/native"));
        return environment;
    };

    QString folder;
    {
        PrivateXServer x;
        ASSERT_FALSE(x.display().isEmpty()) << "Xvfb did not start";
        QProcess kavro;
        start(kavro, environmentWithSound(x));
        waitForLaunch();
        test::waitUntil([&] { return m_home.log().contains(MeetingsTexts::kMicrophoneNotActiveFirst); }, 60s);
        // The meeting application opens the microphone; the user speaks.
        auto meetingApplication = sound.record();
        test::waitUntil([&] { return !(folder = keptMeetingFolder(m_home)).isEmpty(); }, 60s);
        const QString microphoneRecording = folder + u'/' + MeetingsTexts::kExternalFileName;
        const qint64 before = QFileInfo(microphoneRecording).size();
        auto speaker = sound.play(QStringLiteral("microphone"), speechPath);
        ASSERT_TRUE(kavro::test::waitForFinished(*speaker));
        // What was played reaches the file through the sound server's buffers.
        const qint64 played = QFileInfo(speechPath).size() - WaveFileWriter::kHeaderBytes;
        test::waitUntil([&] { return QFileInfo(microphoneRecording).size() >= before + played; }, 60s);

        x.end();
        waitForExit(kavro);
        EXPECT_EQ(kavro.exitStatus(), QProcess::NormalExit);
        EXPECT_FALSE(m_home.crashHold());
        meetingApplication->kill();
        (void)kavro::test::waitForFinished(*meetingApplication);
    }
    // Kept for the next start, its recordings finished.
    EXPECT_TRUE(QFileInfo::exists(folder + u'/' + RecordingFolders::kConfirmedFileName));
    for (const char* name : {MeetingsTexts::kSystemFileName, MeetingsTexts::kExternalFileName}) {
        SCOPED_TRACE(name);
        const test::meetings::WaveFile wave = test::meetings::readWave(folder + u'/' + name);
        EXPECT_NE(wave.dataBytes, WaveFileWriter::kUnknownLength);
        EXPECT_EQ(wave.dataBytes, wave.fileBytes - WaveFileWriter::kHeaderBytes);
    }
    const QDir transcripts(m_home.dataPath(QStringLiteral("transcripts")));
    EXPECT_TRUE(transcripts.entryList(QDir::Files).isEmpty()) << "the end waits for no transcription";

    QFile::remove(m_home.runnerRecord() + QStringLiteral(".ready"));
    PrivateXServer x;
    ASSERT_FALSE(x.display().isEmpty()) << "Xvfb did not start";
    QProcess next;
    start(next, environmentWithSound(x));
    waitForLaunch();
    // Its recordings go once its transcript is written.
    test::waitUntil([&] { return !QFileInfo::exists(folder + u'/' + MeetingsTexts::kExternalFileName); },
                    180s);
    ASSERT_EQ(transcripts.entryList(QDir::Files).size(), 1);
    QFile transcript(transcripts.filePath(transcripts.entryList(QDir::Files).front()));
    ASSERT_TRUE(transcript.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(transcript.readAll());
    EXPECT_GE(test::meetings::contentWordRecall(QString::fromLatin1(test::meetings::kSpokenSentence), text),
              0.6)
        << text.toStdString();
    ::kill(static_cast<pid_t>(next.processId()), SIGTERM);
    waitForExit(next);
    EXPECT_EQ(next.exitCode(), 0);
}

unsigned modeOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 01000000;
}

// The process strace started (its only child).
pid_t tracedChild(qint64 tracer) {
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(tracer));
    if (!children.open(QIODevice::ReadOnly))
        return 0;
    return static_cast<pid_t>(children.readAll().trimmed().split(' ').value(0).toLongLong());
}

// What Kavro keeps about the user is the user's alone from the moment it is
// made: every folder it makes under its own folders is made 0700 by the
// mkdir itself (seen through strace), and at the end of a run every folder
// there is 0700 and every file 0600, the settings' too, also where the
// user's last version left them open.
TEST_F(KavroProcess, KeepsWhatItMakesTheUsersAloneFromTheStart) {
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        GTEST_SKIP() << "strace is not installed (scripts/deps.sh installs it)";
    const QString settingsFolder = QFileInfo(m_home.settingsPath()).absolutePath();
    const QString dataFolder = QDir::cleanPath(m_home.dataPath({}));
    const QString documentsFolder = m_home.path(QStringLiteral("Documents/Kavro"));
    // As an older version left them.
    ASSERT_EQ(::chmod(QFile::encodeName(settingsFolder).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(m_home.settingsPath()).constData(), 0644), 0);

    const QString trace = m_home.path(QStringLiteral("mkdir.trace"));
    QProcess tracer;
    // LeakSanitizer cannot run under a tracer: a sanitizer build's Kavro
    // would end failing for that alone. The leak check has the untraced runs.
    QProcessEnvironment environment = m_home.environment();
    const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), (sanitizer.isEmpty() ? QString() : sanitizer + u':') +
                                                           QStringLiteral("detect_leaks=0"));
    tracer.setProcessEnvironment(environment);
    tracer.setProcessChannelMode(QProcess::ForwardedChannels);
    tracer.start(strace, {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-e"),
                          QStringLiteral("trace=mkdir,mkdirat"), QStringLiteral("-o"), trace,
                          QStringLiteral(KAVRO_TEST_EXECUTABLE)});
    ASSERT_TRUE(kavro::test::waitForStarted(tracer));
    waitForLaunch();
    const pid_t kavro = tracedChild(tracer.processId());
    ASSERT_GT(kavro, 0);
    ::kill(kavro, SIGTERM);
    waitForExit(tracer);
    EXPECT_EQ(tracer.exitCode(), 0);

    const QStringList ours{settingsFolder, dataFolder, documentsFolder};
    const auto isOurs = [&ours](const QString& path) {
        return std::any_of(ours.begin(), ours.end(), [&path](const QString& folder) {
            return path == folder || path.startsWith(folder + u'/');
        });
    };
    QFile traced(trace);
    ASSERT_TRUE(traced.open(QIODevice::ReadOnly));
    // 1234 mkdir("/home/.../logs", 0777) = 0, or mkdirat(AT_FDCWD, "...", 0700) = 0
    static const QRegularExpression made(
        QString::fromLatin1(R"re(mkdir(?:at)?\((?:[^,]*, )?"([^"]+)", (0[0-7]+)\) = 0$)re"));
    int madeOfOurs = 0;
    for (const QByteArray& line : traced.readAll().split('\n')) {
        const QRegularExpressionMatch match = made.match(QString::fromUtf8(line));
        if (!match.hasMatch() || !isOurs(match.captured(1)))
            continue;
        ++madeOfOurs;
        EXPECT_EQ(match.captured(2).toStdString(), "0700") << line.toStdString();
    }
    EXPECT_GE(madeOfOurs, 4)
        << "Documents/Kavro, logs, the crash reports' and the meetings' folders at least";

    EXPECT_EQ(modeOf(m_home.crashFolder()), 0700U);
    for (const QString& root : ours) {
        QDirIterator entries(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                             QDirIterator::Subdirectories);
        EXPECT_EQ(modeOf(root), 0700U) << root.toStdString();
        while (entries.hasNext()) {
            const QFileInfo entry(entries.next());
            if (entry.isSymLink() || !(entry.isDir() || entry.isFile()))
                continue;
            EXPECT_EQ(modeOf(entry.filePath()), entry.isDir() ? 0700U : 0600U)
                << entry.filePath().toStdString();
        }
    }
}

// Started where no window can be shown (a console, ssh, a service), Kavro
// says what it needs and exits with status 1 instead of Qt's abort, having
// written nothing.
TEST(KavroWithoutADisplay, SaysItNeedsAGraphicalSessionAndExitsWithStatus1) {
    // No display named, and one nobody serves.
    for (const char* display : {"", ":4711"}) {
        SCOPED_TRACE(display);
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY", "XDG_CONFIG_HOME",
                                 "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("HOME"), home.path());
        if (*display != '\0')
            environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
        QProcess kavro;
        kavro.setProcessEnvironment(environment);
        kavro.start(QStringLiteral(KAVRO_TEST_EXECUTABLE), {});
        ASSERT_TRUE(kavro::test::waitForStarted(kavro));
        test::waitUntil([&] { return kavro.state() == QProcess::NotRunning; }, 60s);
        EXPECT_EQ(kavro.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(kavro.exitCode(), 1);
        const QString said = QString::fromLocal8Bit(kavro.readAllStandardError());
        EXPECT_TRUE(said.startsWith(QStringLiteral("kavro: Kavro needs a graphical session (X11): ")))
            << said.toStdString();
        EXPECT_EQ(said.count(u'\n'), 1) << said.toStdString();
        EXPECT_TRUE(QDir(home.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }
}

} // namespace
} // namespace kavro
