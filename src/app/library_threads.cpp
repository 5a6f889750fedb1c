#include "app/library_threads.h"

#include <cstdlib>

#include <dlfcn.h>
#include <unistd.h>

namespace kavro::LibraryThreads {

namespace {

// OpenBLAS's own entries, looked up rather than linked: the BLAS library is
// whichever the system's alternative names, OpenBLAS or not.
struct OpenBlas {
    void (*readSettings)() = nullptr; // reads its variables from the environment again
    int (*stopThreads)() = nullptr;   // ends the workers; the next threaded job starts them again
    bool loaded = false;

    static OpenBlas find() {
        OpenBlas found;
        found.readSettings = reinterpret_cast<void (*)()>(::dlsym(RTLD_DEFAULT, "openblas_read_env"));
        found.stopThreads = reinterpret_cast<int (*)()>(::dlsym(RTLD_DEFAULT, "blas_thread_shutdown_"));
        found.loaded = ::dlsym(RTLD_DEFAULT, "openblas_get_config") != nullptr;
        return found;
    }
};

} // namespace

void shortenSpin(char* argv[]) {
    const auto missing =
        missingSettings([](const QByteArray& name) { return std::getenv(name.constData()) != nullptr; });
    if (missing.isEmpty())
        return;
    const OpenBlas openBlas = OpenBlas::find();
    if (!openBlas.loaded)
        return;
    for (const auto& [name, value] : missing)
        ::setenv(name.constData(), value.constData(), 0);
    if (openBlas.readSettings && openBlas.stopThreads) {
        openBlas.readSettings();
        for (const auto& setting : missing)
            ::unsetenv(setting.first.constData());
        openBlas.stopThreads();
        return;
    }
    // The executable itself, whatever argv[0] says; the variable now set keeps this from happening twice.
    ::execv("/proc/self/exe", argv);
}

} // namespace kavro::LibraryThreads
