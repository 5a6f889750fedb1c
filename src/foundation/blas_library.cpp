#include "foundation/blas_library.h"

namespace kavro {

namespace {

// OpenBLAS's own entries, where the library is OpenBLAS.
void settleOpenBlasThreads(const SharedLibrary& blas) {
    using SetThreads = void(int);
    using StopThreads = int();
    auto* setThreads = reinterpret_cast<SetThreads*>(blas.find("openblas_set_num_threads"));
    auto* stopThreads = reinterpret_cast<StopThreads*>(blas.find("blas_thread_shutdown_"));
    if (setThreads != nullptr)
        setThreads(1);
    // The workers started at load are still on their first spin; with one
    // thread set, no job starts them again.
    if (stopThreads != nullptr)
        stopThreads();
}

} // namespace

BlasLibrary::BlasLibrary() {
    const SharedLibrary blas(kBlasSoname);
    settleOpenBlasThreads(blas);
    blas.resolve(sgemm, "sgemm_");
    blas.resolve(dgemm, "dgemm_");
    blas.resolve(ssyrk, "ssyrk_");
    const SharedLibrary lapack(kLapackSoname);
    lapack.resolve(sgesvd, "sgesvd_");
    lapack.resolve(dgesvd, "dgesvd_");
    lapack.resolve(sgetrf, "sgetrf_");
    lapack.resolve(dgetrf, "dgetrf_");
    lapack.resolve(sgetri, "sgetri_");
    lapack.resolve(dgetri, "dgetri_");
    lapack.resolve(dsyev, "dsyev_");
    lapack.resolve(sgelsd, "sgelsd_");
    lapack.resolve(sgeqrf, "sgeqrf_");
    lapack.resolve(sorgqr, "sorgqr_");
}

const BlasLibrary& BlasLibrary::instance() {
    // A load that throws leaves it unmade: the next call tries again (the
    // package may have been repaired meanwhile).
    static const BlasLibrary library;
    return library;
}

} // namespace kavro
