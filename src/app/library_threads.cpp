#include "app/library_threads.h"

#include <cstdlib>

#include <unistd.h>

namespace kavro::LibraryThreads {

void restartWithShortSpin(char* argv[]) {
    const auto missing =
        missingSettings([](const QByteArray& name) { return std::getenv(name.constData()); });
    if (missing.isEmpty())
        return;
    for (const auto& [name, value] : missing)
        ::setenv(name.constData(), value.constData(), 0);
    // The executable itself, whatever argv[0] says; the variable now set keeps this from happening twice.
    ::execv("/proc/self/exe", argv);
}

} // namespace kavro::LibraryThreads
