#include "private_pulse_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

#include <optional>

namespace kavro::test::meetings {

PrivatePulseServer::PrivatePulseServer()
    : m_runtime(QDir::tempPath() + QStringLiteral("/kavro-pulse-XXXXXX")) {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (daemon.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty()) {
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

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    environment.insert(QStringLiteral("HOME"), m_home.path()); // its cookie and state stay private
    m_daemon.setProcessEnvironment(environment);
    m_daemon.setProcessChannelMode(QProcess::MergedChannels);
    m_daemon.start(daemon, {QStringLiteral("--daemonize=no"), QStringLiteral("-n"),
                            QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disable-shm=yes"),
                            QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1"),
                            // pacmd's protocol: the sound settings' "terminate this stream".
                            QStringLiteral("--load=module-cli-protocol-unix"),
                            QStringLiteral("--load=module-null-sink sink_name=speakers"),
                            QStringLiteral("--load=module-null-sink sink_name=microphone")});
    if (!m_daemon.waitForStarted(10000)) {
        m_whyNot = QStringLiteral("pulseaudio did not start: ") + m_daemon.errorString();
        return;
    }
    const QDeadlineTimer deadline(20000);
    while (!pactl({QStringLiteral("info")})) {
        if (m_daemon.state() == QProcess::NotRunning || deadline.hasExpired()) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
            m_whyNot =
                QStringLiteral("pulseaudio could not start: ") + QString::fromLocal8Bit(m_daemon.readAll());
            return;
        }
        QThread::msleep(50);
    }
    if (!pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")}) ||
        !pactl({QStringLiteral("set-default-source"), QStringLiteral("microphone.monitor")}))
        m_whyNot = QStringLiteral("pulseaudio refused its default devices");
}

PrivatePulseServer::~PrivatePulseServer() {
    if (m_daemon.state() != QProcess::NotRunning) {
        (void)pactl({QStringLiteral("exit")});
        if (!m_daemon.waitForFinished(10000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }
    if (m_hadRuntime)
        qputenv("XDG_RUNTIME_DIR", m_previousRuntime);
    else
        qunsetenv("XDG_RUNTIME_DIR");
}

std::optional<QString> PrivatePulseServer::pactl(const QStringList& arguments) const {
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

bool PrivatePulseServer::killSourceOutput(const QString& index) const {
    QProcess process;
    process.start(QStringLiteral("pacmd"), {QStringLiteral("kill-source-output"), index});
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

std::unique_ptr<QProcess> PrivatePulseServer::play(const QString& sink, const QString& wavePath) const {
    auto process = std::make_unique<QProcess>();
    process->start(QStringLiteral("paplay"), {QStringLiteral("--device=") + sink, wavePath});
    process->waitForStarted(10000);
    return process;
}

} // namespace kavro::test::meetings
