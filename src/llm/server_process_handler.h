#pragma once

// Owns the local llama.cpp server: the child process that serves the local
// models over HTTP on the loopback interface.
//
// The application makes one handler at start-up, calls startService() at
// launch, restartServer() after the user selects a language or transcription
// model (its file linked anew as "model.gguf"), and terminateServer() at quit.
// Nothing watches the server: when it exits, the exit is logged and nothing
// restarts it.
//
//   ServerProcessHandler handler(userDefaults, systemInformation);
//   co_await handler.startService();     // logs why when it does not start
//   auto model = std::make_shared<Llama>(LLMModel::zephyr, prompt, handler.status());
//
// The server is `llama-runner` beside our executable, else the `llama-server`
// of llama.cpp found on PATH. It starts only on a machine with enough memory,
// outside hosted mode, with a valid "currentModel" and a model file present;
// the settings are read afresh on every start. A missing model file resets
// "currentModel" to -1.
//
// A start completes when the server answers GET "/health" with 200 (a big
// model takes minutes to load; progress is logged), and fails with the last
// lines of the server's output when it exits first (a port it cannot bind, a
// flag it does not know). Meanwhile status() says "starting", and the local
// models wait for it before they send anything. When the preferred port
// already answers (a stale server, another program) a free port is used; the
// port in use is stored under "llama-runner-port" and given by status(),
// with the context size the ready server reports. A server too old to know
// "--pooling" (or the batch-size flags) is started once more the older way,
// with "--embedding". The child gets a parent-death signal, so a server never
// outlives us (it would hold its port and answer in our place).
//
// status() says "starting" from a start that passes its checks, and from the
// call of a restart (before the old server is asked to stop), until the new
// server answers or the start fails; the exit of the server being replaced
// does not say "stopped" meanwhile. An exit after our own terminate signal
// is logged as a normal stop (the real server aborts on it).
//
// Nothing here blocks its thread: launching, waiting and restarting are
// awaited. A restart sends the terminate signal, waits at most
// `terminationGrace` and then kills the old server, so a server that ignores
// the signal cannot stall the application. Lives on, and is used from, the
// thread that created it (the parent-death signal follows that thread, so it
// must live as long as the application: the main thread).

#include "foundation/kavro_error.h"
#include "llm/llm_errors.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <deque>
#include <memory>

namespace kavro {

class AsyncSemaphore;
class LocalServerStatus;
class SystemInformation;
class UserDefaults;

// The port the local server always listens on.
inline constexpr int kLlamaRunnerPort = 24445;

// A server process that could not be launched; the platform's reason.
class ProcessLaunchError final : public Error {
public:
    ProcessLaunchError(QString message, int processError)
        : Error(std::move(message))
        , m_code(processError) {}
    [[nodiscard]] QString domain() const override { return QStringLiteral("QProcess"); }
    // QProcess::ProcessError.
    [[nodiscard]] int code() const override { return m_code; }

private:
    int m_code;
};

// A server that was launched but never became ready: it exited during
// start-up (the message ends with its last lines of output) or did not answer
// within the limit.
class ServerStartError final : public Error {
public:
    ServerStartError(QString message, int exitStatus)
        : Error(std::move(message))
        , m_exitStatus(exitStatus) {}
    [[nodiscard]] QString domain() const override { return QStringLiteral("ServerProcessHandler"); }
    // The server's exit status; -1 when it did not exit (it did not answer in time).
    [[nodiscard]] int code() const override { return m_exitStatus; }

private:
    int m_exitStatus;
};

struct ServerProcessOptions {
    // The server executable; empty means `llama-runner` in
    // `applicationDirectory`, else `llama-server` on PATH.
    QString executablePath{};
    // Where `llama-runner` is looked for; empty means the folder of our own executable.
    QString applicationDirectory{};
    // The port used unless something already answers there.
    int port = kLlamaRunnerPort;
    // How long a restart waits for the old server after the terminate signal.
    std::chrono::milliseconds terminationGrace{5000};
    // How long a start waits for "/health" (a large model on a slow disk
    // loads for minutes), how often it asks, and how often it logs that it waits.
    std::chrono::milliseconds readinessLimit{std::chrono::minutes(10)};
    std::chrono::milliseconds healthPollInterval{250};
    std::chrono::milliseconds progressInterval{10'000};
};

class ServerProcessHandler final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ServerProcessHandler)

public:
    using SPHError = kavro::SPHError;
    using SPHErrorCase = kavro::SPHErrorCase;

    using Options = ServerProcessOptions;

    // The file name of the runner beside the application's executable.
    static constexpr char kExecutableName[] = "llama-runner";
    // llama.cpp's server, as a distribution or the user's own build installs it.
    static constexpr char kServerExecutableName[] = "llama-server";
    // Lines of the server's output kept for the error of a failed start.
    static constexpr int kKeptOutputLines = 12;
    // The linked model file in the application-support folder.
    static constexpr char kModelFileName[] = "model.gguf";
    static constexpr char kModelAlias[] = "Kavro Model";

    // Stores the port under "llama-runner-port" when that reads 0 and makes a
    // fresh process object. `defaults` and `system` must outlive the handler.
    ServerProcessHandler(UserDefaults& defaults, const SystemInformation& system, Options options = {},
                         QObject* parent = nullptr);
    // Stops a server still running: terminate signal, a short wait, then kill.
    ~ServerProcessHandler() override;

    // The port of the current (or last) server; the preferred one before any start.
    [[nodiscard]] int port() const;
    // Where the server listens and whether it answers yet; shared with the local models.
    [[nodiscard]] const std::shared_ptr<LocalServerStatus>& status() const { return m_status; }
    // The server executable found at creation; empty when there is none.
    [[nodiscard]] const QString& executablePath() const { return m_executablePath; }
    [[nodiscard]] bool shouldRestartProcess() const { return m_shouldRestartProcess; }
    // The current process object (fresh, running or ended).
    [[nodiscard]] const QProcess& serverProcess() const { return *m_serverProcess; }
    [[nodiscard]] bool isRunning() const;

    // The arguments the server is started with for a model of `contextSize`
    // tokens on `port`: "--pooling mean" (one pooled vector per text from
    // "/embedding") and the batch sizes below, never "--embedding" (which
    // turns completions off in a current server), unless `legacy`: a server
    // that predates pooling needs "--embedding" for "/embedding" and keeps
    // its completions.
    [[nodiscard]] QStringList serverArguments(const QString& modelPath, int contextSize, int port,
                                              bool legacy = false) const;

    // The largest micro-batch asked for. The server's working memory grows
    // with the micro-batch times its context (for a 7B model with a context
    // of 4096: 266 MiB at 512 tokens, 1 GiB at 2048, 2 GiB at 4068, and four
    // times that at 8192 with a context of 8192); 2048 tokens take a chunk of
    // 512 characters at up to four tokens a character in one pass.
    static constexpr int kLargestEmbeddingBatch = 2048;
    // The "--batch-size" and "--ubatch-size" of a server with a context of
    // `contextSize` tokens: "/embedding" takes its whole input in one
    // micro-batch and refuses a longer one (the model then embeds that chunk
    // in parts), so the micro-batch is the context, up to kLargestEmbeddingBatch.
    [[nodiscard]] static int embeddingBatchSize(int contextSize);

    // Replaces the process object with a fresh, unlaunched one. A missing
    // executable is logged (level 0) when a start tries to launch it.
    void initializeServerProcessObject();

    // Starts the server when every condition holds and waits until it answers;
    // otherwise logs why and returns normally. Throws ASError /
    // FileSystemError when the application-support folder cannot be had,
    // ProcessLaunchError when the launch fails, ServerStartError when the
    // server exits before it answers or does not answer in time.
    [[nodiscard]] QCoro::Task<void> startService();
    // Stops a running server (terminate, wait at most the grace time, kill),
    // makes a fresh process object and starts it under the same conditions.
    // Overlapping restarts run one after another.
    [[nodiscard]] QCoro::Task<void> restartServer();
    // Sends the terminate signal and returns without waiting; does nothing
    // when no server runs.
    void terminateServer();
    // Stop and continue a running server; nothing when none runs.
    void suspendServer();
    void resumeServer();

private:
    enum class Launch { ready, tooOldForPooling };

    static QCoro::Task<void> start(QPointer<ServerProcessHandler> self);
    static QCoro::Task<Launch> launch(QPointer<ServerProcessHandler> self, QStringList arguments, int port);
    static QCoro::Task<int> choosePort(QPointer<ServerProcessHandler> self);
    static QCoro::Task<void> restart(QPointer<ServerProcessHandler> self);
    static QCoro::Task<void> stopRunning(QPointer<ServerProcessHandler> self);
    void onProcessFinished(QProcess* process, int exitCode, QProcess::ExitStatus exitStatus);
    void readOutput(QProcess* process);
    [[nodiscard]] QString lastOutput() const;

    UserDefaults& m_defaults;
    const SystemInformation& m_system;
    QString m_executablePath;
    int m_preferredPort;
    std::chrono::milliseconds m_terminationGrace;
    std::chrono::milliseconds m_readinessLimit;
    std::chrono::milliseconds m_healthPollInterval;
    std::chrono::milliseconds m_progressInterval;
    std::shared_ptr<LocalServerStatus> m_status;
    std::unique_ptr<QProcess> m_serverProcess;
    std::deque<QString> m_lastOutput;
    bool m_shouldRestartProcess = false;
    // Shared with the restarts under way, which may unwind after the handler's members are gone.
    std::shared_ptr<AsyncSemaphore> m_restarts;
    // Starts and restarts under way; shared with their tasks, which may outlive the handler.
    std::shared_ptr<int> m_startsInProgress;
};

} // namespace kavro
