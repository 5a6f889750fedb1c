// The short spin for the BLAS threads: set where the environment has no
// value, and the user's own value kept.

#include "app/library_threads.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

using namespace kavro;

TEST(LibraryThreadsTest, SetsTheShortSpinOnlyWhereNoValueIsSet) {
    struct Case {
        std::optional<std::string> before;
        std::string after;
    };
    const Case cases[] = {
        {std::nullopt, "4"},
        {std::string("28"), "28"},
        {std::string(""), ""},
    };
    for (const auto& c : cases) {
        if (c.before)
            ::setenv(LibraryThreads::kSpinSetting, c.before->c_str(), 1);
        else
            ::unsetenv(LibraryThreads::kSpinSetting);
        LibraryThreads::setShortSpinUnlessSet();
        const char* value = std::getenv(LibraryThreads::kSpinSetting);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(std::string(value), c.after) << "before: " << c.before.value_or("(unset)");
    }
    ::unsetenv(LibraryThreads::kSpinSetting);
}
