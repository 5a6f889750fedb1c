#pragma once

// The worker threads of the BLAS library the vector index links (OpenBLAS).
// It starts one thread per core as the library loads, before main(), and
// each spins on sched_yield() for about 2^28 processor cycles after every
// job, its first included: some 250 ms of CPU time at every start on an
// eight-core machine, and again after each vector search that uses it, for
// nothing. Its own setting OPENBLAS_THREAD_TIMEOUT (the spin, as a power of
// two of cycles) is read only while it loads. (Setting
// it from the executable's pre-initialisation entry does not work: the C
// library's own initialiser, which runs after that entry and before the BLAS
// library's, resets the environment to the one the process was given.)
//
// So the process starts itself once more with a short spin, before anything
// else happens in it:
//
//   int main(int argc, char* argv[]) {
//       LibraryThreads::restartWithShortSpin(argv);   // returns when nothing is to be done
//
// A value the user set is kept; the threads still do the same work.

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

// Sets what is missing and replaces the process with a new run of the same
// executable and arguments; returns when nothing is missing or the new run
// cannot be started (the process then goes on as it is).
void restartWithShortSpin(char* argv[]);

} // namespace kavro::LibraryThreads
