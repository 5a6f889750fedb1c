#include "foundation/log.h"
#include "foundation/user_defaults.h"
#include "foundation/utilities.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kavro"));

    try {
        kavro::Log::addSink(
            kavro::makeFileLogSink(kavro::Utilities::logsDirectory() + QStringLiteral("/kavro.log")));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kavro: no log file: %s\n", error.what());
    }
    kavro::Log::addSink(kavro::makeStderrLogSink(2));

    kavro::UserDefaults defaults(kavro::UserDefaults::defaultFilePath());
    defaults.registerAppDefaults();
    KLOG(kavro::LogLevel::kLifecycle, "Kavro started; settings at", kavro::UserDefaults::defaultFilePath());

    std::fprintf(stderr, "kavro: settings, folders and logging are ready; no window exists yet.\n");
    return 0;
}
