#include "private_pulse_server.h"

#include "support/idle_clock.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

#include <optional>

namespace kavro::test::meetings {

PrivatePulseServer::PrivatePulseServer()
    : m_runtime(QDir::tempPath() + QStringLiteral("/kavro-pulse-XXXXXX")) {
    m_executable = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (m_executable.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty()) {
        m_whyNot = QStringLiteral("pulseaudio or pactl is not installed (scripts/deps.sh installs them)");
        return;
    }
    if (!m_runtime.isValid() || !m_home.isValid()) {
        m_whyNot = QStringLiteral("no temporary folder");
        return;
    }
    QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    m_hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    m_previousRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
    qunsetenv("PULSE_SERVER");

    start();
}

void PrivatePulseServer::start() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    environment.insert(QStringLiteral("HOME"), m_home.path()); // its cookie and state stay private
    m_daemon.setProcessEnvironment(environment);
    m_daemon.setProcessChannelMode(QProcess::MergedChannels);
    m_daemon.start(m_executable,
                   {QStringLiteral("--daemonize=no"), QStringLiteral("-n"),
                    QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disable-shm=yes"),
                    QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1"),
                    // pacmd's protocol: the sound settings' "terminate this stream".
                    QStringLiteral("--load=module-cli-protocol-unix"),
                    QStringLiteral("--load=module-null-sink sink_name=speakers"),
                    QStringLiteral("--load=module-null-sink sink_name=microphone"),
                    // A real (non-monitor) input device carrying what is played into
                    // "microphone": the default source, as a microphone would be.
                    QStringLiteral("--load=module-remap-source source_name=mic master=microphone.monitor")});
    if (!kavro::test::waitForStarted(m_daemon)) {
        m_whyNot = QStringLiteral("pulseaudio did not start: ") + m_daemon.errorString();
        return;
    }
    IdleClock idle;
    while (!pactl({QStringLiteral("info")})) {
        if (m_daemon.state() == QProcess::NotRunning || idle.idle() > std::chrono::seconds(20)) {
            m_daemon.kill();
            (void)kavro::test::waitForFinished(m_daemon);
            m_whyNot =
                QStringLiteral("pulseaudio could not start: ") + QString::fromLocal8Bit(m_daemon.readAll());
            return;
        }
        QThread::msleep(50);
    }
    if (!pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")}) ||
        !pactl({QStringLiteral("set-default-source"), QStringLiteral("mic")}))
        m_whyNot = QStringLiteral("pulseaudio refused its default devices");
}

void PrivatePulseServer::stopDaemon() {
    if (m_daemon.state() != QProcess::NotRunning) {
        (void)pactl({QStringLiteral("exit")});
        if (!kavro::test::waitForFinished(m_daemon)) {
            m_daemon.kill();
            (void)kavro::test::waitForFinished(m_daemon);
        }
    }
}

bool PrivatePulseServer::restart() {
    if (m_executable.isEmpty())
        return false;
    stopDaemon();
    m_whyNot.clear();
    start();
    return running();
}

PrivatePulseServer::~PrivatePulseServer() {
    stopDaemon();
    if (m_hadRuntime)
        qputenv("XDG_RUNTIME_DIR", m_previousRuntime);
    else
        qunsetenv("XDG_RUNTIME_DIR");
}

std::optional<QString> PrivatePulseServer::pactl(const QStringList& arguments) const {
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    if (!kavro::test::waitForFinished(process) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        process.kill();
        (void)kavro::test::waitForFinished(process);
        return std::nullopt;
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

bool PrivatePulseServer::killSourceOutput(const QString& index) const {
    QProcess process;
    process.start(QStringLiteral("pacmd"), {QStringLiteral("kill-source-output"), index});
    return kavro::test::waitForFinished(process) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

std::unique_ptr<QProcess> PrivatePulseServer::record(const QString& source) const {
    auto process = std::make_unique<QProcess>();
    QStringList arguments{QStringLiteral("--raw")};
    if (!source.isEmpty())
        arguments << QStringLiteral("--device=") + source;
    arguments << QStringLiteral("/dev/null");
    process->start(QStringLiteral("parecord"), arguments);
    (void)kavro::test::waitForStarted(*process);
    return process;
}

QStringList PrivatePulseServer::clientSourceOutputs() const {
    QStringList indexes;
    const auto listing =
        pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")});
    if (!listing)
        return indexes;
    for (const QString& line : listing->split(u'\n', Qt::SkipEmptyParts)) {
        // Streams of the server's own modules (the remapped microphone) have no client.
        if (line.section(u'\t', 2, 2) != QLatin1String("-"))
            indexes << line.section(u'\t', 0, 0);
    }
    return indexes;
}

std::unique_ptr<QProcess> PrivatePulseServer::play(const QString& sink, const QString& wavePath) const {
    auto process = std::make_unique<QProcess>();
    process->start(QStringLiteral("paplay"), {QStringLiteral("--device=") + sink, wavePath});
    (void)kavro::test::waitForStarted(*process);
    return process;
}

} // namespace kavro::test::meetings
