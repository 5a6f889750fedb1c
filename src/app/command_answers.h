#pragma once

// What `kavro --help` and `kavro --version` answer, written without Qt: the
// `kavro` command (launcher_main.cpp) answers them itself, before it would
// start the application, so that packagers and bug reports asking on a
// machine without a desktop do not pay for loading the application's hundred
// libraries. The application answers them with the same texts when it is
// started directly.
//
//   const CommandAnswer answer = commandAnswer({argv + 1, argv + argc});
//   if (answer == CommandAnswer::help)
//       std::fputs(helpText(homeFolders(environmentVariable)).c_str(), stdout);

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kavro {

enum class CommandAnswer {
    none,    // nothing to answer here: start the application
    help,    // print helpText() and end
    version, // print versionText() and end
};

// `arguments` without the program's own name. The first of --help (-h) and
// --version (-v) wins wherever it stands, also after an unknown option.
[[nodiscard]] CommandAnswer commandAnswer(const std::vector<std::string_view>& arguments);

// The user's folders the help names, as Qt's standard locations read them on
// Linux: the XDG base folders and the documents folder of user-dirs.dirs.
struct HomeFolders {
    std::string config;    // $XDG_CONFIG_HOME, else ~/.config
    std::string data;      // $XDG_DATA_HOME, else ~/.local/share
    std::string documents; // XDG_DOCUMENTS_DIR of <config>/user-dirs.dirs, else ~/Documents
};

// A variable of the environment, or null when it is not set.
using EnvironmentLookup = std::function<const char*(const char* name)>;
[[nodiscard]] const char* environmentVariable(const char* name);

// Reads only the environment and user-dirs.dirs: nothing is created.
[[nodiscard]] HomeFolders homeFolders(const EnvironmentLookup& environment);

// "Usage: kavro ...", ending with a line break.
[[nodiscard]] std::string usageLine();
// Usage, options and where Kavro keeps its files, ending with a line break.
[[nodiscard]] std::string helpText(const HomeFolders& folders);
// "Kavro <version> (commit <commit>)", without the commit when it is not
// known, and "Qt <version>", the Qt Kavro was built with, each on a line.
[[nodiscard]] std::string versionText();

} // namespace kavro
