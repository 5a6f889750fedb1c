// The start-up's one restart for the BLAS threads' spin: it asks for it only
// while the setting is missing, so the restarted process goes on.

#include "app/library_threads.h"

#include <gtest/gtest.h>

using namespace kavro;

TEST(LibraryThreadsTest, AsksForTheShortSpinOnlyWhileItIsMissing) {
    const auto missing = LibraryThreads::missingSettings([](const QByteArray&) { return false; });
    ASSERT_EQ(missing.size(), 1);
    EXPECT_EQ(missing.front().first, QByteArrayLiteral("OPENBLAS_THREAD_TIMEOUT"));
    EXPECT_EQ(missing.front().second, QByteArrayLiteral("4"));

    // Set by the first run, or by the user: nothing more, so no second restart.
    EXPECT_TRUE(LibraryThreads::missingSettings([](const QByteArray&) { return true; }).isEmpty());
}
