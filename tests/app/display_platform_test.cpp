// Which display platform the application asks Qt for.

#include "app/display_platform.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

struct DisplayCase {
    const char* name;
    DisplayEnvironment environment;
    std::optional<QString> expected;
};

class DisplayPlatform : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayPlatform, ChoosesXWaylandOnlyWhenItCan) {
    EXPECT_EQ(preferredDisplayPlatform(GetParam().environment), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, DisplayPlatform,
    ::testing::Values(
        DisplayCase{"x11",
                    {.qpaPlatform = "", .waylandDisplay = "", .x11Display = ":0", .xcbPluginInstalled = true},
                    std::nullopt},
        DisplayCase{"waylandWithXWayland",
                    {.qpaPlatform = "",
                     .waylandDisplay = "wayland-0",
                     .x11Display = ":0",
                     .xcbPluginInstalled = true},
                    QStringLiteral("xcb")},
        DisplayCase{
            "waylandWithoutXWayland",
            {.qpaPlatform = "", .waylandDisplay = "wayland-0", .x11Display = "", .xcbPluginInstalled = true},
            std::nullopt},
        DisplayCase{"waylandWithoutPlugin",
                    {.qpaPlatform = "",
                     .waylandDisplay = "wayland-0",
                     .x11Display = ":0",
                     .xcbPluginInstalled = false},
                    std::nullopt},
        DisplayCase{"userChoiceKept",
                    {.qpaPlatform = "wayland",
                     .waylandDisplay = "wayland-0",
                     .x11Display = ":0",
                     .xcbPluginInstalled = true},
                    std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kavro
