#pragma once

// Owns the local llama.cpp server: the `llama-runner` child process that serves
// the local models over HTTP on the loopback interface.
//
// The application makes one handler at start-up, calls startService() at
// launch, restartServer() after the user selects a language or transcription
// model (its file linked anew as "model.gguf"), and terminateServer() at quit.
// Nothing watches the server: when it exits, the exit is logged and nothing
// restarts it.
//
//   ServerProcessHandler handler(userDefaults, systemInformation);
//   co_await handler.startService();     // logs why when it does not start
//
// The server starts only on a machine with enough memory, outside hosted mode,
// with a valid "currentModel" and a model file present; the settings are read
// afresh on every start. A missing model file resets "currentModel" to -1.
//
// Nothing here blocks its thread: launching and restarting are awaited. A
// restart sends the terminate signal, waits at most `terminationGrace` and then
// kills the old server, so a server that ignores the signal cannot stall the
// application. Lives on, and is used from, the thread that created it.

#include "foundation/error_codes.h"
#include "foundation/kavro_error.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

namespace kavro {

class AsyncSemaphore;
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

struct ServerProcessOptions {
    // The llama-runner executable; empty means the one beside the
    // application's own executable.
    QString executablePath{};
    int port = kLlamaRunnerPort;
    // How long a restart waits for the old server after the terminate signal.
    std::chrono::milliseconds terminationGrace{5000};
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
    // The linked model file in the application-support folder.
    static constexpr char kModelFileName[] = "model.gguf";
    static constexpr char kModelAlias[] = "Kavro Model";

    // Stores the port under "llama-runner-port" when that reads 0 and makes a
    // fresh process object. `defaults` and `system` must outlive the handler.
    ServerProcessHandler(UserDefaults& defaults, const SystemInformation& system, Options options = {},
                         QObject* parent = nullptr);
    // Stops a server still running: terminate signal, a short wait, then kill.
    ~ServerProcessHandler() override;

    [[nodiscard]] int port() const { return m_port; }
    [[nodiscard]] const QString& executablePath() const { return m_executablePath; }
    [[nodiscard]] bool shouldRestartProcess() const { return m_shouldRestartProcess; }
    // The current process object (fresh, running or ended).
    [[nodiscard]] const QProcess& serverProcess() const { return *m_serverProcess; }
    [[nodiscard]] bool isRunning() const;

    // The nine arguments the server is started with for a model of `contextSize` tokens.
    [[nodiscard]] QStringList serverArguments(const QString& modelPath, int contextSize) const;

    // Replaces the process object with a fresh, unlaunched one (logged, at
    // level 0, when the executable is missing).
    void initializeServerProcessObject();

    // Starts the server when every condition holds; otherwise logs why and
    // returns normally. Throws ASError / FileSystemError when the
    // application-support folder cannot be had, ProcessLaunchError when the
    // launch fails.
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
    static QCoro::Task<void> start(QPointer<ServerProcessHandler> self);
    static QCoro::Task<void> restart(QPointer<ServerProcessHandler> self);
    static QCoro::Task<void> stopRunning(QPointer<ServerProcessHandler> self);
    void onProcessFinished(int exitCode, QProcess::ExitStatus exitStatus);

    UserDefaults& m_defaults;
    const SystemInformation& m_system;
    QString m_executablePath;
    int m_port;
    std::chrono::milliseconds m_terminationGrace;
    std::unique_ptr<QProcess> m_serverProcess;
    bool m_shouldRestartProcess = false;
    std::unique_ptr<AsyncSemaphore> m_restarts;
};

} // namespace kavro
