#pragma once

// The worker threads of the BLAS library the vector index links (OpenBLAS).
// It starts one thread per core as the library loads, before main(), and
// each spins on sched_yield() for about 2^28 processor cycles after every
// job, its first included: some 250 ms of CPU time at every start on an
// eight-core machine, and again after each vector search that uses it, for
// nothing. Its own setting OPENBLAS_THREAD_TIMEOUT (the spin, as a power of
// two of cycles) is read from the environment only while it loads, and the
// threads take it when they start.
//
// So, first thing in main(), the setting is given and OpenBLAS made to read
// it again, and the threads started at load (still on their first spin) are
// stopped; OpenBLAS starts them again, with the short spin, for the first
// job that needs them (as it does after every fork):
//
//   int main(int argc, char* argv[]) {
//       LibraryThreads::shortenSpin(argv);
//
// Where OpenBLAS does not offer those two entries, the process starts itself
// once more with the setting instead (that second start costs some 200 ms of
// CPU of its own: loading the libraries twice). With another BLAS library
// nothing is done. A value the user set is kept; the threads still do the
// same work.
//
// Ways that do not work, for whoever tries them: setting the variable from
// the executable's pre-initialisation entry (the C library's initialiser,
// which runs after that entry and before OpenBLAS's, resets the environment
// to the one the process was given), or from the constructor of a small
// library of our own linked first (the dynamic loader initialises the
// libraries the executable names itself after all the ones they bring in,
// OpenBLAS among those).
//
// Main thread only, before any other thread of ours is started.

#include <QByteArray>
#include <QList>

#include <utility>

namespace kavro::LibraryThreads {

// The variables to add to an environment in which `isSet(name)` tells which
// are set already; empty when nothing is to be done.
template <typename IsSet>
[[nodiscard]] QList<std::pair<QByteArray, QByteArray>> missingSettings(IsSet isSet) {
    QList<std::pair<QByteArray, QByteArray>> missing;
    // 2^4 cycles: the threads sleep at once and are woken when work comes.
    if (!isSet(QByteArrayLiteral("OPENBLAS_THREAD_TIMEOUT")))
        missing.append({QByteArrayLiteral("OPENBLAS_THREAD_TIMEOUT"), QByteArrayLiteral("4")});
    return missing;
}

// Gives OpenBLAS's threads the short spin when the setting is missing: in
// this process when OpenBLAS can read its settings again (the environment is
// left as it was, so programs started later see the user's), otherwise by
// replacing the process with a new run of the same executable and arguments
// with the setting added. Returns when done or when nothing is to be done.
void shortenSpin(char* argv[]);

} // namespace kavro::LibraryThreads
