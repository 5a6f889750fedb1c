// What the command line asks of the process before Qt sees it.

#include "app/command_line.h"

#include "app/command_answers.h"
#include "backend/build_info.h"
#include "foundation/user_defaults.h"
#include "foundation/utilities.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <map>
#include <string>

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
        {"Qt's options are Qt's", {"-platform", "xcb"}, Action::run, ""},
        {"Qt's options with two dashes or an equals sign",
         {"--platform", "xcb", "-style=fusion", "-reverse", "--qwindowtitle=Notes"},
         Action::run,
         ""},
        {"help wins over an unknown option", {"--bogus", "--help"}, Action::showHelp, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandLineRequest request = parseCommandLine(c.arguments);
        EXPECT_EQ(request.action, c.action);
        EXPECT_EQ(request.address.toStdString(), c.address);
    }
}

// Qt's options that choose the display are read before Qt sees them: main
// asks that display whether a window can be shown there.
TEST(CommandLine, ReadsWhichPlatformAndDisplayQtIsToldToUse) {
    struct Case {
        const char* name;
        QStringList arguments;
        const char* platform;
        const char* display;
    };
    const Case cases[] = {
        {"neither", {"-style", "fusion"}, "", ""},
        {"apart", {"-platform", "offscreen", "-display", ":3"}, "offscreen", ":3"},
        {"with two dashes and equals signs", {"--platform=xcb", "--display=host:1.0"}, "xcb", "host:1.0"},
        {"an option's value is not an option", {"-qwindowtitle", "-platform", "-reverse"}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandLineRequest request = parseCommandLine(c.arguments);
        EXPECT_EQ(request.action, Action::run);
        EXPECT_EQ(request.qtPlatform.toStdString(), c.platform);
        EXPECT_EQ(request.qtDisplay.toStdString(), c.display);
    }
}

// The version names the commit the program was built from where it is
// known, and nothing in its place where it is not: no build number that is
// always 0. The `kavro` command prints it without loading Qt, so the Qt it
// names is the one it was built with, which this test runs on.
TEST(CommandLine, TheVersionNamesTheCommitOrNothing) {
    const QString text = QString::fromStdString(versionText());
    const QString commit = BuildInfo::commit();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^([0-9a-f]{12})?$")).match(commit).hasMatch())
        << commit.toStdString();
    const QString firstLine = QStringLiteral("Kavro ") + BuildInfo::shortVersion() +
                              (commit.isEmpty() ? QString() : QStringLiteral(" (commit ") + commit + u')');
    EXPECT_TRUE(text.startsWith(firstLine + u'\n')) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("Qt ") + QString::fromLatin1(qVersion()) + u'\n'));
    EXPECT_FALSE(text.contains(QStringLiteral("build"))) << text.toStdString();
}

// The help names the folders the application uses. The command finds them
// without Qt, so they are held here to what Qt's standard locations (which
// the application uses) say for the same environment and user-dirs.dirs.
TEST(CommandLine, TheHelpNamesTheFoldersTheApplicationUses) {
    struct Case {
        const char* name;
        bool xdgFolders;      // XDG_CONFIG_HOME and XDG_DATA_HOME set
        const char* userDirs; // user-dirs.dirs, none when null
    };
    const Case cases[] = {
        {"the defaults", false, nullptr},
        {"XDG folders", true, nullptr},
        {"documents under $HOME", false,
         "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"},
        {"documents elsewhere", true,
         "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"/srv/papers\"\n"},
        {"a relative documents folder", false, "XDG_DOCUMENTS_DIR=\"papers\"\n"},
        {"unquoted", false, "XDG_DOCUMENTS_DIR=$HOME/Docs\n"},
        {"the last documents line wins", false,
         "XDG_DOCUMENTS_DIR=\"$HOME/first\"\nXDG_DOCUMENTS_DIR=\"$HOME/second\"\n"},
    };
    const QByteArray savedVariables[] = {qgetenv("HOME"), qgetenv("XDG_CONFIG_HOME"),
                                         qgetenv("XDG_DATA_HOME")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        std::map<std::string, std::string> environment{{"HOME", home.path().toStdString()}};
        qputenv("HOME", home.path().toLocal8Bit());
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_DATA_HOME");
        QString config = home.filePath(QStringLiteral(".config"));
        if (c.xdgFolders) {
            config = home.filePath(QStringLiteral("xdg-config"));
            environment["XDG_CONFIG_HOME"] = config.toStdString();
            environment["XDG_DATA_HOME"] = home.filePath(QStringLiteral("xdg-data")).toStdString();
            qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
            qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("xdg-data")).toLocal8Bit());
        }
        if (c.userDirs != nullptr) {
            ASSERT_TRUE(QDir().mkpath(config));
            QFile file(QDir(config).filePath(QStringLiteral("user-dirs.dirs")));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.userDirs);
        }
        const HomeFolders folders = homeFolders([&environment](const char* name) -> const char* {
            const auto found = environment.find(name);
            return found == environment.end() ? nullptr : found->second.c_str();
        });
        const QString data = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                                 .filePath(QString::fromLatin1(Utilities::kBundleIdentifier));
        const QString documents = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                                      .filePath(QString::fromLatin1(Utilities::kProductFolderName));
        const QString help = QString::fromStdString(helpText(folders));
        EXPECT_TRUE(
            help.contains(QStringLiteral("  settings         ") + UserDefaults::defaultFilePath() + u'\n'))
            << help.toStdString();
        EXPECT_TRUE(help.contains(QStringLiteral("  application data ") + data + u'\n'))
            << help.toStdString();
        EXPECT_TRUE(
            help.contains(QStringLiteral("  log              ") + data + QStringLiteral("/logs/kavro.log\n")))
            << help.toStdString();
        EXPECT_TRUE(help.contains(QStringLiteral("  summaries        ") + documents + u'\n'))
            << help.toStdString();
    }
    qputenv("HOME", savedVariables[0]);
    for (const auto& [name, value] :
         {std::pair{"XDG_CONFIG_HOME", savedVariables[1]}, std::pair{"XDG_DATA_HOME", savedVariables[2]}}) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
}

// Whatever is neither Kavro's nor Qt's ends the process with the usage line
// (main exits 2) instead of reaching QApplication, which would start without
// complaint or abort for want of a display.
TEST(CommandLine, RefusesWhatItDoesNotKnowAndSaysWhich) {
    struct Case {
        const char* name;
        QStringList arguments;
        const char* problem;
    };
    const Case cases[] = {
        {"an unknown option", {"--bogus"}, "unknown option '--bogus'"},
        {"a version-like word is not the option", {"--versions"}, "unknown option '--versions'"},
        {"an unknown short option after Qt's", {"-platform", "xcb", "-x"}, "unknown option '-x'"},
        {"a flag of Qt's given a value", {"-reverse=yes"}, "unknown option '-reverse=yes'"},
        {"Qt's option without its value", {"-platform"}, "option '-platform' needs a value"},
        {"another scheme", {"https://kavro.app"}, "unexpected argument 'https://kavro.app'"},
        {"an address after the first argument", {"-reverse", "kavro:x"}, "unexpected argument 'kavro:x'"},
        {"a lone dash", {"-"}, "unexpected argument '-'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandLineRequest request = parseCommandLine(c.arguments);
        EXPECT_EQ(request.action, Action::refuse);
        EXPECT_EQ(request.problem.toStdString(), c.problem);
    }
    EXPECT_TRUE(usageLine().starts_with("Usage: kavro "));
    EXPECT_TRUE(helpText(homeFolders(environmentVariable)).starts_with(usageLine()));
}

} // namespace
} // namespace kavro
