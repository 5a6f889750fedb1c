#include "app/command_answers.h"

#include "backend/build_commit.h"
#include "backend/build_constants.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <utility>

namespace kavro {

namespace {

constexpr std::string_view kVariablePrefix = "XDG_DOCUMENTS_DIR=";

// The variable's value when it is set and not empty, else `fallback`.
std::string valueOr(const EnvironmentLookup& environment, const char* name, const std::string& fallback) {
    const char* value = environment(name);
    return value != nullptr && *value != '\0' ? std::string(value) : fallback;
}

// The documents folder a user-dirs.dirs line names, as Qt 6 reads it: quotes
// taken off, "$HOME" at the start put for the home folder, any other value
// taken as it stands; none when the line does not name it.
std::optional<std::string> documentsFolderOf(std::string_view line, const std::string& home) {
    if (!line.starts_with(kVariablePrefix))
        return std::nullopt;
    std::string_view value = line.substr(kVariablePrefix.size());
    if (value.size() > 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    if (value.starts_with("$HOME"))
        return home + std::string(value.substr(5));
    return std::string(value);
}

} // namespace

CommandAnswer commandAnswer(const std::vector<std::string_view>& arguments) {
    for (const std::string_view argument : arguments) {
        if (argument == "--help" || argument == "-h")
            return CommandAnswer::help;
        if (argument == "--version" || argument == "-v")
            return CommandAnswer::version;
    }
    return CommandAnswer::none;
}

const char* environmentVariable(const char* name) {
    return std::getenv(name);
}

HomeFolders homeFolders(const EnvironmentLookup& environment) {
    const std::string home = valueOr(environment, "HOME", "/");
    HomeFolders folders{
        .config = valueOr(environment, "XDG_CONFIG_HOME", home + "/.config"),
        .data = valueOr(environment, "XDG_DATA_HOME", home + "/.local/share"),
        .documents = {},
    };
    // The last line naming it wins, as in Qt.
    std::ifstream userDirs(folders.config + "/user-dirs.dirs");
    for (std::string line; std::getline(userDirs, line);) {
        if (std::optional<std::string> named = documentsFolderOf(line, home))
            folders.documents = std::move(*named);
    }
    if (folders.documents.empty())
        folders.documents = home + "/Documents";
    return folders;
}

std::string usageLine() {
    return "Usage: kavro [--help | --version | kavro:ADDRESS] [Qt options]\n";
}

std::string helpText(const HomeFolders& folders) {
    const std::string data = folders.data + "/com.kavro";
    return usageLine() +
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
           "  settings         " +
           folders.config + "/com.kavro/settings.json\n" + "  application data " + data + "\n" +
           "  log              " + data + "/logs/kavro.log\n" + "  summaries        " + folders.documents +
           "/Kavro\n";
}

std::string versionText() {
    const std::string_view commit = KAVRO_BUILD_COMMIT;
    return std::string("Kavro ") + KAVRO_SHORT_VERSION +
           (commit.empty() ? std::string() : " (commit " + std::string(commit) + ")") + "\nQt " +
           KAVRO_QT_VERSION + "\n";
}

} // namespace kavro
