#include "llm/server_process_handler.h"

#include "foundation/async_semaphore.h"
#include "foundation/log.h"
#include "foundation/system_specs.h"
#include "foundation/user_defaults.h"
#include "foundation/utilities.h"
#include "llm/llm_log_lines.h"
#include "llm/llm_model.h"

#include <QCoro/QCoroProcess>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <signal.h>

namespace kavro {

namespace {

const LogOptions kJoined{.separator = QString()};

// How long the destructor lets a server shut down before killing it; the
// application is quitting, so this is short.
constexpr std::chrono::milliseconds kShutdownGrace{2000};

QString defaultExecutablePath() {
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QString::fromLatin1(ServerProcessHandler::kExecutableName));
}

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
    , m_executablePath(options.executablePath.isEmpty() ? defaultExecutablePath() : options.executablePath)
    , m_port(options.port)
    , m_terminationGrace(options.terminationGrace)
    , m_serverProcess(std::make_unique<QProcess>())
    , m_restarts(std::make_unique<AsyncSemaphore>(1)) {
    if (m_defaults.llamaRunnerPort() == 0)
        m_defaults.setLlamaRunnerPort(kLlamaRunnerPort);
    initializeServerProcessObject();
}

ServerProcessHandler::~ServerProcessHandler() {
    if (!isRunning())
        return;
    // Left to QProcess, a running child would be killed outright; give it the
    // chance to shut down cleanly first.
    m_serverProcess->disconnect(this);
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

QStringList ServerProcessHandler::serverArguments(const QString& modelPath, int contextSize) const {
    return {QStringLiteral("--model"),     modelPath,
            QStringLiteral("--alias"),     QString::fromLatin1(kModelAlias),
            QStringLiteral("--ctx-size"),  QString::number(contextSize),
            QStringLiteral("--embedding"), QStringLiteral("--port"),
            QString::number(m_port)};
}

void ServerProcessHandler::initializeServerProcessObject() {
    auto process = std::make_unique<QProcess>();
    // Like a child the platform launches with no streams set, the server
    // writes to our own standard output and error; captured, its chatter
    // would pile up unread in memory.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    connect(process.get(), &QProcess::finished, this, &ServerProcessHandler::onProcessFinished);

    const QFileInfo executable(m_executablePath);
    if (executable.isFile() && executable.isExecutable())
        process->setProgram(executable.absoluteFilePath());
    else
        KLOG(LogLevel::kMissing, ServerLogLines::kUnableToFindRunner);
    m_serverProcess = std::move(process);
}

QCoro::Task<void> ServerProcessHandler::startService() {
    return start(QPointer<ServerProcessHandler>(this));
}

QCoro::Task<void> ServerProcessHandler::start(QPointer<ServerProcessHandler> self) {
    if (!SystemSpecs::hasSufficientMemory(self->m_system)) {
        KLOG(LogLevel::kRecoverable, ServerLogLines::kUnderSpec);
        co_return;
    }
    if (self->m_defaults.openAIMode()) {
        KLOG(LogLevel::kRecoverable, ServerLogLines::kOpenAIModeEnabled);
        co_return;
    }
    if (self->isRunning()) {
        KLOG(LogLevel::kFailure, ServerLogLines::kAlreadyRunning);
        co_return;
    }
    const qint64 selected = self->m_defaults.currentModel();
    const std::optional<LLMModel> model = llmModelFromRawValue(selected);
    if (!model) {
        KLOG_WITH(kJoined, LogLevel::kFailure, ServerLogLines::kModelNotFound, selected);
        co_return;
    }
    KLOG(LogLevel::kDetail, ServerLogLines::kAttemptingToStart);

    const QString modelPath =
        QDir(Utilities::applicationSupportDirectory()).filePath(QString::fromLatin1(kModelFileName));
    if (!QFileInfo::exists(modelPath)) {
        KLOG_WITH(kJoined, LogLevel::kFailure, ServerLogLines::kNoModelDownloadedAt, modelPath,
                  ServerLogLines::kDownloadRequired);
        self->m_defaults.setCurrentModel(-1);
        co_return;
    }

    QProcess* process = self->m_serverProcess.get();
    process->setArguments(self->serverArguments(modelPath, contextSize(*model)));
    // start() moves the process out of NotRunning at once, so a second start
    // meanwhile sees it running.
    const bool started = co_await qCoro(process).start();
    if (!self)
        co_return;
    if (!started)
        throw ProcessLaunchError(process->errorString(), static_cast<int>(process->error()));
    KLOG(LogLevel::kCompletion, ServerLogLines::kFinishedStarting);
}

QCoro::Task<void> ServerProcessHandler::restartServer() {
    return restart(QPointer<ServerProcessHandler>(this));
}

QCoro::Task<void> ServerProcessHandler::restart(QPointer<ServerProcessHandler> self) {
    AsyncSemaphore* turns = self->m_restarts.get();
    co_await turns->wait();
    if (!self) {
        turns->signal();
        co_return;
    }
    const TurnGuard guard{turns};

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
    process->terminate();
    const bool exited = co_await qCoro(process).waitForFinished(self->m_terminationGrace);
    if (!self || exited || process->state() == QProcess::NotRunning)
        co_return;
    KLOG(LogLevel::kFailure, ServerLogLines::kKillingUnresponsive);
    process->kill();
    co_await qCoro(process).waitForFinished(self->m_terminationGrace);
}

void ServerProcessHandler::terminateServer() {
    if (isRunning())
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

void ServerProcessHandler::onProcessFinished(int exitCode, QProcess::ExitStatus exitStatus) {
    const char* reason = exitStatus == QProcess::NormalExit ? "exit" : "uncaughtSignal";
    KLOG(LogLevel::kLifecycle, ServerLogLines::kProcessClosed, reason, exitCode);
}

} // namespace kavro
