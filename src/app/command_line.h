#pragma once

// What the command line asks of this process, read before any window or
// display connection exists: `kavro --help` and `kavro --version` answer on
// standard output and end (packagers and bug reports use them on machines
// without a desktop); `kavro kavro:…` is the desktop handing over a sign-in's
// way back from the browser, which goes to the running instance.
//
//   const CommandLineRequest request = parseCommandLine(arguments);
//   if (request.action == CommandLineRequest::Action::showHelp)
//       std::fputs(helpText(homeFolders(environmentVariable)).c_str(), stdout);
//
// The `kavro` command answers --help and --version before the application
// starts, with the same rule and texts (command_answers.h); this process
// answers them when started directly.
//
// Qt's own options (-platform, -style, ...) are left to QApplication; any
// other option or word is refused, as command-line programs do: main prints
// `problem` and the usage line on standard error and exits with status 2.

#include <QString>
#include <QStringList>

namespace kavro {

struct CommandLineRequest {
    enum class Action {
        run,            // start Kavro
        showHelp,       // print helpText() (command_answers.h) and end
        showVersion,    // print versionText() (command_answers.h) and end
        forwardAddress, // hand `address` to the running instance and end
        refuse,         // print `problem` and usageLine() on standard error, exit 2
    };
    Action action = Action::run;
    QString address;
    QString problem;
    // To run: the values of Qt's -platform and -display options, empty when not given.
    QString qtPlatform;
    QString qtDisplay;
};

// `arguments` without the program's own name. The first of --help (-h) and
// --version (-v) wins wherever it stands (commandAnswer()); a "kavro:" address counts only as
// the first argument, where the desktop entry's "%u" puts it. Qt's options
// are recognised with one dash or two, their values as the next argument or
// after "=".
[[nodiscard]] CommandLineRequest parseCommandLine(const QStringList& arguments);

} // namespace kavro
