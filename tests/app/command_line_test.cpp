// What the command line asks of the process before Qt sees it.

#include "app/command_line.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

using Action = CommandLineRequest::Action;

TEST(CommandLine, TellsWhatTheProcessIsAskedToDo) {
    struct Case {
        const char* name;
        QStringList arguments;
        Action action;
        const char* address;
    };
    const Case cases[] = {
        {"nothing", {}, Action::run, ""},
        {"help", {"--help"}, Action::showHelp, ""},
        {"short help", {"-h"}, Action::showHelp, ""},
        {"version", {"--version"}, Action::showVersion, ""},
        {"short version", {"-v"}, Action::showVersion, ""},
        {"the first of help and version wins", {"--version", "--help"}, Action::showVersion, ""},
        {"help after Qt's options", {"-platform", "offscreen", "--help"}, Action::showHelp, ""},
        {"help before an address", {"kavro://auth-callback?code=x", "--help"}, Action::showHelp, ""},
        {"the desktop's address",
         {"kavro://auth-callback?code=x#token"},
         Action::forwardAddress,
         "kavro://auth-callback?code=x#token"},
        {"an address only as the first argument", {"-style", "kavro:x"}, Action::run, ""},
        {"another scheme", {"https://kavro.app"}, Action::run, ""},
        {"Qt's options are Qt's", {"-platform", "xcb"}, Action::run, ""},
        {"a version-like word is not the option", {"--versions"}, Action::run, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandLineRequest request = parseCommandLine(c.arguments);
        EXPECT_EQ(request.action, c.action);
        EXPECT_EQ(request.address.toStdString(), c.address);
    }
}

} // namespace
} // namespace kavro
