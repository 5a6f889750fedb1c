// Stands in for the application in the test of a parent that dies: it starts
// the server (the fake llama-runner) with a ServerProcessHandler, prints
// "runner <pid>" once the server answers, and runs until it is killed.
//
//   kavro_llm_server_host <settings.json> <llama-runner> <port>
//
// The settings must select a local model whose "model.gguf" exists under the
// HOME it inherits.

#include "foundation/user_defaults.h"
#include "llm/server_process_handler.h"
#include "test_system_information.h"

#include <QCoro/QCoroTask>

#include <QCoreApplication>

#include <cstdio>

namespace {

QCoro::Task<void> startAndReport(kavro::ServerProcessHandler& handler) {
    try {
        co_await handler.startService();
        std::printf("runner %lld\n", static_cast<long long>(handler.serverProcess().processId()));
    } catch (const std::exception& error) {
        std::printf("failed %s\n", error.what());
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    kavro::UserDefaults defaults(QString::fromLocal8Bit(argv[1]));
    defaults.registerAppDefaults();
    const kavro::test::TestSystemInformation system(16.0);
    kavro::ServerProcessHandler handler(
        defaults, system, {.executablePath = QString::fromLocal8Bit(argv[2]), .port = std::atoi(argv[3])});
    QCoro::Task<void> started = startAndReport(handler);
    return app.exec();
}
