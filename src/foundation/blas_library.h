#pragma once

// The system's BLAS and LAPACK (libblas.so.3 and liblapack.so.3, OpenBLAS on
// Debian), loaded by the first piece of work that needs them instead of by
// every start: the vector index (faiss trains and fills its lists with them)
// and the speech recogniser (PocketSphinx's library brings them).
//
// OpenBLAS starts a worker thread per core as it loads, each spinning for
// some 2^28 processor cycles after every job before it sleeps, its first
// included; the work given to it here is one matrix at a time, which it does
// on the calling thread. So once loaded it is told to use one thread, and the
// workers it started are stopped (it does not start them again with one
// thread). With another BLAS library only the functions are resolved.
//
//   const BlasLibrary& blas = BlasLibrary::instance();   // loads on first use
//   blas.sgemm(...);
//
// The routines take the Fortran calling convention: every argument by
// address, 32-bit integers (Debian's BLAS is LP64).
//
// Loaded once per process and kept (the loader holds libraries process-wide);
// instance() is thread-safe and throws SharedLibraryError while the
// libraries are missing (trying again at the next call).

#include "foundation/shared_library.h"

namespace kavro {

class BlasLibrary final {
public:
    using Integer = int;

    // Level 3 BLAS.
    int (*sgemm)(const char* transa, const char* transb, const Integer* m, const Integer* n, const Integer* k,
                 const float* alpha, const float* a, const Integer* lda, const float* b, const Integer* ldb,
                 const float* beta, float* c, const Integer* ldc) = nullptr;
    int (*dgemm)(const char* transa, const char* transb, const Integer* m, const Integer* n, const Integer* k,
                 const double* alpha, const double* a, const Integer* lda, const double* b,
                 const Integer* ldb, const double* beta, double* c, const Integer* ldc) = nullptr;
    int (*ssyrk)(const char* uplo, const char* trans, const Integer* n, const Integer* k, const float* alpha,
                 const float* a, const Integer* lda, const float* beta, float* c,
                 const Integer* ldc) = nullptr;
    // LAPACK.
    int (*sgesvd)(const char* jobu, const char* jobvt, const Integer* m, const Integer* n, float* a,
                  const Integer* lda, float* s, float* u, const Integer* ldu, float* vt, const Integer* ldvt,
                  float* work, const Integer* lwork, Integer* info) = nullptr;
    int (*dgesvd)(const char* jobu, const char* jobvt, const Integer* m, const Integer* n, double* a,
                  const Integer* lda, double* s, double* u, const Integer* ldu, double* vt,
                  const Integer* ldvt, double* work, const Integer* lwork, Integer* info) = nullptr;
    int (*sgetrf)(const Integer* m, const Integer* n, float* a, const Integer* lda, Integer* ipiv,
                  Integer* info) = nullptr;
    int (*dgetrf)(const Integer* m, const Integer* n, double* a, const Integer* lda, Integer* ipiv,
                  Integer* info) = nullptr;
    int (*sgetri)(const Integer* n, float* a, const Integer* lda, const Integer* ipiv, float* work,
                  const Integer* lwork, Integer* info) = nullptr;
    int (*dgetri)(const Integer* n, double* a, const Integer* lda, const Integer* ipiv, double* work,
                  const Integer* lwork, Integer* info) = nullptr;
    int (*dsyev)(const char* jobz, const char* uplo, const Integer* n, double* a, const Integer* lda,
                 double* w, double* work, const Integer* lwork, Integer* info) = nullptr;
    int (*sgelsd)(const Integer* m, const Integer* n, const Integer* nrhs, float* a, const Integer* lda,
                  float* b, const Integer* ldb, float* s, const float* rcond, Integer* rank, float* work,
                  const Integer* lwork, Integer* iwork, Integer* info) = nullptr;
    int (*sgeqrf)(const Integer* m, const Integer* n, float* a, const Integer* lda, float* tau, float* work,
                  const Integer* lwork, Integer* info) = nullptr;
    int (*sorgqr)(const Integer* m, const Integer* n, const Integer* k, float* a, const Integer* lda,
                  const float* tau, float* work, const Integer* lwork, Integer* info) = nullptr;

    static constexpr char kBlasSoname[] = "libblas.so.3";
    static constexpr char kLapackSoname[] = "liblapack.so.3";

    // The libraries, loaded (and their threads settled) by the first call.
    [[nodiscard]] static const BlasLibrary& instance();

private:
    BlasLibrary();
};

} // namespace kavro
