// Libraries loaded on first use: a missing library or function is an error
// that names it, and the BLAS library is loaded only when asked for, then
// does its work on the calling thread, with none of the worker threads
// OpenBLAS starts as it loads left running (or started again by a job).

#include "foundation/blas_library.h"
#include "foundation/shared_library.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace kavro;

TEST(SharedLibraryTest, ResolvesAFunctionAndNamesWhatIsMissing) {
    const SharedLibrary math("libm.so.6");
    double (*cosine)(double) = nullptr;
    math.resolve(cosine, "cos");
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(math.find("no_such_function_here"), nullptr);

    try {
        math.resolve(cosine, "no_such_function_here");
        FAIL() << "a missing function resolved";
    } catch (const SharedLibraryError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("no_such_function_here"))) << error.what();
    }
    try {
        const SharedLibrary missing("libkavro-no-such-library.so.1");
        FAIL() << "a missing library loaded";
    } catch (const SharedLibraryError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("libkavro-no-such-library.so.1")))
            << error.what();
    }
    EXPECT_FALSE(SharedLibrary::isLoaded("libkavro-no-such-library.so.1"));
    EXPECT_TRUE(SharedLibrary::isLoaded("libm.so.6"));
}

namespace {

// What OpenBLAS holds, read through its own entries; none with another BLAS.
struct OpenBlasState {
    int (*threads)() = nullptr;
    const int* workersRunning = nullptr;

    explicit OpenBlasState(const SharedLibrary& blas) {
        threads = reinterpret_cast<int (*)()>(blas.find("openblas_get_num_threads"));
        workersRunning = static_cast<const int*>(blas.find("blas_server_avail"));
    }
    [[nodiscard]] bool found() const { return threads != nullptr && workersRunning != nullptr; }
};

// Every entry of (ones × ones) is the inner size; large enough that OpenBLAS
// would share it among its threads if it had any.
bool multiplicationIsRight(const BlasLibrary& blas) {
    const int size = 512;
    const std::vector<float> ones(static_cast<size_t>(size) * size, 1.0F);
    std::vector<float> product(ones.size(), 0.0F);
    const float alpha = 1.0F;
    const float beta = 0.0F;
    blas.sgemm("N", "N", &size, &size, &size, &alpha, ones.data(), &size, ones.data(), &size, &beta,
               product.data(), &size);
    for (const float entry : product) {
        if (entry != static_cast<float>(size))
            return false;
    }
    return true;
}

} // namespace

TEST(BlasLibraryTest, IsLoadedWhenFirstAskedForAndComputesOnTheCallingThread) {
    // Nothing of this program links BLAS: it comes in with the first call.
    EXPECT_FALSE(SharedLibrary::isLoaded(BlasLibrary::kBlasSoname));
    const BlasLibrary& blas = BlasLibrary::instance();
    EXPECT_TRUE(SharedLibrary::isLoaded(BlasLibrary::kBlasSoname));
    EXPECT_TRUE(SharedLibrary::isLoaded(BlasLibrary::kLapackSoname));
    EXPECT_EQ(&BlasLibrary::instance(), &blas);

    const OpenBlasState openBlas{SharedLibrary(BlasLibrary::kBlasSoname)};
    if (openBlas.found()) {
        EXPECT_EQ(openBlas.threads(), 1);
        EXPECT_EQ(*openBlas.workersRunning, 0) << "the workers started at load still run";
    }
    EXPECT_TRUE(multiplicationIsRight(blas));
    if (openBlas.found()) {
        EXPECT_EQ(*openBlas.workersRunning, 0) << "a job started workers again";
    }

    // LAPACK answers too: the inverse of diag(2, 4) by LU.
    std::vector<float> matrix{2.0F, 0.0F, 0.0F, 4.0F};
    const int n = 2;
    std::vector<int> pivots(2);
    int info = -1;
    blas.sgetrf(&n, &n, matrix.data(), &n, pivots.data(), &info);
    ASSERT_EQ(info, 0);
    std::vector<float> work(8);
    const int workSize = 8;
    blas.sgetri(&n, matrix.data(), &n, pivots.data(), work.data(), &workSize, &info);
    ASSERT_EQ(info, 0);
    EXPECT_FLOAT_EQ(matrix[0], 0.5F);
    EXPECT_FLOAT_EQ(matrix[3], 0.25F);
}
