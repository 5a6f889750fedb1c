// The BLAS and LAPACK routines that faiss, linked in from its static library,
// calls by name. Defined here, so that no program of ours names a BLAS
// library to be loaded at its start: each forwards to the system's library,
// which the first call loads (BlasLibrary). Linked into every program that
// links the vector store, whatever the order of its libraries.

#include "foundation/blas_library.h"

namespace {

using kavro::BlasLibrary;
using Integer = BlasLibrary::Integer;

const BlasLibrary& blas() {
    return BlasLibrary::instance();
}

} // namespace

extern "C" {

int sgemm_(const char* transa, const char* transb, const Integer* m, const Integer* n, const Integer* k,
           const float* alpha, const float* a, const Integer* lda, const float* b, const Integer* ldb,
           const float* beta, float* c, const Integer* ldc) {
    return blas().sgemm(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}

int dgemm_(const char* transa, const char* transb, const Integer* m, const Integer* n, const Integer* k,
           const double* alpha, const double* a, const Integer* lda, const double* b, const Integer* ldb,
           const double* beta, double* c, const Integer* ldc) {
    return blas().dgemm(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}

int ssyrk_(const char* uplo, const char* trans, const Integer* n, const Integer* k, const float* alpha,
           const float* a, const Integer* lda, const float* beta, float* c, const Integer* ldc) {
    return blas().ssyrk(uplo, trans, n, k, alpha, a, lda, beta, c, ldc);
}

int sgesvd_(const char* jobu, const char* jobvt, const Integer* m, const Integer* n, float* a,
            const Integer* lda, float* s, float* u, const Integer* ldu, float* vt, const Integer* ldvt,
            float* work, const Integer* lwork, Integer* info) {
    return blas().sgesvd(jobu, jobvt, m, n, a, lda, s, u, ldu, vt, ldvt, work, lwork, info);
}

int dgesvd_(const char* jobu, const char* jobvt, const Integer* m, const Integer* n, double* a,
            const Integer* lda, double* s, double* u, const Integer* ldu, double* vt, const Integer* ldvt,
            double* work, const Integer* lwork, Integer* info) {
    return blas().dgesvd(jobu, jobvt, m, n, a, lda, s, u, ldu, vt, ldvt, work, lwork, info);
}

int sgetrf_(const Integer* m, const Integer* n, float* a, const Integer* lda, Integer* ipiv, Integer* info) {
    return blas().sgetrf(m, n, a, lda, ipiv, info);
}

int dgetrf_(const Integer* m, const Integer* n, double* a, const Integer* lda, Integer* ipiv, Integer* info) {
    return blas().dgetrf(m, n, a, lda, ipiv, info);
}

int sgetri_(const Integer* n, float* a, const Integer* lda, const Integer* ipiv, float* work,
            const Integer* lwork, Integer* info) {
    return blas().sgetri(n, a, lda, ipiv, work, lwork, info);
}

int dgetri_(const Integer* n, double* a, const Integer* lda, const Integer* ipiv, double* work,
            const Integer* lwork, Integer* info) {
    return blas().dgetri(n, a, lda, ipiv, work, lwork, info);
}

int dsyev_(const char* jobz, const char* uplo, const Integer* n, double* a, const Integer* lda, double* w,
           double* work, const Integer* lwork, Integer* info) {
    return blas().dsyev(jobz, uplo, n, a, lda, w, work, lwork, info);
}

int sgelsd_(const Integer* m, const Integer* n, const Integer* nrhs, float* a, const Integer* lda, float* b,
            const Integer* ldb, float* s, const float* rcond, Integer* rank, float* work,
            const Integer* lwork, Integer* iwork, Integer* info) {
    return blas().sgelsd(m, n, nrhs, a, lda, b, ldb, s, rcond, rank, work, lwork, iwork, info);
}

int sgeqrf_(const Integer* m, const Integer* n, float* a, const Integer* lda, float* tau, float* work,
            const Integer* lwork, Integer* info) {
    return blas().sgeqrf(m, n, a, lda, tau, work, lwork, info);
}

int sorgqr_(const Integer* m, const Integer* n, const Integer* k, float* a, const Integer* lda,
            const float* tau, float* work, const Integer* lwork, Integer* info) {
    return blas().sorgqr(m, n, k, a, lda, tau, work, lwork, info);
}

} // extern "C"
