#include "llm/server_process_handler.h"

#include "foundation/async_semaphore.h"
#include "foundation/log.h"
#include "foundation/system_specs.h"
#include "foundation/user_defaults.h"
#include "foundation/utilities.h"
#include "llm/llm_model.h"
#include "llm/llm_texts.h"
#include "llm/local_server_status.h"
#include "llm/owner_bound_wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <limits>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace kavro {

namespace {

// How long the destructor lets a server shut down before killing it; the
// application is quitting, so this is short.
constexpr std::chrono::milliseconds kShutdownGrace{2000};

bool isExecutableFile(const QString& path) {
    const QFileInfo file(path);
    return file.isFile() && file.isExecutable();
}

// `llama-runner` beside our executable, else `llama-server` on PATH; empty when neither.
QString findExecutable(const ServerProcessOptions& options) {
    if (!options.executablePath.isEmpty())
        return isExecutableFile(options.executablePath) ? QFileInfo(options.executablePath).absoluteFilePath()
                                                        : QString();
    const QString directory = options.applicationDirectory.isEmpty() ? QCoreApplication::applicationDirPath()
                                                                     : options.applicationDirectory;
    const QString beside =
        QDir(directory).filePath(QString::fromLatin1(ServerProcessHandler::kExecutableName));
    if (isExecutableFile(beside))
        return QFileInfo(beside).absoluteFilePath();
    return QStandardPaths::findExecutable(QString::fromLatin1(ServerProcessHandler::kServerExecutableName));
}

// Every wait below is bound to the handler (`owner`): when the handler goes,
// a start under way unwinds at once instead of waiting on an event loop the
// quitting application no longer runs.

// True when something accepts connections on the loopback `port`. A refusal
// comes at once; only a peer that neither accepts nor refuses costs the limit.
QCoro::Task<bool> answers(QPointer<QObject> owner, int port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), static_cast<quint16>(port));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (socket.state() != QAbstractSocket::ConnectedState &&
           socket.state() != QAbstractSocket::UnconnectedState) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        if (co_await OwnerBoundWait(owner.data(), &socket, &QAbstractSocket::stateChanged, left) ==
            WaitEnd::ownerGone)
            co_return false;
    }
    const bool connected = socket.state() == QAbstractSocket::ConnectedState;
    socket.abort();
    co_return connected;
}

// A loopback port nobody listens on right now.
int freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

enum class Health { ready, loading };

// One look at "/health": 200 is ready; 404 is a server that predates the
// endpoint and only listens once its model is loaded; anything else (503
// "Loading model", a refused connection) is not ready yet.
QCoro::Task<Health> checkHealth(QPointer<QObject> owner, int port) {
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/health").arg(port)));
    request.setTransferTimeout(5000);
    QNetworkReply* reply = manager.get(request);
    if (co_await OwnerBoundWait(owner.data(), reply, &QNetworkReply::finished) == WaitEnd::ownerGone)
        co_return Health::loading;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    co_return status == 200 || status == 404 ? Health::ready : Health::loading;
}

// The server names the flag it does not know ("unknown argument: --pooling",
// "invalid argument: --ubatch-size"): one of those an older server lacks.
bool refusedNewerFlag(const QString& output) {
    static const QStringList newer{QStringLiteral("--pooling"), QStringLiteral("--batch-size"),
                                   QStringLiteral("--ubatch-size")};
    for (const QString& line : output.split(u'\n')) {
        if (!line.contains(QStringLiteral("argument")))
            continue;
        for (const QString& flag : newer) {
            if (line.contains(flag))
                return true;
        }
    }
    return false;
}

// The context the server reports it has; 0 when it does not say.
QCoro::Task<int> reportedContextSize(QPointer<QObject> owner, int port) {
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/props").arg(port)));
    request.setTransferTimeout(5000);
    QNetworkReply* reply = manager.get(request);
    if (co_await OwnerBoundWait(owner.data(), reply, &QNetworkReply::finished) == WaitEnd::ownerGone)
        co_return 0;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    if (status != 200)
        co_return 0;
    const qint64 size = QJsonDocument::fromJson(body)
                            .object()
                            .value(QStringLiteral("default_generation_settings"))
                            .toObject()
                            .value(QStringLiteral("n_ctx"))
                            .toInteger(0);
    co_return static_cast<int>(std::clamp<qint64>(size, 0, std::numeric_limits<int>::max()));
}

// Marks the status stopped when a start ends while it still says starting
// (and the start is not handed on to another launch).
struct StartGuard {
    LocalServerStatus* status;
    bool done = false;
    ~StartGuard() {
        if (!done && status->state() == LocalServerStatus::State::starting)
            status->setStopped();
    }
};

// Counts a start or restart in progress, so the exit of the server it
// replaces does not say "stopped" to the models meanwhile.
struct StartInProgress {
    int* count;
    explicit StartInProgress(int& starts)
        : count(&starts) {
        ++*count;
    }
    StartInProgress(const StartInProgress&) = delete;
    StartInProgress& operator=(const StartInProgress&) = delete;
    ~StartInProgress() { --*count; }
};

// Properties of a process object: the terminate signal was ours, and so was a kill.
constexpr char kTerminateRequested[] = "kavroTerminateRequested";
constexpr char kKillRequested[] = "kavroKillRequested";

// Releases the restart turn however the restart ends.
struct TurnGuard {
    AsyncSemaphore* semaphore;
    ~TurnGuard() {
        if (semaphore != nullptr)
            semaphore->signal();
    }
};

} // namespace

ServerProcessHandler::ServerProcessHandler(UserDefaults& defaults, const SystemInformation& system,
                                           Options options, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_system(system)
    , m_executablePath(findExecutable(options))
    , m_preferredPort(options.port)
    , m_terminationGrace(options.terminationGrace)
    , m_readinessLimit(options.readinessLimit)
    , m_healthPollInterval(options.healthPollInterval)
    , m_progressInterval(options.progressInterval)
    , m_status(std::make_shared<LocalServerStatus>(options.port))
    , m_serverProcess(std::make_unique<QProcess>())
    , m_restarts(std::make_shared<AsyncSemaphore>(1))
    , m_startsInProgress(std::make_shared<int>(0)) {
    if (m_defaults.llamaRunnerPort() == 0)
        m_defaults.setLlamaRunnerPort(kLlamaRunnerPort);
    m_status->setServerInstalled(!m_executablePath.isEmpty());
    initializeServerProcessObject();
}

ServerProcessHandler::~ServerProcessHandler() {
    m_status->setStopped();
    if (!isRunning())
        return;
    // Left to QProcess, a running child would be killed outright; give it the
    // chance to shut down cleanly first.
    m_serverProcess->disconnect(this);
    m_serverProcess->setProperty(kTerminateRequested, true);
    m_serverProcess->terminate();
    if (!m_serverProcess->waitForFinished(
            static_cast<int>(std::min(m_terminationGrace, kShutdownGrace).count()))) {
        m_serverProcess->kill();
        m_serverProcess->waitForFinished(static_cast<int>(kShutdownGrace.count()));
    }
}

bool ServerProcessHandler::isRunning() const {
    return m_serverProcess->state() != QProcess::NotRunning;
}

int ServerProcessHandler::port() const {
    return m_status->port();
}

QStringList ServerProcessHandler::serverArguments(const QString& modelPath, int contextSize, int port,
                                                  bool legacy) const {
    QStringList arguments{QStringLiteral("--model"),    modelPath,
                          QStringLiteral("--alias"),    QString::fromLatin1(kModelAlias),
                          QStringLiteral("--ctx-size"), QString::number(contextSize)};
    if (legacy) {
        arguments << QStringLiteral("--embedding");
    } else {
        // "/embedding" takes its whole input in one micro-batch.
        const QString batch = QString::number(embeddingBatchSize(contextSize));
        arguments << QStringLiteral("--pooling") << QStringLiteral("mean") << QStringLiteral("--batch-size")
                  << batch << QStringLiteral("--ubatch-size") << batch;
    }
    arguments << QStringLiteral("--port") << QString::number(port);
    return arguments;
}

void ServerProcessHandler::initializeServerProcessObject() {
    auto process = std::make_unique<QProcess>();
    // The output is read line by line as it comes: the last lines explain a
    // failed start; the rest goes to the log at the noisiest level.
    process->setProcessChannelMode(QProcess::MergedChannels);
    QProcess* raw = process.get();
    connect(raw, &QProcess::readyReadStandardOutput, this, [this, raw] { readOutput(raw); });
    connect(raw, &QProcess::finished, this, [this, raw](int exitCode, QProcess::ExitStatus exitStatus) {
        onProcessFinished(raw, exitCode, exitStatus);
    });
    // The server must not outlive us: left behind it keeps its port, and a
    // later server of ours that binds the same port (the server sets
    // SO_REUSEPORT) would share its requests with it. SIGKILL, because a
    // suspended server would hold a pending SIGTERM for ever. Only
    // async-signal-safe calls here: this runs in the child between fork and exec.
    const pid_t parent = ::getpid();
    raw->setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) // we died before the signal was armed
            ::_exit(127);
    });

    if (!m_executablePath.isEmpty())
        process->setProgram(m_executablePath);
    m_serverProcess = std::move(process);
    m_lastOutput.clear();
}

void ServerProcessHandler::readOutput(QProcess* process) {
    if (process != m_serverProcess.get())
        return;
    const bool ended = process->state() == QProcess::NotRunning;
    while (process->canReadLine() || (ended && process->bytesAvailable() > 0)) {
        QString line = QString::fromUtf8(process->readLine()).trimmed();
        if (line.isEmpty())
            continue;
        KLOG(LogLevel::kTrace, line);
        m_lastOutput.push_back(std::move(line));
        if (m_lastOutput.size() > static_cast<std::size_t>(kKeptOutputLines))
            m_lastOutput.pop_front();
    }
}

QString ServerProcessHandler::lastOutput() const {
    QStringList lines;
    for (const QString& line : m_lastOutput)
        lines.append(line);
    return lines.join(u'\n');
}

QCoro::Task<void> ServerProcessHandler::startService() {
    return start(QPointer<ServerProcessHandler>(this));
}

QCoro::Task<void> ServerProcessHandler::start(QPointer<ServerProcessHandler> self) {
    const std::shared_ptr<int> starts = self->m_startsInProgress;
    const StartInProgress inProgress(*starts);
    if (!SystemSpecs::hasSufficientMemory(self->m_system)) {
        KLOG(LogLevel::kRecoverable, LLMTexts::kUnderSpec);
        co_return;
    }
    if (self->m_defaults.openAIMode()) {
        KLOG(LogLevel::kRecoverable, LLMTexts::kOpenAIModeEnabled);
        co_return;
    }
    if (self->isRunning()) {
        KLOG(LogLevel::kFailure, LLMTexts::kAlreadyRunning);
        co_return;
    }
    const qint64 selected = self->m_defaults.currentModel();
    const std::optional<LLMModel> model = llmModelFromRawValue(selected);
    if (!model) {
        KLOG_WITH(LLMTexts::kJoined, LogLevel::kFailure, LLMTexts::kModelNotFound, selected);
        co_return;
    }
    KLOG(LogLevel::kDetail, LLMTexts::kAttemptingToStart);
    // From here until the server answers (or the start fails), requests wait.
    const std::shared_ptr<LocalServerStatus> status = self->m_status;
    status->setStarting(status->port());
    const StartGuard stillStarting{status.get()};

    const QString modelPath =
        QDir(Utilities::applicationSupportDirectory()).filePath(QString::fromLatin1(kModelFileName));
    if (!QFileInfo::exists(modelPath)) {
        KLOG_WITH(LLMTexts::kJoined, LogLevel::kFailure, LLMTexts::kNoModelDownloadedAt, modelPath,
                  LLMTexts::kDownloadRequired);
        self->m_defaults.setCurrentModel(-1);
        co_return;
    }

    const int port = co_await choosePort(self);
    if (!self)
        co_return;
    const Launch launched =
        co_await launch(self, self->serverArguments(modelPath, contextSize(*model), port), port);
    if (!self || launched == Launch::ready)
        co_return;
    KLOG(LogLevel::kRecoverable, LLMTexts::kStartingWithoutPooling);
    self->initializeServerProcessObject();
    co_await launch(self, self->serverArguments(modelPath, contextSize(*model), port, true), port);
}

QCoro::Task<int> ServerProcessHandler::choosePort(QPointer<ServerProcessHandler> self) {
    const int preferred = self->m_preferredPort;
    int port = preferred;
    const bool taken = co_await answers(self.data(), preferred);
    if (!self)
        co_return preferred;
    if (taken) {
        port = freePort();
        KLOG_WITH(LLMTexts::kJoined, LogLevel::kRecoverable, LLMTexts::kPortTaken, preferred,
                  LLMTexts::kUsingPort, port);
    }
    if (self->m_defaults.llamaRunnerPort() != port)
        self->m_defaults.setLlamaRunnerPort(port);
    co_return port;
}

QCoro::Task<ServerProcessHandler::Launch> ServerProcessHandler::launch(QPointer<ServerProcessHandler> self,
                                                                       QStringList arguments, int port) {
    LocalServerStatus* status = self->m_status.get();
    const std::shared_ptr<LocalServerStatus> keepStatus = self->m_status;
    StartGuard guard{status};
    status->setStarting(port);

    QProcess* process = self->m_serverProcess.get();
    // Said where a start needs it, not for every process object: in hosted
    // mode (on a stock machine, every launch) no server is wanted at all.
    if (self->m_executablePath.isEmpty())
        KLOG(LogLevel::kMissing, LLMTexts::kUnableToFindRunner);
    process->setArguments(arguments);
    // start() moves the process out of NotRunning at once, so a second start
    // meanwhile sees it running.
    // A server that starts and exits before we look has still started: its
    // exit fails the start below, with its last lines.
    const auto started = std::make_shared<bool>(false);
    const QMetaObject::Connection startedConnection =
        QObject::connect(process, &QProcess::started, [started] { *started = true; });
    process->start();
    while (process->state() == QProcess::Starting) {
        if (co_await OwnerBoundWait(self.data(), process, &QProcess::stateChanged) == WaitEnd::ownerGone)
            co_return Launch::ready;
    }
    if (!self)
        co_return Launch::ready;
    QObject::disconnect(startedConnection);
    if (!*started)
        throw ProcessLaunchError(process->errorString(), static_cast<int>(process->error()));
    KLOG(LogLevel::kCompletion, LLMTexts::kFinishedStarting);

    const auto began = std::chrono::steady_clock::now();
    auto nextProgress = began + self->m_progressInterval;
    while (true) {
        if (process->state() == QProcess::NotRunning) {
            self->readOutput(process);
            const QString output = self->lastOutput();
            if (arguments.contains(QStringLiteral("--pooling")) && refusedNewerFlag(output)) {
                guard.done = true; // started again at once: waiters keep waiting
                co_return Launch::tooOldForPooling;
            }
            throw ServerStartError(QString::fromLatin1(LLMTexts::kExitedWhileStarting) +
                                       QString::number(process->exitCode()) + QStringLiteral("):\n") + output,
                                   process->exitCode());
        }
        const Health health = co_await checkHealth(self.data(), port);
        if (!self)
            co_return Launch::ready;
        if (health == Health::ready && process->state() != QProcess::NotRunning)
            break;
        const auto now = std::chrono::steady_clock::now();
        if (now - began >= self->m_readinessLimit) {
            process->terminate();
            throw ServerStartError(
                QString::fromLatin1(LLMTexts::kNotReadyInTime) +
                    QString::number(
                        std::chrono::duration_cast<std::chrono::seconds>(self->m_readinessLimit).count()) +
                    QStringLiteral(" s"),
                -1);
        }
        if (now >= nextProgress) {
            KLOG_WITH(LLMTexts::kJoined, LogLevel::kDetail, LLMTexts::kWaitingForServer,
                      std::chrono::duration_cast<std::chrono::seconds>(now - began).count(), " s");
            nextProgress = now + self->m_progressInterval;
        }
        // How the pause ended matters only when the handler went, which `self` says.
        static_cast<void>(co_await OwnerBoundWait(self.data(), self->m_healthPollInterval));
        if (!self)
            co_return Launch::ready;
    }
    const int contextSize = co_await reportedContextSize(self.data(), port);
    if (!self)
        co_return Launch::ready;
    guard.done = true;
    status->setReady(contextSize);
    KLOG_WITH(LLMTexts::kJoined, LogLevel::kLifecycle, LLMTexts::kServerReady, port);
    co_return Launch::ready;
}

QCoro::Task<void> ServerProcessHandler::restartServer() {
    return restart(QPointer<ServerProcessHandler>(this));
}

QCoro::Task<void> ServerProcessHandler::restart(QPointer<ServerProcessHandler> self) {
    const std::shared_ptr<int> starts = self->m_startsInProgress;
    const StartInProgress inProgress(*starts);
    // Before the old server is asked to stop, so no request meets it going
    // away: requests wait for the new one (or for the restart to fail).
    const std::shared_ptr<LocalServerStatus> status = self->m_status;
    status->setStarting(status->port());
    const StartGuard stillStarting{status.get()};
    // Shared: a restart that unwinds as the handler goes still gives its turn back.
    const std::shared_ptr<AsyncSemaphore> turns = self->m_restarts;
    co_await turns->wait();
    if (!self) {
        turns->signal();
        co_return;
    }
    const TurnGuard guard{turns.get()};

    co_await stopRunning(self);
    if (!self)
        co_return;
    self->initializeServerProcessObject();
    co_await start(self);
}

QCoro::Task<void> ServerProcessHandler::stopRunning(QPointer<ServerProcessHandler> self) {
    if (!self->isRunning())
        co_return;
    self->m_shouldRestartProcess = true;
    QProcess* process = self->m_serverProcess.get();
    process->setProperty(kTerminateRequested, true);
    process->terminate();
    const bool exited = co_await OwnerBoundWait(self.data(), process, &QProcess::finished,
                                                self->m_terminationGrace) == WaitEnd::signalled;
    if (!self || exited || process->state() == QProcess::NotRunning)
        co_return;
    KLOG(LogLevel::kFailure, LLMTexts::kKillingUnresponsive);
    process->setProperty(kKillRequested, true);
    process->kill();
    // Killed, it is gone however the wait ends: nothing is left to do.
    static_cast<void>(
        co_await OwnerBoundWait(self.data(), process, &QProcess::finished, self->m_terminationGrace));
}

void ServerProcessHandler::terminateServer() {
    if (!isRunning())
        return;
    m_serverProcess->setProperty(kTerminateRequested, true);
    m_serverProcess->terminate();
}

void ServerProcessHandler::suspendServer() {
    if (m_serverProcess->state() == QProcess::Running)
        ::kill(static_cast<pid_t>(m_serverProcess->processId()), SIGSTOP);
}

void ServerProcessHandler::resumeServer() {
    if (m_serverProcess->state() == QProcess::Running)
        ::kill(static_cast<pid_t>(m_serverProcess->processId()), SIGCONT);
}

void ServerProcessHandler::onProcessFinished(QProcess* process, int exitCode,
                                             QProcess::ExitStatus exitStatus) {
    const bool crashed = exitStatus != QProcess::NormalExit;
    // llama.cpp's server aborts on the terminate signal ("terminate called
    // without an active exception", status 134): asked to stop, that is a
    // normal stop, not a crash.
    if (process->property(kTerminateRequested).toBool() && !process->property(kKillRequested).toBool()) {
        KLOG(LogLevel::kLifecycle, LLMTexts::kProcessClosed, "exit", 0);
        if (crashed || exitCode != 0)
            KLOG_WITH(LLMTexts::kJoined, LogLevel::kDetail, LLMTexts::kStoppedAsAsked,
                      crashed ? "signal " : "status ", exitCode);
    } else {
        KLOG(LogLevel::kLifecycle, LLMTexts::kProcessClosed, crashed ? "uncaughtSignal" : "exit", exitCode);
    }
    if (process == m_serverProcess.get() && *m_startsInProgress == 0)
        m_status->setStopped();
}

int ServerProcessHandler::embeddingBatchSize(int contextSize) {
    return std::min(contextSize, kLargestEmbeddingBatch);
}

} // namespace kavro
