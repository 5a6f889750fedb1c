// The `kavro` command. It answers --help and --version itself and otherwise
// becomes the application (exec, same process), installed apart from it
// (KAVRO_PROGRAM_FROM_COMMAND: libexec/kavro/kavro relative to this
// command's folder). The application loads about a hundred libraries before
// main() runs, which costs a quarter of a second of CPU; this command loads
// the C++ runtime alone, so asking for the version costs next to nothing.

#include "app/command_answers.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace {

// The folder this command's file is in, links resolved; "." when the kernel does not say.
std::string commandFolder() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return ".";
    const std::string_view file(path, static_cast<std::size_t>(length));
    const std::size_t slash = file.rfind('/');
    return slash == std::string_view::npos ? std::string(".") : std::string(file.substr(0, slash));
}

} // namespace

int main(int argc, char* argv[]) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    switch (kavro::commandAnswer(arguments)) {
    case kavro::CommandAnswer::help:
        std::fputs(kavro::helpText(kavro::homeFolders(kavro::environmentVariable)).c_str(), stdout);
        return 0;
    case kavro::CommandAnswer::version:
        std::fputs(kavro::versionText().c_str(), stdout);
        return 0;
    case kavro::CommandAnswer::none:
        break;
    }
    const std::string program = commandFolder() + "/" + KAVRO_PROGRAM_FROM_COMMAND;
    execv(program.c_str(), argv);
    std::fprintf(stderr, "kavro: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    return 127;
}
