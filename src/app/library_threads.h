#pragma once

// The worker threads of the BLAS library the vector index links (OpenBLAS).
// It starts one thread per core as the library loads, before main(), and
// each spins on sched_yield() for about 2^28 processor cycles after every
// job, its first included: some 250 ms of CPU time at every start on an
// eight-core machine, and again after each vector search that uses it, for
// nothing. Its own setting OPENBLAS_THREAD_TIMEOUT (the spin, as a power of
// two of cycles) is read only while it loads, so the executable sets it from
// its pre-initialisation entry, which the dynamic loader runs before any
// shared library's constructor (main.cpp). Starting the process a second
// time for it, as an earlier version did, paid for loading every library
// twice.
//
// A value the user set is kept; the threads still do the same work.

namespace kavro::LibraryThreads {

inline constexpr const char* kSpinSetting = "OPENBLAS_THREAD_TIMEOUT";
// 2^4 cycles: the threads sleep at once and are woken when work comes.
inline constexpr const char* kShortSpin = "4";

// Sets the short spin unless the environment has the setting already. Only
// plain C library calls: it runs before any library is initialised.
void setShortSpinUnlessSet() noexcept;

} // namespace kavro::LibraryThreads
