#include "app/command_line.h"

#include "backend/build_info.h"
#include "foundation/user_defaults.h"
#include "foundation/utilities.h"

#include <QDir>
#include <QStandardPaths>
#include <QtGlobal>

namespace kavro {

namespace {

constexpr QLatin1StringView kAddressScheme{"kavro:"};

} // namespace

CommandLineRequest parseCommandLine(const QStringList& arguments) {
    for (const QString& argument : arguments) {
        if (argument == QLatin1StringView("--help") || argument == QLatin1StringView("-h"))
            return {.action = CommandLineRequest::Action::showHelp, .address = {}};
        if (argument == QLatin1StringView("--version") || argument == QLatin1StringView("-v"))
            return {.action = CommandLineRequest::Action::showVersion, .address = {}};
    }
    if (!arguments.isEmpty() && arguments.front().startsWith(kAddressScheme))
        return {.action = CommandLineRequest::Action::forwardAddress, .address = arguments.front()};
    return {};
}

QString helpText() {
    // Only where the files are: nothing is created to answer.
    const QString data = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                             .filePath(QString::fromLatin1(Utilities::kBundleIdentifier));
    const QString documents = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                                  .filePath(QString::fromLatin1(Utilities::kProductFolderName));
    return QStringLiteral("Usage: kavro [--help | --version | kavro:ADDRESS]\n"
                          "\n"
                          "Kavro turns what you read and hear into short, searchable notes kept on your own\n"
                          "machine. Started without arguments it shows its dashboard and lives in the tray.\n"
                          "\n"
                          "Options:\n"
                          "  -h, --help       show this help and exit\n"
                          "  -v, --version    show the version and exit\n"
                          "  kavro:ADDRESS    hand a kavro: address (the sign-in's way back from the\n"
                          "                   browser) to the running Kavro and exit\n"
                          "Qt's own options (-platform, -style, ...) are accepted too.\n"
                          "\n"
                          "Files:\n"
                          "  settings         %1\n"
                          "  application data %2\n"
                          "  log              %3\n"
                          "  summaries        %4\n")
        .arg(UserDefaults::defaultFilePath(), data, QDir(data).filePath(QStringLiteral("logs/kavro.log")),
             documents);
}

QString versionText() {
    return QStringLiteral("Kavro %1 (build %2)\nQt %3\n")
        .arg(BuildInfo::shortVersion(), BuildInfo::buildVersion(), QString::fromLatin1(qVersion()));
}

} // namespace kavro
